/*
 * Sends Consolidate to Live only after two looks at it agree. execute first tests the guard
 * without touching Live, then takes an observation, compares it with the process the guard names,
 * and reads Live a second time just before posting. The first step that fails ends the call with
 * posted false, so the order of the tests also decides which reason the caller sees. The
 * observation function only reads, and serves both execute and callers that just want Live's
 * state.
 */
#include "edit/warped/HostCommandInjector.h"

namespace orvantide::edit
{
namespace
{
    // Takes the result by value and changes only status, posted and detail, so an observation
    // already stored in it still reaches the caller.
    HostCommandResult refuse (HostCommandResult result, HostCommandStatus status, const char* detail)
    {
        result.status = status;
        result.posted = false;
        result.detail = detail;
        return result;
    }

    // Returns the first problem found, or null when the guard is complete. The texts are literals,
    // so the pointer stays valid.
    const char* guardProblem (const ConsolidateGuard& guard)
    {
        if (guard.clipId.empty() || guard.trackIndex.empty())
            return "Consolidate guard is missing the LOM clip identity.";
        if (! guard.audio)
            return "Consolidate guard is missing LOM audio type.";
        // Written as a negated "less than" so that a NaN beat is refused along with an empty or
        // reversed range.
        if (! guard.hasRange || ! (guard.startBeat < guard.endBeat))
            return "Consolidate guard is missing the LOM clip range.";
        if (guard.selectionFingerprint.empty())
            return "Consolidate guard is missing the selection fingerprint.";
        if (! ConsolidateGuard::hasSupportedTimeSignature (guard))
            return "Consolidate guard is missing a supported time signature.";
        return nullptr;
    }

    bool readingHasConsolidate (const platform::EditMenuReading& reading)
    {
        return reading.menuRead && reading.consolidateCommandId != 0;
    }
} // namespace

HostObservation probeConsolidateAvailability (platform::ILiveWindowAccess& windows)
{
    // Starts out as not available; only the branch that finds a readable menu with a Consolidate
    // item changes that.
    HostObservation observation;
    const auto live = windows.findLiveWindows();

    if (live.empty())
    {
        observation.status = HostCommandStatus::liveNotFound;
        observation.menuNote = "Live's Edit menu could not be read.";
        observation.detail = "No Ableton Live window with a menu bar was found.";
        return observation;
    }

    // With several Lives running, nothing tells which one holds the clip, so none of them is read.
    if (live.processIds.size() > 1)
    {
        observation.status = HostCommandStatus::liveNotUnique;
        observation.menuNote = "Live's Edit menu could not be read.";
        observation.detail = "More than one Ableton Live is running; Consolidate was not sent.";
        return observation;
    }

    observation.processId = live.first.processId;
    observation.executableName = windows.processExecutableName (live.first.processId);
    observation.hostIdentity = observation.executableName;
    observation.processStartTime = windows.processStartTime (live.first.processId);
    observation.frontmost = windows.ownsForegroundWindow (live.first.processId);
    observation.focusedFrontmost = observation.frontmost;
    observation.reading = windows.readEditMenu (live.first);
    observation.consolidatePresent = observation.reading.consolidateCommandId != 0;
    observation.menuNote = observation.reading.menuRead ? "Live's Edit menu was read without opening it."
                                                        : "Live's Edit menu could not be read.";

    // Tested before the item, so that an unreadable menu is not reported as a menu without
    // Consolidate.
    if (! observation.reading.menuRead)
    {
        observation.status = HostCommandStatus::menuUnavailable;
        observation.detail = "Live's Edit menu could not be read.";
    }
    else if (observation.consolidatePresent)
    {
        // Whether the item is enabled is only reported; the caller judges it.
        observation.status = HostCommandStatus::ok;
        observation.available = true;
        observation.detail = "Live's Consolidate command is available.";
    }
    else
    {
        observation.status = HostCommandStatus::consolidateUnavailable;
        observation.detail = "Live's Edit menu has no Consolidate command.";
    }

    return observation;
}

MacHostCommandAdapter::MacHostCommandAdapter (platform::ILiveWindowAccess& windowAccess)
    : windows (windowAccess)
{
}

HostObservation MacHostCommandAdapter::probeConsolidateAvailability()
{
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // argument, and not the free function.
    return edit::probeConsolidateAvailability (windows);
}

HostCommandResult MacHostCommandAdapter::execute (HostCommand command, const ConsolidateGuard& guard)
{
    HostCommandResult result;

    if (command == HostCommand::nativeUndo)
    {
        // The observation still goes back, so that a caller can read the Undo item.
        result.observation = probeConsolidateAvailability();
        return refuse (result,
                       HostCommandStatus::unsupportedShortcut,
                       "Native Undo shortcuts are rejected. Restoration uses live_set.undo.");
    }

    if (command != HostCommand::consolidate)
        return refuse (
            result, HostCommandStatus::unsupportedShortcut, "Only the Consolidate command is supported.");

    // A bad guard returns before any window is looked at, so its result carries an empty
    // observation.
    if (const char* problem = guardProblem (guard))
        return refuse (result, HostCommandStatus::invalidGuard, problem);

    result.observation = probeConsolidateAvailability();
    const auto& observed = result.observation;

    // Passes on the observation's own reason, such as live-not-found; posted is still false from
    // its default.
    if (! observed.available)
    {
        result.status = observed.status;
        result.detail = observed.detail.empty() ? hostCommandStatusName (observed.status) : observed.detail;
        return result;
    }

    if (guard.expectedProcessId > 0 && guard.expectedProcessId != observed.processId)
        return refuse (
            result, HostCommandStatus::invalidGuard, "Live process identity changed before Consolidate.");

    // Windows can give a finished process's id to a new one, so the start time tells a restarted
    // Live from the expected one. A 0 on either side means the time is not known and skips the
    // comparison.
    if (guard.expectedProcessStartTime != 0 && observed.processStartTime != 0
        && guard.expectedProcessStartTime != observed.processStartTime)
        return refuse (result,
                       HostCommandStatus::invalidGuard,
                       "A different Ableton Live is running than the one the guard was made for.");

    if (! readingHasConsolidate (observed.reading))
        return refuse (result,
                       HostCommandStatus::consolidateUnavailable,
                       "Live's Edit menu has no Consolidate command.");

    // The last-moment re-check: Live may have quit, restarted or changed its menu meanwhile.
    const auto live = windows.findLiveWindows();

    // Catches a Live that has quit, a second one that has started, and a replacement under another
    // process id. The command also needs a window to go to.
    if (live.processIds.size() != 1 || live.first.processId != observed.processId || live.first.window == 0)
        return refuse (result,
                       HostCommandStatus::invalidGuard,
                       "Live changed immediately before Consolidate; nothing was sent.");

    const auto reading = windows.readEditMenu (live.first);

    if (! readingHasConsolidate (reading))
        return refuse (result,
                       HostCommandStatus::invalidGuard,
                       "Live changed immediately before Consolidate; nothing was sent.");

    // The title is compared but the command id is not: if Live rebuilt its menu with a new id for
    // the same item, the new id is the one posted below.
    if (reading.consolidateTitle != observed.reading.consolidateTitle)
        return refuse (result,
                       HostCommandStatus::invalidGuard,
                       "Live's Consolidate menu item changed immediately before sending.");

    // Compared with the first observation, not the guard, so a restart between the two looks is
    // noticed even when the guard names no start time.
    if (windows.processStartTime (live.first.processId) != observed.processStartTime)
        return refuse (result,
                       HostCommandStatus::invalidGuard,
                       "Live's process identity changed immediately before Consolidate.");

    // Uses the window and id from the second look, the latest ones known.
    if (! windows.postMenuCommand (live.first, reading.consolidateCommandId))
        return refuse (
            result, HostCommandStatus::injectionFailed, "Windows refused to deliver Consolidate to Live.");

    // Says that the command was delivered, not that Live has carried it out; the observation
    // returned is still the one from before the post.
    result.status = HostCommandStatus::ok;
    result.posted = true;
    result.detail = "consolidate-command-posted id=" + std::to_string (reading.consolidateCommandId);
    return result;
}
} // namespace orvantide::edit
