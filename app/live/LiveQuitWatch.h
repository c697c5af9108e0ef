#pragma once

#include "app/live/LiveLookup.h"
#include "platform/ProcessFinder.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace orvantide::app
{
/** The watch on Live's process: when Live quits while a KIVO clip is open, the user is told that
    edits not applied can no longer reach Live, and the session is closed once nothing of KIVO
    or TELVA is under way. It also keeps the last Bridge setup the status pages were told of.
    A process snapshot is taken only when the owner asks, at most once per watch tick.
    [message thread] */
class LiveQuitWatch final
{
public:
    /** What the watch reads of the window at one check. */
    struct Facts
    {
        bool shuttingDown = false;
        bool liveConnected = false;
        bool sessionOpen = false;
        bool editorOpen = false;
        bool alignBusy = false;
        bool editOperationInProgress = false;
        bool alignResultFinishing = false;
        juce::String editorName; // the loaded editor plug-in's name
    };

    /** What the watch asks the window to do. */
    struct Actions
    {
        std::function<void (const juce::String& tag, const juce::String& text, const juce::String& detail)>
            fileProblem;
        std::function<void()> liveConnectionChanged;
        /** Closes the KIVO session and lets the window quit when it only waited for that. */
        std::function<void()> closeEditSession;
        std::function<void (const juce::String&)> appendRuntimeLog;
    };

    /** The Bridge setup as the status pages show it. */
    struct BridgeSetup
    {
        bool heard = false;
        bool otherBuild = false;
        bool third = true; // nothing sets it yet; kept so that a future source changes one place

        bool operator== (const BridgeSetup&) const = default;
    };

    LiveQuitWatch (platform::IProcessFinder& processes, Actions actions);

    static constexpr int watchIntervalMs = 2000;
    static constexpr const char* closingLogLine =
        "\n[KIVO] Ableton Live quit with a clip open in KIVO; closing the session.";

    /** One check; does nothing while shutting down or while Live's device is connected. */
    void closeEditSessionAfterLiveQuit (const Facts& facts);

    /** Whether a watch tick should check Live's process at all. */
    bool wantsCheck (bool windowShowing, const Facts& facts) const;

    /** Stores the setup when it differs from the last one; true when it did. */
    bool bridgeSetupChanged (const BridgeSetup& now);

    bool wasLiveRunning() const { return liveWasRunning; }
    BridgeSetup bridgeSetup() const { return lastSetup; }

private:
    LiveProcessWatch liveProcess;
    Actions actions;
    bool liveWasRunning = false;
    BridgeSetup lastSetup;
};
} // namespace orvantide::app
