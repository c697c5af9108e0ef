/*
 * Checks the setup checklist, which turns a snapshot of Live, the KIVO Bridge and the plug-ins
 * into three rows: 0 for Live and the device, 1 for the Bridge, 2 for the plug-ins. The tests
 * start from a snapshot with everything ready, change a few fields, build the rows and compare
 * titles, details, links and actions. Guide addresses are passed in, so results don't depend on
 * how the build is configured. Several problems can hold at once, so many cases are there to fix
 * which one a row reports first.
 */
#include "ui/SetupChecklist.h"
#include "ReadySnapshot.h"
#include "messages/ScriptMessages.h"
#include "ui/BuildSettings.h"

#include <gtest/gtest.h>

using namespace orvantide::messages;

using orvantide::ui::SetupStepModel;

namespace
{
// What a row must show. The state number and its label are left out because expectStep derives
// them from done.
struct Expected
{
    const char* title;
    bool done;
    const char* actionLabel;
    // Zero goes with an empty label and means that the row has no button.
    int actionKind;
};

// Compares a row with its expected values and ties the state fields to done: a finished row must
// have state 0 and "Done", an open one state 1 and "To do". Link and detail are left to the
// caller.
void expectStep (const SetupStepModel& step, const Expected& e)
{
    EXPECT_EQ (step.title, e.title);
    // A bare true or false says little in a failure report, so this check and the ones after it
    // add the row's title.
    EXPECT_EQ (step.done, e.done) << e.title;
    EXPECT_EQ (step.stateLabel, e.done ? "Done" : "To do") << e.title;
    EXPECT_EQ (step.state, e.done ? 0 : 1) << e.title;
    EXPECT_EQ (step.actionLabel, e.actionLabel) << e.title;
    EXPECT_EQ (step.actionKind, e.actionKind) << e.title;
}

/** A build with both guides; the build under test may have none. */
const orvantide::ui::LinkAddresses guides{ {},
                                           "https://guide.example/help/install/",
                                           "https://guide.example/help/troubleshooting/",
                                           {},
                                           "help@guide.example" };
// Built from guides, so it must stay below it: objects at namespace scope in one source file are
// initialised in the order they are defined. As a juce::String it can be joined to an anchor with
// +.
const juce::String installGuide = guides.installGuide;
} // namespace

TEST (SetupChecklist, LiveAndDeviceRow)
{
    struct Case
    {
        // The rows below fill these by position. Swapping two of the flags would still compile but
        // give every row another meaning.
        bool connected, open, launchable, tooOld;
        juce::String version;
        Expected expected;
        juce::String detail, link;
    };

    // The rows go from Live closed to fully connected. With Live closed, the button starts it if
    // it can be launched and otherwise opens the guide. A Live that is too old wins over a working
    // connection, and an empty version shortens the detail instead of leaving a gap.
    const Case cases[] = {
        { false,
          false,
          true,
          false,
          "",
          { "Open Ableton Live", false, "Open Live", SetupStepModel::startLive },
          "Open Ableton Live 12.3 or later.",
          "" },
        { false,
          false,
          false,
          false,
          "",
          { "Open Ableton Live", false, "Show how", SetupStepModel::openLink },
          "Open Ableton Live 12.3 or later.",
          installGuide + "#2-add-the-device-to-your-master-track" },
        { false,
          true,
          false,
          false,
          "",
          { "Add the Orvantide device to your Master track", false, "Show how", SetupStepModel::openLink },
          "Drag Orvantide from User Library > Presets > Audio Effects > Max Audio Effect onto your Master "
          "track.",
          installGuide + "#2-add-the-device-to-your-master-track" },
        { true,
          true,
          false,
          true,
          "12.1",
          { "Update Ableton Live to 12.3 or later", false, "Show how", SetupStepModel::openLink },
          "This is Live 12.1. Orvantide needs Live 12.3 or later. Update Live, then reopen your Set.",
          installGuide + "#what-you-need" },
        { true,
          true,
          false,
          true,
          "",
          { "Update Ableton Live to 12.3 or later", false, "Show how", SetupStepModel::openLink },
          "Orvantide needs Live 12.3 or later. Update Live, then reopen your Set.",
          installGuide + "#what-you-need" },
        { true,
          true,
          false,
          false,
          "12.3.1",
          { "Live and the device are connected", true, "", 0 },
          "Live 12.3.1 is connected.",
          "" },
        { true,
          true,
          false,
          false,
          "",
          { "Live and the device are connected", true, "", 0 },
          "Connected to Live.",
          "" },
    };

    for (const auto& c : cases)
    {
        // A fresh snapshot for each case keeps values from one row out of the next.
        auto s = orvtest::readySnapshot();
        s.deviceConnected = c.connected;
        s.liveOpen = c.open;
        s.liveLaunchable = c.launchable;
        s.liveTooOld = c.tooOld;
        s.liveVersion = c.version;

        const auto step = orvantide::ui::buildSetupSteps (s, guides).at (0);
        expectStep (step, c.expected);
        EXPECT_EQ (step.detail, c.detail);
        // The anchor is compared too, since the device cases and the version cases open different
        // sections of the same guide. Rows that start Live or are done must have no link.
        EXPECT_EQ (step.link, c.link) << c.expected.title;
    }
}

TEST (SetupChecklist, BridgeRow)
{
    struct Case
    {
        // Filled by position like the Live cases, so the order of these flags must match the rows.
        bool installed, fileFound, onTrack, outdated, scriptAdds;
        Expected expected;
        juce::String detail;
    };

    // An outdated Bridge comes first, even when it is installed and on a track. Once it is on a
    // track, the tip about the default track appears only if the script can't add the Bridge
    // itself. If it isn't installed, the button depends on the plug-in file being found; without
    // the file the row stays open but has no action.
    const Case cases[] = {
        { true,
          true,
          true,
          true,
          true,
          { "Update the KIVO Bridge", false, "Show how", SetupStepModel::openLink },
          "This KIVO Bridge is from another Orvantide version. Install the latest Orvantide, then restart "
          "Live." },
        { true,
          true,
          true,
          false,
          true,
          { "KIVO Bridge is on a track", true, "", 0 },
          "On a track. KIVO adds it to the other tracks you edit." },
        { true,
          true,
          true,
          false,
          false,
          { "KIVO Bridge is on a track", true, "", 0 },
          "On a track. Tip: right-click that track's header and choose Save as Default Audio Track. Every "
          "new audio "
          "track then has the KIVO Bridge." },
        // The checklist can complete without a Bridge on any track when the script adds it.
        { true,
          true,
          false,
          false,
          true,
          { "KIVO adds the Bridge for you", true, "", 0 },
          "It goes first on each track you edit." },
        { true,
          true,
          false,
          false,
          false,
          { "Add the KIVO Bridge to a track", false, "Show how", SetupStepModel::openLink },
          "Drag Orvantide KIVO Bridge onto the audio track you want to edit. Put it first on the track." },
        { false,
          true,
          false,
          false,
          false,
          { "Install the KIVO Bridge", false, "Find KIVO Bridge", SetupStepModel::showBridgeFile },
          "The KIVO Bridge isn't installed. Run the Orvantide installer again." },
        { false,
          false,
          false,
          false,
          false,
          { "Install the KIVO Bridge", false, "", 0 },
          "The KIVO Bridge isn't installed. Run the Orvantide installer again." },
    };

    for (const auto& c : cases)
    {
        auto s = orvtest::readySnapshot();
        s.bridgeInstalled = c.installed;
        s.bridgeFileFound = c.fileFound;
        s.bridgeOnTrack = c.onTrack;
        s.bridgeOutdated = c.outdated;
        s.scriptCanAddBridge = c.scriptAdds;

        const auto step = orvantide::ui::buildSetupSteps (s, guides).at (1);
        expectStep (step, c.expected);
        EXPECT_EQ (step.detail, c.detail);
    }

    // Tooltips and the link are not in the table, so they are checked here on one snapshot that
    // changes between the calls.
    auto s = orvtest::readySnapshot();
    s.bridgeInstalled = s.bridgeOnTrack = false;
    // The ready snapshot still has bridgeFileFound set, which is what gives this row its button
    // and tooltip.
    EXPECT_EQ (orvantide::ui::buildSetupSteps (s, guides)[1].actionTooltip,
               "Shows the KIVO Bridge plug-in file, so you can install it.");
    s.bridgeOutdated = true;
    // The Bridge is still marked as not installed here, yet the outdated case wins. Its link leads
    // to the troubleshooting guide, not to the install guide.
    EXPECT_EQ (orvantide::ui::buildSetupSteps (s, guides)[1].link,
               guides.troubleshootingGuide + orvantide::ui::troubleshootingBridgeWindowAnchor);
    EXPECT_EQ (orvantide::ui::buildSetupSteps (s, guides)[1].actionTooltip,
               "Opens the setup guide on Orvantide in your browser.");
}

// A build without the guides offers no "Show how" that would open nothing; the rows keep
// their texts, and the other actions stay.
TEST (SetupChecklist, WithoutTheGuidesNoRowOffersShowHow)
{
    // Only the contact address is filled in. Both guide addresses are empty, so a link made from
    // them would be nothing but an anchor.
    const orvantide::ui::LinkAddresses noGuides{ {}, {}, {}, {}, "help@guide.example" };
    auto s = orvtest::readySnapshot();
    s.deviceConnected = s.liveOpen = false;
    s.liveLaunchable = false;
    // Together with the missing device, this puts rows 0 and 1 into states that offer "Show how"
    // when the guides exist.
    s.bridgeOutdated = true;
    // Live closed and Live open without the device are separate cases of row 0, and each would
    // link to the install guide.
    for (const bool open : { false, true })
    {
        s.liveOpen = open;
        const auto steps = orvantide::ui::buildSetupSteps (s, noGuides);
        for (const auto& step : steps)
        {
            // Label, kind and link are checked separately, because a button without a label or a
            // leftover link would also be wrong.
            EXPECT_NE (step.actionLabel, "Show how") << step.title;
            EXPECT_NE (step.actionKind, SetupStepModel::openLink) << step.title;
            EXPECT_TRUE (step.link.isEmpty()) << step.title;
        }
        EXPECT_EQ (steps[1].title, "Update the KIVO Bridge");
        EXPECT_FALSE (steps[0].done);
    }

    // Starting Live needs no guide, so this action has to survive. The snapshot is reset to drop
    // the outdated Bridge.
    s = orvtest::readySnapshot();
    s.deviceConnected = s.liveOpen = false;
    s.liveLaunchable = true;
    EXPECT_EQ (orvantide::ui::buildSetupSteps (s, noGuides)[0].actionLabel, "Open Live");
}

TEST (SetupChecklist, ScriptSlotTextsComeBeforeTheBridgeDetail)
{
    auto s = orvtest::readySnapshot();
    s.scriptSlotState = "needs-restart";
    // Both conditions hold at once, and the restart text must win. The two-slot text shows only
    // after the state changes to "connected".
    s.scriptInTwoSlots = true;
    // The hint ends with a space because the Bridge detail is joined straight on to it, as the
    // next check shows.
    EXPECT_EQ (orvantide::ui::scriptSlotHint (s), "Restart Live once to finish installing Orvantide. ");
    EXPECT_EQ (orvantide::ui::buildSetupSteps (s)[1].detail,
               "Restart Live once to finish installing Orvantide. On a track. Tip: right-click that track's "
               "header and "
               "choose Save as Default Audio Track. Every new audio track then has the KIVO Bridge.");

    s.scriptSlotState = "connected";
    const auto twoSlots =
        juce::String::fromUTF8 ("Orvantide is in two control surface slots in Live. To get the slot "
                                "back, set one to None in Options \xe2\x80\xba Settings \xe2\x80\xba "
                                "Tempo & MIDI.");
    // The flag picks the menu path named in the text: true gives Options, then Settings, and false
    // gives Live, then Settings.
    EXPECT_EQ (orvantide::ui::twoSlotsText (true), twoSlots);
    EXPECT_EQ (orvantide::ui::scriptSlotHint (s), twoSlots + " ");
    EXPECT_TRUE (orvantide::ui::twoSlotsText (false).contains (
        juce::String::fromUTF8 ("None in Live \xe2\x80\xba Settings")));

    s.scriptInTwoSlots = false;
    // With nothing to report the hint is fully empty. A lone space here would end up in front of
    // the Bridge detail.
    EXPECT_EQ (orvantide::ui::scriptSlotHint (s), "");

    s.scriptSlotState = "turned-off";
    EXPECT_EQ (orvantide::ui::scriptSlotHint (s), scriptSlotMessage ("turned-off") + " ");
    // Without this, the check above would also pass if the message were empty and the hint just a
    // space.
    EXPECT_TRUE (scriptSlotMessage ("turned-off").isNotEmpty());
}

TEST (SetupChecklist, PluginRowAndCompletion)
{
    auto s = orvtest::readySnapshot();
    EXPECT_TRUE (orvantide::ui::isSetupComplete (s));
    EXPECT_EQ (orvantide::ui::buildSetupSteps (s)[2].detail,
               juce::String::fromUTF8 ("VocAlign Pro for TELVA \xc2\xb7 Melodyne for KIVO."));

    // One supported plug-in is enough for the row to be done. The KIVO name is still in the
    // snapshot but must not be shown once editSupported is false, and the empty TELVA name falls
    // back to "VocAlign".
    s.editSupported = false;
    s.alignPluginName = "";
    expectStep (orvantide::ui::buildSetupSteps (s)[2], { "Supported plug-in found", true, "", 0 });
    EXPECT_EQ (orvantide::ui::buildSetupSteps (s)[2].detail, "VocAlign for TELVA.");

    s.alignSupported = false;
    const auto step = orvantide::ui::buildSetupSteps (s)[2];
    expectStep (step, { "Install a supported plug-in", false, "Go to Plug-Ins", SetupStepModel::openPage });
    // The page number belongs to the openPage action and has to lead where the "Go to Plug-Ins"
    // label says.
    EXPECT_EQ (step.actionPage, 4);
    EXPECT_EQ (step.detail,
               "Install VocAlign for TELVA, or Melodyne, SpectraLayers, RePitch, Vovious or VoiceAssist "
               "for KIVO. Then press Search for Plug-Ins.");
    // Everything else in the snapshot is still ready, so the missing plug-in alone keeps setup
    // from being complete.
    EXPECT_FALSE (orvantide::ui::isSetupComplete (s));

    // Every title a row can take is in the list the Overview measures.
    const auto titles = orvantide::ui::setupStepTitles();
    // The cases in these tests use four titles for the Live row, five for the Bridge row and two
    // for the plug-in row, 11 together. A new title has to be added to the list and to this count.
    EXPECT_EQ (titles.size(), 11);
    // By now s has no supported plug-in. With the ready and the default snapshot this gives three
    // different mixes of titles, though not all 11, so the count above is needed as well.
    for (const auto& snapshot : { s, orvtest::readySnapshot(), orvantide::ui::IntegrationSnapshot() })
        for (const auto& row : orvantide::ui::buildSetupSteps (snapshot))
            EXPECT_TRUE (titles.contains (row.title)) << row.title;
}
