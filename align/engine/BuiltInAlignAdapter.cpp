/*
 * Runs the built-in alignment engine behind the adapter interface that plug-in engines also use.
 * prepareDubs stores a job (one Guide and its Dubs), alignAll works on a snapshot of it with a
 * pool of threads and writes one result file beside each Dub, and renderDub later copies a
 * finished result to its target. The job, the current cancel token and the status note are shared
 * between threads under one mutex, which is not recursive, so methods that take it must not be
 * called while it is held. An integration has to be selected before preparing, and a run has to
 * finish before a result can be applied.
 */
#include "align/engine/BuiltInAlignAdapter.h"

#include "align/engine/AlignmentCore.h"
#include "align/engine/AnalysisBuffers.h"
#include "align/engine/EngineFile.h"
#include "align/engine/SharedGuide.h"
#include "align/engine/WavReader.h"
#include "align/engine/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <thread>

using namespace orvantide::plugins;

namespace orvantide::align
{
namespace
{
    const char* const engineKey = "orvantide.engine.align";
    const char* const engineVersion = "1.0.0";
    const char* const pluginIdentifierText = "builtin:orvantide.engine.align";
    const char* const stoppedText = "Aligning stopped.";
    const char* const applySaveFailedText =
        "The aligned Dub couldn't be saved. Your audio is safe. Check that the disk has space, then press "
        "Align again.";
    // Compared with the label the engine returns, to tell a Dub that needs no change from one that
    // could not be lined up. Both arrive as unchanged, so the text must match the engine's
    // exactly.
    const char* const noCorrectionLabel = "no_correction_needed";
    constexpr int markBins = 80;
    constexpr float smallestMarkedShiftMs = 10.0f;

    // Compares path text without regard to case; the files need not exist.
    bool sameFile (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
    }

    // Order counts: the same Dubs in another order are a different list, because results are
    // matched to Dubs by index.
    bool sameDubList (const std::vector<juce::File>& a, const std::vector<juce::File>& b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (! sameFile (a[i], b[i]))
                return false;
        return true;
    }

    std::string utf8Path (const juce::File& file) { return file.getFullPathName().toStdString(); }

    // An unreadable file or a zero sample rate counts as zero seconds. collectMarks then adds no
    // marks, and totalDubSeconds adds nothing to its sum.
    double secondsOf (const juce::File& file)
    {
        try
        {
            const auto info = engine::read_wav_info (utf8Path (file));
            return info.sampleRate == 0 ? 0.0 : (double) info.frames / (double) info.sampleRate;
        }
        catch (...)
        {
            return 0.0;
        }
    }

    /** Where the Dub was moved and by how much, in at most 80 bins over the Dub's length. */
    void collectMarks (BuiltInAlignAdapter::DubResult& result,
                       const engine::AlignOutcome& outcome,
                       double dubSeconds)
    {
        // Written as a negation so that NaN is turned away along with zero and negative lengths.
        if (! (dubSeconds > 0.0))
            return;

        // A shift of zero means an empty bin. No real mark can be mistaken for one, since shifts
        // under 10 ms are never stored.
        std::vector<std::pair<float, float>> bins ((std::size_t) markBins, { 0.0f, 0.0f });
        for (const auto& [output, input] : outcome.anchors)
        {
            // Anchors are in seconds and the shift in milliseconds: output 2.05 and input 2.00
            // give +50, a Dub moved later. The maximum is updated before the small-shift test, so
            // it also reflects shifts too small to mark.
            const auto shift = (float) ((output - input) * 1000.0);
            result.maxShiftMs = std::max (result.maxShiftMs, std::abs (shift));
            if (std::abs (shift) < smallestMarkedShiftMs)
                continue;
            const double position = std::clamp (output / dubSeconds, 0.0, 1.0);
            // An anchor at 30 s of a 60 s Dub has position 0.5 and falls in bin 40. One at the
            // very end has position 1.0, which would give bin 80, so the clamp puts it in bin 79.
            const auto bin = std::clamp ((int) (position * markBins), 0, markBins - 1);
            auto& slot = bins[(std::size_t) bin];
            // The largest shift in either direction wins its bin, and the first one stays on a
            // tie. The mark keeps that anchor's own position, not the bin's centre.
            if (std::abs (shift) > std::abs (slot.second))
                slot = { (float) position, shift };
        }
        for (const auto& bin : bins)
            if (bin.second != 0.0f)
                result.marks.push_back (bin);
    }

    // With two or more Dubs, a name is used only if it singles one out; an empty uniqueName falls
    // back to the number.
    juce::String subjectFor (int dubNumber, int dubCount, const juce::String& uniqueName)
    {
        if (dubCount < 2)
            return "The Dub";
        if (uniqueName.isNotEmpty())
            return uniqueName;
        return "Dub " + juce::String (dubNumber);
    }

    /** Copies the Dub byte for byte to the result file, through a partial file that is moved
        into place without replacing anything. Nothing already at either path is followed,
        replaced or removed. */
    bool copyUnchangedDub (const juce::File& dub, const juce::File& resultFile)
    {
        const auto partial = resultFile.getSiblingFile (resultFile.getFileName() + ".partial");
        if (engine::copy_to_new_file (utf8Path (dub), utf8Path (partial)) != engine::CopyOutcome::copied)
            return false;
        const auto moved = engine::move_file_without_replacing (utf8Path (partial), utf8Path (resultFile));
        if (moved != engine::MoveOutcome::moved)
        {
            // The copy succeeded, so the partial file is this call's own and may be deleted.
            partial.deleteFile();
            return false;
        }
        return true;
    }
} // namespace

// What one run shares among its workers. The vectors get their full size before any thread starts,
// and a worker writes only at the index it drew from nextIndex, so the elements need no lock.
// processed holds bytes because the packed bits of a vector of bool could not be written from
// several threads at once.
struct BuiltInAlignAdapter::RunContext
{
    juce::File guideFile;
    std::vector<juce::File> dubFiles;
    std::vector<juce::String> names;
    std::shared_ptr<Cancel> token;
    std::shared_ptr<engine::SharedGuide> guide; // the Guide's analysis, made once for all Dubs
    std::int32_t runNumber = 0;
    std::vector<DubResult> results;
    std::vector<juce::File> resultFiles;
    std::vector<std::uint8_t> processed;
    std::atomic<std::size_t> nextIndex{ 0 };
};

BuiltInAlignAdapter::BuiltInAlignAdapter (EngineCall engineCall)
    : alignDub (std::move (engineCall))
{
    // An empty callable selects the real engine; a given one replaces it for every Dub.
    if (! alignDub)
        alignDub = [] (const engine::AlignRequest& request, const Cancel* token)
        { return engine::align (request, token, nullptr); };

    engineIdentity.product = 0;
    engineIdentity.integrationId = engineKey;
    engineIdentity.qualifiedVersion = engineVersion;
    engineIdentity.state = (std::uint8_t) IntegrationState::ready;
    engineIdentity.compatibility = (std::uint8_t) IntegrationCompatibility::compatible;
    engineIdentity.capabilityFlags = { false, true, true };
}

BuiltInAlignAdapter::~BuiltInAlignAdapter()
{
    cancel();
    if (! running.load())
        removeUnappliedResults();
}

//==============================================================================
// The interface

const AdapterIdentity& BuiltInAlignAdapter::identity() const { return engineIdentity; }

bool BuiltInAlignAdapter::hasIntegration() const { return chosen; }

juce::String BuiltInAlignAdapter::pluginIdentifier() const { return chosen ? pluginIdentifierText : ""; }

// Has to succeed once before prepareDubs accepts clips. A refused record leaves an earlier choice
// in force.
bool BuiltInAlignAdapter::selectIntegration (const IntegrationRecord& record, juce::String& error)
{
    error.clear();
    if (record.integrationId != engineKey)
    {
        error = "Built-in doesn't use a plug-in.";
        return false;
    }
    chosen = true;
    return true;
}

bool BuiltInAlignAdapter::hasSession() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return job.guideFile.getFullPathName().isNotEmpty() && ! job.dubFiles.empty();
}

void BuiltInAlignAdapter::setRoleTimes (double, double) {}

// Checks everything before touching the stored job, so a refused call leaves the previous clips
// and their results in place; only the note can change.
bool BuiltInAlignAdapter::prepareDubs (const juce::File& guide,
                                       const juce::File& dub,
                                       const juce::Array<juce::File>& furtherDubs,
                                       double sampleRate,
                                       juce::String& error)
{
    error.clear();
    if (! chosen)
    {
        error = "Choose Built-in in TELVA uses first.";
        return false;
    }
    if (1 + furtherDubs.size() > maximumDubs)
    {
        error = "TELVA aligns up to " + juce::String (maximumDubs) + " Dubs at once.";
        return false;
    }
    if (! guide.existsAsFile())
    {
        error = "The Guide audio is missing. Set the Guide again.";
        return false;
    }
    std::vector<juce::File> dubs{ dub };
    for (const auto& further : furtherDubs)
        dubs.push_back (further);
    for (const auto& file : dubs)
        if (! file.existsAsFile())
        {
            error = "A Dub's audio is missing. Add the Dubs again.";
            return false;
        }

    // The bit depth comes from the first Dub alone. Reading its header here also turns away an
    // unreadable first Dub; the further Dubs are only checked for existence, and their read errors
    // appear when they are aligned.
    std::int32_t bits = 0;
    try
    {
        bits = engine::read_wav_info (utf8Path (dub)).bitsPerSample;
    }
    catch (const std::exception& failure)
    {
        error = "The Dub audio couldn't be read. Your audio is safe. Add it again.";
        const std::lock_guard<std::mutex> guard (lock);
        note = "Dub unreadable: " + juce::String (failure.what());
        return false;
    }

    // Must come before the job is replaced, since it finds the old result files through the old
    // job's Dub folders, and before the lock is taken, since it locks the same mutex itself.
    removeUnappliedResults();

    const std::lock_guard<std::mutex> guard (lock);
    // A fresh Job also drops the old results, so renderDub asks for a new Align until a run has
    // finished for these clips.
    job = Job{};
    job.guideFile = guide;
    job.dubFiles = std::move (dubs);
    job.sampleRate = sampleRate;
    job.bitDepth = bits;
    note = "loaded " + juce::String ((int) job.dubFiles.size()) + " Dub(s)";
    return true;
}

bool BuiltInAlignAdapter::prepare (const juce::File& guide,
                                   const juce::File& dub,
                                   double sampleRate,
                                   juce::String& error)
{
    return prepareDubs (guide, dub, {}, sampleRate, error);
}

// There is no plug-in instance tied to a sample rate or a number of Dubs, so reuse is always
// possible.
bool BuiltInAlignAdapter::canReuseForDubs (double, int) { return true; }

bool BuiltInAlignAdapter::canReuse (double sampleRate) { return canReuseForDubs (sampleRate, 0); }

juce::String BuiltInAlignAdapter::engineState() const { return "ready"; }

int BuiltInAlignAdapter::dubCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) job.dubFiles.size();
}

// Results are delivered one at a time through renderDub. This returns an empty list, and
// startRenderingDubs returns false without ever calling its callback.
std::vector<AlignmentEngineAdapter::DubRender>
BuiltInAlignAdapter::renderDubsTogether (const std::vector<std::pair<int, juce::File>>&, int)
{
    return {};
}

bool BuiltInAlignAdapter::startRenderingDubs (const std::vector<std::pair<int, juce::File>>&,
                                              int,
                                              std::function<void (std::vector<DubRender>)>)
{
    return false;
}

// Applies a finished result by copying its file. The requested bit depth is not used: the target
// gets the result file's bytes as they are. dubNumber counts from 1.
bool BuiltInAlignAdapter::renderDub (int dubNumber, const juce::File& target, int, juce::String& error)
{
    error.clear();
    juce::File resultFile;
    {
        // The lock covers only the lookup, not the disk work below. The order of the tests
        // matters: the number is checked against the Dubs, then against the results, which are
        // empty before the first run, and only then is either vector indexed.
        const std::lock_guard<std::mutex> guard (lock);
        if (dubNumber < 1 || dubNumber > (int) job.dubFiles.size())
            error = "There is no Dub " + juce::String (dubNumber) + " to apply.";
        else if ((int) job.results.size() < dubNumber)
            error = "Press Align for these clips before Apply.";
        else if (job.results[(std::size_t) dubNumber - 1].status != DubStatus::aligned)
            error = job.results[(std::size_t) dubNumber - 1].text;
        else
            resultFile = job.resultFiles[(std::size_t) dubNumber - 1];
    }
    if (error.isNotEmpty())
        return false;

    if (! resultFile.existsAsFile())
    {
        error = applySaveFailedText;
        return false;
    }
    // Without this early return the delete below would remove the very file that is to be copied.
    if (sameFile (resultFile, target))
        return true;
    // The old file (or a link in its place) goes; the copy is made only where nothing is.
    target.deleteFile();
    if (engine::copy_to_new_file (utf8Path (resultFile), utf8Path (target)) != engine::CopyOutcome::copied)
    {
        error = applySaveFailedText;
        return false;
    }
    return true;
}

// Answers whether clips are loaded, although pluginInstance() returns null at all times.
bool BuiltInAlignAdapter::hasPluginInstance() const { return hasSession(); }

bool BuiltInAlignAdapter::hasPlaybackRegions() const { return hasSession(); }

bool BuiltInAlignAdapter::hasEditorView() const { return false; }

juce::AudioPluginInstance* BuiltInAlignAdapter::pluginInstance() const { return nullptr; }

double BuiltInAlignAdapter::sessionSampleRate() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return job.sampleRate;
}

int BuiltInAlignAdapter::renderBitDepth() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return job.bitDepth;
}

bool BuiltInAlignAdapter::prepareEditor (double, int, juce::String& error)
{
    error = "Built-in has no window to open.";
    return false;
}

bool BuiltInAlignAdapter::selectGuideAndDubs() { return false; }

juce::String BuiltInAlignAdapter::selectCaptureTargetForDub (CaptureLane, int)
{
    return "not used by the built-in engine";
}

juce::String BuiltInAlignAdapter::selectCaptureTarget (CaptureLane lane)
{
    return selectCaptureTargetForDub (lane, 1);
}

CaptureResult BuiltInAlignAdapter::pressCaptureForDub (CaptureLane, void*, int)
{
    return { CaptureOutcome::unavailable, {} };
}

CaptureResult BuiltInAlignAdapter::pressCapture (CaptureLane lane, void* editorWindow)
{
    return pressCaptureForDub (lane, editorWindow, 1);
}

bool BuiltInAlignAdapter::isVocAlign7() const { return false; }

juce::String BuiltInAlignAdapter::engineNote() const { return {}; }

bool BuiltInAlignAdapter::assignRolesBySessionData (void*, juce::String& text)
{
    text = "not supported by this engine";
    return false;
}

juce::String BuiltInAlignAdapter::settingsText() const
{
    return "tightness=" + juce::String (tightness.load(), 2);
}

bool BuiltInAlignAdapter::renderFirstDub (const juce::File& target, int bitDepth, juce::String& error)
{
    return renderDub (1, target, bitDepth, error);
}

// This and the three calls after it all do a full reset: they cancel, delete the result files and
// empty the job.
void BuiltInAlignAdapter::releaseAudio() { reset(); }

void BuiltInAlignAdapter::clearClips() { reset(); }

void BuiltInAlignAdapter::releaseClips() { reset(); }

void BuiltInAlignAdapter::resetSession() { reset(); }

// Keeps the clips, unlike reset(). Cancelling only sets a flag, so while a run is still going its
// files are left alone, and alignAll publishes or deletes them when it ends.
void BuiltInAlignAdapter::discard()
{
    cancel();
    if (! running.load())
        removeUnappliedResults();
}

juce::String BuiltInAlignAdapter::statusText() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return juce::String ("built-in ") + engineVersion + ": " + note;
}

//==============================================================================
// Runs

int BuiltInAlignAdapter::workerCountFor (int dubs, int hardwareThreads)
{
    // Takes half the hardware threads less one, capped by the number of Dubs and by
    // maximumWorkers. Eight threads allow up to 3 workers and four allow 1. An unknown count is
    // reported as 0 and gives -1, which the outer max raises to 1.
    return std::max (1, std::min ({ dubs, maximumWorkers, hardwareThreads / 2 - 1 }));
}

// Blocks the calling thread until every worker is done. The run uses its own copy of the clip
// lists, so the job may be replaced meanwhile; the results are returned even if they no longer fit
// the stored job.
std::vector<BuiltInAlignAdapter::DubResult> BuiltInAlignAdapter::alignAll()
{
    RunContext run;
    {
        const std::lock_guard<std::mutex> guard (lock);
        run.guideFile = job.guideFile;
        run.dubFiles = job.dubFiles;
        // A token from newCancel() is kept for this run, so a cancel requested before the start
        // still counts. Clearing the flag gives the next run a fresh token instead of one that may
        // already be cancelled.
        if (! cancelMadeInAdvance || currentCancel == nullptr)
            currentCancel = std::make_shared<Cancel>();
        cancelMadeInAdvance = false;
        run.token = currentCancel;
    }
    run.names = dubNames;
    run.guide = std::make_shared<engine::SharedGuide> (utf8Path (run.guideFile));

    running.store (true);
    // The number goes into the result file names, so a new run writes beside the previous run's
    // files, which stay usable until the new results are published.
    run.runNumber = ++runCounter;

    const std::size_t n = run.dubFiles.size();
    run.results.assign (n, DubResult{});
    run.resultFiles.assign (n, juce::File());
    run.processed.assign (n, 0);

    // Each worker keeps one set of analysis buffers for all the Dubs it takes.
    auto work = [this, &run, n]
    {
        engine::AnalysisBuffers buffers;
        for (;;)
        {
            // Tested before an index is drawn, so Dubs not yet begun stay unprocessed after a
            // cancel. A Dub already under way is stopped through the same token, which the engine
            // receives.
            if (run.token->isCancelled())
                return;
            // Each index is handed out once. With 3 Dubs and 2 workers, indices 0 to 2 are
            // aligned, and the draws of 3 and 4 send the workers home.
            const auto index = run.nextIndex.fetch_add (1);
            if (index >= n)
                return;
            alignOneDub (run, index, buffers);
        }
    };

    if (n > 0)
    {
        const auto hardware = (int) std::thread::hardware_concurrency();
        const int workers = workerCountFor ((int) n, hardware);

        std::mutex doneLock;
        std::condition_variable allDone;
        // Counts the workers still busy, starting from the number asked for because threads may
        // finish before start() returns.
        int working = workers;
        auto poolJob = [&]
        {
            work();
            const std::lock_guard<std::mutex> guard (doneLock);
            // Notifying with the lock held keeps the waiting thread from returning, and destroying
            // these locals, before the notification is done.
            if (--working == 0)
                allDone.notify_all();
        };

        engine::WorkerPool pool ("Built-in TELVA", workers, juce::Thread::Priority::low);
        const int started = pool.start (poolJob);
        {
            std::unique_lock<std::mutex> wait (doneLock);
            // Takes off the threads that never started. If 4 were asked for and 3 started, the
            // count drops by 1; had all 3 already finished, it goes from 1 to 0 and the wait below
            // ends at once.
            working -= workers - started;
            if (started == 0)
            {
                // The system gave no thread: line the Dubs up here rather than not at all.
                wait.unlock();
                // Runs without the lock held, since it may take as long as the whole job.
                work();
                wait.lock();
            }
            allDone.wait (wait, [&] { return working <= 0; });
        }
    }

    // An alignment that was begun sets its processed byte at the end, so a zero here marks a Dub
    // no worker took.
    for (std::size_t i = 0; i < n; ++i)
        if (run.processed[i] == 0)
        {
            run.results[i].dubNumber = (std::int32_t) i + 1;
            run.results[i].status = DubStatus::stopped;
            run.results[i].text = stoppedText;
        }

    {
        const std::lock_guard<std::mutex> guard (lock);
        // prepareDubs or reset may have changed the job during the run. Results are stored only if
        // the same Guide and the same Dubs in the same order are loaded now.
        if (sameFile (job.guideFile, run.guideFile) && sameDubList (job.dubFiles, run.dubFiles))
        {
            for (const auto& previous : job.resultFiles)
            {
                if (previous.getFullPathName().isEmpty())
                    continue;
                // A Dub that failed or was stopped this time has an empty entry in
                // run.resultFiles, so its result from the previous run is deleted too and cannot
                // be applied by mistake.
                const bool keptByThisRun =
                    std::any_of (run.resultFiles.begin(),
                                 run.resultFiles.end(),
                                 [&] (const juce::File& f) { return sameFile (f, previous); });
                if (! keptByThisRun)
                    previous.deleteFile();
            }
            job.results = run.results;
            job.resultFiles = run.resultFiles;
            note = "aligned " + juce::String ((int) n) + " Dub(s)";
        }
        else
        {
            // The job has moved on and will hold no reference to these files, so the run removes
            // its own output.
            for (const auto& file : run.resultFiles)
                if (file.getFullPathName().isNotEmpty())
                    file.deleteFile();
        }
    }

    running.store (false);
    return run.results;
}

// Aligns one Dub and records its outcome at its own index. It runs on a worker thread, and so do
// the onDubStarted and onDubFinished callbacks, which can overlap when there are several workers.
// They receive the zero-based index, while texts and file names use index + 1.
void BuiltInAlignAdapter::alignOneDub (RunContext& run, std::size_t index, engine::AnalysisBuffers& buffers)
{
    const int count = (int) run.dubFiles.size();
    const int dubNumber = (int) index + 1;
    if (onDubStarted)
        onDubStarted ((int) index, count);

    const auto& dubFile = run.dubFiles[index];
    // The result sits in the Dub's own folder, where removeUnappliedResults looks for it.
    const auto resultFile = dubFile.getSiblingFile (resultFileName (dubNumber, run.runNumber));
    if (resultFile.exists())
        resultFile.deleteFile();

    engine::AlignRequest request;
    request.guidePath = utf8Path (run.guideFile);
    request.dubPath = utf8Path (dubFile);
    request.outputPath = utf8Path (resultFile);
    // Read afresh for each Dub, so a change made during a run affects the Dubs that have not
    // started.
    request.tightness = tightness.load();
    request.hasTimeLimit = false;
    // The Guide's analysis is shared by all workers, while the buffers belong to this worker
    // alone.
    request.sharedGuide = run.guide;
    request.buffers = &buffers;
    const auto outcome = alignDub (request, run.token.get());

    DubResult result;
    result.dubNumber = dubNumber;
    result.note = juce::String (outcome.description) + "; ";
    if (outcome.state == engine::OutcomeState::failed)
        result.note << "failure " << (int) outcome.code << " " << juce::String (outcome.message);
    else
    {
        result.note << "anchors " << (juce::int64) outcome.anchorCount;
        if (! outcome.label.empty())
            result.note << " " << juce::String (outcome.label);
    }

    const auto uniqueName = uniqueNameFor (run.names, index);
    if (outcome.state == engine::OutcomeState::aligned)
    {
        result.status = DubStatus::aligned;
        // A result file is recorded only where the status becomes aligned. Apply and the clean-up
        // at the end of the run both depend on this list.
        run.resultFiles[index] = resultFile;
        collectMarks (result, outcome, secondsOf (dubFile));
    }
    else if (outcome.state == engine::OutcomeState::unchanged && outcome.label == noCorrectionLabel)
    {
        // The Dub lines up with the Guide as it is: a success. Its aligned file is the Dub
        // itself, so an Apply finds the audio unchanged and says so.
        if (copyUnchangedDub (dubFile, resultFile))
        {
            result.status = DubStatus::aligned;
            result.text = alreadyMatchesText (dubNumber, count, uniqueName);
            run.resultFiles[index] = resultFile;
        }
        else
        {
            engine::AlignOutcome saveFailure = outcome;
            // Both fields have to change. userTextFor tests for the unchanged state before it
            // looks at the code, so with the code alone the user would read that the Dub couldn't
            // be lined up.
            saveFailure.state = engine::OutcomeState::failed;
            saveFailure.code = engine::OutcomeCode::cannotWrite;
            result.status = DubStatus::failed;
            result.text = userTextFor (dubNumber, count, saveFailure, uniqueName);
            result.note << "; the unchanged Dub could not be copied";
        }
    }
    else
    {
        // Cancellation is judged by the code first, whatever the state, so a stopped Dub is not
        // reported as failed or left as it was.
        if (outcome.code == engine::OutcomeCode::cancelled)
            result.status = DubStatus::stopped;
        else if (outcome.state == engine::OutcomeState::unchanged)
            result.status = DubStatus::leftAsItWas;
        else
            result.status = DubStatus::failed;
        result.text = userTextFor (dubNumber, count, outcome, uniqueName);
    }

    // Taken before result is moved from.
    const bool aligned = result.status == DubStatus::aligned;
    run.results[index] = std::move (result);
    run.processed[index] = 1;
    if (onDubFinished)
        onDubFinished ((int) index, count, aligned);
}

// Gives the caller a token before alignAll begins, so a stop pressed between the two is not lost.
// Calling it during a run replaces the token that cancel() reaches, and the running alignment
// keeps the earlier one.
std::shared_ptr<BuiltInAlignAdapter::Cancel> BuiltInAlignAdapter::newCancel()
{
    const std::lock_guard<std::mutex> guard (lock);
    currentCancel = std::make_shared<Cancel>();
    cancelMadeInAdvance = true;
    return currentCancel;
}

// Only raises the flag and does not wait for the workers. Before the first run the token is null,
// which requestCancel accepts.
void BuiltInAlignAdapter::cancel()
{
    std::shared_ptr<Cancel> token;
    {
        const std::lock_guard<std::mutex> guard (lock);
        token = currentCancel;
    }
    requestCancel (token);
}

BuiltInAlignAdapter::Results BuiltInAlignAdapter::results() const
{
    const std::lock_guard<std::mutex> guard (lock);
    Results out;
    // After clips are loaded and before a run has finished there are Dubs but no results, and the
    // caller gets an empty Results. When the sizes agree, the three vectors can be indexed
    // together.
    if (job.results.size() != job.dubFiles.size())
        return out;
    out.guideFile = job.guideFile;
    for (std::size_t i = 0; i < job.dubFiles.size(); ++i)
        out.dubs.push_back ({ (std::int32_t) i + 1, job.dubFiles[i], job.resultFiles[i], job.results[i] });
    return out;
}

double BuiltInAlignAdapter::totalDubSeconds() const
{
    std::vector<juce::File> dubs;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The list is copied so that the headers are read from disk without holding the lock.
        dubs = job.dubFiles;
    }
    double total = 0.0;
    for (const auto& dub : dubs)
        total += secondsOf (dub);
    return total;
}

void BuiltInAlignAdapter::setTightness (double value)
{
    // NaN needs its own test because clamp would let it through; it becomes full tightness, 1.0.
    tightness.store (std::isnan (value) ? 1.0 : std::clamp (value, 0.0, 1.0));
}

// Finds files by name pattern in each Dub's folder instead of by the job's list, so results of any
// run number are deleted. The pattern has to stay in step with resultFileName. It takes the lock
// itself, so callers must not hold it.
void BuiltInAlignAdapter::removeUnappliedResults()
{
    std::vector<juce::File> dubs;
    {
        const std::lock_guard<std::mutex> guard (lock);
        dubs = job.dubFiles;
    }
    for (const auto& dub : dubs)
        for (const auto& file :
             dub.getParentDirectory().findChildFiles (juce::File::findFiles, false, "built-in-result-*.wav"))
            file.deleteFile();
}

// The order matters: the files are removed while the job still names the Dub folders, and the lock
// is taken only afterwards. A run still going finds a different job at its end and deletes its own
// files.
void BuiltInAlignAdapter::reset()
{
    cancel();
    removeUnappliedResults();
    const std::lock_guard<std::mutex> guard (lock);
    job = Job{};
    note = "idle";
}

//==============================================================================
// Texts

juce::String BuiltInAlignAdapter::uniqueNameFor (const std::vector<juce::String>& names, std::size_t index)
{
    if (index >= names.size() || names[index].isEmpty())
        return {};
    for (std::size_t other = 0; other < names.size(); ++other)
        if (other != index && names[other] == names[index])
            return {};
    return names[index];
}

// Dub 2 of run 5 becomes built-in-result-2-5.wav.
juce::String BuiltInAlignAdapter::resultFileName (int dubNumber, int runNumber)
{
    return "built-in-result-" + juce::String (dubNumber) + "-" + juce::String (runNumber) + ".wav";
}

juce::String
BuiltInAlignAdapter::alreadyMatchesText (int dubNumber, int dubCount, const juce::String& uniqueName)
{
    return subjectFor (dubNumber, dubCount, uniqueName)
           + " already matches the Guide, so nothing needs to change. Your audio is safe.";
}

juce::String BuiltInAlignAdapter::userTextFor (int dubNumber,
                                               int dubCount,
                                               const engine::AlignOutcome& outcome,
                                               const juce::String& uniqueName)
{
    const auto subject = subjectFor (dubNumber, dubCount, uniqueName);
    // A lone Dub needs a small "the" inside a sentence; names and numbers read the same in either
    // place.
    const auto midSentence = dubCount < 2 ? juce::String ("the Dub") : subject;

    // Has to come before the general unchanged case below, which would otherwise catch it and hide
    // the advice to move the clip.
    if (outcome.state == engine::OutcomeState::unchanged && outcome.label == engine::beyondBandLabel)
        return subject
               + " is more than 2 s away from its Guide, so it was left as it was. Your audio is safe. "
                 "Move it closer in Live, then press Align again.";

    // Unticking is suggested only when other Dubs remain to be aligned.
    if (outcome.state == engine::OutcomeState::unchanged)
    {
        auto text =
            subject + " couldn't be lined up with the Guide, so it was left as it was. Your audio is safe.";
        if (dubCount >= 2)
            text << " Untick it on the TELVA panel, then press Align again.";
        return text;
    }

    const auto couldNotAlign = subject + " couldn't be aligned. Your audio is safe. Press Align again.";
    const juce::String message (outcome.message);
    switch (outcome.code)
    {
        case 2:
        case 3:
        case 4:
            return subject + " couldn't be read. Your audio is safe. Add it again, then press Align.";
        case 5:
            // Code 5 covers several problems that only the engine's message tells apart. These
            // searches respect case, so rewording an engine message can change the text the user
            // sees; with no match the general text is used.
            if (message.contains ("longer"))
                return "TELVA lines up at most 8 minutes at once, and the Guide and " + midSentence
                       + " span more than that. Your audio is safe. Choose clips closer together.";
            if (message.contains ("sample rate"))
                return "The Guide and " + midSentence
                       + " use different sample rates. Your audio is safe. Convert the clips in Live, then "
                         "try "
                         "again.";
            if (message.contains ("shorter"))
                return subject + " is too short to line up. Your audio is safe.";
            return couldNotAlign;
        case 7:
            return subject
                   + " couldn't be saved. Your audio is safe. Check that the disk has space, then press "
                     "Align "
                     "again.";
        case 8:
            // The same words as alignAll gives to Dubs that were never begun.
            return stoppedText;
        default:
            return couldNotAlign;
    }
}

//==============================================================================

void requestCancel (const std::shared_ptr<BuiltInAlignAdapter::Cancel>& token)
{
    if (token != nullptr)
        token->cancel();
}

// Describes the built-in engine in the form used for plug-ins, so that it can be listed with them.
// Its integrationId is the value selectIntegration checks for.
IntegrationRecord makeBuiltInIntegration()
{
    IntegrationRecord record;
    record.description.name = "Built-in";
    record.description.manufacturerName = "Orvantide";
    record.description.version = engineVersion;
    record.description.fileOrIdentifier = pluginIdentifierText;
    record.product = 0;
    record.name = "Built-in";
    record.manufacturer = "Orvantide";
    record.integrationId = engineKey;
    record.qualifiedVersion = engineVersion;
    record.state = IntegrationState::ready;
    record.compatibility = IntegrationCompatibility::compatible;
    record.launchVisible = true;
    return record;
}

// Joins two labels without repeating itself. "Lead" and "Take 2" give "Lead (Take 2)", while "Dub"
// and "dub " count as equal and give the second as written. If either is empty, the other is
// returned alone.
juce::String combineLabel (const juce::String& first, const juce::String& second)
{
    if (first.isEmpty() || first.trim().equalsIgnoreCase (second.trim()))
        return second;
    if (second.isEmpty())
        return first;
    return first + " (" + second + ")";
}
} // namespace orvantide::align
