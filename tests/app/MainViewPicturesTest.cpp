// Pictures of every page of the main view as a person sees it at the window's default size,
// drawn from the program's own builders: the status pages fill the view from the window's facts
// (a set-up computer with a TELVA and a KIVO session, and a fresh one), the plug-in pages come from
// the integration choices, the storage breakdown from the storage summary, the Updates page from a
// real update checker (this build's address, and a local manifest that offers an update). The
// pictures are kept for review; the test checks what a person would see: nothing cut.

#include "AppTestSupport.h"
#include "app/integrations/IntegrationChoices.h"
#include "app/status/MainViewPages.h"
#include "app/status/StatusPages.h"
#include "app/status/StorageInventory.h"
#include "fakes/FakePluginDiscovery.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "ui/BuildSettings.h"
#include "ui/HelperMainView.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/TextRoles.h"
#include "ui/support/KitTestSupport.h"
#include "ui/support/LayoutRules.h"
#include "ui/updates/ManifestFixture.h"
#include "ui/updates/UpdateChecker.h"

#include <gtest/gtest.h>

using namespace orvantide::app;
using namespace orvantide::plugins;

namespace
{
const juce::String vocAlign = integrationids::vocAlignPro;
const juce::String melodyne = "integration.celemony.melodyne.vst3";

/** The program's look as every window's default, as the application object sets it. */
struct DefaultLook
{
    explicit DefaultLook (juce::LookAndFeel& look) { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

/** The window's collaborators around a real main view, as the main window wires them. */
struct PicturedWindow final : public LiveLink::Owner, public StatusPages::Owner
{
    orvtest::TemporaryHome home;
    GuardedSteps steps;
    DiagnosticsFeed diagnostics{ steps, {} };
    LiveLink link{ steps, diagnostics, *this };
    orvantide::messages::StatusBoard board{ {}, [] { return juce::Time::currentTimeMillis(); } };
    orvantide::ui::Theme theme;
    orvantide::ui::AbletonLookAndFeel look{ theme };
    DefaultLook defaultLook{ look };
    orvantide::ui::HelperMainView view{ theme };
    MainViewPages viewPages{ view };
    StatusPages::WindowFacts facts;
    std::unique_ptr<StatusPages> pages;
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    IntegrationChoices choices{ discovery, editorSearch };

    PicturedWindow()
    {
        pages = std::make_unique<StatusPages> (board,
                                               link,
                                               diagnostics,
                                               viewPages,
                                               *this,
                                               juce::File (home.folder.path()).getChildFile ("settings"));
    }

    /** Every page as the window refreshes it after a change of the facts. */
    void refresh (std::optional<orvantide::bridge::LiveSession> session = {})
    {
        discovery.finishRunWith (facts.integrations);
        pages->refreshSetupStatus();
        pages->updateLiveConnectionStatus (session);
        view.setPluginSettings (choices.buildModel ({ juce::Time::currentTimeMillis(), false, {} }));
        view.setTechnicalDetails (diagnostics.shownDiagnostics());
    }

    void liveConnectionLost (const juce::String&) override {}
    void livePinged (bool) override {}
    void linkListeningAgain() override {}
    StatusPages::WindowFacts windowFacts() override { return facts; }
};

IntegrationRecord
integration (const juce::String& id, std::uint8_t product, IntegrationState state, const char* name)
{
    auto record = orvtest::installedIntegration (id, product, state, name);
    record.compatibility = IntegrationCompatibility::compatible;
    record.description.version = product == 0 ? "3.3.1" : "5.4.2";
    return record;
}

/** A computer where everything is set up: Live with the device, both plug-ins, the Bridge on a
    track, a KIVO session open on a clip and a TELVA Guide with a Dub. */
orvantide::bridge::LiveSession setUpWithSessions (PicturedWindow& window)
{
    auto& facts = window.facts;
    window.board.setLiveConnected (true);
    facts.liveRunning = facts.liveRegisteredForSets = true;
    facts.integrations = { integration (vocAlign, 0, IntegrationState::supported, "VocAlign Pro"),
                           integration (melodyne, 1, IntegrationState::ready, "Melodyne") };
    facts.editBridgeInstalled = facts.bridgeBundleFound = facts.bridgeHeard = true;
    facts.alignIntegrationId = vocAlign;
    facts.alignIntegrationVersion = "3.3.1";
    facts.editEngineExists = true;
    facts.chosenEditor = facts.integrations[1];
    facts.edit.open = true;
    facts.edit.clipName = "Lead Vox take 3";
    facts.edit.trackName = "Lead Vox";
    facts.edit.editorIntegrationId = melodyne;
    facts.edit.editorVersion = "5.4.2";
    facts.edit.sessionId = "kivo-1";
    facts.edit.engaged = true;
    facts.edit.lengthSeconds = 12.5;

    orvantide::bridge::LiveSession session;
    session.hasGuide = true;
    session.guide.name = "Lead Vox";
    session.hasDub = true;
    session.dub.name = "Double 1";
    return session;
}

orvantide::ui::StorageSummaryModel storageOf (std::initializer_list<std::pair<int, std::uint64_t>> sizes)
{
    orvantide::records::StorageScan scan;
    for (const auto& [category, bytes] : sizes)
    {
        scan.categories[category] = { bytes, 12 };
        scan.totalBytes += bytes;
        scan.totalFiles += 12;
    }
    return storagePageModel (summariseStorage (scan, {}));
}

/** The Updates page's model from a real checker: this build's address, or a local manifest. */
orvantide::ui::UpdateStatusModel checkedUpdate (const juce::File& folder, bool offerAnUpdate)
{
    juce::String address = orvantide::ui::updateManifestAddress;
    EXPECT_TRUE (folder.createDirectory());
    if (offerAnUpdate)
    {
        const auto manifest = folder.getChildFile ("manifest.json");
        manifest.replaceWithText (orvtest::manifestText (orvtest::goodManifest()));
        address = juce::URL (manifest).toString (false);
    }
    orvantide::updates::UpdateChecker checker (folder.getChildFile ("update-check.json"), address, "1.2.0");
    if (checker.hasAddress())
    {
        checker.checkNow();
        EXPECT_TRUE (orvtest::runMessageLoopUntil ([&checker] { return ! checker.status().checking; },
                                                   std::chrono::milliseconds (20000)));
    }
    return StatusPages::updateStatusModel (checker.status());
}

/** Names cut on purpose carry their full text as a tooltip. */
const orvtest::LayoutRuleOptions rules{
    [] (const juce::Label& label)
    { return (bool) label.getProperties()[orvantide::ui::properties::ellipsizes()]; },
    {}
};

void savePicture (PicturedWindow& window, const juce::String& name, bool dark)
{
    auto& view = window.view;
    const auto cut = orvtest::cutTexts (view, rules);
    EXPECT_TRUE (cut.isEmpty()) << name << ":\n" << cut.joinIntoString ("\n");

    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    const auto& palette = window.theme.currentPalette();
    EXPECT_EQ (image.getPixelAt (5, 400).getARGB(), palette.sidebarBackground.getARGB()) << name;
    // The mark and the wordmark are drawn in the primary text colour.
    EXPECT_GT (orvtest::countClose (image, view.getMarkButton().getBounds(), palette.textPrimary, 40), 20);
    EXPECT_GT (orvtest::countClose (image, view.getWordmarkButton().getBounds(), palette.textPrimary, 40),
               40);

    const auto folder = juce::File (orvtest::buildTreePath (ORV_TEST_ARTEFACTS_DIR "/main-view"));
    folder.createDirectory();
    const auto file = folder.getChildFile ("main-view-" + name + (dark ? "-dark.png" : "-light.png"));
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream))
        << file.getFullPathName();
}

void click (juce::Button& button)
{
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace

TEST (MainViewPictures, EveryPageAsTheProgramBuildsItInBothPalettes)
{
    for (const bool dark : { true, false })
    {
        orvantide::platform::overrideAppAppearance (dark);
        PicturedWindow window;
        auto& view = window.view;
        ASSERT_EQ (view.getWidth(), 980);
        ASSERT_EQ (view.getHeight(), 700);

        // A computer where everything is set up, with a session in each product.
        const auto session = setUpWithSessions (window);
        window.refresh (session);
        view.getAlignActivityPage().setDubRowCount (1);
        view.setStorageSummary (storageOf ({ { 0, 860'000'000 }, { 1, 398'000'000 }, { 4, 12'400'000 } }));
        const juce::File folder (window.home.folder.path());
        view.setUpdateStatus (checkedUpdate (folder.getChildFile ("build"), false));

        for (const int page : { 0, 1, 2, 4, 5, 6, 7, 8 })
        {
            view.showPage (page);
            savePicture (window, juce::String (page), dark);
        }

        // What the pages show only on request or in another state.
        view.setUpdateStatus (checkedUpdate (folder.getChildFile ("offer"), true));
        view.showPage (orvantide::ui::updates);
        EXPECT_TRUE (view.getUpdatesPage().getBanner().isVisible());
        savePicture (window, "6-available", dark);

        view.showPage (orvantide::ui::troubleshooting);
        auto& diagnostics = view.getDiagnosticsPage();
        click (diagnostics.getBreakdownDisclosure().getHeaderButton());
        click (diagnostics.getDetailsDisclosure().getHeaderButton());
        click (diagnostics.getCopyReportButton());
        diagnostics.getViewport().setViewPosition (0, diagnostics.getContent().getHeight());
        savePicture (window, "7-expanded", dark);
        view.showPage (orvantide::ui::editActivity);
        click (view.getEditActivityPage().getDetails().getHeaderButton());
        savePicture (window, "2-expanded", dark);

        // A fresh computer: Live not open, nothing found yet; the Overview shows the checklist.
        window.facts = {};
        window.board.setLiveConnected (false);
        window.refresh();
        view.showPage (orvantide::ui::overview);
        EXPECT_TRUE (view.getOverviewPage().isVisible());
        savePicture (window, "0-setup", dark);
        view.showPage (orvantide::ui::troubleshooting);
        savePicture (window, "7-setup", dark);
    }
    orvantide::platform::overrideAppAppearance (std::nullopt);
}

// The KIVO page shows KIVO's own steps and its clip, never TELVA's.
TEST (MainViewPictures, TheKivoPageShowsKivosStepsAndItsClip)
{
    PicturedWindow window;
    window.refresh (setUpWithSessions (window));
    auto& kivo = window.view.getEditActivityPage();
    auto& telva = window.view.getAlignActivityPage();
    EXPECT_TRUE (kivo.getClipRow().getNameLabel().getText().contains ("Lead Vox take 3"));
    const auto& kivoSteps = kivo.getModel().steps;
    const auto& telvaSteps = telva.getModel().steps;
    const auto labelsOf = [] (const std::vector<orvantide::ui::ActivityStepModel>& steps)
    {
        juce::StringArray labels;
        for (const auto& step : steps)
            labels.add (step.label);
        return labels;
    };
    ASSERT_FALSE (kivoSteps.empty());
    EXPECT_NE (labelsOf (kivoSteps), labelsOf (telvaSteps)) << labelsOf (kivoSteps).joinIntoString ("|");
    EXPECT_FALSE (labelsOf (kivoSteps).contains ("Guide")) << labelsOf (kivoSteps).joinIntoString ("|");
}
