#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::ui
{
/** One look at the program's setup and integration state, as the main window sees it; the
    status builders read nothing else. A plain value, made on the message thread. */
struct IntegrationSnapshot
{
    bool deviceConnected = false; ///< the Orvantide device in Live is connected to the program
    bool liveOpen = false;        ///< Live is running
    bool liveLaunchable = false;  ///< Live is not running and the program can start it

    bool alignSupported = false;  ///< a supported TELVA aligner was found
    juce::String alignPluginName; ///< its display name, may be empty
    juce::String alignProblem;    ///< user words for its load failure, empty when none

    bool editSupported = false;
    juce::String editPluginName;
    juce::String editProblem;

    bool bridgeInstalled = false; ///< the KIVO Bridge plug-in is installed
    int unfinishedCount = 0;      ///< unfinished clip changes
    bool bridgeFileFound = false; ///< the Bridge's bundle folder exists, so it can be shown

    juce::String liveVersion;
    bool liveTooOld = false;     ///< the connected Live is older than 12.3
    bool bridgeOnTrack = false;  ///< a KIVO Bridge is on at least one track
    bool bridgeOutdated = false; ///< that Bridge comes from another program version

    juce::String scriptSlotState; ///< state word of the control-surface script slot
    bool scriptInTwoSlots = false;
    int scriptSlotNumber = 0;
    bool deviceVersionMismatch = false;
    bool scriptCanAddBridge = false; ///< the script works, so KIVO adds Bridges by itself

    bool setupDone = false; ///< every setup step was done once
};

/** What TELVA's current session amounts to, for its activity page. */
struct AlignSessionSummary
{
    bool guideSet = false;
    bool dubAdded = false;
    juce::String activityText; ///< the current activity line, empty when idle
    bool applied = false;
    bool reverted = false;
    bool recoveryUncertain = false; ///< the last change was not confirmed
};

/** What KIVO's open session amounts to, for its activity page. Without a session: not
    editing, texts empty, the Bridge counted as connected. */
struct EditSessionSummary
{
    bool editing = false;
    juce::String clipName;
    juce::String editorName;
    bool bridgeConnected = true;
    bool bridgeReleaseDiffers = false;
    bool applied = false;
    bool reverted = false;
    bool unfinishedForClip = false;
};

/** The two products the status texts speak of. */
enum class Product
{
    align = 0, ///< TELVA
    edit = 1   ///< KIVO
};
} // namespace orvantide::ui
