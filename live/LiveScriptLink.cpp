/*
 * Talks to the script inside Live with JSON messages over loopback UDP, and works out the state of
 * the link from its answers, the script files and Live's log. Calls that want an answer go through
 * request, which holds requestLock for one whole exchange and matches the reply by id. A tempo map
 * read holds tempoMapLock across its start, polls and pages, but frees requestLock between
 * messages so that other requests can get in. A watch thread runs checkScript at intervals and
 * reports changes through a callback.
 */
#include "live/LiveScriptLink.h"

#include "live/BridgeWire.h"
#include "live/LiveFiles.h"
#include "live/TempoMapPages.h"
#include "messages/ScriptMessages.h"
#include "platform/LoopbackSocket.h"
#include "records/RecordJson.h"
#include "records/SharedTempoMap.h"

#include <cstdlib>
#include <thread>

using namespace orvantide::messages;
using namespace orvantide::records;
using namespace orvantide::shared;

namespace orvantide::live
{
namespace
{
    // Larger than the biggest UDP payload over IPv4, 65507 bytes, so a datagram is not cut short
    // on receipt.
    constexpr int largestDatagram = 65536;
    // The longest single wait on the socket, and so about how long a quit request can go unnoticed
    // in waitForReply.
    constexpr int waitSliceMs = 100;
    constexpr int largestTempoMapSegments = 1024;
    constexpr int largestJsonDepth = 64;

    // The returned var holds the reference that keeps the new object alive. Copies of it share
    // that one object, so a property set through one copy shows in the others.
    juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* object = new juce::DynamicObject();

        for (const auto& [name, value] : properties)
            object->setProperty (name, value);

        return juce::var (object);
    }

    bool isObject (const juce::var& value) { return value.getDynamicObject() != nullptr; }

    // Demands a real JSON boolean: the number 1 or the text "true" does not count, nor does a
    // missing property.
    bool isTrue (const juce::var& value) { return value.isBool() && (bool) value; }

    // Job numbers and texts both pass, 0 included, since it reads as "0". An empty text does not.
    bool hasJob (const juce::var& job)
    {
        return ! job.isVoid() && ! job.isUndefined() && job.toString().isNotEmpty();
    }

    TempoMapExchange failedExchange (const juce::String& detail, std::int32_t scriptState)
    {
        TempoMapExchange exchange;
        exchange.outcome = TempoMapExchange::Outcome::failed;
        exchange.detail = detail;
        exchange.scriptState = scriptState;
        return exchange;
    }

    // Asks about the JUCE thread that is calling. This lets stopWatch break off a ping on the
    // watch thread without setting stopping, which would end the waits of other threads too.
    bool threadAskedToExit() { return juce::Thread::currentThreadShouldExit(); }
} // namespace

//==============================================================================
TempoMapRead readTempoMapReply (const juce::var& reply)
{
    TempoMapRead read;
    read.clockPoints = recordjson::truncatedInt (reply["clock_points"]);

    if (! isTrue (reply["ok"]))
    {
        read.source =
            reply["reason"].toString() == "needs_stop" ? TempoMapSource::needsStop : TempoMapSource::failed;
        read.detail = reply["reason"].toString() + ": " + reply["error"].toString();
        return read;
    }

    if (reply["method"].toString() == "constant")
    {
        read.source = TempoMapSource::oneTempo;
        read.bpm = (double) reply["bpm"];
        read.detail = "not automated, " + juce::String (read.bpm, 3) + " bpm";
        return read;
    }

    orvedit::TempoMap map;
    juce::String error;

    if (! readTempoMapJson (reply, map, error))
    {
        read.source = TempoMapSource::failed;
        read.detail = "map unusable: " + error;
        return read;
    }

    // Exactly 1024 segments still pass; 1025 are refused.
    if (map.segments.size() > (size_t) largestTempoMapSegments)
    {
        read.source = TempoMapSource::failed;
        read.detail = "map too long: " + juce::String ((juce::int64) map.segments.size()) + " pieces";
        return read;
    }

    juce::StringArray sources;
    if (const auto* list = reply["sources"].getArray())
        for (const auto& item : *list)
            sources.add (item.toString());

    read.source = TempoMapSource::map;
    read.detail =
        describeTempoMap (map) + "; " + sources.joinIntoString (", ") + "; " + reply["ms"].toString() + " ms";
    // The map is moved only after describeTempoMap has read it for the detail text.
    read.map = std::move (map);
    return read;
}

// Gives the parsed object only when its id is the one asked for. If request 7 timed out and its
// answer arrives during request 8, the ids differ, the result is void and waitForReply goes on
// waiting.
juce::var readScriptReply (const void* data, std::size_t size, int id)
{
    // The port may be held by any local program while Live's script is not running: the
    // text is checked for its nesting before the framework's parser, which recurses once
    // per level, ever sees it.
    const auto text = decodeUtf8Text (data, size);

    if (inspectJson (text, largestJsonDepth).tooDeep)
        return {};

    auto reply = juce::JSON::parse (text);

    // Any number may stand there: one beyond an int is no request's id.
    if (isObject (reply) && reply.hasProperty ("id") && recordjson::truncatedInt (reply["id"]) == id)
        return reply;

    return {};
}

//==============================================================================
LiveScriptLink::LiveScriptLink()
    : LiveScriptLink (Options{})
{
}

LiveScriptLink::LiveScriptLink (Options linkOptions)
    : options (std::move (linkOptions))
    , limits (options.limits)
    , socket (std::make_unique<orvantide::platform::LoopbackUdpSocket>())
{
}

LiveScriptLink::~LiveScriptLink()
{
    // Set before anything is joined or locked, so that a request under way gives up at its next
    // check. Taking requestLock below then waits for that request to leave before the socket goes
    // away.
    stopping = true;
    stopWatch();
    closePort();

    const std::lock_guard<std::mutex> guard (requestLock);
    socket.reset();
}

// Waits while a request is under way, because request keeps this lock until its reply or time
// limit.
int LiveScriptLink::getPort() const
{
    const std::lock_guard<std::mutex> guard (requestLock);
    return options.port;
}

void LiveScriptLink::usePort (int port)
{
    // Sharing the lock with request keeps the port the same from the sending of a message to the
    // check of the reply's sender port.
    const std::lock_guard<std::mutex> guard (requestLock);
    options.port = port;
}

// Hands out a copy, so a caller can go on with one consistent set while useLimits changes the
// stored one.
LiveScriptLink::Limits LiveScriptLink::currentLimits() const
{
    const std::lock_guard<std::mutex> guard (limitsLock);
    return limits;
}

// A millisecond count that wraps at 32 bits. Compare ticks by unsigned subtraction: from
// 4294967290 to 10 gives 16. The deadlines in waitForReply use the high-resolution counter
// instead, so options.tick does not move them.
juce::uint32 LiveScriptLink::now() const
{
    return options.tick ? options.tick() : juce::Time::getMillisecondCounter();
}

//==============================================================================
// Requests

bool LiveScriptLink::bindSocketIfNeeded()
{
    // The socket binds 127.0.0.1 only, with no address sharing and not inherited by child
    // processes (LoopbackUdpSocket makes every socket that way).
    if (! socketBound)
        socketBound = socket->bindTo (0);

    return socketBound;
}

bool LiveScriptLink::sendText (const juce::String& text)
{
    const auto bytes = text.toUTF8();
    // The size counts the terminating zero, which must not go out with the text.
    return socket->sendTo (options.port, bytes.getAddress(), bytes.sizeInBytes() - 1);
}

bool LiveScriptLink::shouldStopWaiting() const { return stopping.load() || threadAskedToExit(); }

// Call with requestLock held, since it uses the socket and the port. Strangers' datagrams and
// replies to other ids are dropped without moving the deadline, so a stream of them cannot
// lengthen the wait. Void means quitting, a socket failure or no answer in time.
juce::var LiveScriptLink::waitForReply (int id, double deadlineMs)
{
    juce::HeapBlock<char> buffer (largestDatagram);

    for (;;)
    {
        if (shouldStopWaiting())
            return {};

        const auto left = deadlineMs - juce::Time::getMillisecondCounterHiRes();

        if (left <= 0)
            return {};

        // Rounded up and kept between 1 and 100 ms: 0.3 ms left waits 1 ms, and 250 ms left waits
        // 100 ms before stopping is looked at again.
        const auto waited = socket->waitUntilReadable (juce::jlimit (1, waitSliceMs, (int) std::ceil (left)));

        if (waited == orvantide::platform::SocketWait::failed)
            return {};

        if (waited != orvantide::platform::SocketWait::ready)
            continue;

        const auto received = socket->receive (buffer.get(), largestDatagram);

        // Only the script's own port on 127.0.0.1 may answer; anything else is dropped.
        if (received.size <= 0 || ! received.senderIsLocalHost || received.senderPort != options.port)
            continue;

        if (auto reply = readScriptReply (buffer.get(), (std::size_t) received.size, id); isObject (reply))
            return reply;
    }
}

// Sends one object and returns its reply, or void when anything fails. The id is written into the
// caller's own object, as the var shares it, and replaces an id from an earlier sending. The time
// limit starts after sending, so waiting for the lock comes on top of it. The lock is not
// recursive: code that holds it must not call this.
juce::var LiveScriptLink::request (juce::var object, int limitMs)
{
    const std::lock_guard<std::mutex> guard (requestLock);

    if (! bindSocketIfNeeded() || ! isObject (object))
        return {};

    const auto id = nextId++;
    object.getDynamicObject()->setProperty ("id", id);

    if (! sendText (juce::JSON::toString (object, true, 15)))
        return {};

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, limitMs);
    return waitForReply (id, deadline);
}

bool LiveScriptLink::ping (juce::var* reply, int limitMs)
{
    const auto answer = request (makeObject ({ { "cmd", "ping" } }), limitMs);
    const auto script = answer["script"].toString();
    const bool ours = isTrue (answer["ok"]) && (script == "orvantide" || script == "Orvantide");

    // The caller's value is touched only on success, so it keeps its old content when the script
    // is silent or is another one.
    if (ours && reply != nullptr)
        *reply = answer;

    return ours;
}

// Pings first, so that a script of another version is not given the command. The result is void
// when no script answers, an object with the error old-script when the version differs, and
// otherwise whatever request returns.
juce::var LiveScriptLink::addBridges (const juce::Array<int>& tracks,
                                      const juce::StringArray& names,
                                      int trackCount,
                                      int limitMs)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    juce::var pingReply;

    if (! ping (&pingReply, limitMs))
        return {};

    if (pingReply["version"].toString() != currentScriptVersion)
        return makeObject ({ { "ok", false }, { "error", "old-script" } });

    const auto spent = juce::Time::getMillisecondCounterHiRes() - started;
    // The ping uses up part of the limit: with 1000 ms allowed and 200 ms spent, 800 ms are left
    // and "wait" is sent as 0.8 s. At least 1 ms stays.
    const int left = juce::jmax (1, (int) (limitMs - spent));

    juce::Array<juce::var> trackList;
    for (auto track : tracks)
        trackList.add (track);

    auto message = makeObject ({ { "cmd", "bridges_add" }, { "tracks", trackList } });
    auto* object = message.getDynamicObject();

    // Names go along only when there is one for each track, because the two lists are matched by
    // position.
    if (names.size() == tracks.size())
    {
        juce::Array<juce::var> nameList;
        for (const auto& name : names)
            nameList.add (name);
        object->setProperty ("names", nameList);
    }

    if (trackCount > 0)
        object->setProperty ("trackCount", trackCount);

    object->setProperty ("sent", (double) juce::Time::currentTimeMillis() / 1000.0);
    object->setProperty ("wait", left / 1000.0);

    return request (message, left);
}

bool LiveScriptLink::undoBoundary (int limitMs)
{
    return isTrue (request (makeObject ({ { "cmd", "undo_boundary" } }), limitMs)["ok"]);
}

// Sends without an id and without waiting for an answer, so it adds no delay to a read that is
// giving up. Without a usable job the message names none. It takes requestLock itself, so call it
// between requests.
void LiveScriptLink::cancelTempoMap (const juce::var& job)
{
    auto message = makeObject ({ { "cmd", "tempo_map_cancel" } });

    if (hasJob (job))
        message.getDynamicObject()->setProperty ("job", job);

    const std::lock_guard<std::mutex> guard (requestLock);

    // An unbound socket means that no request has gone out yet, so there is nothing to cancel.
    if (socketBound)
        sendText (juce::JSON::toString (message, true, 15));
}

// Stores the new tick and returns the one before it in a single atomic step. checkScript measures
// its 15 s of silence from the stored value.
juce::uint32 LiveScriptLink::noteActivity() { return lastActivityTick.exchange (now()); }

//==============================================================================
// Tempo map

TempoMapExchange LiveScriptLink::fetchTempoMap (double toBeat, int track, double startBeat, int limitMs)
{
    const auto called = juce::Time::getMillisecondCounterHiRes();
    std::unique_lock<std::timed_mutex> mapGuard (tempoMapLock, std::defer_lock);

    // Tried in steps of 50 ms rather than in one long wait, so that quitting is noticed while
    // another read has the lock.
    while (! mapGuard.try_lock_for (std::chrono::milliseconds (50)))
    {
        if (shouldStopWaiting())
            return failedExchange ("the runtime is quitting", scriptNotConnected);

        if (juce::Time::getMillisecondCounterHiRes() - called >= limitMs)
            return failedExchange ("another tempo map read took too long", scriptNotConnected);
    }

    // Waiting for the lock counts against the limit: with 60000 ms allowed and 10000 ms waited,
    // polling gets 50000 ms.
    const auto left =
        (juce::uint32) juce::jmax (0.0, limitMs - (juce::Time::getMillisecondCounterHiRes() - called));

    const auto waits = currentLimits();
    const auto state = probeScript (nullptr, waits.probeLimitMs);

    if (state != scriptConnected)
    {
        TempoMapExchange exchange;
        exchange.outcome = TempoMapExchange::Outcome::noScript;
        exchange.detail = "script " + scriptStateName (state);
        exchange.scriptState = state;
        return exchange;
    }

    auto start = makeObject ({ { "cmd", "tempo_map_start" }, { "to", toBeat } });

    // A negative track means that no edited track is named, and startBeat is then not sent.
    if (track >= 0)
        start.getDynamicObject()->setProperty ("edited",
                                               makeObject ({ { "track", track }, { "start", startBeat } }));

    if (const char* markers = std::getenv ("ORVANTIDE_TEMPO_MARKERS"))
        start.getDynamicObject()->setProperty ("markers", juce::String::fromUTF8 (markers));

    auto reply = request (start, waits.tempoMapStartLimitMs);

    if (! isObject (reply))
    {
        // The start may have reached the script although its answer did not come. No job is known
        // yet, so the cancel names none.
        cancelTempoMap ({});
        return failedExchange ("the script didn't answer the tempo map request", state);
    }

    const auto job = reply["job"];
    const auto noted = now();

    // A reply without ok ends the polling just as a finished one does, and is passed on for its
    // reason.
    while (isTrue (reply["ok"]) && ! isTrue (reply["done"]))
    {
        if (shouldStopWaiting())
        {
            cancelTempoMap (job);
            return failedExchange ("the runtime is quitting", state);
        }

        if (now() - noted >= left)
        {
            cancelTempoMap (job);
            return failedExchange ("the tempo map took longer than " + juce::String (limitMs / 1000) + " s",
                                   state);
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (100));

        const auto poll = request (makeObject ({ { "cmd", "tempo_map_result" }, { "job", job } }),
                                   waits.tempoMapPageLimitMs);

        // A poll without an answer keeps the former reply, so a lost datagram costs one round and
        // not the whole read.
        if (isObject (poll))
            reply = poll;
    }

    if (isTrue (reply["ok"]) && reply.hasProperty ("next"))
    {
        // The deadline counts from the call itself, so the lock wait, the probe and the polling
        // have already used part of it.
        auto paged = collectPages (reply, job, called + limitMs, limitMs);
        paged.scriptState = state;
        return paged;
    }

    TempoMapExchange exchange;
    exchange.outcome = TempoMapExchange::Outcome::reply;
    exchange.reply = reply;
    exchange.scriptState = state;
    return exchange;
}

TempoMapRead LiveScriptLink::readTempoMap (double toBeat, int track, double startBeat, int limitMs)
{
    const auto exchange = fetchTempoMap (toBeat, track, startBeat, limitMs);

    if (exchange.outcome == TempoMapExchange::Outcome::reply)
    {
        auto read = readTempoMapReply (exchange.reply);
        read.scriptState = exchange.scriptState;
        return read;
    }

    TempoMapRead read;
    read.source = exchange.outcome == TempoMapExchange::Outcome::noScript ? TempoMapSource::noScript
                                                                          : TempoMapSource::failed;
    read.detail = exchange.detail;
    read.scriptState = exchange.scriptState;
    return read;
}

TempoMapExchange
LiveScriptLink::collectPages (juce::var firstReply, const juce::var& job, double deadlineMs, int limitMs)
{
    // The script decides how many pages come: the read keeps to its own time limit and to
    // what the first reply announced, so that no script can hold it or grow it for ever.
    TempoMapPages pages (std::move (firstReply));

    // nextFrom is both the loop's condition and the position asked for next; 0 or less means that
    // no page is missing.
    while (pages.nextFrom() > 0)
    {
        if (shouldStopWaiting())
            return failedExchange ("the runtime is quitting", scriptConnected);

        const auto tookTooLong = [&]
        {
            cancelTempoMap (job);
            return failedExchange ("the tempo map took longer than " + juce::String (limitMs / 1000) + " s",
                                   scriptConnected);
        };

        if (juce::Time::getMillisecondCounterHiRes() >= deadlineMs)
            return tookTooLong();

        if (! pages.mayAskForNextPage())
        {
            cancelTempoMap (job);
            return failedExchange (pages.failureText(), scriptConnected);
        }

        const auto pageRequest = [&] {
            return makeObject (
                { { "cmd", "tempo_map_result" }, { "job", job }, { "from", pages.nextFrom() } });
        };

        // Worked out afresh for each request, so the second try gets only what is left: with 300.4
        // ms to go it waits at most 301 ms, or the page limit if that is shorter.
        const auto pageLimit = [deadlineMs, pageLimitMs = currentLimits().tempoMapPageLimitMs]
        {
            const auto left = deadlineMs - juce::Time::getMillisecondCounterHiRes();
            return juce::jlimit (1, pageLimitMs, (int) std::ceil (left));
        };

        auto page = request (pageRequest(), pageLimit());

        // UDP may lose a message, so the same position is asked for once more. The request is
        // built anew and gets a new id, so a late answer to the first try is not taken.
        if (! isObject (page))
            page = request (pageRequest(), pageLimit());

        if (! isObject (page) && juce::Time::getMillisecondCounterHiRes() >= deadlineMs)
            return tookTooLong();

        if (! pages.takePage (page))
            return failedExchange (pages.failureText(), scriptConnected);
    }

    auto reply = pages.finish();

    // finish can still find the collected map unusable, so failure is tested again after the last
    // page.
    if (pages.failed())
        return failedExchange (pages.failureText(), scriptConnected);

    TempoMapExchange exchange;
    exchange.outcome = TempoMapExchange::Outcome::reply;
    exchange.reply = reply;
    return exchange;
}

//==============================================================================
// Script watch

class LiveScriptLink::WatchThread final : public juce::Thread
{
public:
    explicit WatchThread (LiveScriptLink& owner)
        : juce::Thread ("Orvantide script watch")
        , link (owner)
    {
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            link.checkScript();
            // Checks first and waits afterwards, so a new watch reports without delay. notify cuts
            // the wait short, for new limits as well as for stopping.
            wait (link.currentLimits().watchIntervalMs);
        }
    }

private:
    LiveScriptLink& link;
};

void LiveScriptLink::useLimits (Limits newLimits)
{
    {
        const std::lock_guard<std::mutex> guard (limitsLock);
        limits = newLimits;
    }

    // Without this the thread would sleep out the old interval before using the new one.
    // limitsLock is already free here, as the woken thread takes it.
    if (watchThread != nullptr)
        watchThread->notify();
}

void LiveScriptLink::startWatch (std::function<void (ScriptStatus)> callback)
{
    // Ends an earlier watch first, so that two threads don't run checkScript at once and the old
    // thread doesn't call the new callback.
    stopWatch();
    {
        const std::lock_guard<std::mutex> guard (statusLock);
        statusCallback = std::move (callback);
    }
    watchThread = std::make_unique<WatchThread> (*this);
    watchThread->startThread();
}

// Signals the thread, wakes it from its interval wait and gives it up to 2 s to end. The callback
// runs on that thread, so it must not call this: the thread would be waiting for itself.
void LiveScriptLink::stopWatch()
{
    if (watchThread != nullptr)
    {
        watchThread->signalThreadShouldExit();
        watchThread->notify();
        watchThread->stopThread (2000);
        watchThread.reset();
    }

    const std::lock_guard<std::mutex> guard (statusLock);
    statusCallback = nullptr;
}

ScriptStatus LiveScriptLink::currentStatus() const
{
    const std::lock_guard<std::mutex> guard (statusLock);
    return status;
}

juce::File LiveScriptLink::shippedScriptFile() const
{
    const auto folder =
        options.shippedScriptFolder != juce::File() ? options.shippedScriptFolder : shippedScriptFolder();
    return folder.getChildFile ("__init__.py");
}

// Reads the log at once while lastLogCheckTick is 0; afterwards only when more than 30 s have
// passed, or 9 s while the script is silent. The longer pause fits a working link, where
// decideStatus takes nothing but extraSlot from the scan.
void LiveScriptLink::readLogWhenDue (bool answered, juce::uint32 tick)
{
    const juce::uint32 interval = answered ? 30000 : 9000;

    if (lastLogCheckTick != 0 && tick - lastLogCheckTick <= interval)
        return;

    const auto log = findLiveLogFile();
    juce::int64 size = -1;

    if (log != juce::File())
    {
        juce::FileInputStream stream (log);
        if (stream.openedOk())
            size = stream.getTotalLength();
    }

    // The text is parsed again only when its length has changed. A log that is missing or can't be
    // opened has the size -1.
    if (size != lastLogSize)
    {
        lastScan = scanLiveLog (readLogTail (log));
        lastLogSize = size;
    }

    lastLogCheckTick = tick;
}

// Picks the first state that fits, so the order matters. An answering script is judged by versions
// alone: if the installed file is current but the running script is not, Live needs a restart. A
// silent one is judged by the script files and then by the last log scan.
ScriptStatus LiveScriptLink::decideStatus (bool answered, const juce::var& reply, const ScriptStatus& stored)
{
    ScriptStatus next;
    next.extraSlot = lastScan.ourScriptSlots > 1;

    if (answered)
    {
        if (reply["version"].toString() == currentScriptVersion)
            next.state = scriptConnected;
        else
            next.state = readScriptVersion (installedScriptFile()) == currentScriptVersion
                             ? scriptNeedsRestart
                             : scriptNeedsReinstall;
        return next;
    }

    // One missed ping does not end a connection.
    if (pingFailures == 1 && stored.state == scriptConnected)
        return stored;

    const auto installedVersion = readScriptVersion (installedScriptFile());

    // Reinstalling is suggested only when the shipped script has the current version itself, as it
    // would not help otherwise.
    if (readScriptVersion (shippedScriptFile()) == currentScriptVersion
        && installedVersion != currentScriptVersion)
        next.state = scriptNeedsReinstall;
    else if (! lastScan.found)
        next.state = scriptNotConnected;
    else if (lastScan.ourScriptChosen)
        next.state = scriptWaitingForLive;
    else if (lastScan.turnedOff)
    {
        next.state = scriptTurnedOff;
        next.slot = lastScan.turnedOffSlot;
    }
    else if (lastScan.slotsListed >= 6 && lastScan.usedSlots == lastScan.slotsListed)
        next.state = scriptSlotsFullByHand;
    else if (installedScriptFile().existsAsFile())
        next.state = scriptPickByHand;
    else
        next.state = scriptNotConnected;

    return next;
}

// One round of the watch. It uses pingFailures and the log fields without a lock, so two calls
// must not overlap; status is shared with other threads and goes through statusLock.
void LiveScriptLink::checkScript()
{
    const auto tick = now();
    const auto lastActivity = lastActivityTick.load();
    const auto stored = currentStatus();
    ScriptStatus next;

    if (lastActivity == 0 || tick - lastActivity > 15000)
    {
        // Live's side has not pinged the bridge for 15 s: nothing is asked.
        pingFailures = 0;
        lastScan = {};
        // Zero makes the log due at once when activity returns.
        lastLogCheckTick = 0;
    }
    else
    {
        juce::var reply;
        const bool answered = ping (&reply, currentLimits().probeLimitMs);
        pingFailures = answered ? 0 : pingFailures + 1;

        readLogWhenDue (answered, tick);
        next = decideStatus (answered, reply, stored);
    }

    // The callback is copied under the lock but called after its release, so it may call
    // currentStatus without a deadlock. Nothing is reported when the status is unchanged.
    std::function<void (ScriptStatus)> callback;
    {
        const std::lock_guard<std::mutex> guard (statusLock);
        status = next;
        if (next != stored)
            callback = statusCallback;
    }

    if (callback)
        callback (next);
}

// Judges the script on the spot for fetchTempoMap. Unlike decideStatus it uses none of the watch's
// fields, so it needs no running watch, reads the log anew after a failed ping and doesn't forgive
// a single miss. The reply is filled in even when the script's version is another one.
std::int32_t LiveScriptLink::probeScript (juce::var* reply, int limitMs)
{
    juce::var answer;

    if (ping (&answer, limitMs))
    {
        if (reply != nullptr)
            *reply = answer;

        if (answer["version"].toString() == currentScriptVersion)
            return scriptConnected;

        return readScriptVersion (installedScriptFile()) == currentScriptVersion ? scriptNeedsRestart
                                                                                 : scriptNeedsReinstall;
    }

    const auto scan = scanLiveLog (readLogTail (findLiveLogFile()));

    if (! scan.found)
        return scriptNotConnected;
    if (scan.ourScriptChosen)
        return scriptWaitingForLive;
    if (scan.turnedOff)
        return scriptTurnedOff;
    if (scan.slotsListed >= 6 && scan.usedSlots == scan.slotsListed)
        return scriptSlotsFull;

    return scriptNotConnected;
}
} // namespace orvantide::live
