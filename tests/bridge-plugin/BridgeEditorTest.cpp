// The Bridge's window with its processor: the size it opens at, what it shows connected and in
// fallback (pictures in both palettes under test-artefacts/bridge-editor/), the faster tick while
// busy, the chain asked of a stand-in script; and the built bundle's window in JUCE's VST3 host
// while its audio passes through bit for bit.
#include "bridge-plugin/BridgeChainPoll.h"
#include "bridge-plugin/EditBridgeEditor.h"
#include "bridge-plugin/EditBridgeProcessor.h"
#include "tests/bridge-plugin/BridgeHarness.h"

#include "platform/AppAppearance.h"
#include "platform/LoopbackSocket.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvtest::bridge;
using orvantide::bridge::EditBridgeEditor;
using orvantide::bridge::EditBridgeProcessor;
using orvantide::bridge::ViewKind;
namespace shared = orvantide::shared;

namespace
{
// Holds the app's appearance for one scope. The end of the scope removes the override instead of
// bringing back an earlier one, so two of these should not be nested.
struct ForcedAppearance
{
    explicit ForcedAppearance (bool dark) { orvantide::platform::overrideAppAppearance (dark); }
    ~ForcedAppearance() { orvantide::platform::overrideAppAppearance (std::nullopt); }
};

/** A processor of this test with its play head, prepared at 48 kHz. */
struct Bridge
{
    Bridge()
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 512);
    }

    // Plays one silent block of 512 samples and drops the output; tests read the processor's
    // statistics or the editor's model instead. The position is the caller's, so continuity
    // between blocks is the caller's matter too.
    void play (long long position, bool playing = true)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        playHead.moveTo (position, playing);
        processor.processBlock (buffer, midi);
    }

    // The processor hands over ownership of the editor it creates, and the member keeps it until
    // this Bridge goes. The tests open it after their blocks have played, so the first model
    // already shows that state.
    EditBridgeEditor& openEditor()
    {
        editor.reset (dynamic_cast<EditBridgeEditor*> (processor.createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    ~Bridge()
    {
        // JUCE expects the processor to be told before its editor is deleted, as it otherwise
        // keeps a pointer to it as the active editor.
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Declared before the processor, which holds a pointer to it, so the play head is destroyed
    // after the processor.
    TestPlayHead playHead;
    EditBridgeProcessor processor;
    std::unique_ptr<EditBridgeEditor> editor;
};

/** A lane this process writes as the main program would, in the given session state. */
struct OwnLane
{
    // Makes the lane under a fresh name. Tests create it before their Bridge, so the region exists
    // when the processor looks for it and outlives the processor at the end of the scope.
    OwnLane()
        : region (useUniqueLaneBaseName())
    {
        EXPECT_TRUE (region.isOpen());
        shared::resetLaneHeader (region.data(), 1);
    }

    // Writes a session under the same generation as the header, with a heartbeat one higher than
    // the last. No ring audio is written, so what the tests see comes from the session alone.
    void beat (std::uint32_t state, std::uint32_t clips = 2)
    {
        shared::LaneSessionValues session;
        session.generation = 1;
        session.heartbeat = ++heartbeat;
        session.sessionState = state;
        session.editorLoaded = session.araReady = 1;
        session.engaged = 1;
        session.mainRelease = shared::editBuildRelease();
        session.clipRangeCount = clips;
        // Clip c starts at c * 500000 and is 400000 long: two clips cover 0 to 400000 and 500000
        // to 900000, with a gap between them.
        for (std::uint32_t c = 0; c < clips; ++c)
            session.clipRanges[c] = { (long long) c * 500000, 400000 };
        shared::writeLaneSession (region.data(), session);
    }

    RegionView region;
    std::uint64_t heartbeat = 0;
};

/** Plays blocks with the lane's heartbeat moving, so that the session reads fresh. */
void playFresh (Bridge& bridge, OwnLane& lane, std::uint32_t state, int blocks = 40)
{
    // Each call starts again at position 0. The default 40 blocks end at sample 20480, well inside
    // the first clip.
    for (int block = 0; block < blocks; ++block)
    {
        lane.beat (state);
        bridge.play (block * 512);
    }
}

// Uses ASSERT_TRUE, which returns from the function on failure, so it has to return void.
void keepPicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (orvtest::buildTreePath (ORV_TEST_ARTEFACTS_DIR "/bridge-editor"));
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // JUCE's FileOutputStream appends to a file that exists, so a picture left by an earlier run
    // is removed first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    ASSERT_TRUE (stream.openedOk() && png.writeImageToStream (image, stream)) << file.getFullPathName();
}

/** Runs the message loop until the processor holds an instance token of its lane: it has
    connected to the region the lane's writer made. */
void waitUntilConnected (Bridge& bridge)
{
    // A token of 0 means no connection yet. A failed ASSERT leaves only this helper, which is why
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [&] { return bridge.processor.statistics().instanceToken.load() != 0; }));
}

/** The editor on the desktop until it shows, then its picture. */
juce::Image showAndSnapshot (EditBridgeEditor& editor)
{
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible (true);
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return editor.isShowing(); }));
    // The component draws itself into the image at scale 1, so other windows on the screen cannot
    // get into the picture and its size is the editor's own.
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    editor.setVisible (false);
    editor.removeFromDesktop();
    return image;
}
} // namespace

TEST (BridgeEditor, OpensAtTheMinimumWidthAndTheHeightItsViewAsksForAndFollowsTheDetails)
{
    // A fresh name that nobody writes to keeps the window clear of lanes from other tests.
    useUniqueLaneBaseName();
    Bridge bridge;
    auto& editor = bridge.openEditor();

    EXPECT_EQ (editor.getWidth(), 480);
    // The view's wish is clamped to the same limits that the constrainer is checked for below.
    EXPECT_EQ (editor.getHeight(), juce::jlimit (240, 1600, editor.bridgeView().preferredHeight (480)));
    EXPECT_EQ (editor.bridgeView().getBounds(), editor.getLocalBounds());
    EXPECT_TRUE (editor.isResizable());

    auto* limits = editor.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 480);
    EXPECT_EQ (limits->getMaximumWidth(), 1600);
    EXPECT_EQ (limits->getMinimumHeight(), 240);
    EXPECT_EQ (limits->getMaximumHeight(), 1600);

    const int closed = editor.getHeight();
    editor.bridgeView().setDetailsOpen (true);
    EXPECT_EQ (editor.getHeight(), editor.bridgeView().preferredHeight (480));
    EXPECT_GT (editor.getHeight(), closed);

    // Wider, the details stand in two columns and need less height.
    editor.setSize (700, editor.getHeight());
    // Still the height of the single column, since only the width was changed. Closing and opening
    // the details makes the editor take its height from the view again, now at 700.
    const int openHeight = editor.getHeight();
    editor.bridgeView().setDetailsOpen (false);
    editor.bridgeView().setDetailsOpen (true);
    EXPECT_LT (editor.getHeight(), openHeight);
    EXPECT_EQ (editor.getWidth(), 700);
}

TEST (BridgeEditor, ShowsTheEditPlayingWhenConnectedAndTheReasonInFallbackInBothPalettes)
{
    // Each case has a scope of its own, so its Bridge and lane are gone before the next one takes
    // a new lane name.
    for (const bool dark : { true, false })
    {
        ForcedAppearance forced (dark);
        const juce::String palette = dark ? "-dark" : "-light";

        {
            OwnLane lane;
            Bridge bridge;
            ASSERT_NO_FATAL_FAILURE (waitUntilConnected (bridge));
            // The blocks play before the editor opens, so the processor has already seen the
            // session that the model is checked against.
            playFresh (bridge, lane, 5);
            auto& editor = bridge.openEditor();
            const auto& model = editor.bridgeView().currentModel();
            EXPECT_EQ (model.kind, ViewKind::playingEdit);
            EXPECT_EQ (model.headline, "Playing your edit");
            EXPECT_EQ (model.clipLine, "2 clips on this track are in the edit.");
            EXPECT_EQ (model.statusRows[1].value, "Open");
            keepPicture (showAndSnapshot (editor), "editor-connected" + palette);
        }

        {
            // Connected, but this track's Bridge is switched off: it plays the original.
            OwnLane lane;
            Bridge bridge;
            ASSERT_NO_FATAL_FAILURE (waitUntilConnected (bridge));
            // Set before the blocks play, so that the last reason comes from blocks played with
            // the parameter at 0. The lane itself still says engaged.
            bridge.processor.getParameters()[0]->setValueNotifyingHost (0.0f);
            playFresh (bridge, lane, 5);
            EXPECT_EQ (bridge.processor.statistics().lastReason.load(), 11u);
            auto& editor = bridge.openEditor();
            EXPECT_EQ (editor.bridgeView().currentModel().headline, "Editing another track");
            keepPicture (showAndSnapshot (editor), "editor-fallback-switched-off" + palette);
        }

        {
            // No main program has written the lane: the track's own audio, with the reason why.
            useUniqueLaneBaseName();
            Bridge bridge;
            for (int block = 0; block < 8; ++block)
                bridge.play (block * 512);
            // The editor opens after 8 blocks without any session, so the details can name the
            // reason for the fallback.
            auto& editor = bridge.openEditor();
            const auto& model = editor.bridgeView().currentModel();
            // Which of the two depends on whether an Orvantide runs on this machine now.
            EXPECT_TRUE (model.headline == "Orvantide isn\xe2\x80\x99t running"
                         || model.headline == "Nothing to play yet")
                << model.headline;
            EXPECT_EQ (model.sections[2].rows[3].value, "Edit switched off");
            keepPicture (showAndSnapshot (editor), "editor-fallback-no-session" + palette);
        }
    }
}

TEST (BridgeEditor, TicksAtTwentyHertzWhileGettingReadyOrApplyingAndAtFourOtherwise)
{
    OwnLane lane;
    Bridge bridge;
    ASSERT_NO_FATAL_FAILURE (waitUntilConnected (bridge));
    playFresh (bridge, lane, 4);
    auto& editor = bridge.openEditor();
    EXPECT_FALSE (editor.isTickingFast());

    // The states alternate between fast and slow, starting from the slow state 4 above, so each
    // step has to change the interval and none can pass on a leftover value.
    for (const auto& [state, fast] : { std::pair{ 2u, true },
                                       std::pair{ 4u, false },
                                       std::pair{ 6u, true },
                                       std::pair{ 7u, false },
                                       std::pair{ 1u, true } })
    {
        playFresh (bridge, lane, state, 4);
        // Called directly, as this loop does not run the message loop and the editor's timer would
        // not fire.
        editor.tick();
        EXPECT_EQ (editor.isTickingFast(), fast) << state;
        // 50 ms is twenty ticks a second, 250 ms is four.
        EXPECT_EQ (editor.tickIntervalMs(), fast ? 50 : 250) << state;
    }
}

TEST (BridgeEditor, AsksLivesScriptForTheChainAndShowsItInPlaceOfTheBanner)
{
    // The stand-in script on this run's script port (the test main moved the link ports).
    orvantide::platform::LoopbackUdpSocket script;
    // Bound before the editor opens, since its first tick sends the request and a datagram to an
    // unbound port would be lost.
    ASSERT_TRUE (script.bindTo (orvantide::bridge::BridgeChainPoll::scriptPortFromEnvironment()));

    OwnLane lane;
    Bridge bridge;
    ASSERT_NO_FATAL_FAILURE (waitUntilConnected (bridge));
    playFresh (bridge, lane, 5);
    auto& editor = bridge.openEditor(); // its first tick sends the request

    char buffer[256];
    ASSERT_EQ (script.waitUntilReadable (2000), orvantide::platform::SocketWait::ready);
    const auto request = script.receive (buffer, sizeof (buffer));
    ASSERT_GT (request.size, 0);
    EXPECT_EQ (std::string (buffer, (std::size_t) request.size), R"({"cmd":"bridge_chains","id":0})");

    const std::string answer =
        R"({"cmd":"bridge_chains","ok":true,"bridges":[{"index":2,"devices":["EQ Eight","Compressor","KIVO Bridge"]}]})";
    // The answer goes to the port the request came from, which the poll's socket holds; it comes
    // from the script's port, as the poll expects.
    ASSERT_TRUE (script.sendTo (request.senderPort, answer.data(), answer.size()));
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [&]
        {
            // The heartbeat has to keep moving while the answer is awaited, or the session would
            // no longer read as fresh.
            playFresh (bridge, lane, 5, 4);
            editor.tick();
            return editor.bridgeView().currentModel().bridgeIndex == 2;
        }));

    const auto& model = editor.bridgeView().currentModel();
    EXPECT_EQ (model.bridgeIndex, 2);
    // The index counts from 0, so index 2 means two devices stand before the Bridge, here EQ Eight
    // and Compressor.
    EXPECT_EQ (model.chainHeading, "2 effects before the Bridge are skipped while you edit");
    // The chain takes the place of the status and the banner, so both must be absent.
    EXPECT_FALSE (model.showStatus);
    EXPECT_FALSE (editor.bridgeView().currentLayout().hasBanner);
    keepPicture (showAndSnapshot (editor), "editor-chain");
}

TEST (BridgeEditor, TheHostedBundlesWindowOpensAndItsAudioPassesBitForBitWhileTheWindowRuns)
{
    // With no writer on this lane there is no edit to play, so the bundle has to hand the track's
    // audio through unchanged.
    useUniqueLaneBaseName();
    auto bridge = loadBridge();
    ASSERT_NE (bridge, nullptr);
    ASSERT_TRUE (bridge->instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (bridge->instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 480);
    EXPECT_GE (editor->getHeight(), 240);
    EXPECT_LE (editor->getHeight(), 1600);

    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setTopLeftPosition (40, 40);
    editor->setVisible (true);

    // The host's audio thread plays while the window's ticks run on the message thread.
    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 }, mismatches{ 0 };
    std::thread audio (
        [&]
        {
            // A fixed seed gives the same samples in each run. They lie from -1 up to but not
            // including 1.
            juce::Random random (45);
            long long position = 0;

            while (! stop.load())
            {
                juce::AudioBuffer<float> buffer (2, 256);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
                // A deep copy, needed because the block is processed in place.
                const juce::AudioBuffer<float> original (buffer);

                // Blocks 0, 3, 6 and so on play with the transport stopped, while the position
                // moves on by 256 regardless, so passing through is checked in both transport
                // states.
                bridge->play (buffer, position, blocks.load() % 3 != 0);
                position += 256;

                // memcmp compares bits, so it also catches a change from 0.0 to -0.0 that == would
                // miss. Each channel that differs counts once, up to two a block.
                for (int c = 0; c < 2; ++c)
                    if (std::memcmp (
                            buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * 256)
                        != 0)
                        ++mismatches;

                ++blocks;
                // The pause stretches 2000 blocks to at least one second, which leaves time for
                // several ticks even at four a second.
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });

    // The window ticks while some thousands of blocks play.
    EXPECT_TRUE (
        orvtest::runMessageLoopUntil ([&] { return blocks.load() >= 2000; }, std::chrono::seconds (60)));

#if ! defined(_WIN32)
    // The window as the X server shows it, the plug-in's own drawing included.
    if (const auto import = juce::File ("/usr/bin/import"); import.existsAsFile())
    {
        const auto folder = juce::File (orvtest::buildTreePath (ORV_TEST_ARTEFACTS_DIR "/bridge-editor"));
        folder.createDirectory();
        juce::ChildProcess shot;
        const auto window =
            juce::String::toHexString ((juce::pointer_sized_int) editor->getPeer()->getNativeHandle());
        // The picture is an extra for looking at: without the tool, or when it fails, the test
        // goes on and checks nothing about it.
        if (shot.start (
                juce::StringArray{ import.getFullPathName(),
                                   "-window",
                                   "0x" + window,
                                   folder.getChildFile ("hosted-editor-screen.png").getFullPathName() }))
            shot.waitForProcessToFinish (10000);
    }
#endif

    // The checks since the thread started are EXPECTs, which do not return. Leaving the test
    // before this join would destroy a running std::thread and end the whole process.
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (mismatches.load(), 0);

    // The audio thread has ended by now. The window goes first, then the processor is told, then
    // the editor is deleted, all while the hosted instance still exists.
    editor->setVisible (false);
    editor->removeFromDesktop();
    bridge->instance->editorBeingDeleted (editor.get());
    editor.reset();
}
