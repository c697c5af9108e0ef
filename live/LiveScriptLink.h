#pragma once

#include "live/IScriptLink.h"
#include "live/LiveLogScan.h"
#include "live/ScriptStatus.h"
#include "shared/TempoMap.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace orvantide::platform
{
class LoopbackUdpSocket;
}

namespace orvantide::live
{
/** What the script sent for one tempo-map read, before it is read as a map: the final reply
    (with the entries of every page put together), or why there is none. */
struct TempoMapExchange
{
    enum class Outcome
    {
        reply,    ///< `reply` holds the script's answer (which may itself be a refusal)
        noScript, ///< the script is not connected; `detail` names its state
        failed,   ///< the exchange failed; `detail` says how
    };

    Outcome outcome = Outcome::noScript;
    juce::var reply;
    juce::String detail;
    std::int32_t scriptState = scriptNotConnected; ///< as the probe found it
};

/** What one tempo-map read found out. */
struct TempoMapRead
{
    shared::TempoMapSource source = shared::TempoMapSource::noScript;
    shared::orvedit::TempoMap map;                 ///< meaningful only when source is map
    double bpm = 0.0;                              ///< the one tempo when source is oneTempo
    juce::String detail;                           ///< one line for the runtime log
    std::int32_t clockPoints = 0;                  ///< the reply's "clock_points"
    std::int32_t scriptState = scriptNotConnected; ///< as the probe found it
};

/** The script's final tempo-map reply read as a result: a constant tempo, a map of at most
    1,024 pieces, or a refusal (needsStop when the reason is "needs_stop", else failed). */
TempoMapRead readTempoMapReply (const juce::var& reply);

/** One datagram from the script's port read as the answer to the request with that id: the
    reply object when its text (ill-formed UTF-8 replaced) nests no deeper than 64 levels, is
    a JSON object and carries that "id"; else a void value, and the datagram is dropped. */
juce::var readScriptReply (const void* data, std::size_t size, int id);

/** The program's one link to its control-surface script in Live: JSON datagrams on UDP
    127.0.0.1:47155 asking whether the script is there and which version it is, to put the
    KIVO bridge plug-in on tracks, to close an undo step and to read the Set's tempo map page
    by page. The same object runs the script watch (installation, version and Live's log).

    Requests go out one at a time from every thread (the message thread, the bridge's
    request thread, the watch thread): each holds the request lock from sending to the end of
    its wait. A reply is taken only when it comes from 127.0.0.1 and the script's port and
    carries the request's "id"; everything else is dropped. Every wait is cut into slices of
    at most 100 ms, between which the stopping flag and the calling thread's exit request
    are checked. */
class LiveScriptLink final : public IScriptLink
{
public:
    /** How long the link waits for the script and between two steps of its watch; the
        defaults are the product's; test runs shorten the waits that nothing answers. */
    struct Limits
    {
        int watchIntervalMs = 3000;      ///< from one step of the script watch to the next
        int probeLimitMs = 400;          ///< the watch's ping and the probe before a tempo-map read
        int tempoMapStartLimitMs = 2000; ///< the answer to "tempo_map_start"
        int tempoMapPageLimitMs = 1000;  ///< the answer to each poll and page of a tempo-map read
    };

    /** Where the link talks and looks; the defaults are the product's. */
    struct Options
    {
        int port = 47155;                   ///< the script's port
        juce::File shippedScriptFolder;     ///< the script beside the program when empty
        std::function<juce::uint32()> tick; ///< the millisecond tick; juce::Time's when empty
        Limits limits;                      ///< the waits until useLimits changes them
    };

    LiveScriptLink();
    explicit LiveScriptLink (Options options);

    /** Stops the watch (up to 2,000 ms) and closes the socket. */
    ~LiveScriptLink() override;

    /** Sends the object (its "id" set to the next request id) and waits up to the limit for
        the reply with that id; the reply object, or a void value when none came (no socket,
        not an object, a failed send, no reply in time, stopping). [any thread] */
    juce::var request (juce::var object, int limitMs);

    /** True when the program's script ("orvantide" or "Orvantide") answered the ping with
        "ok"; the reply is then copied to `reply` when one is given. */
    bool ping (juce::var* reply, int limitMs);

    /** Pings, then asks the script to put the bridge plug-in on the tracks, within one limit
        for both. The script's reply; {"ok": false, "error": "old-script"} when an older
        script answered the ping (nothing more is sent); void without an answer. */
    juce::var addBridges (const juce::Array<int>& tracks,
                          const juce::StringArray& names,
                          int trackCount,
                          int limitMs) override;

    /** Asks the script to close Live's undo step; the reply's "ok", false without a reply. */
    bool undoBoundary (int limitMs) override;

    /** The exchange of one tempo-map read up to `toBeat`, for the clip at `track` and
        `startBeat` (track below 0: none): the probe, "tempo_map_start", polling while the
        script works, and the pages. Only one read runs at a time; a second waits for it
        until its own limit passes. Never throws. */
    TempoMapExchange fetchTempoMap (double toBeat, int track, double startBeat, int limitMs);

    /** One tempo-map read: the exchange of fetchTempoMap, read as a map, a constant tempo or
        the reason there is none. Never throws. [any thread but the message thread: it may
        wait up to the limit] */
    TempoMapRead readTempoMap (double toBeat, int track, double startBeat, int limitMs) override;

    /** Tells the script to drop a tempo-map job (all jobs when `job` is void or empty): one
        datagram without an id, sent only when the socket is bound; no wait. */
    void cancelTempoMap (const juce::var& job);

    /** A ping from Live's side reached the bridge: stores the tick, returns the previous one
        (0 for never). [bridge thread] */
    juce::uint32 noteActivity();

    /** False: the program opens no port of its own for the script on this system. */
    bool scriptPortOpen() const { return false; }

    /** Nothing: there is no port of the program's own to close on this system. */
    void closePort() {}

    /** Set by the main window's shutdown: every wait ends at its next slice. */
    void setStopping (bool shouldStop) { stopping = shouldStop; }
    bool isStopping() const { return stopping.load(); }

    int getPort() const;

    /** Talks to the script on another port from the next request on (the test runs' ports). */
    void usePort (int port);

    /** Waits within other limits from the next wait on; a running watch takes its new interval
        at once (it runs its next step now). [message thread, or the thread that owns the link] */
    void useLimits (Limits newLimits);

    /** The limits in use. [any thread] */
    Limits currentLimits() const;

    //==============================================================================
    // Script watch

    /** Stops a running watch, keeps the callback and starts the "Orvantide script watch"
        thread, which runs checkScript every watch interval (3,000 ms in the product). The
        callback runs on that thread with each status that differs from the one before. */
    void startWatch (std::function<void (ScriptStatus)> statusCallback);

    /** Stops the watch thread (waiting up to 2,000 ms) and drops the callback. */
    void stopWatch();

    /** The last status. [any thread] */
    ScriptStatus currentStatus() const override;

    /** One step of the watch. [watch thread, or a test] */
    void checkScript();

    /** The one-shot decision before a tempo-map read: the ping (its reply copied to `reply`
        when given), else the current log read now. A state code 0 to 6. */
    std::int32_t probeScript (juce::var* reply, int limitMs);

    /** The control-surface script file that ships with the program. */
    juce::File shippedScriptFile() const;

private:
    class WatchThread;

    juce::uint32 now() const;
    bool bindSocketIfNeeded();
    bool sendText (const juce::String& text);
    juce::var waitForReply (int id, double deadlineMs);
    bool shouldStopWaiting() const;
    /** The pages after the first reply, until the deadline (a high-resolution millisecond
        time) of the read whose limit was `limitMs`. */
    TempoMapExchange
    collectPages (juce::var firstReply, const juce::var& job, double deadlineMs, int limitMs);
    ScriptStatus decideStatus (bool answered, const juce::var& reply, const ScriptStatus& stored);
    void readLogWhenDue (bool answered, juce::uint32 tick);

    Options options;

    mutable std::mutex limitsLock;
    Limits limits;

    mutable std::mutex requestLock;
    std::timed_mutex tempoMapLock;
    std::atomic<bool> stopping{ false };
    std::int32_t nextId = 1;
    std::unique_ptr<orvantide::platform::LoopbackUdpSocket> socket;
    bool socketBound = false;

    // Watch state: written by the watch thread only; `status` also read under statusLock.
    mutable std::mutex statusLock;
    ScriptStatus status;
    std::function<void (ScriptStatus)> statusCallback;
    std::unique_ptr<WatchThread> watchThread;
    std::atomic<juce::uint32> lastActivityTick{ 0 };
    std::int32_t pingFailures = 0;
    LiveLogScan lastScan;
    juce::uint32 lastLogCheckTick = 0;
    juce::int64 lastLogSize = -1;

    JUCE_DECLARE_NON_COPYABLE (LiveScriptLink)
};
} // namespace orvantide::live
