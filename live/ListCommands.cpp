/*
 * Applies one list command to the list the caller passes in and reports whether it was applied,
 * came for an outdated list, or lacked a first Dub. The session id is settled first, then the
 * clips change, then the format, and last an adding command puts the clips under the request's
 * lifecycle. The list may already be changed when the result is not "applied", so the caller has
 * to work on a copy and drop it on a refusal.
 */
#include "live/BridgeRecords.h"

// The TELVA list commands, applied to a copy of the bridge's list before its audio is prepared.

namespace orvantide::bridge
{
namespace
{
    using orvantide::live::BridgeCommand;

    bool isClearCommand (BridgeCommand command)
    {
        return command == BridgeCommand::clearGuide || command == BridgeCommand::clearDub
               || command == BridgeCommand::clearDubs;
    }

    /** The list commands that add clips: every one that does not clear. */
    bool isAddCommand (BridgeCommand command)
    {
        return orvantide::live::isListCommand (command) && ! isClearCommand (command);
    }

    // The first clip fills the free first place and the rest queue behind it: three clips on an
    // empty list give one dub and two extra ones.
    void addDubs (LiveSession& list, const std::vector<LiveClip>& clips)
    {
        for (const auto& clip : clips)
        {
            if (! list.hasDub)
            {
                list.dub = clip;
                list.hasDub = true;
            }
            else
            {
                list.extraDubs.push_back (clip);
            }
        }
    }

    void clearDubs (LiveSession& list)
    {
        list.dub = LiveClip();
        list.hasDub = false;
        list.extraDubs.clear();
    }

    /** Takes over the format of the request, or of its clip while the list has none. */
    void takeFormat (LiveSession& list, const CommandRequest& request)
    {
        // The request's own format replaces the list's, while the clip's only fills a gap: a list
        // at 44100 keeps it when the request says 0 and the clip 48000.
        if (request.sampleRate > 0.0)
            list.sampleRate = request.sampleRate;
        else if (request.clip.sampleRate > 0.0 && list.sampleRate <= 0.0)
            list.sampleRate = request.clip.sampleRate;

        if (request.bitDepth > 0)
            list.bitDepth = request.bitDepth;
        else if (request.clip.bitDepth > 0 && list.bitDepth < 1)
            list.bitDepth = request.clip.bitDepth;
    }

    // Puts a clip back to unprepared under the new lifecycle: what an earlier preparation found
    // out about it is dropped.
    void startLifecycle (LiveClip& clip, const juce::String& lifecycleId)
    {
        clip.lifecycleId = lifecycleId;
        clip.confirmed = false;
        clip.waveformPeaks.clear();
        clip.durationSeconds = 0.0;
    }
} // namespace

int LiveSession::applyListCommand (LiveSession& list, const CommandRequest& request)
{
    const auto command = request.cmd.id();

    if (list.sessionId.isEmpty() || list.sessionId != request.sessionId)
    {
        // Clearing needs the list the sender saw; an adding command instead starts a new list
        // under its own session id.
        if (isClearCommand (command))
            return outOfDate;

        list = LiveSession();
        list.sessionId = request.sessionId;
    }

    if (command == BridgeCommand::setGuide)
    {
        list.guide = request.clip;
        list.hasGuide = true;
    }
    else if (command == BridgeCommand::setDub)
    {
        list.dub = request.clip;
        list.hasDub = true;
        list.extraDubs.clear();
    }
    else if (command == BridgeCommand::addDub)
    {
        // Without a first dub nothing is added here, and the return value at the end reports it.
        if (list.hasDub)
            list.extraDubs.push_back (request.clip);
    }
    else if (command == BridgeCommand::setDubs)
    {
        clearDubs (list);
        addDubs (list, request.clips);
    }
    else if (command == BridgeCommand::addDubs)
    {
        addDubs (list, request.clips);
    }
    else if (command == BridgeCommand::clearGuide)
    {
        list.guide = LiveClip();
        list.hasGuide = false;
    }
    else if (command == BridgeCommand::clearDubs)
    {
        clearDubs (list);
    }
    else if (command == BridgeCommand::clearDub)
    {
        if (request.dubNumber < 2)
        {
            // The first extra dub moves up, so the first place is not left empty while others wait
            // behind it.
            if (! list.extraDubs.empty())
            {
                list.dub = list.extraDubs.front();
                list.extraDubs.erase (list.extraDubs.begin());
            }
            else
            {
                list.dub = LiveClip();
                list.hasDub = false;
            }
        }
        else
        {
            // Dubs count from 1 and the first is held apart, so dub 3 is index 1 of the extra
            // ones.
            const auto index = (size_t) request.dubNumber - 2;

            if (index >= list.extraDubs.size())
                return outOfDate;

            list.extraDubs.erase (list.extraDubs.begin() + (std::ptrdiff_t) index);
        }
    }

    takeFormat (list, request);

    // An adding command restarts the clips already in the list too, so all of them share one
    // lifecycle id.
    if (isAddCommand (command) && request.clip.lifecycleId.isNotEmpty())
    {
        const auto& lifecycleId = request.clip.lifecycleId;

        if (list.hasGuide)
            startLifecycle (list.guide, lifecycleId);

        if (list.hasDub)
            startLifecycle (list.dub, lifecycleId);

        for (auto& extra : list.extraDubs)
            startLifecycle (extra, lifecycleId);
    }

    return command == BridgeCommand::addDub && ! list.hasDub ? noFirstDub : applied;
}
} // namespace orvantide::bridge
