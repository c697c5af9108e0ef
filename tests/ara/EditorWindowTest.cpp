/*
 * Tests the editor window from the outside: the host opens it around the test editor's view, and
 * the tests check its size, its bar, its saved place and its closing. SetUp loads the plug-in and
 * opens a short mono session, because the window belongs to an open session, but leaves opening
 * the window to each test. Bar buttons are pressed by calling their callbacks, and the results are
 * read from the handlers given to the host. The saved places are also tested alone, through a JSON
 * file keyed by plug-in name.
 */
#include "ara/EditorWindow.h"
#include "ara/EditAraHost.h"
#include "ara/HostPlayHead.h"
#include "plugins/Vst3AraFactorySource.h"

#include "TestEditorModule.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

using orvantide::ara::EditAraHost;
using orvantide::ara::EditorWindowPositions;

namespace
{
constexpr double sessionRate = 48000.0;
// The three escaped bytes are a dash in UTF-8, so the text must go through fromUTF8. The space
// after them also ends the last escape, which would otherwise take in any hex digits that follow.
const juce::String windowTitle = juce::String::fromUTF8 ("Vovious \xe2\x80\x94 Orvantide KIVO");

/** The KIVO editor window around the test editor's view, under Xvfb. */
class EditorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.registerBasicFormats();
        control.clearFailures();
        control.setEditorViewSize (500, 300);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use
        // a window without a session.
        ASSERT_TRUE (host->loadPlugin (orvtest::testEditorBundle(), sessionRate, {})) << host->statusText();

        const auto source = juce::File (folder.path()).getChildFile ("clip.wav");
        // 4800 frames are 0.1 s at this rate. The clip starts at frame 48000, and the transport
        // test relies on that when it goes back to the start.
        orvtest::writeFloatWav (source, sessionRate, 1, 4800, orvtest::rampSample);
        EditAraHost::ClipSessionRequest request;
        request.preparedSource = source;
        request.projectStart = 48000;
        request.length = 4800;
        request.sampleRate = sessionRate;
        request.channels = 1;
        ASSERT_TRUE (host->openClipSession (request)) << host->statusText();

        host->setEditorWindowFile (positions);
        host->setEditorShownHandler ([this] (bool shown) { shownCalls.push_back (shown); });
    }

    void TearDown() override
    {
        // One test asks for a 1200 x 800 view; the size is put back because the control object is
        // shared between tests.
        control.setEditorViewSize (500, 300);
        // Closes a window that a test left open, so the view count below must be 0 either way.
        host.reset();
        EXPECT_EQ (orvtest::testEditorFailures(), "");
        EXPECT_EQ (control.editorViewCount(), 0) << "the editor view went with its window";
        EXPECT_EQ (control.boundInstanceCount(), 0);
    }

    // Call this only while the window is open, as the pointer is used without a check. Fetch it
    // anew after closing and opening again.
    orvantide::ara::EditorWindow& window() { return *host->editorWindow(); }

    orvantide::ara::PlainEditorBar& bar()
    {
        // Casting to a reference throws std::bad_cast if the holder has another kind of bar, so
        // the test fails there and does not go on with a wrong object.
        return dynamic_cast<orvantide::ara::PlainEditorBar&> (window().holder().bar());
    }

    void keepScreenshot (const juce::String& name)
    {
        const auto folderOut = juce::File (ORV_TEST_ARTEFACTS_DIR).getChildFile ("ara");
        // A failed ASSERT leaves only this function, not the test that called it, and it needs the
        // void return type.
        ASSERT_TRUE (folderOut.createDirectory());
        const auto image = window().createComponentSnapshot (window().getLocalBounds());
        const auto file = folderOut.getChildFile (name);
        // A juce::FileOutputStream appends to a file that exists, so an image from an earlier run
        // has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    orvtest::ITestAraEditorControl& control = orvtest::testEditorControl();
    orvtest::TemporaryFolder folder;
    const juce::File positions = juce::File (folder.path()).getChildFile ("edit-editor-window.json");
    SharedTempoMap tempoMap;
    juce::AudioFormatManager formats;
    orvantide::plugins::Vst3AraFactorySource factorySource;
    std::unique_ptr<EditAraHost> host = std::make_unique<EditAraHost> (tempoMap, formats, factorySource);
    std::vector<bool> shownCalls;
};
} // namespace

TEST_F (EditorWindowTest, TheEditorOpensInAWindowTitledAfterThePlugInWithRoomForTheBar)
{
    ASSERT_TRUE (host->openEditor()) << host->statusText();
    ASSERT_TRUE (host->isEditorWindowOpen());
    EXPECT_EQ (window().getName(), windowTitle);
    EXPECT_TRUE (window().isVisible());
    EXPECT_EQ (shownCalls, std::vector<bool>{ true });
    EXPECT_EQ (control.selectedRegionCount(), 1) << "the editor view was told the clip's region";

    // A 500 x 300 editor under a 44-pixel bar, in at least 640 x 400.
    const auto& holder = window().holder();
    // The minimum applies to the editor's area before the bar is added: 500 x 300 grows to 640 x
    // 400, and 400 + 44 gives the height of 444.
    EXPECT_EQ (holder.getWidth(), 640);
    EXPECT_EQ (holder.getHeight(), 444);
    EXPECT_EQ (window().getContentComponent(), &holder);
    EXPECT_EQ (bar().getBounds(), juce::Rectangle<int> (0, 0, 640, 44));
    EXPECT_EQ (holder.editor()->getBounds(), juce::Rectangle<int> (0, 44, 640, 400));

    // Gives the window time to handle its pending messages before the picture is taken.
    orvtest::runMessageLoopFor (std::chrono::milliseconds (200));
    keepScreenshot ("editor-window.png");

    // A second open only brings the same window up.
    auto* first = host->editorWindow();
    EXPECT_TRUE (host->openEditor());
    EXPECT_EQ (host->editorWindow(), first);
    // The shown handler reports changes only, so opening an already open window must not call it
    // again.
    EXPECT_EQ (shownCalls.size(), 1u);
    EXPECT_EQ (control.editorViewCount(), 1);

    // Closed within 3 s of opening: the positions file is not touched.
    host->closeEditorWindow();
    EXPECT_FALSE (host->isEditorWindowOpen());
    EXPECT_EQ (shownCalls, (std::vector<bool>{ true, false }));
    EXPECT_FALSE (positions.exists());
    // Showing needs an existing window; unlike openEditor, it does not make one.
    EXPECT_FALSE (host->showEditorWindow());
}

TEST_F (EditorWindowTest, AWindowOpenLongEnoughRemembersItsPlaceAndOpensThereAgain)
{
    // The file starts with another plug-in's entry and no version, so saving has to keep the one
    // and add the other.
    ASSERT_TRUE (positions.replaceWithText (
        R"({"editors": {"Other": {"x": 1, "y": 2, "width": 400, "height": 300}}})"));

    // The window's clock stands still until the test moves it past the three seconds.
    const auto nowMs = std::make_shared<std::uint32_t> (1000);
    // Set before the window opens, so that the opening time is read from this clock too. The
    // counter is shared and captured by value because the host may hold the function after the
    // test body has ended.
    host->setEditorWindowClock ([nowMs] { return *nowMs; });
    ASSERT_TRUE (host->openEditor());
    const juce::Rectangle<int> placed (120, 90, 700, 480);
    window().setBounds (placed);
    EXPECT_TRUE (orvtest::runPostedMessages());
    *nowMs += orvantide::ara::EditorWindow::rememberAfterMs + 100;
    // The real bounds are read back and used for comparison, since the windowing system may have
    // adjusted the ones asked for.
    const auto before = window().getBounds();
    host->closeEditorWindow();

    const auto text = positions.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n")) << "lines end with CR LF";
    const auto root = juce::JSON::parse (text);
    const auto entry = root["editors"]["Vovious"];
    EXPECT_EQ (static_cast<int> (entry["x"]), before.getX());
    EXPECT_EQ (static_cast<int> (entry["y"]), before.getY());
    EXPECT_EQ (static_cast<int> (entry["width"]), before.getWidth());
    EXPECT_EQ (static_cast<int> (entry["height"]), before.getHeight());
    EXPECT_EQ (static_cast<int> (root["version"]), 1);
    EXPECT_EQ (static_cast<int> (root["editors"]["Other"]["width"]), 400) << "another plug-in's place stays";

    // Opened again, it takes that place; closed at once, it leaves the file as it was.
    ASSERT_TRUE (host->openEditor());
    EXPECT_EQ (window().getBounds(), before);
    host->closeEditorWindow();
    EXPECT_EQ (positions.loadFileAsString(), text);
}

TEST_F (EditorWindowTest, TheBarAndTheSpaceKeyDriveTheTransportAndApply)
{
    std::vector<std::pair<EditAraHost::TransportRequest, double>> requests;
    std::vector<EditAraHost::EditorBarAction> actions;
    orvantide::ara::EditorBarState engineState;
    engineState.label = "1 clip";
    host->setTransportPositionHandler ([&] (EditAraHost::TransportRequest r, double v)
                                       { requests.emplace_back (r, v); });
    host->setEditorBarHandlers ([&] { return engineState; },
                                [&] (EditAraHost::EditorBarAction action) { actions.push_back (action); });

    ASSERT_TRUE (host->openEditor());
    using Request = EditAraHost::TransportRequest;

    bar().onPlay();
    // Live now reports that it plays, which is why the space key sends a stop and not a second
    // start.
    host->followLiveTransport (48000, true, false, 0, 0, 120.0, 4, 4);
    window().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    // The second press sends 0.0 although Live has not reported a loop in between, so the button
    // goes by the state last asked for.
    bar().onLoop();
    bar().onLoop();
    bar().onBackToStart();
    EXPECT_EQ (requests,
               (std::vector<std::pair<Request, double>>{ { Request::startPlayback, 0.0 },
                                                         { Request::stopPlayback, 0.0 },
                                                         { Request::enableCycle, 1.0 },
                                                         { Request::enableCycle, 0.0 },
                                                         { Request::setPosition, 0.0 } }));
    // The request carries 0.0 while the play head moves to frame 48000, the projectStart given in
    // SetUp.
    EXPECT_EQ (host->playHead()->livePosition.load(), 48000) << "back to the clip's start";

    // The bar shows the engine's state with Live's flags.
    window().holder().updateBar();
    EXPECT_EQ (bar().state.label, "1 clip");
    EXPECT_TRUE (bar().state.playing);

    // Mind the direction: true leads to the original action and false to the edited one.
    bar().onEditedSwitch (true);
    bar().onEditedSwitch (false);
    bar().onApply();
    using Action = EditAraHost::EditorBarAction;
    EXPECT_EQ (actions, (std::vector<Action>{ Action::original, Action::edited, Action::apply }));

    // Apply shows as under way from the press until the engine reports its own state.
    EXPECT_EQ (bar().state.applying, 1);
    // The engine is seen applying and then done. The shown state may fall back to 0 only after
    // that, or the button would look idle right after the press. The bar is updated by hand, so
    // the test waits for no timer.
    engineState.applying = 1;
    window().holder().updateBar();
    engineState.applying = 0;
    window().holder().updateBar();
    EXPECT_EQ (bar().state.applying, 0);
}

TEST_F (EditorWindowTest, ALargeEditorSizesTheWindowAndClosingTheSessionClosesItFirst)
{
    // Must come before openEditor, as the window takes its size from the view at that point. Both
    // sides are above the minimum, so only the bar is added: 800 + 44 = 844.
    control.setEditorViewSize (1200, 800);
    ASSERT_TRUE (host->openEditor());
    EXPECT_EQ (window().holder().getWidth(), 1200);
    EXPECT_EQ (window().holder().getHeight(), 844);

    host->closeSession();
    EXPECT_FALSE (host->isEditorWindowOpen());
    EXPECT_EQ (shownCalls, (std::vector<bool>{ true, false }));
    EXPECT_EQ (control.editorViewCount(), 0);
    // Checked right after the close as well as in TearDown, so that a view outliving its session
    // is blamed on closeSession and not on destroying the host.
    EXPECT_EQ (orvtest::testEditorFailures(), "");
}

TEST (EditorWindowPositionsTest, OnlyPlacesLargeEnoughAreKeptAndOtherEntriesStay)
{
    orvtest::TemporaryFolder folder;
    // The folder "sub" does not exist yet, so the first save that is accepted has to create it.
    const auto file =
        juce::File (folder.path()).getChildFile ("sub").getChildFile ("edit-editor-window.json");

    struct Case
    {
        const char* name;
        const char* plugin;
        juce::Rectangle<int> bounds;
        bool saved;
    };

    // Width 320 and height 240 are the smallest kept; 319 or 239 is refused even when the other
    // side is large enough. A negative position is fine, since a display can lie left of the main
    // one.
    const Case cases[] = {
        { "too narrow", "A", { 0, 0, 319, 400 }, false },
        { "too low", "A", { 0, 0, 400, 239 }, false },
        { "no name", "", { 0, 0, 400, 300 }, false },
        { "the smallest kept", "A", { 5, 6, 320, 240 }, true },
        { "a second plug-in", "B", { -10, 20, 800, 600 }, true },
    };

    // The cases share one file, so saving B must leave the entry of A in place for the loads
    // below.
    for (const auto& c : cases)
        EXPECT_EQ (EditorWindowPositions::save (file, c.plugin, c.bounds), c.saved) << c.name;

    const auto a = EditorWindowPositions::load (file, "A");
    const auto b = EditorWindowPositions::load (file, "B");
    EXPECT_TRUE (a.valid && b.valid);
    EXPECT_EQ (juce::Rectangle<int> (a.x, a.y, a.width, a.height), juce::Rectangle<int> (5, 6, 320, 240));
    EXPECT_EQ (juce::Rectangle<int> (b.x, b.y, b.width, b.height), juce::Rectangle<int> (-10, 20, 800, 600));
    EXPECT_FALSE (EditorWindowPositions::load (file, "C").valid);
    EXPECT_FALSE (EditorWindowPositions::load (file, "").valid);

    // An entry too small to use, and a file that is no JSON object, give no place; saving
    // replaces such a file.
    ASSERT_TRUE (
        file.replaceWithText (R"({"editors": {"A": {"x": 1, "y": 1, "width": 319, "height": 400}}})"));
    // Loading checks the size again, so an entry written by hand or by other code does not get
    // round the limit in save.
    EXPECT_FALSE (EditorWindowPositions::load (file, "A").valid);
    ASSERT_TRUE (file.replaceWithText ("[1, 2"));
    EXPECT_FALSE (EditorWindowPositions::load (file, "A").valid);
    EXPECT_TRUE (EditorWindowPositions::save (file, "A", { 1, 2, 400, 300 }));
    EXPECT_TRUE (EditorWindowPositions::load (file, "A").valid);
}

TEST_F (EditorWindowTest, AnEditorThatResizesItselfTakesTheWindowAlongWithinTheDisplay)
{
    ASSERT_TRUE (host->openEditor());
    auto& holder = window().holder();
    const auto display =
        juce::Desktop::getInstance().getDisplays().getDisplayForRect (holder.getScreenBounds());
    ASSERT_NE (display, nullptr);
    // The size limits depend on the display the test runs on, so the expected values are worked
    // out from its user area, not fixed.
    const auto area = display->userArea;

    struct Case
    {
        int width, height;
        int expectedWidth, expectedHeight;
    };

    // The limits leave 40 pixels free in width and 80 in height. With a user area of 1920 x 1080,
    // the rows give 900 x 544, then the minimum of 640 x 444, then 1880 x 1000.
    const Case cases[] = {
        { 900, 500, std::min (area.getWidth() - 40, 900), std::min (area.getHeight() - 80, 544) },
        { 300, 200, 640, 444 },
        { 4000, 3000, area.getWidth() - 40, area.getHeight() - 80 },
    };

    for (const auto& c : cases)
    {
        // The editor resizes itself, as a plug-in would. The holder must follow within this call,
        // because the sizes are checked without running the message loop.
        holder.editor()->setSize (c.width, c.height);
        EXPECT_EQ (holder.getWidth(), c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ (holder.getHeight(), c.expectedHeight) << c.width << " x " << c.height;
        // When the holder ends up larger or smaller than asked for, the editor is fitted to the
        // space below the bar and does not keep its own size.
        EXPECT_EQ (holder.editor()->getBounds(), holder.getLocalBounds().withTrimmedTop (44))
            << "laid out again";
    }

    host->closeEditorWindow();
}
