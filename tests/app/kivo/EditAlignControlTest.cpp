/*
 * Drives alignment runs of the edit panel from start to result, stop or shutdown, with a session
 * held in memory, real WAV files and either the real engine or one the test controls. A start
 * takes the shared gate and hands the Dubs to a worker thread; what the worker posts reaches
 * state, session and log only while the test runs the message loop. The gate can stay busy after
 * the phase has changed, so a test that needs a finished run waits for both. At the end a held
 * engine has to be let go before the control is destroyed.
 */
#include "app/kivo/EditAlignControl.h"

#include "support/MessageLoop.h"
#include "tests/align/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace orvantide;
using namespace std::chrono_literals;

namespace
{
// Used for the voices, the files and the Set alike, so a sample position means the same in all
// three and one second is 22050 samples.
constexpr double rate = 22050.0;

// Gives back the full path, or an empty string when no writer could be made.
juce::String writeMono (const juce::File& file, const std::vector<float>& samples)
{
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    // The writer takes over the stream when it is made and deletes it later. When none is made the
    // stream stays with this function, which is why the null branch deletes it by hand.
    auto* stream = new juce::FileOutputStream (file);
    // One channel with 32 bits, which JUCE writes as floating point, so the samples are not
    // rounded to whole numbers.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, 1, 32, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }
    const float* channels[] = { samples.data() };
    // The file is complete once the writer is destroyed at the end of this function, so it should
    // not be read before the return.
    writer->writeFromFloatArrays (channels, 1, (int) samples.size());
    return file.getFullPathName();
}

/** The open file-lane session as the KIVO edit engine answers for it: a Guide track and Dub
    tracks of one clip each, and what the run gave back to it. */
class TestAlignSession final : public edit::EditAlignSession
{
public:
    struct Placed
    {
        std::int32_t trackIndex;
        juce::String file;
        std::int64_t fileStart;
    };

    bool open = true;
    edit::AlignTrack guide;
    std::vector<edit::AlignTrack> dubs;
    juce::File folder;
    std::vector<Placed> placed;
    // Counted separately, because an empty placed list can't show a call made when it was already
    // empty.
    int forgotten = 0;
    // The start value is no track of the session, so nothing is refused until a test sets a real
    // index.
    std::int32_t refusedTrack = -100;

    bool isAlignSession() const override { return open; }

    // Fills the caller's tracks with copies, so a test can rearrange guide and dubs for the next
    // start without touching a run under way.
    bool describeSessionClips (edit::AlignTrack& guideOut,
                               std::vector<edit::AlignTrack>& dubsOut,
                               double& liveRate,
                               juce::String& error) override
    {
        if (! open)
        {
            error = "Choose clips on the KIVO panel first.";
            return false;
        }
        guideOut = guide;
        dubsOut = dubs;
        liveRate = rate;
        return true;
    }

    // A refusal leaves placed as it was and gives the reason in error, so placed holds accepted
    // files only.
    bool useAlignedDub (std::int32_t trackIndex,
                        const juce::File& file,
                        std::int64_t start,
                        juce::String& error) override
    {
        if (trackIndex == refusedTrack)
        {
            error = "That track isn't a Dub in this session.";
            return false;
        }
        placed.push_back ({ trackIndex, file.getFullPathName(), start });
        return true;
    }

    // Also empties placed, which makes that list show what the session would play now and not
    // everything it ever got.
    void forgetClipResults() override
    {
        ++forgotten;
        placed.clear();
    }

    juce::File sessionFolder() const override { return folder; }
    // Track 2 alone is not connected, so the two Dub rows have to differ and a row that took its
    // answer from the wrong track would be noticed.
    bool isBridgeConnected (std::int32_t trackIndex) const override { return trackIndex != 2; }
};

/** An engine that holds each Dub until its run is cancelled, or until the test lets it go. */
struct HeldEngine
{
    // Guards started and released: the worker is inside the call operator while the test thread
    // asks or lets it go.
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    // Stands for an engine that does not notice its cancel. It then waits for release() alone.
    bool ignoreCancel = false;
    int started = 0;

    align::engine::AlignOutcome operator() (const align::engine::AlignRequest&,
                                            const align::engine::CancelToken* cancel)
    {
        // Held for the whole call except while waiting, when wait_for gives it up. That gap is
        // what lets release() and hasStarted() in.
        std::unique_lock<std::mutex> guard (lock);
        ++started;
        changed.notify_all();
        // Cancelling the token does not wake this condition variable, so the loop looks again
        // every 2 ms. A null token counts as not cancelled.
        while (! released && (ignoreCancel || cancel == nullptr || ! cancel->isCancelled()))
            changed.wait_for (guard, 2ms);
        // The outcome is "cancelled" after release() too, so letting the engine go ends a run as
        // stopped and not as aligned.
        align::engine::AlignOutcome outcome;
        outcome.state = align::engine::OutcomeState::failed;
        outcome.code = align::engine::OutcomeCode::cancelled;
        return outcome;
    }

    void release()
    {
        // released stays true, so calls for further Dubs return at once as well.
        const std::lock_guard<std::mutex> guard (lock);
        released = true;
        changed.notify_all();
    }

    bool hasStarted()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return started > 0;
    }
};

// The members up to held are what a control works with; tests read the log and the two counters to
// see what it reported through its callbacks.
struct EditAlignControlTest : public ::testing::Test
{
    orvtest::TemporaryFolder temporary;
    juce::File root{ juce::String (temporary.path()) };
    app::GuardedSteps steps;
    records::AlignOperationGate gate;
    juce::String runtimeLog;
    int panelRefreshes = 0;
    int sessionsClosed = 0;
    TestAlignSession session;
    // Shared, because the engine call holds a copy of the pointer: a worker that was left behind
    // keeps its engine alive even after the fixture is gone.
    std::shared_ptr<HeldEngine> held = std::make_shared<HeldEngine>();

    // Has to stay the last member: its initialiser calls makeControl(), which hands on the gate,
    // the steps, the session and callbacks that write to the members above, so these must exist by
    // then.
    std::unique_ptr<app::EditAlignControl> control = makeControl();

    // Every control made here shares one gate, one session and one set of counters, which lets a
    // test set two controls against each other.
    std::unique_ptr<app::EditAlignControl> makeControl()
    {
        auto made = std::make_unique<app::EditAlignControl> (
            app::EditAlignControl::Services{ steps,
                                             gate,
                                             [this] (const juce::String& text) { runtimeLog += text; },
                                             [this] { ++panelRefreshes; },
                                             [this] { ++sessionsClosed; } });
        made->useSession (&session);
        return made;
    }

    // The control already has the session's address by now. It asks for the folder through
    // sessionFolder() when a run needs it, so setting it here is early enough.
    EditAlignControlTest() { session.folder = root.getChildFile ("session"); }

    ~EditAlignControlTest() override
    {
        // The order matters: release() lets an engine end that ignores its cancel, and then the
        // control goes while the gate and session it points to still exist. After a test that
        // reset the control itself, both steps do no harm.
        held->release();
        control.reset();
    }

    /** The Guide "Lead" on track 0 and Dub tracks 1 ("Double", the Guide sung again with other
        timing) and 2 ("Other", another voice), each one clip one second into the Set. */
    void useVoices (double seconds)
    {
        const auto voice = orvtest::makeVoice ({ rate, seconds, 11, 0.3, 1e-4 });
        orvtest::Performance performance;
        // The timing differs between 40 % and 65 % of the length: from 2.4 s to 3.9 s in a voice
        // of 6 s.
        performance.changeStart = seconds * 0.4;
        performance.changeEnd = seconds * 0.65;
        const auto start = (std::int64_t) rate;
        const auto length = (std::int64_t) voice.size();
        const auto clip = [&] (const char* name, const std::vector<float>& samples)
        {
            return edit::AlignClip{
                juce::String ("id-") + name,
                name,
                writeMono (root.getChildFile ("clips").getChildFile (juce::String (name) + ".wav"), samples),
                start,
                length
            };
        };
        session.guide = { 0, "Lead", { clip ("Lead 1", voice) } };
        session.dubs = {
            { 1, "Double", { clip ("Take 1", orvtest::performed (voice, rate, performance)) } },
            { 2, "Other", { clip ("Take 2", orvtest::makeVoice ({ rate, seconds, 12, 0.3, 1e-4 })) } }
        };
    }

    // Has to be called before startEditAlign(), so that the run gets this engine. The lambda
    // copies the shared pointer and does not refer to the fixture.
    void holdTheEngine()
    {
        control->useEngineCall ([engine = held] (const auto& request, const auto* cancel)
                                { return (*engine) (request, cancel); });
    }

    // Runs the message loop until the phase changes or the gate is free, whichever comes first,
    // and gives false at the limit. The gate is part of the condition so that a run which leaves
    // the phase alone does not use up the whole limit.
    bool waitForPhaseOtherThan (juce::uint32 phase, std::chrono::milliseconds limit = 60s)
    {
        return orvtest::runMessageLoopUntil (
            [&] { return control->stateCopy().phase != phase || ! gate.isBusy(); }, limit);
    }
};
} // namespace

// No engine call is set here, so this run goes through the real engine from the clip files to the
// aligned file.
TEST_F (EditAlignControlTest, ARunAlignsTwoDubTracksAndTheSessionPlaysTheMovedOne)
{
    useVoices (6.0);
    control->startEditAlign();

    // Taken before the message loop runs, so no posted result can have changed it: this is the
    // state the start itself leaves behind.
    const auto started = control->stateCopy();
    EXPECT_TRUE (started.ok) << started.error;
    EXPECT_EQ (started.phase, 1u);
    EXPECT_EQ (started.firstText, "Lead");
    EXPECT_EQ (started.secondText, "Lead 1");
    EXPECT_EQ (started.mode, "recorded");
    EXPECT_EQ (started.estimatedSeconds, 2.0); // 6 s / 45, at least 2
    ASSERT_EQ (started.dubRows.size(), 2u);
    EXPECT_EQ (started.dubRows[0].name, "Double");
    EXPECT_EQ (started.dubRows[0].colour, 0xff8a8d94u);
    EXPECT_TRUE (started.dubRows[0].bridgeConnected);
    EXPECT_FALSE (started.dubRows[1].bridgeConnected);
    EXPECT_TRUE (control->isRunActive());
    EXPECT_EQ (gate.state(), records::AlignOperationGate::aligning);
    EXPECT_TRUE (runtimeLog.contains ("\nTELVA in KIVO: lining up 2 Dub track(s) to Lead."));

    ASSERT_TRUE (waitForPhaseOtherThan (1u));
    // The phase can change while the gate is still held, so a second wait is needed before the run
    // counts as over.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return ! gate.isBusy(); }));

    const auto state = control->currentEditAlignState();
    EXPECT_EQ (state.phase, 2u) << state.error;
    EXPECT_FALSE (control->isRunActive());
    const auto alignFolder = session.folder.getChildFile ("align");
    // Only the beginning is compared, since the file name goes on with a part the test does not
    // know.
    EXPECT_TRUE (
        state.waveform.filePath.startsWith (alignFolder.getChildFile ("align-guide-").getFullPathName()));
    EXPECT_EQ (control->resultGuideFile(), state.waveform.filePath);
    EXPECT_EQ (control->resultMode(), "align");
    EXPECT_EQ (control->resultTightness(), "tight");
    ASSERT_EQ (state.dubRows.size(), 2u);

    const auto& moved = state.dubRows[0];
    EXPECT_EQ (moved.state, 2);
    // The move is measured from the audio, so a range is accepted: 140 ms to 170 ms.
    EXPECT_NEAR (moved.movedByMs, 155.0f, 15.0f);
    EXPECT_FALSE (moved.marks.empty());
    EXPECT_TRUE (juce::File (moved.alignedWaveform.filePath).existsAsFile());
    EXPECT_TRUE (juce::File (moved.sourceWaveform.filePath).existsAsFile());

    // The moved Dub reached the session, at the span's start; the other one was left alone.
    ASSERT_EQ (session.placed.size(), 1u);
    EXPECT_EQ (session.placed[0].trackIndex, 1);
    EXPECT_EQ (session.placed[0].file, moved.alignedWaveform.filePath);
    // The clips begin one second into the Set, at sample 22050. A start of 0 would play the
    // aligned Dub a second too early.
    EXPECT_EQ (session.placed[0].fileStart, (std::int64_t) rate);
    // In a row, state 2 goes with a moved Dub and state 3 with one left as it was. The second kind
    // has no aligned file, so there is nothing for the session to play.
    EXPECT_EQ (state.dubRows[1].state, 3);
    EXPECT_TRUE (state.dubRows[1].alignedWaveform.filePath.isEmpty());

    EXPECT_TRUE (runtimeLog.contains ("\nTELVA in KIVO: Double moved up to "
                                      + juce::String (std::lround (moved.movedByMs)) + " ms"));
    EXPECT_TRUE (
        runtimeLog.contains ("\nTELVA in KIVO: Other left as it was. " + state.dubRows[1].statusText));
    EXPECT_EQ (sessionsClosed, 0);

    // Ending the run lets the session forget the aligned audio and the panel goes idle.
    control->finishEditAlign();
    EXPECT_TRUE (session.placed.empty());
    EXPECT_EQ (control->stateCopy().phase, 0u);
    EXPECT_TRUE (control->stateCopy().dubRows.empty());
}

// The engine succeeds and the session then turns the result down. The row must not claim a move
// that nobody can hear, so it ends in state 3, while the run as a whole still ends in phase 2.
TEST_F (EditAlignControlTest, ARefusedDubIsShownAsLeftAsItWasWithTheRefusalInTheLog)
{
    useVoices (6.0);
    session.refusedTrack = 1;
    control->startEditAlign();
    ASSERT_TRUE (waitForPhaseOtherThan (1u));

    const auto state = control->stateCopy();
    EXPECT_EQ (state.phase, 2u);
    EXPECT_EQ (state.dubRows[0].state, 3);
    EXPECT_TRUE (session.placed.empty());
    // Two lines are expected for this Dub: one with the session's own reason and one with the
    // outcome the row shows.
    EXPECT_TRUE (runtimeLog.contains ("\nTELVA in KIVO: Double: That track isn't a Dub in this session."));
    EXPECT_TRUE (runtimeLog.contains ("\nTELVA in KIVO: Double left as it was. "));
}

// A refused start leaves no run behind. The same sentence has to appear in the state, in the last
// start error and at the end of the log, and the session is closed once for each attempt.
TEST_F (EditAlignControlTest, ARunThatCannotStartSaysWhyAndClosesTheSessionInLive)
{
    useVoices (1.0);
    // Copied before a case changes the session. The gate case puts the two tracks back, or the
    // nine would be refused first and hide the gate's sentence. Nine is one more than the limit of
    // 8.
    const auto two = session.dubs;
    const auto nine = std::vector<edit::AlignTrack> (9, session.dubs[0]);

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        juce::String expected;
    };

    // The gate case has to come last: nothing gives the gate back afterwards, so a case behind it
    // would get the gate's refusal and not its own.
    const std::vector<Case> cases{
        { "nine Dub tracks",
          [&] { session.dubs = nine; },
          "TELVA lines up to 8 Dubs at once. Untick some, then align the rest in a second go." },
        // A TELVA operation holds the gate: the run is refused in the gate's words.
        { "the gate is held",
          [&]
          {
              session.dubs = two;
              juce::String t, e;
              gate.begin (records::AlignOperationGate::committing, "op", t, e);
          },
          "TELVA is already committing. Wait for it to finish." },
    };

    for (const auto& c : cases)
    {
        // The counter runs on over the cases, so each case is compared with the value it started
        // from.
        const auto closedBefore = sessionsClosed;
        c.arrange();
        control->startEditAlign();

        const auto state = control->stateCopy();
        EXPECT_FALSE (state.ok) << c.what;
        EXPECT_EQ (state.phase, 0u) << c.what;
        EXPECT_EQ (state.error, c.expected) << c.what;
        EXPECT_EQ (control->lastStartError(), c.expected) << c.what;
        EXPECT_GT (control->lastStartErrorTime(), 0.0) << c.what;
        EXPECT_TRUE (runtimeLog.endsWith ("\nTELVA in KIVO: " + c.expected)) << c.what;
        EXPECT_EQ (sessionsClosed, closedBefore + 1) << c.what;
        EXPECT_FALSE (control->isRunActive()) << c.what;
    }
}

// Checks the refusal from two sides: by asking the gate directly and by starting a second control
// that shares it.
TEST_F (EditAlignControlTest, ARunHoldsTheTelvaGateSoASecondRunIsRefused)
{
    useVoices (1.0);
    holdTheEngine();
    control->startEditAlign();
    // From here the worker sits inside the engine and can't finish before the test lets it, so the
    // gate is surely held during the checks below.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return held->hasStarted(); }));

    // Any other TELVA operation, and a second run inside KIVO, get the gate's sentence.
    juce::String token, error;
    EXPECT_FALSE (gate.begin (records::AlignOperationGate::aligning, "telva-align", token, error));
    EXPECT_EQ (error, "TELVA is already aligning. Wait for it to finish.");

    auto second = makeControl();
    second->startEditAlign();
    EXPECT_EQ (second->stateCopy().error, "TELVA is already aligning. Wait for it to finish.");
    // The refused second control closed the session through the shared counter. The first run goes
    // on and adds nothing to it.
    EXPECT_EQ (sessionsClosed, 1);

    // The gate is free once the run's result was taken.
    held->release();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return ! gate.isBusy(); }));
    // The result is the number of threads that did not end in time. This control was refused
    // before it had a thread, so it is 0.
    EXPECT_EQ (second->stopThreads(), 0);
}

// Closing the run cancels the held engine, which then returns. Its result belongs to a run that is
// no longer current and has to be dropped.
TEST_F (EditAlignControlTest, AResultThatComesAfterTheRunWasEndedChangesNothing)
{
    useVoices (1.0);
    holdTheEngine();
    control->startEditAlign();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return held->hasStarted(); }));

    // The start may have made the session forget earlier results already, so only the difference
    // made by the next call is checked.
    const auto forgottenBefore = session.forgotten;
    control->finishEditAlign(); // the panel closed the run
    EXPECT_EQ (session.forgotten, forgottenBefore + 1);
    // The gate has to become free although the result is dropped. If it were freed only together
    // with a result that is used, every later start would be refused.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return ! gate.isBusy(); }));
    ASSERT_TRUE (orvtest::runPostedMessages()); // whatever else the run posted

    const auto state = control->stateCopy();
    EXPECT_EQ (state.phase, 0u);
    EXPECT_TRUE (state.dubRows.empty());
    EXPECT_TRUE (session.placed.empty());
    // The held engine reports "cancelled", which gives this log line when the run is still
    // current. Its absence shows that the late result was not handled.
    EXPECT_FALSE (runtimeLog.contains ("stopped."));
}

TEST_F (EditAlignControlTest, AStoppedRunEndsWithoutAnErrorText)
{
    useVoices (1.0);
    // An engine that reports every Dub stopped, as it does when its run is cancelled.
    control->useEngineCall (
        [] (const auto&, const auto*)
        {
            align::engine::AlignOutcome outcome;
            // Only the code is set, so it is the code that marks the Dub as stopped and keeps the
            // run from being reported as failed.
            outcome.code = align::engine::OutcomeCode::cancelled;
            return outcome;
        });
    control->startEditAlign();
    ASSERT_TRUE (waitForPhaseOtherThan (1u));
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return ! gate.isBusy(); }));

    const auto state = control->stateCopy();
    EXPECT_EQ (state.phase, 0u);
    EXPECT_TRUE (state.error.isEmpty());
    EXPECT_TRUE (runtimeLog.endsWith ("\nTELVA in KIVO: stopped."));
    EXPECT_TRUE (session.placed.empty());
}

TEST_F (EditAlignControlTest, ShutdownDuringARunJoinsItsThreadAndFreesTheGate)
{
    useVoices (1.0);
    holdTheEngine();
    control->startEditAlign();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return held->hasStarted(); }));

    // The control shares this object. After this call the steps that the worker posted no longer
    // run, so they can't reach the panel during the shutdown.
    steps.beginShutdown();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ (control->stopThreads(), 0); // the cancel reached the engine: the thread was joined
    // The engine sees its cancel within a few milliseconds. The 5 s are only there to catch a join
    // that waits for something else.
    EXPECT_LT (std::chrono::steady_clock::now() - before, 5s);
    EXPECT_FALSE (gate.isBusy());

    // Nothing the worker posted reaches the state after shutdown; a later start does nothing.
    ASSERT_TRUE (orvtest::runPostedMessages());
    // Phase 1 does not mean that a run is alive. It is the last state before the shutdown, as the
    // step that would have changed it was not carried out.
    EXPECT_EQ (control->stateCopy().phase, 1u);
    control->startEditAlign();
    EXPECT_FALSE (control->isRunActive());
}

TEST_F (EditAlignControlTest, ShutdownNeverWaitsLongerThanItsLimitForAStuckEngine)
{
    useVoices (1.0);
    // Set before the start, while no worker exists that could read it at the same time.
    held->ignoreCancel = true;
    holdTheEngine();
    control->startEditAlign();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return held->hasStarted(); }));

    steps.beginShutdown();
    const auto before = std::chrono::steady_clock::now();
    // One thread is still inside the engine after 200 ms and is left to itself. The gate is given
    // back all the same.
    EXPECT_EQ (control->stopThreads (200), 1);
    EXPECT_LT (std::chrono::steady_clock::now() - before, 2s);
    EXPECT_FALSE (gate.isBusy());
    EXPECT_TRUE (runtimeLog.contains (
        "\nTELVA in KIVO: 1 run(s) still stopping after 200 ms; they end on their own."));

    // The thread left behind ends on its own and reaches nothing that went away: once it and
    // what it posted are gone, the test holds the last share of its engine.
    control.reset();
    // Released only after the control is gone, so the worker has to finish its remaining steps
    // without it.
    held->release();
    // A count of 1 means that the copies of the pointer in the worker and its posted steps are
    // gone. The message loop has to run meanwhile, as those steps are dropped there.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return held.use_count() == 1; }));
}

TEST_F (EditAlignControlTest, StartingAgainStopsTheEarlierRunAndTheNewOneTakesTheGate)
{
    useVoices (1.0);
    holdTheEngine();
    control->startEditAlign();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return held->hasStarted(); }));

    // A second start on the same control is not refused like the start of another control: it
    // stops its own earlier run and takes over the gate.
    control->startEditAlign();
    EXPECT_TRUE (control->stateCopy().ok) << control->stateCopy().error;
    EXPECT_TRUE (control->isRunActive());
    EXPECT_EQ (gate.state(), records::AlignOperationGate::aligning);
    EXPECT_EQ (sessionsClosed, 0);

    // The earlier run's late result neither ends the new run nor frees its gate.
    ASSERT_TRUE (orvtest::runPostedMessages());
    // The earlier engine reports "cancelled" after the new run has begun. Taken for the new run's
    // result, it would set phase 0 and free a gate that is still in use.
    EXPECT_EQ (control->stateCopy().phase, 1u);
    EXPECT_TRUE (control->isRunActive());
    EXPECT_TRUE (gate.isBusy());
}

TEST_F (EditAlignControlTest, AStopFromThePanelEndsTheRunWithPhaseZeroAndNoErrorText)
{
    useVoices (1.0);
    holdTheEngine();
    control->startEditAlign();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return held->hasStarted(); }));

    // Asks the run to end but keeps it current, so its result is still handled and logged.
    // finishEditAlign() differs in that it drops the result and the rows.
    control->stopEditAlign();
    // Waits for both, because the gate and the run can end in separate steps.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return ! gate.isBusy() && ! control->isRunActive(); }));

    const auto state = control->stateCopy();
    EXPECT_EQ (state.phase, 0u);
    EXPECT_TRUE (state.error.isEmpty());
    ASSERT_EQ (state.dubRows.size(), 2u); // the rows stay until the run is ended
    EXPECT_TRUE (runtimeLog.endsWith ("\nTELVA in KIVO: stopped."));
}

TEST_F (EditAlignControlTest, TheLogRoundsTheLargestMoveAndAnAlignedDubWithoutItsFileStaysAsItWas)
{
    useVoices (1.0);
    // The engine moves the Dub on track 1 by 12.6 ms; for the other it reports an alignment
    // but leaves no file, as a full disk would.
    control->useEngineCall (
        [] (const align::engine::AlignRequest& request, const align::engine::CancelToken*)
        {
            align::engine::AlignOutcome outcome;
            outcome.state = align::engine::OutcomeState::aligned;
            outcome.anchorCount = 1;
            // The two times are 0.5 s and 0.5126 s. Their difference of 0.0126 s is the 12.6 ms in
            // the row, and the log rounds it to 13 ms.
            outcome.anchors = { { 0.5, 0.5126 } };
            // One engine call serves both Dubs, and the folder name, which ends in the track
            // index, tells them apart. A copy of the input is enough as the output file of track
            // 1.
            if (juce::File (juce::String (request.dubPath))
                    .getParentDirectory()
                    .getFileName()
                    .endsWith ("-1"))
                juce::File (juce::String (request.dubPath))
                    .copyFileTo (juce::File (juce::String (request.outputPath)));
            return outcome;
        });
    control->startEditAlign();
    ASSERT_TRUE (waitForPhaseOtherThan (1u));

    const auto state = control->stateCopy();
    ASSERT_EQ (state.phase, 2u);
    EXPECT_EQ (state.dubRows[0].state, 2);
    EXPECT_NEAR (state.dubRows[0].movedByMs, 12.6f, 0.01f);
    EXPECT_TRUE (runtimeLog.contains ("\nTELVA in KIVO: Double moved up to 13 ms"));

    // The engine reported the same outcome for both Dubs. Only the missing output file makes the
    // difference, so the reported state alone does not decide whether a Dub counts as aligned or
    // reaches the session.
    EXPECT_EQ (state.dubRows[1].state, 3);
    const juce::String notSaved =
        "The aligned Dub couldn't be saved. Your audio is safe. Check that the disk has "
        "space, then press Align again.";
    EXPECT_EQ (state.dubRows[1].statusText, notSaved);
    EXPECT_TRUE (runtimeLog.contains ("\nTELVA in KIVO: Other left as it was. " + notSaved));
    ASSERT_EQ (session.placed.size(), 1u);
    EXPECT_EQ (session.placed[0].trackIndex, 1);
}
