/*
 * Drives EditAraHost against a test editor module and checks both sides: what the host reports
 * through its status, session and play head, and what the editor was told, read back through a
 * control object. Tests usually load the plug-in, write a ramp WAV, open a session on it, and then
 * push state in from one of two ends. followLiveTransport plays the part of Live, and
 * control.requestPlayback that of the editor. The control object is not part of the fixture's own
 * state, so SetUp resets it and TearDown drops the host before reading its counts.
 */
#include "ara/EditAraHost.h"
#include "plugins/Vst3AraFactorySource.h"
#include "ara/HostPlayHead.h"
#include "ara/EditModelUpdateController.h"

#include "TestEditorModule.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;
using namespace orvantide::shared;

using orvantide::ara::EditAraHost;

namespace
{
// Frame counts turn into round seconds at this rate: the clip of 48000 frames lasts 1.0 s, and a
// project start of 96000 lies at 2.0 s.
constexpr double sessionRate = 48000.0;
constexpr int clipFrames = 48000;

/** A KIVO host with the test editor at hand; every test ends with the editor having noticed no
    breach of the layer's rules and holding nothing. */
class EditAraHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host already exists here, since fixture members are built before SetUp runs.
        // Registering is still early enough, because a file is first opened in the test body.
        formats.registerBasicFormats();
        control.clearFailures();
        // One test narrows the offered roles and does not put them back, so each test starts by
        // offering all of them again.
        control.setOfferedRoles (orvantide::araport::instanceRole::all);
    }

    void TearDown() override
    {
        // Many tests end with a session still open. The host has to be destroyed before the checks
        // below, or the counts would still include its controller, model objects and instance.
        host.reset();
        EXPECT_EQ (orvtest::testEditorFailures(), "");
        EXPECT_EQ (control.documentControllerCount(), 0);
        EXPECT_EQ (control.modelObjectCount(), 0);
        EXPECT_EQ (control.boundInstanceCount(), 0);
    }

    juce::File wav (const juce::String& name, double rate, int channels, int frames = clipFrames)
    {
        // The samples come from rampSample, a function of channel and frame, so a test can work
        // out the expected value of any played frame. Use a new name for each open, because an
        // open session still reads its file.
        const auto file = juce::File (folder.path()).getChildFile (name);
        orvtest::writeFloatWav (file, rate, channels, frames, orvtest::rampSample);
        return file;
    }

    // Only the file, the start and the values below are filled in; tempo and signature keep the
    // request's defaults. The channel count stays 2 even for a mono file, as the session takes its
    // channels from the file.
    EditAraHost::ClipSessionRequest clip (const juce::File& file, std::int64_t projectStart = 96000)
    {
        EditAraHost::ClipSessionRequest request;
        request.preparedSource = file;
        request.projectStart = projectStart;
        request.length = clipFrames;
        request.sampleRate = sessionRate;
        request.channels = 2;
        return request;
    }

    bool loadEditor() { return host->loadPlugin (orvtest::testEditorBundle(), sessionRate, {}); }

    orvtest::ITestAraEditorControl& control = orvtest::testEditorControl();
    orvtest::TemporaryFolder folder;
    SharedTempoMap tempoMap;
    juce::AudioFormatManager formats;
    orvantide::plugins::Vst3AraFactorySource factorySource;
    // Declared last because its constructor is given the three members above it, which must be
    // built by then. Members are destroyed in reverse order, so it would also go before them
    // without the reset in TearDown.
    std::unique_ptr<EditAraHost> host = std::make_unique<EditAraHost> (tempoMap, formats, factorySource);
};
} // namespace

TEST_F (EditAraHostTest, StartsIdle)
{
    EXPECT_EQ (host->statusText(), "Idle.");
    EXPECT_FALSE (host->hasSession());
    EXPECT_EQ (host->pluginName(), "");
}

TEST_F (EditAraHostTest, LoadingTellsWhatHappened)
{
    const auto missing = juce::File (folder.path()).getChildFile ("Nowhere.vst3");
    EXPECT_FALSE (host->loadPlugin (missing, sessionRate, {}));
    EXPECT_EQ (host->statusText(), "Plug-in bundle not found: " + missing.getFullPathName());

    // This bundle gets past the existence check and fails at the next step. The message names only
    // the bundle's file, where the one for a missing bundle gives the full path.
    EXPECT_FALSE (host->loadPlugin (orvtest::fixtureBundle ("Probe No Factory"), sessionRate, {}));
    EXPECT_EQ (host->statusText(),
               "No VST3 description in Probe No Factory.vst3. The plug-in may be broken or not loadable by "
               "this host.");

    ASSERT_TRUE (loadEditor()) << host->statusText();
    EXPECT_EQ (host->statusText(), "Loaded Vovious (1.0.16).");
    EXPECT_EQ (host->pluginName(), "Vovious");
    // Loading alone already provides an instance and a play head; no clip session is needed for
    // either.
    EXPECT_NE (host->pluginInstance(), nullptr);
    EXPECT_NE (host->playHead(), nullptr);

    host->unloadPlugin();
    EXPECT_EQ (host->statusText(), "Plug-in unloaded.");
    EXPECT_EQ (host->pluginName(), "");
    EXPECT_FALSE (host->hasSession());
    EXPECT_EQ (host->pluginInstance(), nullptr);
}

TEST_F (EditAraHostTest, RefusesSessionsItCannotOpen)
{
    // The file itself would be accepted, so the refusal can only come from the missing plug-in.
    EXPECT_FALSE (host->openClipSession (clip (wav ("early.wav", sessionRate, 2))));
    EXPECT_EQ (host->statusText(), "Load a plug-in before opening a session.");

    ASSERT_TRUE (loadEditor());

    struct Case
    {
        const char* name;
        double rate;
        int channels;
        const char* status;
    };

    // Each row breaks one rule only: cd.wav is stereo but has the wrong rate, while three.wav has
    // the session's rate and one channel too many. That way the status text shows which check
    // refused it.
    const Case cases[] = {
        { "cd.wav", 44100.0, 2, "Prepared source is 44100 Hz but the session is 48000 Hz." },
        { "three.wav",
          sessionRate,
          3,
          "Prepared source has 3 channels; KIVO supports mono and stereo only." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Loading left an instance behind, and the refused open takes it away again. The plug-in
        // itself stays loaded: the next case and the opens after the loop work without another
        // loadEditor.
        EXPECT_FALSE (host->openClipSession (clip (wav (c.name, c.rate, c.channels))));
        EXPECT_EQ (host->statusText(), c.status);
        EXPECT_FALSE (host->hasSession());
        EXPECT_EQ (host->pluginInstance(), nullptr) << "a failed open leaves no instance";
        EXPECT_EQ (control.documentControllerCount(), 0);
    }

    // A rate within half a hertz is the session's; a rate of 0 skips the check.
    auto nearRate = clip (wav ("near.wav", 48000.4, 1));
    EXPECT_TRUE (host->openClipSession (nearRate)) << host->statusText();
    auto anyRate = clip (wav ("cd-any.wav", 44100.0, 2));
    anyRate.sampleRate = 0.0;
    // Opened over the session from near.wav without closing that one first, so this also covers
    // replacing a session.
    EXPECT_TRUE (host->openClipSession (anyRate)) << host->statusText();
}

TEST_F (EditAraHostTest, AMissingFileKeepsTheOpenSession)
{
    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openClipSession (clip (wav ("clip.wav", sessionRate, 2))));

    const auto gone = juce::File (folder.path()).getChildFile ("gone.wav");
    // The missing file has to be noticed before the old session is taken down. If the check came
    // later, the region count below would be 0 and the user would lose a working session to a bad
    // path.
    EXPECT_FALSE (host->openClipSession (clip (gone)));
    EXPECT_EQ (host->statusText(), "Prepared source not found: " + gone.getFullPathName());
    EXPECT_TRUE (host->hasSession());
    EXPECT_EQ (control.playbackRegionCount(), 1);
}

TEST_F (EditAraHostTest, OpensOneClipWhereLivePlacesIt)
{
    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openClipSession (clip (wav ("clip.wav", sessionRate, 2)))) << host->statusText();

    EXPECT_EQ (host->statusText(),
               "ARA session open: Vovious  |  clip 48000 samples @ 48000 Hz  |  project start 96000");
    EXPECT_TRUE (host->hasSession());
    EXPECT_EQ (host->sessionInfo().sampleRate, sessionRate);
    EXPECT_EQ (host->sessionInfo().channels, 2);

    ASSERT_EQ (control.playbackRegionCount(), 1);
    orvtest::TestEditorRegion region;
    ASSERT_TRUE (control.playbackRegion (0, &region));
    // The editor is told seconds, not frames: 96000 / 48000 = 2.0 for the start and 48000 / 48000
    // = 1.0 for the length. Modification time counts from the clip's own start, hence 0.0 there.
    EXPECT_DOUBLE_EQ (region.startInPlaybackTime, 2.0);
    EXPECT_DOUBLE_EQ (region.durationInPlaybackTime, 1.0);
    EXPECT_DOUBLE_EQ (region.startInModificationTime, 0.0);
    EXPECT_DOUBLE_EQ (region.durationInModificationTime, 1.0);
    EXPECT_EQ (region.sourceSampleRate, sessionRate);
    EXPECT_EQ (region.sourceChannels, 2);
    EXPECT_EQ (region.inPlaybackRenderer, 1);
    EXPECT_EQ (region.inEditorRenderer, 1);
    // The region is selected by opening the session; no editor window has been opened in this
    // test.
    EXPECT_EQ (control.selectedRegionCount(), 1);
    EXPECT_EQ (control.boundInstanceCount(), 1);

    // With no tempo map the editor reads one 4/4 bar at 120 bpm.
    orvantide::araport::TempoEntry entries[4];
    // Two entries are the least that define a tempo, a start and a later point. Four quarters at
    // 120 bpm take 4 * 60 / 120 = 2.0 s, which is the second entry's time.
    ASSERT_EQ (control.tempoEntries (entries, 4), 2);
    EXPECT_EQ (entries[1].timePosition, 2.0);
    EXPECT_EQ (entries[1].quarterPosition, 4.0);
    orvantide::araport::BarSignature signatures[4];
    ASSERT_EQ (control.barSignatures (signatures, 4), 2);
    // Signature positions are counted in quarters, not seconds, so the end of a 4/4 bar is at 4.0.
    EXPECT_EQ (signatures[1].position, 4.0);

    // Closing drops the instance and the document controller but keeps the loaded factory, which
    // the open at the end of this test relies on.
    host->closeSession();
    EXPECT_FALSE (host->hasSession());
    EXPECT_EQ (control.playbackRegionCount(), 0);
    EXPECT_EQ (control.documentControllerCount(), 0);
    EXPECT_EQ (host->pluginInstance(), nullptr);

    // The next open makes a fresh instance from the loaded factory.
    EXPECT_TRUE (host->openClipSession (clip (wav ("again.wav", sessionRate, 1), 0))) << host->statusText();
}

TEST_F (EditAraHostTest, TheEditorPlaysItsKnownEditSampleBySample)
{
    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openClipSession (clip (wav ("clip.wav", sessionRate, 2))));
    // A gain of -0.5 halves and inverts the signal, so neither the untouched source nor silence
    // could pass for the edited sound.
    ASSERT_TRUE (control.setRegionGain (host->sessionRegion(), -0.5f));

    // A block that starts 100 frames before the region and ends inside it.
    auto* instance = host->pluginInstance();
    // Puts the play head at frame 95900 with Live stopped. The render below must give sound all
    // the same, since it depends on the position and not on the playing flag.
    host->followLiveTransport (96000 - 100, false, false, 0, 0, 120.0, 4, 4);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    instance->processBlock (block, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
        {
            // Frames 0 to 99 lie before the region and must be silent. Frame 100 is source frame
            // 0, and the last one, 511, is source frame 411. The values are compared exactly, so
            // even a shift by one frame fails.
            const auto expected = i < 100 ? 0.0f : -0.5f * orvtest::rampSample (c, i - 100);
            ASSERT_EQ (block.getSample (c, i), expected) << "channel " << c << ", frame " << i;
        }

    // The edit is reported at the model updates, as is the analysis, one step per update.
    auto* updates = host->modelUpdates();
    ASSERT_NE (updates, nullptr);

    // Three updates leave room for the analysis to start and to complete on separate ones. The
    // counts are read only after the last, so a notification sent twice would show as 2.
    for (int pump = 0; pump < 3; ++pump)
        host->pumpModelUpdates();

    EXPECT_EQ (updates->analysisStarted.load(), 1u);
    EXPECT_EQ (updates->analysisCompleted.load(), 1u);
    EXPECT_EQ (updates->modificationContentChanged.load(), 1u);
}

TEST_F (EditAraHostTest, TheEditorsOwnPositionHoldsUntilLiveArrives)
{
    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openClipSession (clip (wav ("clip.wav", sessionRate, 2))));

    juce::StringArray logLines;
    host->setTransportLog ([&logLines] (const juce::String& line) { logLines.add (line); });

    auto* head = host->playHead();
    ASSERT_NE (head, nullptr);
    // A seek from the editor's side moves the play head at once, before Live has reported
    // anything: 48000 frames is the 1.000 s in the log line below.
    host->seekEditor (48000);
    EXPECT_EQ (head->livePosition.load(), 48000);
    EXPECT_TRUE (head->moved.load());

    // Live still reports its old position: the editor's position holds.
    host->followLiveTransport (0, false, false, 0, 0, 120.0, 4, 4);
    EXPECT_EQ (head->livePosition.load(), 48000);
    // 2400 frames are 0.05 s past the position asked for, near enough to count as arrival. From
    // then on the head takes Live's own value, 50400, and not the editor's 48000.
    host->followLiveTransport (48000 + 2400, false, false, 0, 0, 120.0, 4, 4);
    EXPECT_EQ (head->livePosition.load(), 48000 + 2400) << "Live arrived within the tolerance";
    EXPECT_FALSE (head->seekHold.active);
    // Only the held call is logged here; the seek and the arrival add no line of their own.
    EXPECT_EQ (logLines.joinIntoString ("|"), "live stopped at 0.000s, editor shows 1.000s (held)");
}

TEST_F (EditAraHostTest, AnEditorPositionGoesToTheEngineWhenLiveIsStoppedOrStartsPlaying)
{
    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openClipSession (clip (wav ("clip.wav", sessionRate, 2))));
    std::vector<std::int64_t> told;
    host->setSampleCountHandler ([&told] (std::int64_t frames) { told.push_back (frames); });

    // The first argument selects the kind of request. As the logs and counters in these tests
    // show, 1 is stop, 2 is position and 3 is cycle range.
    ASSERT_TRUE (control.requestPlayback (2, 1.5, 0.0));
    host->followLiveTransport (0, true, false, 0, 0, 120.0, 4, 4);

    // 1.5 s * 48000 = 72000 frames. Live starts playing from 0, not from the requested place, so
    // the position has to be sent again or playback would run from the old one.
    EXPECT_EQ (told, (std::vector<std::int64_t>{ 72000, 72000 }))
        << "at the request, and again as Live starts";
    EXPECT_EQ (host->playbackRequestCounts().requestedPosition.load(), 1.5);
}

TEST_F (EditAraHostTest, TheMusicalContextFollowsLivesTempoAndTheSharedMap)
{
    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openClipSession (clip (wav ("clip.wav", sessionRate, 2))));
    juce::StringArray logLines;
    host->setTransportLog ([&logLines] (const juce::String& line) { logLines.add (line); });

    // Returns the time of the second tempo entry, or -1.0 when there are fewer than two, a value
    // that matches none of the expected bar ends.
    const auto barEndSeen = [this]
    {
        orvantide::araport::TempoEntry entries[8];
        return control.tempoEntries (entries, 8) >= 2 ? entries[1].timePosition : -1.0;
    };

    struct Step
    {
        double tempo;
        int numerator;
        double barEnd;
    };

    // Changes of 0.01 bpm or less are not worth telling the editor.
    const Step steps[] = { { 120.005, 4, 2.0 }, { 121.0, 4, 240.0 / 121.0 }, { 121.0, 3, 240.0 / 121.0 } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.tempo);
        host->followLiveTransport (0, false, false, 0, 0, step.tempo, step.numerator, 4);
        EXPECT_DOUBLE_EQ (barEndSeen(), step.barEnd);
    }

    orvantide::araport::BarSignature signatures[4];
    ASSERT_EQ (control.barSignatures (signatures, 4), 2);
    EXPECT_EQ (signatures[0].numerator, 3);
    EXPECT_EQ (signatures[1].position, 3.0);

    // A published map replaces Live's tempo: 60 bpm puts the first bar's end at 4 s.
    tempoMap.publish (orvedit::TempoMap::fromPoints ({ { 0.0, 60.0 } }), "test");
    // Tempo and signature repeat the last step, so the new end, four quarters at 60 bpm, can only
    // come from the published map.
    host->followLiveTransport (0, false, false, 0, 0, 121.0, 3, 4);
    EXPECT_DOUBLE_EQ (barEndSeen(), 4.0);
    EXPECT_TRUE (logLines.contains ("tempo map 1 to the editor: " + describeTempoMap (*tempoMap.get())));
}

TEST_F (EditAraHostTest, AnEditorCycleHoldsWhileLiveIsStoppedAndLiveWinsWhenItPlays)
{
    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openClipSession (clip (wav ("clip.wav", sessionRate, 2))));
    std::vector<EditAraHost::TransportRequest> engineHeard;
    host->setTransportRequestHandler ([&engineHeard] (EditAraHost::TransportRequest r, double, double)
                                      { engineHeard.push_back (r); });
    auto* head = host->playHead();

    // The arguments are a start and a duration in seconds, while the play head keeps a start and
    // an end in frames: 4.0 and 4.0 become 4 * 48000 and 8 * 48000.
    ASSERT_TRUE (control.requestPlayback (3, 4.0, 4.0));
    EXPECT_EQ (head->loopStart.load(), 4 * 48000);
    EXPECT_EQ (head->loopEnd.load(), 8 * 48000);
    EXPECT_TRUE (head->loopRangePending.load());

    host->followLiveTransport (0, false, false, 0, 0, 120.0, 4, 4);
    EXPECT_EQ (head->loopStart.load(), 4 * 48000) << "Live's old loop does not replace the editor's";
    // The pending mark is cleared only when Live reports this same range while stopped; the
    // differing 0 to 0 just before left it set.
    host->followLiveTransport (0, false, false, 4 * 48000, 8 * 48000, 120.0, 4, 4);
    EXPECT_FALSE (head->loopRangePending.load()) << "Live confirmed it";

    // Makes a second range pending, 1 s to 2 s, so that the playing Live below has something to
    // overrule.
    ASSERT_TRUE (control.requestPlayback (3, 1.0, 1.0));
    host->followLiveTransport (0, true, false, 10 * 48000, 12 * 48000, 120.0, 4, 4);
    EXPECT_EQ (head->loopStart.load(), 10 * 48000) << "once Live plays its loop wins";
    EXPECT_FALSE (head->loopRangePending.load());

    // Both requests count and both reached the engine, although Live's loop later replaced the
    // second one.
    EXPECT_EQ (host->playbackRequestCounts().cycleRangeCount.load(), 2);
    EXPECT_EQ (
        engineHeard,
        (std::vector<EditAraHost::TransportRequest> (2, EditAraHost::TransportRequest::setCycleRange)));
}

TEST_F (EditAraHostTest, AStopRightAfterASingleClickWhileLivePlaysIsDropped)
{
    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openClipSession (clip (wav ("clip.wav", sessionRate, 2))));
    std::vector<EditAraHost::TransportRequest> engineHeard;
    host->setTransportRequestHandler ([&engineHeard] (EditAraHost::TransportRequest r, double, double)
                                      { engineHeard.push_back (r); });
    juce::StringArray logLines;
    host->setTransportLog ([&logLines] (const juce::String& line) { logLines.add (line); });
    // Live must be playing before the clicks, as this is the situation in which a stop after a
    // single click is dropped.
    host->followLiveTransport (0, true, false, 0, 0, 120.0, 4, 4);

    for (const int clicks : { 1, 2 })
    {
        SCOPED_TRACE (clicks);
        engineHeard.clear();
        logLines.clear();
        const auto clickedAt = juce::Time::getMillisecondCounter() - 100;
        // The click's time and count are captured by value, so the function stays valid after this
        // pass of the loop ends. The click lies 100 ms before the requests.
        host->setMouseClickSource (
            [clickedAt, clicks] {
                return EditAraHost::MouseClick{ clickedAt, clicks };
            });
        // The order matters: the stop is questioned only because a position request came just
        // before it.
        ASSERT_TRUE (control.requestPlayback (2, 1.25, 0.0));
        ASSERT_TRUE (control.requestPlayback (1, 0.0, 0.0));

        const auto dropped = clicks == 1;
        // After one click the engine hears the position alone. After two it hears the position and
        // the stop, so a double click still stops playback.
        EXPECT_EQ (engineHeard.size(), dropped ? 1u : 2u);
        EXPECT_EQ (logLines.joinIntoString ("|"),
                   dropped ? "editor POS 1.250s|editor STOP dropped: a single click"
                           : "editor POS 1.250s|editor STOP");
    }
}

TEST_F (EditAraHostTest, FollowingLiveLogsHowTheRendersSteppedBack)
{
    ASSERT_TRUE (loadEditor());
    ASSERT_TRUE (host->openClipSession (clip (wav ("clip.wav", sessionRate, 2))));
    juce::StringArray logLines;
    host->setTransportLog ([&logLines] (const juce::String& line) { logLines.add (line); });

    auto* head = host->playHead();
    // From 10000 to 5000 is 5000 frames back and is logged as a jump, 10000 / 48000 = 0.208 s to
    // 0.104 s. From 5000 to 4000 is only 1000 back and is counted as a small step.
    head->setRenderPosition (10000);
    head->setRenderPosition (5000);
    head->setRenderPosition (4000);
    host->followLiveTransport (0, false, false, 0, 0, 120.0, 4, 4);

    EXPECT_EQ (logLines.joinIntoString ("|"),
               "render stepped back 1x, up to 1000 samples|render jumped back 0.208s -> 0.104s");
    // Logging also resets the figures, with -1 meaning no jump, so the same step back is not
    // reported again at the next call.
    EXPECT_EQ (head->stepBackCount.load(), 0);
    EXPECT_EQ (head->jumpFrom.load(), -1);
}

TEST_F (EditAraHostTest, AnEditorWithoutAPlaybackRendererIsRefusedOneWithoutAnEditorRendererOpens)
{
    namespace role = orvantide::araport::instanceRole;
    ASSERT_TRUE (loadEditor());

    // The roles are set before the open, because that is when the host asks for its renderers and
    // gives up if the playback one is missing.
    control.setOfferedRoles (role::editorRenderer | role::editorView);
    EXPECT_FALSE (host->openClipSession (clip (wav ("clip.wav", sessionRate, 2))));
    EXPECT_EQ (host->statusText(), "Plug-in provided no playback renderer.");
    EXPECT_FALSE (host->hasSession());
    EXPECT_EQ (host->pluginInstance(), nullptr);
    EXPECT_EQ (control.documentControllerCount(), 0);

    // The refused open removed the instance but not the loaded plug-in, so this open succeeds
    // without loading again.
    control.setOfferedRoles (role::playbackRenderer | role::editorView);
    ASSERT_TRUE (host->openClipSession (clip (wav ("second.wav", sessionRate, 2)))) << host->statusText();
    orvtest::TestEditorRegion region;
    ASSERT_TRUE (control.playbackRegion (0, &region));
    EXPECT_EQ (region.inPlaybackRenderer, 1);
    EXPECT_EQ (region.inEditorRenderer, 0);
}

TEST_F (EditAraHostTest, TheSessionTakesLivesTempoAndTheSourcesChannels)
{
    ASSERT_TRUE (loadEditor());

    struct Case
    {
        double tempo;
        int numerator, denominator, channels;
        double barEnd;
        int signatureNumerator;
    };

    // A tempo or signature of 0 keeps what was set before (120 bpm and 4/4 at first).
    const Case cases[] = { { 0.0, 0, 0, 1, 2.0, 4 },
                           { 90.0, 3, 4, 2, 240.0 / 90.0, 3 },
                           { 0.0, 0, 0, 1, 240.0 / 90.0, 3 } };

    int opened = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tempo);
        // A file of its own for each open: the open session still reads the last one.
        auto request = clip (wav ("clip-" + juce::String (opened++) + ".wav", sessionRate, c.channels));
        request.tempo = c.tempo;
        request.numerator = c.numerator;
        request.denominator = c.denominator;
        ASSERT_TRUE (host->openClipSession (request)) << host->statusText();

        orvantide::araport::TempoEntry entries[4];
        ASSERT_EQ (control.tempoEntries (entries, 4), 2);
        EXPECT_DOUBLE_EQ (entries[1].timePosition, c.barEnd);
        orvantide::araport::BarSignature signatures[4];
        ASSERT_EQ (control.barSignatures (signatures, 4), 2);
        EXPECT_EQ (signatures[0].numerator, c.signatureNumerator);

        // The request asks for 2 channels in each row, yet the instance and the session info must
        // follow the file, which is mono in the first and third.
        EXPECT_EQ (host->pluginInstance()->getTotalNumInputChannels(), c.channels);
        EXPECT_EQ (host->pluginInstance()->getTotalNumOutputChannels(), c.channels);
        EXPECT_EQ (host->sessionInfo().channels, c.channels);
    }
}
