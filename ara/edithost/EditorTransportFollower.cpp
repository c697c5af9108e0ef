/*
 * Keeps the editor's play head and Live's transport in step, in both directions. Live's state
 * arrives through followPlayState and followOnPlayHead, the editor's wishes through
 * applyEditorRequest, and the commands playOrStop, toggleLoop and backToStart go out through the
 * position handler. While Live is stopped, a loop or position set in the editor can stand against
 * Live's older values; pending flags and the seek hold keep track of that. Changes to what the
 * play head shows raise its moved flag.
 */
#include "ara/edithost/EditorTransportFollower.h"

#include "ara/HostPlayHead.h"
#include "ara/edithost/EditPlugin.h"

#include <cmath>

namespace orvantide::ara::edit_ara
{
namespace
{
    constexpr std::uint32_t stopFilterWindowMs = 400;

    juce::String seconds3 (double seconds) { return juce::String (seconds, 3) + "s"; }
} // namespace

EditorTransportFollower::EditorTransportFollower (EditPlugin& pluginIn, std::function<void()> barChangedIn)
    : plugin (pluginIn)
    , barChanged (std::move (barChangedIn))
{
}

void EditorTransportFollower::followPlayState (bool playing, bool looping)
{
    const bool wasPlaying = livePlaying.load();
    const bool loopWas = loopEnabled;
    livePlaying = playing;

    // Live now reports the same loop state, so the editor's choice no longer needs protection.
    if (looping == loopEnabled)
        loopSetByEditor = false;

    // Example: the editor switches the loop on while Live is stopped and still reports off. This
    // block is skipped and loopEnabled stays true until Live reports on, or plays, when Live's
    // value wins.
    if (playing || ! loopSetByEditor)
    {
        loopEnabled = looping;

        if (playing)
            loopSetByEditor = false;
    }

    if (wasPlaying != playing || loopWas != loopEnabled)
        barChanged();
}

// Compares Live's new state with what the play head still holds, so it must run before
// followOnPlayHead stores the new values. The caller has checked that there is a play head.
void EditorTransportFollower::logPlayHeadEvents (std::int64_t position, bool playing, double rate)
{
    auto* head = plugin.playHead();

    // While stopped, only a gap of more than 50 ms is logged: at 48000 Hz, more than 2400 samples.
    if (playing != head->livePlaying.load())
        log (juce::String ("live ") + (playing ? "plays" : "stops") + " at "
             + seconds3 (static_cast<double> (position) / rate));
    else if (! playing
             && std::llabs (position - head->livePosition.load()) > static_cast<std::int64_t> (rate * 0.05))
        log ("live stopped at " + seconds3 (static_cast<double> (position) / rate) + ", editor shows "
             + seconds3 (static_cast<double> (head->livePosition.load()) / rate)
             + (head->seekHold.active ? " (held)" : ""));

    // Reading and resetting in one exchange reports each step back once.
    if (const auto steps = head->stepBackCount.exchange (0); steps > 0)
        log ("render stepped back " + juce::String (steps) + "x, up to "
             + juce::String (head->maxStepBack.exchange (0)) + " samples");

    // -1 stands for no jump, since 0 is a valid position.
    if (const auto from = head->jumpFrom.exchange (-1); from >= 0)
        log ("render jumped back " + seconds3 (static_cast<double> (from) / rate) + " -> "
             + seconds3 (static_cast<double> (head->jumpTo.load()) / rate));
}

void EditorTransportFollower::followOnPlayHead (std::int64_t position,
                                                bool playing,
                                                bool looping,
                                                std::int64_t loopStart,
                                                std::int64_t loopEnd)
{
    auto* head = plugin.playHead();

    if (head == nullptr)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    // The fallback rate serves the log lines only; the seek hold below gets the plug-in's own
    // rate.
    const auto rate = plugin.sampleRate() > 0.0 ? plugin.sampleRate() : 48000.0;
    auto& hold = head->seekHold;

    // Live has just started with an editor seek still held, so the requested position is handed
    // over once more. This relies on the play head's old livePlaying, which is overwritten further
    // down.
    if (playing && ! head->livePlaying.load() && hold.active && sampleCountHandler)
        sampleCountHandler (hold.requestedPosition);

    logPlayHeadEvents (position, playing, rate);

    bool changed = playing != head->livePlaying.load();
    const bool held = hold.shouldHold (position, playing, now, plugin.sampleRate());

    // During a hold the play head keeps the editor's position and Live's is ignored.
    if (! held)
    {
        changed = changed || position != head->livePosition.load();
        head->livePosition = position;
    }

    head->livePlaying = playing;

    // A pending flag ends once Live reports the editor's value; for the range, both ends must
    // match.
    if (head->looping.load() == looping)
        head->loopFlagPending = false;

    if (head->loopStart.load() == loopStart && head->loopEnd.load() == loopEnd)
        head->loopRangePending = false;

    // Stopped with a change pending, the editor's loop stays on the play head; once Live plays,
    // its values are taken regardless.
    if (playing || ! head->loopFlagPending.load())
    {
        changed = changed || head->looping.load() != looping;
        head->looping = looping;
    }

    if (playing || ! head->loopRangePending.load())
    {
        changed = changed || head->loopStart.load() != loopStart || head->loopEnd.load() != loopEnd;
        head->loopStart = loopStart;
        head->loopEnd = loopEnd;

        if (playing)
        {
            head->loopFlagPending = false;
            head->loopRangePending = false;
        }
    }

    if (changed)
        head->moved = true;
}

void EditorTransportFollower::seek (std::int64_t position)
{
    auto* head = plugin.playHead();

    if (head == nullptr)
        return;

    // Compared before the position is overwritten, or a move would go unnoticed.
    if (position != head->livePosition.load())
        head->moved = true;

    head->livePosition = position;
    auto& hold = head->seekHold;
    hold.requestMs = juce::Time::getMillisecondCounter();

    // Only a fresh hold restarts the count; seeks made during a hold add to its list.
    if (! hold.active)
    {
        hold.requestCount = 0;
        hold.staleSeen = false;
    }

    // Keeps the last eight requests: the ninth, at count 8, lands in slot 0 over the first.
    hold.recentRequests[static_cast<std::size_t> (hold.requestCount % 8)] = position;
    ++hold.requestCount;
    hold.requestedPosition = position;
    hold.candidateSeen = false;
    hold.active = true;

    // Sent at once only while stopped. A seek made during playback goes to the position handler's
    // side, not through here.
    if (! livePlaying.load() && sampleCountHandler)
        sampleCountHandler (position);
}

// Applies a request to the play head and logs it. Start and stop change nothing here and are only
// logged.
void EditorTransportFollower::applyEditorRequest (TransportRequest request, double a, double b)
{
    if (request == TransportRequest::enableCycle)
    {
        loopEnabled = a >= 0.5;
        loopSetByEditor = true;
    }

    // Times arrive in seconds, so without a rate the play head is left as it is.
    const auto rate = plugin.sampleRate();

    if (auto* head = plugin.playHead(); head != nullptr && rate > 0.0)
    {
        if (request == TransportRequest::setPosition)
        {
            seek (std::llrint (rate * a));
        }
        else if (request == TransportRequest::setCycleRange)
        {
            // Here b is a length, not an end: a = 2 and b = 4 at 48000 Hz give 96000 to 288000.
            const auto start = std::llrint (rate * a);
            const auto end = std::llrint (rate * (a + b));
            const auto oldStart = head->loopStart.exchange (start);
            const auto oldEnd = head->loopEnd.exchange (end);

            if (oldStart != start || oldEnd != end)
                head->moved = true;

            head->loopRangePending = true;
        }
        else if (request == TransportRequest::enableCycle)
        {
            if (head->looping.exchange (a >= 0.5) != (a >= 0.5))
                head->moved = true;

            head->loopFlagPending = true;
        }
    }

    // The words must stay in the order of the TransportRequest values; an index outside the table
    // prints a question mark.
    static const char* const words[] = { "START", "STOP", "POS", "CYCLE", "LOOP" };
    const auto index = static_cast<int> (request);
    auto line = juce::String ("editor ") + (index >= 0 && index < 5 ? words[index] : "?");

    if (request == TransportRequest::setPosition || request == TransportRequest::setCycleRange)
        line << " " << seconds3 (a);
    else if (request == TransportRequest::enableCycle)
        line << (a >= 0.5 ? " on" : " off");

    // shouldDropEditorStop logs under the same lock, so lines from the two are not written at
    // once.
    const juce::ScopedLock guard (editorRequestLock);
    log (line);
}

// Returns true when a stop request is to be discarded: Live plays and a single click came less
// than 400 ms before. At 399 ms the stop is dropped, at 400 ms it passes, as it does after a
// double click.
bool EditorTransportFollower::shouldDropEditorStop (TransportRequest request)
{
    if (request != TransportRequest::stopPlayback || ! livePlaying.load() || ! mouseClickSource)
        return false;

    const auto click = mouseClickSource();
    const auto since = static_cast<std::uint32_t> (juce::Time::getMillisecondCounter() - click.timeMs);

    if (click.clickCount != 1 || click.timeMs == 0 || since >= stopFilterWindowMs)
        return false;

    const juce::ScopedLock guard (editorRequestLock);
    log ("editor STOP dropped: a single click");
    return true;
}

// Only asks for the change; livePlaying keeps its value until followPlayState brings Live's
// answer.
void EditorTransportFollower::playOrStop()
{
    if (positionHandler)
        positionHandler (
            livePlaying.load() ? TransportRequest::stopPlayback : TransportRequest::startPlayback, 0.0);
}

void EditorTransportFollower::toggleLoop()
{
    loopEnabled = ! loopEnabled;
    // Keeps followPlayState from undoing the toggle while Live is stopped and still reports the
    // old state.
    loopSetByEditor = true;

    if (auto* head = plugin.playHead(); head != nullptr)
    {
        head->looping = loopEnabled;
        head->moved = true;
    }

    if (positionHandler)
        positionHandler (TransportRequest::enableCycle, loopEnabled ? 1.0 : 0.0);
}

// The position moves the play head, while the handler is given 0.0 whatever the position is.
void EditorTransportFollower::backToStart (std::int64_t position)
{
    seek (position);

    if (positionHandler)
        positionHandler (TransportRequest::setPosition, 0.0);
}

void EditorTransportFollower::setPositionHandler (std::function<void (TransportRequest, double)> handler)
{
    positionHandler = std::move (handler);
}

void EditorTransportFollower::setSampleCountHandler (std::function<void (std::int64_t)> handler)
{
    sampleCountHandler = std::move (handler);
}

void EditorTransportFollower::setLog (std::function<void (const juce::String&)> logIn)
{
    transportLog = std::move (logIn);
}

void EditorTransportFollower::setMouseClickSource (std::function<MouseClick()> source)
{
    mouseClickSource = std::move (source);
}

// Without a log set, lines are dropped silently, so callers need no test of their own.
void EditorTransportFollower::log (const juce::String& line) const
{
    if (transportLog)
        transportLog (line);
}
} // namespace orvantide::ara::edit_ara
