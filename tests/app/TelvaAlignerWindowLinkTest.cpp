// The aligner plug-in's window as the user meets it, through the simulated Live side: the test
// aligner is installed as VocAlign 7 and chosen for TELVA, the Guide and Dub come from Live, and
// the program itself hands them to the aligner (by Align, or by a plug-in search once they are
// set). The window is looked for among the desktop's top-level windows, by the aligner's name.

#include "WindowOnDesktop.h"
#include "WindowTestSupport.h"
#include "LinkedWindowFixture.h"
#include "support/JsonBuilders.h"
#include "tests/ara/TestAlignerModule.h"
#include "tests/ara/TestEditorModule.h"

#include <gtest/gtest.h>

using namespace orvantide::plugins;
namespace integrationids = orvantide::app::integrationids;

using namespace std::chrono_literals;

namespace
{
using orvtest::object;

constexpr double rate = 48000.0;

struct TelvaAlignerWindowLinkTest : public orvtest::LinkedWindowFixture
{
    orvtest::TemporaryFolder takes;
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    const juce::PluginDescription aligner = orvtest::testAlignerDescription();

    TelvaAlignerWindowLinkTest()
        : LinkedWindowFixture ("telva-aligner-device", "w", 30s)
    {
    }

    void SetUp() override
    {
        // The test aligner, installed as VocAlign 7 and TELVA's default.
        auto record = orvtest::installedIntegration (integrationids::vocAlign7,
                                                     0,
                                                     IntegrationState::supported,
                                                     "VocAlign 7",
                                                     orvtest::testAlignerBundle().getFullPathName());
        record.description = aligner;
        record.compatibility = IntegrationCompatibility::compatible;
        record.qualifiedVersion = "7.0.2";
        discovery.finishRunWith ({ record });
        discovery.defaults[0] = integrationids::vocAlign7;
        useFakeDiscovery (discovery, editorSearch);
        openWindow();
        ASSERT_NO_FATAL_FAILURE (linkDevice());
    }

    /** A short take of its own in the takes folder. */
    juce::File take (const char* name, int offset) const
    {
        const auto file = juce::File (takes.path()).getChildFile (name);
        orvtest::writeFloatWav (
            file, rate, 1, 48000, [offset] (int c, int f) { return orvtest::rampSample (c, f + offset); });
        return file;
    }

    /** Live's Guide and Dub: two one-second clips on tracks of their own. */
    void setGuideAndDub()
    {
        const auto clip = [] (const juce::String& name, int track, const juce::File& file)
        {
            return object ({ { "name", name },
                             { "track", name + " track" },
                             { "trackIndex", track },
                             { "startBeats", 0.0 },
                             { "lengthBeats", 2.0 }, // one second at 120 bpm
                             { "isArrangement", true },
                             { "stateCaptured", true },
                             { "lifecycleId", "life-1" },
                             { "filePath", file.getFullPathName() } });
        };
        const auto listCommand = [this] (const std::string& command, const juce::var& oneClip) {
            return send (command,
                         object ({ { "sessionId", "s1" }, { "sampleRate", rate }, { "clip", oneClip } }));
        };

        auto reply = listCommand ("setGuide", clip ("Lead", 0, take ("guide.wav", 0)));
        ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
        reply = listCommand ("setDub", clip ("Double", 1, take ("dub.wav", 7)));
        ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
    }

    orvantide::ui::HelperMainView& view() { return orvtest::shownView (*window); }
    orvantide::ui::AbletonButton& showButton()
    {
        return view().getAlignActivityPage().getShowAlignerButton();
    }
    orvantide::panel::PanelHost::Owner& panelsOwner() { return *window->getPanelHost()->getOwner(); }

    juce::DocumentWindow* alignerWindowOnDesktop() const
    {
        // Found by its title, the plug-in's name, as the user finds it on screen.
        return orvtest::windowOnDesktop<juce::DocumentWindow> ([this] (auto& window)
                                                               { return window.getName() == aligner.name; });
    }

    /** The aligner's window is on screen: visible and not minimised. */
    bool alignerWindowShowing() const
    {
        const auto* shown = alignerWindowOnDesktop();
        return shown != nullptr && shown->isVisible() && ! shown->isMinimised();
    }

    /** Closes the aligner's window with its title bar's close button, as the user does. */
    void closeAlignerWindow()
    {
        auto* shown = alignerWindowOnDesktop();
        ASSERT_NE (shown, nullptr);
        shown->closeButtonPressed();
    }
};

TEST_F (TelvaAlignerWindowLinkTest, TheTelvaPageOpensTheAlignersWindowWithTheGuideAndDubs)
{
    ASSERT_TRUE (view().onOpenAlignerEditor != nullptr);

    // No aligner holds the Guide and Dubs: no button, and the view's action says why it can't.
    window->updateLiveConnectionStatus();
    EXPECT_FALSE (showButton().isVisible());
    view().onOpenAlignerEditor();
    EXPECT_EQ (window->getStatusBoard().lastProblem (false).text,
               "VocAlign is not ready. Restart Orvantide, then press Align again.");

    // Align hands the Guide and Dub to the test aligner and shows its window; the user closes it.
    ASSERT_NO_FATAL_FAILURE (setGuideAndDub());
    const auto aligned = send ("align", object ({ { "sessionId", "s1" } }));
    ASSERT_TRUE ((bool) aligned["ok"]) << juce::JSON::toString (aligned);
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return alignerWindowShowing(); }, 5s));
    ASSERT_NO_FATAL_FAILURE (closeAlignerWindow());
    EXPECT_FALSE (alignerWindowShowing());

    // The page, brought up to date, offers the aligner's window again.
    window->updateLiveConnectionStatus();
    ASSERT_TRUE (showButton().isVisible());
    EXPECT_EQ (showButton().getButtonText(), "Show VocAlign");

    showButton().triggerClick();
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([this] { return alignerWindowShowing(); }, 5s));

    view().setSize (980, 700);
    view().showPage (orvantide::ui::alignActivity);
    const auto folder = juce::File (ORV_TEST_ARTEFACTS_DIR).getChildFile ("main-view");
    folder.createDirectory();
    juce::FileOutputStream stream (folder.getChildFile ("telva-activity-show-aligner.png"));
    ASSERT_TRUE (stream.openedOk());
    stream.setPosition (0);
    stream.truncate();
    juce::PNGImageFormat().writeImageToStream (view().createComponentSnapshot (view().getLocalBounds()),
                                               stream);
}

// The panels' owner counts the aligner's window as a plug-in window while it shows, and TELVA
// busy then; the rest of what the panels ask: MainWindowClosuresTest.ThePanelsAskTheWindow.
TEST_F (TelvaAlignerWindowLinkTest, ThePanelsSeeTheAlignersWindowAndShowItAgain)
{
    auto& owner = panelsOwner();
    EXPECT_FALSE (owner.pluginWindowShowing());

    // A plug-in search once the Guide and Dub are set hands them to the chosen aligner, which
    // the page then offers to show; nothing is aligned and TELVA is idle.
    ASSERT_NO_FATAL_FAILURE (setGuideAndDub());
    ASSERT_TRUE (view().onSearchForPlugins != nullptr);
    view().onSearchForPlugins();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return showButton().isVisible(); }, 10s));
    EXPECT_FALSE (owner.alignBusy()) << "only the aligner's window would make TELVA busy";

    showButton().triggerClick();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return alignerWindowShowing(); }, 5s));
    EXPECT_TRUE (owner.pluginWindowShowing());
    EXPECT_TRUE (owner.alignBusy());

    ASSERT_NO_FATAL_FAILURE (closeAlignerWindow());
    EXPECT_FALSE (owner.pluginWindowShowing());
    owner.showAlignerEditor();
    ASSERT_NE (alignerWindowOnDesktop(), nullptr);
    EXPECT_TRUE (alignerWindowOnDesktop()->isVisible());
}
} // namespace
