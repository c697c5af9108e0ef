/*
 * Derives the setup checklist from a single snapshot, one function per row, with no state kept
 * between calls. Each row function tests its conditions in order and returns at the first that
 * applies, so an earlier test hides the later ones. Rows start from doneStep or makeTodoStep, and
 * an unfinished row may then get a button. Completion is judged from the same rows that are
 * displayed, which keeps the two from disagreeing.
 */
#include "ui/SetupChecklist.h"

#include "messages/ScriptMessages.h"
#include "ui/BuildSettings.h"
#include "ui/OverviewStatus.h"
#include "ui/RuntimePage.h"

using namespace orvantide::messages;

namespace orvantide::ui
{
namespace
{
    // Leaves the action fields at their defaults, so a finished row has no button.
    SetupStepModel doneStep (const juce::String& title, const juce::String& detail)
    {
        SetupStepModel step;
        step.title = title;
        step.detail = detail;
        step.stateLabel = "Done";
        step.state = 0;
        step.done = true;
        return step;
    }

    // Leaves done at its default of false, which is what isSetupComplete looks at.
    SetupStepModel makeTodoStep (const juce::String& title, const juce::String& detail)
    {
        SetupStepModel step;
        step.title = title;
        step.detail = detail;
        step.stateLabel = "To do";
        step.state = 1;
        return step;
    }

    /** "Show how" opens the guide's section; a build without that guide offers no action. */
    void setGuideAction (SetupStepModel& step, const juce::String& guide, const char* anchor)
    {
        if (guide.isEmpty())
            return;
        // The two parts are joined without a separator, so the anchor has to bring its own.
        const auto link = guide + anchor;
        step.actionLabel = "Show how";
        step.actionTooltip = "Opens the setup guide on Orvantide in your browser.";
        step.actionKind = SetupStepModel::openLink;
        step.link = link;
    }

    // The connection is tested before the version: liveTooOld counts only once the device is
    // connected, and until then the row asks for Live or the device.
    SetupStepModel liveStep (const IntegrationSnapshot& s, const LinkAddresses& links)
    {
        if (! s.deviceConnected)
        {
            auto step =
                s.liveOpen ? makeTodoStep ("Add the Orvantide device to your Master track",
                                           "Drag Orvantide from User Library > Presets > Audio Effects > Max "
                                           "Audio Effect onto your Master track.")
                           : makeTodoStep ("Open Ableton Live", "Open Ableton Live 12.3 or later.");

            // The "Open Live" button appears only when Live is closed and can be started. With
            // Live open, or closed but not launchable, the row points to the guide instead.
            if (s.liveOpen || ! s.liveLaunchable)
            {
                setGuideAction (step, links.installGuide, installGuideDeviceAnchor);
            }
            else
            {
                step.actionLabel = "Open Live";
                step.actionTooltip = "Starts Ableton Live.";
                step.actionKind = SetupStepModel::startLive;
            }
            return step;
        }

        if (s.liveTooOld)
        {
            // Ends with a blank so that it can stand before the next sentence: version "11.3"
            // gives "This is Live 11.3. Orvantide needs Live 12.3 or later." An unknown version
            // adds nothing.
            const auto known =
                s.liveVersion.isNotEmpty() ? "This is Live " + s.liveVersion + ". " : juce::String();
            auto step = makeTodoStep (
                "Update Ableton Live to 12.3 or later",
                known + "Orvantide needs Live 12.3 or later. Update Live, then reopen your Set.");
            setGuideAction (step, links.installGuide, installGuideRequirementsAnchor);
            return step;
        }

        return doneStep ("Live and the device are connected",
                         s.liveVersion.isNotEmpty() ? "Live " + s.liveVersion + " is connected."
                                                    : juce::String ("Connected to Live."));
    }

    // An outdated Bridge is reported first, even when it is already on a track, so the row can't
    // show as done until it is updated.
    SetupStepModel bridgeStep (const IntegrationSnapshot& s, const LinkAddresses& links)
    {
        if (s.bridgeOutdated)
        {
            auto step =
                makeTodoStep ("Update the KIVO Bridge",
                              "This KIVO Bridge is from another Orvantide version. Install the latest "
                              "Orvantide, then restart Live.");
            setGuideAction (step, links.troubleshootingGuide, troubleshootingBridgeWindowAnchor);
            return step;
        }

        // Either empty or ending with a blank, so the details below can append to it directly.
        const auto hint = scriptSlotHint (s);

        if (s.bridgeOnTrack)
            return doneStep (
                "KIVO Bridge is on a track",
                hint
                    + (s.scriptCanAddBridge
                           ? "On a track. KIVO adds it to the other tracks you edit."
                           : "On a track. Tip: right-click that track's header and choose Save as "
                             "Default Audio Track. Every new audio track then has the KIVO Bridge."));

        // Counts as done although no track has the Bridge yet, because the script can place it.
        // This test must come before the next one, which would ask the user to drag it by hand.
        if (s.bridgeInstalled && s.scriptCanAddBridge)
            return doneStep ("KIVO adds the Bridge for you", hint + "It goes first on each track you edit.");

        if (s.bridgeInstalled)
        {
            auto step =
                makeTodoStep ("Add the KIVO Bridge to a track",
                              hint
                                  + "Drag Orvantide KIVO Bridge onto the audio track you want to edit. Put "
                                    "it first on the track.");
            setGuideAction (step, links.installGuide, installGuideBridgeAnchor);
            return step;
        }

        // Reached only when the Bridge is neither on a track nor installed. The button is offered
        // just when its file was found; otherwise the row has text only.
        auto step = makeTodoStep ("Install the KIVO Bridge",
                                  "The KIVO Bridge isn't installed. Run the Orvantide installer again.");
        if (s.bridgeFileFound)
        {
            step.actionLabel = "Find KIVO Bridge";
            // Looks the tooltip up by the label, so the label has to be set first.
            step.actionTooltip = productActionTooltip (step.actionLabel, Product::edit);
            step.actionKind = SetupStepModel::showBridgeFile;
        }
        return step;
    }

    // One supported plug-in is enough to finish this row, even if the other product has none. With
    // an unnamed align plug-in and an edit plug-in called "Melodyne 5" the detail is "VocAlign for
    // TELVA · Melodyne 5 for KIVO."
    SetupStepModel pluginStep (const IntegrationSnapshot& s)
    {
        juce::StringArray found;

        if (s.alignSupported)
            found.add ((s.alignPluginName.isNotEmpty() ? s.alignPluginName : juce::String ("VocAlign"))
                       + " for TELVA");
        if (s.editSupported)
            found.add ((s.editPluginName.isNotEmpty() ? s.editPluginName : juce::String ("Melodyne"))
                       + " for KIVO");

        if (! found.isEmpty())
            return doneStep ("Supported plug-in found",
                             found.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 ")) + ".");

        auto step =
            makeTodoStep ("Install a supported plug-in",
                          "Install VocAlign for TELVA, or Melodyne, SpectraLayers, RePitch, Vovious or "
                          "VoiceAssist for KIVO. Then press Search for Plug-Ins.");
        step.actionLabel = "Go to Plug-Ins";
        step.actionTooltip = "Opens the list of plug-ins Orvantide found.";
        step.actionKind = SetupStepModel::openPage;
        // Read together with openPage; the other kinds of action don't need a page.
        step.actionPage = RuntimePage::plugins;
        return step;
    }
} // namespace

std::vector<SetupStepModel> buildSetupSteps (const IntegrationSnapshot& snapshot, const LinkAddresses& links)
{
    return { liveStep (snapshot, links), bridgeStep (snapshot, links), pluginStep (snapshot) };
}

bool isSetupComplete (const IntegrationSnapshot& snapshot)
{
    // Uses the default links. They affect only the buttons, never the done flags, so the answer is
    // the same for any set of addresses.
    for (const auto& step : buildSetupSteps (snapshot))
        if (! step.done)
            return false;
    return true;
}

// Repeats the titles written in the row functions above. A title changed or added there must be
// changed here as well, or the layout is measured without it.
juce::StringArray setupStepTitles()
{
    return { "Open Ableton Live",
             "Add the Orvantide device to your Master track",
             "Update Ableton Live to 12.3 or later",
             "Live and the device are connected",
             "Add the KIVO Bridge to a track",
             "Install the KIVO Bridge",
             "Update the KIVO Bridge",
             "KIVO Bridge is on a track",
             "KIVO adds the Bridge for you",
             "Install a supported plug-in",
             "Supported plug-in found" };
}

juce::String scriptSlotHint (const IntegrationSnapshot& snapshot)
{
    // A message about the slot's state takes precedence; the two-slot sentence is used only when
    // there is none.
    const auto message = scriptSlotMessage (snapshot.scriptSlotState);

    if (message.isNotEmpty())
        return message + " ";

    if (snapshot.scriptInTwoSlots)
        return twoSlotsText (true) + " ";

    return {};
}

juce::String twoSlotsText (bool windows)
{
    // The menu arrows are UTF-8 bytes, so those pieces go through fromUTF8. With windows true the
    // path reads "Options › Settings › Tempo & MIDI."
    return "Orvantide is in two control surface slots in Live. To get the slot back, set one to None in "
           + juce::String::fromUTF8 (windows ? "Options \xe2\x80\xba Settings" : "Live \xe2\x80\xba Settings")
           + juce::String::fromUTF8 (" \xe2\x80\xba Tempo & MIDI.");
}
} // namespace orvantide::ui
