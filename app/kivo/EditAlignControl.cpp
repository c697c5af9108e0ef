/*
 * Takes one TELVA run at a time from request to result: the message thread checks the clips, takes
 * the gate, publishes the panel's state and starts a worker thread, and the worker's outcome comes
 * back to the message thread as a posted step. The threads meet in the shared state behind its
 * lock and in two alive tokens, which a posted step tests before it touches this object.
 * currentRun decides whose result counts, so dropping it makes a late outcome stale. The gate
 * token is given back by the result step, by the join of a finished worker and at shutdown, so the
 * same token may be ended more than once.
 */
#include "app/kivo/EditAlignControl.h"

#include "edit/align/AlignRequestCheck.h"

#include <chrono>
#include <cmath>

namespace orvantide::app
{
namespace
{
    const char* const logPrefix = "\nTELVA in KIVO: ";

    orvantide::panel::WaveformReference wholeFile (const juce::String& path)
    {
        orvantide::panel::WaveformReference waveform;
        waveform.filePath = path;
        waveform.start = 0.0;
        waveform.scale = 1.0;
        return waveform;
    }

    // Guesses the run time as one forty-fifth of the audio's length, but at least 2 seconds.
    // 8,640,000 samples at 48000 Hz are 180 seconds and give 4; anything under 90 seconds gives 2.
    // A rate of zero, below zero or NaN gives 0.
    double estimatedSecondsFor (const edit::AlignPlan& plan)
    {
        if (! (plan.sampleRate > 0.0))
            return 0.0;

        return std::max (2.0, (double) plan.length / plan.sampleRate / 45.0);
    }

    /** Posts a step to the message thread that runs only while both tokens hold. A worker may
        call it after the program's owners went away: it then reaches nothing of theirs. */
    void postGuarded (std::shared_ptr<std::atomic<bool>> programAlive,
                      std::shared_ptr<std::atomic<bool>> ownerAlive,
                      std::function<void()> step)
    {
        // The run's workers never wait for the message thread; the two tokens drop a step that
        // comes after the program's owners.
        juce::MessageManager::callAsync (
            [programAlive = std::move (programAlive),
             ownerAlive = std::move (ownerAlive),
             step = std::move (step)]
            {
                // The tokens are read when the message thread reaches the step, not when it was
                // posted, so a step queued before the owner was destroyed is dropped too.
                if (programAlive->load() && ownerAlive->load())
                    step();
            });
    }
} // namespace

EditAlignControl::EditAlignControl (Services servicesToUse)
    : services (std::move (servicesToUse))
{
}

EditAlignControl::~EditAlignControl()
{
    // Cleared before the threads are stopped: a step still in the message queue captured this
    // object as a plain pointer and must find the token false.
    ownerAlive->store (false);
    stopThreads();
}

void EditAlignControl::log (const juce::String& text) const
{
    if (services.appendRuntimeLog)
        services.appendRuntimeLog (text);
}

//==============================================================================
// Start and end of a run [message thread]

void EditAlignControl::startEditAlign()
{
    // In these cases the call has no effect at all: no state is changed and no error is kept.
    if (stopped || alignSession == nullptr || ! alignSession->isAlignSession())
        return;

    // The old run has to be cancelled and dropped before the wait below. Without the cancel the
    // wait would likely use up its limit, and without the drop a late result could replace the new
    // run's state.
    finishEditAlign();
    // An earlier run that was just stopped still holds the gate until its thread ends; it
    // ends quickly once the engine sees the stop, so a new run need not be refused for it.
    joinFinishedWorkers (restartWaitMs);

    edit::AlignTrack guide;
    std::vector<edit::AlignTrack> dubs;
    double liveRate = 0.0;
    juce::String error;
    edit::AlignPlan plan;

    // The error text is the verdict from here on: empty means the request may go ahead, and the
    // plan is used only then. A reason given by the session is kept in favour of the general one.
    if (alignSession->describeSessionClips (guide, dubs, liveRate, error))
        edit::checkAlignRequest (error, guide, dubs, liveRate, plan);
    else if (error.isEmpty())
        error = "Choose clips on the KIVO panel first.";

    // The run holds the gate like every TELVA operation: a second one is refused in its words.
    juce::String gateToken;
    // The gate is asked for last, so a request that was already refused doesn't occupy it. A
    // refusal by the gate fills the same error text.
    if (error.isEmpty())
        services.gate.begin (
            records::AlignOperationGate::aligning, "kivo-align-" + juce::Uuid().toString(), gateToken, error);

    orvantide::panel::EditAlignState state;
    state.ok = error.isEmpty();
    // Phase 1 is a run at work, 0 is idle, refused, stopped or failed, and 2 is a finished run
    // with results.
    state.phase = state.ok ? 1u : 0u;
    state.firstText = guide.trackName;
    state.secondText = guide.clips.empty() ? juce::String() : guide.clips.front().clipName;
    state.error = error;
    state.estimatedSeconds = state.ok ? estimatedSecondsFor (plan) : 0.0;
    state.mode = "recorded";

    for (const auto& dub : dubs)
    {
        // The rows keep the order of the dubs. Progress reports and results find their row by
        // position alone, so this order must not change while a run is on.
        orvantide::panel::EditAlignState::DubRow row;
        row.name = dub.trackName;
        row.colour = dubColour;
        row.bridgeConnected = alignSession->isBridgeConnected (dub.trackIndex);
        state.dubRows.push_back (std::move (row));
    }

    state.count = (juce::uint32) state.dubRows.size();
    {
        // The rows have to be in the shared state before the worker starts, because its progress
        // callback drops an index that has no row yet.
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->state = state;
    }

    if (services.refreshPanel)
        services.refreshPanel();

    // Tested after the panel was refreshed, so the panel gets to read the reason before the
    // session in Live is asked to close.
    if (! state.ok)
    {
        failToStart (error);
        return;
    }

    startError.clear();
    log (logPrefix + juce::String ("lining up ") + juce::String ((int) plan.dubs.size()) + " Dub track(s) to "
         + plan.guide.trackName + ".");
    startWorker (plan, gateToken);
}

void EditAlignControl::failToStart (const juce::String& error)
{
    log (logPrefix + error);
    startError = error;
    startErrorTime = juce::Time::currentTimeMillis();

    if (services.closeSessionInLive)
        services.closeSessionInLive();
}

void EditAlignControl::startWorker (const edit::AlignPlan& plan, const juce::String& gateToken)
{
    auto run = std::make_shared<edit::EditAlignRun> (engineCall);
    // The callback is stored in the run itself, so it takes the run as a plain pointer; a shared
    // one would keep the run alive through itself. The shared state is held by a shared pointer,
    // so a progress report can still write to it when this object is gone.
    run->setProgressCallback (
        [this,
         state = shared,
         alive = services.steps.aliveToken(),
         owner = ownerAlive,
         runPointer = run.get()] (int index, int value)
        { reportEditAlignProgress (*state, alive, owner, this, runPointer, index, value); });
    currentRun = run;

    Worker worker;
    worker.run = run;
    worker.gateToken = gateToken;

    const auto folder = alignSession->sessionFolder().getChildFile ("align");
    const auto stamp = juce::String (juce::Time::currentTimeMillis());
    auto post = [alive = services.steps.aliveToken(), owner = ownerAlive] (std::function<void()> step)
    { postGuarded (alive, owner, std::move (step)); };
    // Runs on the message thread behind both tokens. The gate is freed before the result is looked
    // at, so a stale result that changes nothing else still gives its gate back.
    auto deliver = [this, gateToken] (const std::shared_ptr<edit::EditAlignRun>& finishedRun,
                                      const edit::AlignResult& result,
                                      bool ok,
                                      const juce::String& error)
    {
        services.gate.end (gateToken);
        reportEditAlignResult (finishedRun, result, ok, error);
    };

    // Everything is captured by value, so the thread stays valid after the Worker entry and this
    // object are gone, which the detach in stopThreads relies on.
    worker.thread = std::thread (
        [alive = services.steps.aliveToken(),
         post,
         run,
         plan,
         folder,
         stamp,
         deliver,
         finished = worker.finished]
        {
            editAlignWorker (alive, post, run, plan, folder, stamp, deliver);
            // Set as the thread's last act: whoever sees it true can join with almost no wait.
            finished->store (true);
        });

    workers.push_back (std::move (worker));
}

void EditAlignControl::stopEditAlign()
{
    if (currentRun != nullptr)
        currentRun->cancel();
}

void EditAlignControl::finishEditAlign()
{
    if (currentRun != nullptr)
    {
        // Cancelling asks the run to stop; the reset makes reportEditAlignResult ignore whatever
        // it still delivers. Its Worker entry keeps the run and the thread until they are joined.
        currentRun->cancel();
        currentRun.reset();
    }

    if (alignSession != nullptr)
        alignSession->forgetClipResults();

    const std::lock_guard<std::mutex> guard (shared->lock);
    shared->state = {};
}

//==============================================================================
// The worker and what it reports

void EditAlignControl::editAlignWorker (std::shared_ptr<std::atomic<bool>> alive,
                                        std::function<void (std::function<void()>)> post,
                                        std::shared_ptr<edit::EditAlignRun> run,
                                        edit::AlignPlan plan,
                                        juce::File folder,
                                        juce::String stamp,
                                        std::function<void (const std::shared_ptr<edit::EditAlignRun>&,
                                                            const edit::AlignResult&,
                                                            bool,
                                                            const juce::String&)> deliver)
{
    edit::AlignResult result;
    juce::String error;
    const auto ok = run->run (plan, folder, stamp, result, error);

    // The result is not posted once the program is going down. The gate of such a run is freed by
    // stopThreads instead.
    if (! alive->load())
        return;

    post ([run, result, ok, error, deliver] { deliver (run, result, ok, error); });
}

void EditAlignControl::reportEditAlignProgress (SharedState& state,
                                                std::shared_ptr<std::atomic<bool>> programAlive,
                                                std::shared_ptr<std::atomic<bool>> owner,
                                                EditAlignControl* control,
                                                const edit::EditAlignRun* run,
                                                int dubIndex,
                                                int dubState)
{
    {
        // Written at once on the run's thread, so a panel that reads in between sees the new
        // value. The lock is let go before the step is posted.
        const std::lock_guard<std::mutex> guard (state.lock);

        if (dubIndex >= 0 && dubIndex < (int) state.state.dubRows.size())
            state.state.dubRows[(std::size_t) dubIndex].state = dubState;
    }

    postGuarded (std::move (programAlive),
                 std::move (owner),
                 [control, run]
                 {
                     // The run pointer is compared and not followed, so it may belong to a run
                     // that no longer exists.
                     if (control->currentRun.get() == run && control->services.refreshPanel)
                         control->services.refreshPanel();
                 });
}

void EditAlignControl::reportEditAlignResult (const std::shared_ptr<edit::EditAlignRun>& run,
                                              const edit::AlignResult& result,
                                              bool ok,
                                              const juce::String& error)
{
    // Drops the outcome of a run that was replaced or finished meanwhile, and of one whose session
    // is no longer a file-lane session.
    if (run == nullptr || run != currentRun || alignSession == nullptr || ! alignSession->isAlignSession())
        return;

    // Cleared before the panel is refreshed, so isRunActive already answers false when the panel
    // reads the result. The state is then changed in a copy, which keeps the lock free while the
    // session takes the aligned files.
    currentRun.reset();
    auto state = stateCopy();
    // A stopped run can report ok as well; it then ends in phase 0 without an error text, while a
    // failed one keeps its error for the panel.
    const auto finished = ok && ! result.stopped;

    if (finished)
        settleFinishedRun (state, result);
    else
    {
        state.phase = 0;
        state.error = ok ? juce::String() : error;
        log (logPrefix + (ok ? juce::String ("stopped.") : error));
    }

    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->state = state;
    }

    if (services.refreshPanel)
        services.refreshPanel();
}

void EditAlignControl::settleFinishedRun (orvantide::panel::EditAlignState& state,
                                          const edit::AlignResult& result)
{
    keptGuideFile = result.guideFile;
    keptMode = result.mode;
    keptTightness = result.tightness;
    state.phase = 2;
    state.waveform = wholeFile (result.guideFile);

    // Results and rows are paired by position, up to the shorter of the two lists.
    for (std::size_t i = 0; i < result.dubs.size() && i < state.dubRows.size(); ++i)
    {
        const auto& dub = result.dubs[i];
        auto& row = state.dubRows[i];
        row.movedByMs = dub.maxShiftMs;
        row.marks = dub.marks;
        row.sourceWaveform = wholeFile (dub.workingFile);
        row.statusText = dub.message;
        // Row state 3 means left as it was and 2 means moved. A row starts at 3 and is raised to 2
        // when the dub was aligned.
        row.state = 3;

        if (dub.status == edit::AlignDubResult::aligned)
        {
            row.state = 2;
            row.alignedWaveform = wholeFile (dub.alignedFile);

            // The session has the last word: if it refuses the aligned file, the row falls back to
            // 3 although the run itself succeeded, and the refusal is logged.
            if (juce::String refusal; ! alignSession->useAlignedDub (
                    dub.trackIndex, juce::File (dub.alignedFile), dub.spanStart, refusal))
            {
                row.state = 3;
                log (logPrefix + dub.trackName + ": " + refusal);
            }
        }

        if (row.state == 2)
            log (logPrefix + dub.trackName + " moved up to " + juce::String (std::lround (dub.maxShiftMs))
                 + " ms");
        else
            log (logPrefix + dub.trackName + " left as it was. " + dub.message);
    }
}

//==============================================================================
// What the panel reads [any thread]

orvantide::panel::EditAlignState EditAlignControl::stateCopy() const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->state;
}

orvantide::panel::EditAlignState EditAlignControl::currentEditAlignState() const
{
    if (alignSession == nullptr || ! alignSession->isAlignSession())
        return {};

    return stateCopy();
}

bool EditAlignControl::isRunActive() const { return currentRun != nullptr; }

//==============================================================================
// The workers' threads [message thread]

void EditAlignControl::joinFinishedWorkers (int waitMs)
{
    // One deadline for the whole list, so several slow workers together don't block the message
    // thread for longer than waitMs. With 0 the ended ones are joined and the rest are left.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + std::max (0, waitMs);

    for (auto it = workers.begin(); it != workers.end();)
    {
        while (! it->finished->load() && juce::Time::getMillisecondCounterHiRes() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        if (it->finished->load())
        {
            // Joined before the erase, because destroying a std::thread that is still joinable
            // ends the program. A worker still running stays in the list for a later call.
            it->thread.join();
            // Its result step may still be queued; it ends the same token then, which is
            // no longer the holder's.
            services.gate.end (it->gateToken);
            it = workers.erase (it);
        }
        else
            ++it;
    }
}

int EditAlignControl::stopThreads (int limitMs)
{
    // From now on startEditAlign returns at once, so no worker is added while the list is being
    // emptied.
    stopped = true;
    currentRun.reset();

    // Every run is told to stop before the first wait, so they wind down side by side within the
    // one limit.
    for (auto& worker : workers)
        worker.run->cancel();

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + std::max (0, limitMs);
    int left = 0;

    for (auto& worker : workers)
    {
        while (! worker.finished->load() && juce::Time::getMillisecondCounterHiRes() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        if (worker.finished->load())
            worker.thread.join();
        else
        {
            // It holds only what it shares by pointer; it ends once the engine sees the stop.
            worker.thread.detach();
            ++left;
        }

        // Freed for a detached worker too, since its result step may no longer run.
        services.gate.end (worker.gateToken);
    }

    // By now each thread was joined or detached, which makes its entry legal to destroy. A second
    // call finds an empty list and returns 0.
    workers.clear();

    if (left > 0)
        log (logPrefix + juce::String (left) + " run(s) still stopping after " + juce::String (limitMs)
             + " ms; they end on their own.");

    return left;
}
} // namespace orvantide::app
