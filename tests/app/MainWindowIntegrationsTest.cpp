/*
 * Runs a whole main window against a fake plug-in discovery and fake workflows, and checks what
 * plug-in choices and problems do to the status board, the runtime log, the settings pages and the
 * bridge reply. The fixture makes the window together with its fakes; a test then finishes a scan
 * with chosen results or calls the window directly, and reads the outcome back. A plug-in location
 * picked by the user is checked asynchronously, so that test has to run the message loop before it
 * looks.
 */
#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "fakes/FakePluginDiscovery.h"
#include "WindowTestSupport.h"
#include "fakes/FakeLiveWorkflows.h"

#include <gtest/gtest.h>

using namespace orvantide::app;
using namespace orvantide::plugins;
using namespace orvantide::records;

using namespace std::chrono_literals;

namespace
{
// Member order matters here: the window's initializer calls standIns(), which uses the discovery
// and the editor search and fills in the fake pointer. These must be declared before the window; a
// pointer declared after it would be set back to null once the window is made.
struct MainWindowIntegrationsTest : public ::testing::Test
{
    orvtest::TemporaryHome home;
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    orvantide::ui::Theme theme;
    orvtest::FakeLiveWorkflows* fake = nullptr;
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow> ("Orvantide", theme, standIns());

    /** The plug-in scan reads the fake discovery; the workflows are fakes that say when TELVA works. */
    MainWindowStandIns standIns()
    {
        auto made = orvtest::withFakeDiscovery (discovery, editorSearch);
        orvtest::FakeLiveWorkflows::standIn (made, fake);
        return made;
    }

    void TearDown() override { window.reset(); }

    // Makes a folder even for a name ending in .vst3, because a VST3 plug-in can be a bundle
    // folder.
    juce::File place (const juce::String& name)
    {
        const auto file = juce::File (juce::String (home.folder.path())).getChildFile (name);
        file.createDirectory();
        return file;
    }
};
} // namespace

TEST_F (MainWindowIntegrationsTest, AChosenLocationMustBeAVst3ThatExists)
{
    const auto id = juce::String ("integration.celemony.melodyne.vst3");

    window->pluginLocationChosen (id, juce::File());
    EXPECT_EQ (window->getStatusBoard().lastProblem (false).timeMs, 0) << "nothing chosen: nothing happens";

    // Each path breaks one half of the rule: the first exists but has no .vst3 extension, the
    // second has the extension but does not exist.
    for (const auto& wrong :
         { place ("Melodyne"), juce::File (juce::String (home.folder.path())).getChildFile ("Missing.vst3") })
    {
        window->pluginLocationChosen (id, wrong);
        EXPECT_EQ (window->getStatusBoard().lastProblem (false).text,
                   "Choose the exact VST3 plug-in for this integration.");
        // The log must end with this entry, which shows that the refusal just made wrote it.
        EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().endsWith (
            "\n[PLUGIN-LOCATION-TYPE] " + wrong.getFullPathName()));
        EXPECT_NE (window->getStatusBoard().getStatusText(), "Checking the selected plugin location...")
            << "nothing pending";
    }

    // The upper-case extension must be accepted as well.
    const auto bundle = place ("Melodyne.VST3");
    window->pluginLocationChosen (id, bundle);
    EXPECT_EQ (window->getStatusBoard().getStatusText(), "Checking the selected plugin location...");

    // The scan takes the location left for it and checks it: this empty bundle is refused, in a
    // problem of its own. It is the only location the scan was left.
    const auto checkedLocations = [this]
    {
        const auto log = window->getDiagnostics().getRuntimeLog().copyText();
        int found = 0;
        // The closing bracket in the search text keeps the [PLUGIN-LOCATION-TYPE] entries of the
        // two refusals above out of the count. Starting again at at + 1 finds the next entry
        // instead of the same one.
        for (auto at = log.indexOf ("\n[PLUGIN-LOCATION] "); at >= 0;
             at = log.indexOf (at + 1, "\n[PLUGIN-LOCATION] "))
            ++found;
        return found;
    };
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&checkedLocations] { return checkedLocations() > 0; }, 60s));
    EXPECT_EQ (checkedLocations(), 1);
}

TEST_F (MainWindowIntegrationsTest, ChoicesReachThePagesAndTheBridgeReply)
{
    // The number after the identifier is the plug-in's role: 1 makes it an editor, 0 an aligner.
    auto rePitch = orvtest::installedIntegration (
        "integration.synchroarts.repitch.vst3", 1, IntegrationState::supported, "RePitch");
    auto pro = orvtest::installedIntegration (
        integrationids::vocAlignPro, 0, IntegrationState::supported, "VocAlign Pro");
    discovery.finishRunWith ({ pro, rePitch });

    // With a single supported plug-in in each role, that one becomes the choice.
    EXPECT_EQ (window->chosenAlignIntegration()->integrationId, integrationids::vocAlignPro);
    EXPECT_EQ (window->chosenEditEditor()->integrationId, rePitch.integrationId);

    window->buildIntegrationChoices();
    const auto& model = orvtest::shownView (*window).getPluginSettings();
    EXPECT_EQ (model.alignDefault, integrationids::vocAlignPro);
    EXPECT_EQ (model.editDefault, rePitch.integrationId);
    EXPECT_TRUE (model.busyHint.isEmpty());

    orvantide::bridge::CommandResponse response;
    window->writeEditorChoices (response);
    // The aligner is not listed: the bridge reply offers editors alone, so two installed plug-ins
    // give one entry.
    ASSERT_EQ (response.editors.size(), 1);
    EXPECT_EQ (response.selectedEditor, rePitch.integrationId);
    EXPECT_TRUE (response.editorChangeAllowed);

    // While TELVA works, editors cannot be changed from the pages.
    juce::String token, error;
    // An operation that holds the gate is what counts as TELVA working. The pages learn of it when
    // the choices are built again, hence the second call below.
    ASSERT_TRUE (fake->operationGate().begin (AlignOperationGate::preparing, "op-1", token, error)) << error;
    window->buildIntegrationChoices();
    EXPECT_EQ (orvtest::shownView (*window).getPluginSettings().busyHint,
               "Press Stop editing on the KIVO panel, then search for or add an editor.");
}

TEST_F (MainWindowIntegrationsTest, ATelvaProblemNamesTheAlignerInUseAndAKivoProblemStaysAsItIs)
{
    discovery.finishRunWith ({ orvtest::installedIntegration (
        integrationids::syncVx, 0, IntegrationState::supported, "Sync Vx") });
    discovery.defaults[0] = integrationids::syncVx;

    // The text goes to the status board, reworded for the aligner in use; the detail goes to the
    // runtime log under the code, unchanged.
    window->setProductProblem (
        "EXPORT",
        "TELVA could not export the aligned audio. Match in VocAlign, then try Export again.",
        "disk full");
    EXPECT_EQ (window->getStatusBoard().lastProblem (false).text,
               "TELVA could not export the aligned audio. Check the Dub in Sync Vx, then try Export again.");
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().endsWith ("\n[EXPORT] disk full"));

    // The KIVO code files this problem on KIVO's side, read with lastProblem (true), and its text
    // keeps the VocAlign name even though Sync Vx is in use.
    window->setProductProblem ("KIVO-DEFAULT", "Match in VocAlign first.", {});
    EXPECT_EQ (window->getStatusBoard().lastProblem (true).text, "Match in VocAlign first.");
}

TEST_F (MainWindowIntegrationsTest, ATransientMenuTextHoldsTheTrayLineUntilItsTimeIsOver)
{
    juce::String line;
    window->getStatusBoard().onMenuStatusChanged ([&line] (const juce::String& text) { line = text; });

    window->getStatusBoard().setStatus (orvantide::messages::StatusLevel::plain, "Ready");
    // The tray line is not the status text: "Ready" was set, but the line tells what the products
    // need next.
    EXPECT_EQ (line, "Open Ableton Live to start.") << "the products' one-line status";

    window->getStatusBoard().setTransientMenuStatus ("TELVA is busy. Quit when the current step is done.");
    EXPECT_EQ (line, "TELVA is busy. Quit when the current step is done.");
    // This status would normally refresh the tray line. While the transient text holds, the line
    // must stay.
    window->getStatusBoard().setStatus (orvantide::messages::StatusLevel::activity, "Checking plug-ins");
    EXPECT_EQ (line, "TELVA is busy. Quit when the current step is done.") << "for 20 seconds";
}
