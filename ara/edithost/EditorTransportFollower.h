#pragma once

#include "ara/EditPlaybackController.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace orvantide::ara::edit_ara
{
class EditPlugin;

/** The latest mouse click seen in an editor window: when (millisecond clock, 0 for none) and
    how many clicks in a row. */
struct MouseClick
{
    std::uint32_t timeMs = 0;
    int clickCount = 0;
};

/** Keeps the editor's transport with Live's: Live's play, loop and position go onto the play
    head (held against Live's stale reports for a while after the editor moved its own
    position), and the editor's own transport requests and the bar's buttons go to Live
    through the edit engine's handlers. Transport events go to the transport log.
    [message thread; the editor's requests arrive on the plug-in's threads] */
class EditorTransportFollower
{
public:
    /** The play head is the plug-in's current one; barChanged is told when Live's play or
        loop state changed what the editor's bar shows. */
    EditorTransportFollower (EditPlugin& plugin, std::function<void()> barChanged);

    /** Live's play and loop flags; a loop the editor switched stays until Live plays or agrees. */
    void followPlayState (bool playing, bool looping);
    /** Live's position and loop range (frames at the session rate) onto the play head. */
    void followOnPlayHead (std::int64_t position,
                           bool playing,
                           bool looping,
                           std::int64_t loopStart,
                           std::int64_t loopEnd);
    /** Moves the editor's own position (frames), held against Live's stale reports for a while. */
    void seek (std::int64_t position);

    /** A transport request of the editor, applied to the host's state and logged. [plug-in thread] */
    void applyEditorRequest (TransportRequest request, double a, double b);
    /** Whether an editor's stop that a single click in its window caused is to be dropped
        while Live plays. [plug-in thread] */
    bool shouldDropEditorStop (TransportRequest request);

    /** The bar's play button: Live plays or stops. */
    void playOrStop();
    /** The bar's loop button: the editor's loop switches, and Live's with it. */
    void toggleLoop();
    /** The bar's back-to-start button: the editor and Live go to position (frames). */
    void backToStart (std::int64_t position);

    /** The session closed: Live counts as stopped until it says otherwise. */
    void sessionClosed() { livePlaying = false; }
    bool isLivePlaying() const { return livePlaying.load(); }
    bool isLooping() const { return loopEnabled; }

    void setPositionHandler (std::function<void (TransportRequest, double)> handler);
    void setSampleCountHandler (std::function<void (std::int64_t)> handler);
    void setLog (std::function<void (const juce::String&)> log);
    void setMouseClickSource (std::function<MouseClick()> source);

    /** A line for the transport log. */
    void log (const juce::String& line) const;

private:
    void logPlayHeadEvents (std::int64_t position, bool playing, double rate);

    EditPlugin& plugin;
    std::function<void()> barChanged;
    std::atomic<bool> livePlaying{ false };
    bool loopEnabled = false;
    bool loopSetByEditor = false;
    std::function<void (TransportRequest, double)> positionHandler;
    std::function<void (std::int64_t)> sampleCountHandler;
    std::function<void (const juce::String&)> transportLog;
    std::function<MouseClick()> mouseClickSource;
    juce::CriticalSection editorRequestLock;
};
} // namespace orvantide::ara::edit_ara
