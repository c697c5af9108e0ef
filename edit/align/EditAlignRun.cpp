/*
 * Writes the Guide and the Dubs as working files over one common span, hands them to the built-in
 * aligner and copies the aligned results into the given folder. While run works through this,
 * cancel may come from another thread: it sets stop, which run looks at between files, and asks
 * the engine to stop through the cancel object in shared, which both sides reach under its lock. A
 * stopped run still returns true with an entry for each Dub; after false, result holds no Dub
 * entries.
 */
#include "edit/align/EditAlignRun.h"

#include "edit/align/TrackWorkingFile.h"

namespace orvantide::edit
{
namespace
{
    /** Clears the running flag on every way out of run. */
    struct RunningScope
    {
        std::atomic<bool>& flag;
        explicit RunningScope (std::atomic<bool>& f)
            : flag (f)
        {
            flag = true;
        }
        ~RunningScope() { flag = false; }
    };

    AlignDubResult dubResultFor (const AlignTrack& track, std::int64_t spanStart)
    {
        AlignDubResult dub;
        dub.trackIndex = track.trackIndex;
        dub.trackName = track.trackName;
        dub.spanStart = spanStart;
        return dub;
    }

    std::int32_t statusOf (align::BuiltInAlignAdapter::DubStatus status)
    {
        using S = align::BuiltInAlignAdapter::DubStatus;

        switch (status)
        {
            case S::aligned:
                return AlignDubResult::aligned;
            case S::leftAsItWas:
                return AlignDubResult::leftAsItWas;
            case S::stopped:
                return AlignDubResult::stopped;
            case S::failed:
                break;
        }

        // The failed case breaks to here, as would a value outside the enum.
        return AlignDubResult::failed;
    }
} // namespace

EditAlignRun::EditAlignRun (align::BuiltInAlignAdapter::EngineCall call)
    : engineCall (std::move (call))
{
}

EditAlignRun::~EditAlignRun()
{
    // cancel reaches the engine's cancel object through shared, so it has to run before shared is
    // let go.
    cancel();
    shared.reset();
    progress = nullptr;
}

void EditAlignRun::cancel()
{
    // Set before the lock is taken: alignDubs makes its cancel object under that lock and then
    // looks at stop, so a cancel that comes too early for the object still counts.
    stop = true;

    if (auto state = shared)
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        align::requestCancel (state->cancel);
    }
}

void EditAlignRun::report (int dubIndex, int state) const
{
    if (progress)
        progress (dubIndex, state);
}

bool EditAlignRun::run (const AlignPlan& plan,
                        const juce::File& folder,
                        const juce::String& stamp,
                        AlignResult& result,
                        juce::String& error)
{
    result = {};
    result.start = plan.start;
    result.length = plan.length;

    if (plan.guide.clips.empty() || plan.dubs.empty() || plan.length < 1)
    {
        error = "Tick at least one Dub";
        return false;
    }

    // Without a folder the files would land at the file system's root.
    if (folder == juce::File())
    {
        error = workingFilesNotSavedText;
        return false;
    }

    // Set only after the argument checks, so a refused plan never shows as running.
    const RunningScope scope (running);
    const auto guideFile = folder.getChildFile ("align-guide-" + stamp + ".wav");

    if (! writeTrackWorkingFile (plan.guide, plan.start, plan.length, plan.sampleRate, guideFile, error))
        return false;

    result.guideFile = guideFile.getFullPathName();
    juce::Array<juce::File> dubFiles;

    if (! writeWorkingFiles (plan, folder, stamp, dubFiles, error))
        return false;

    // A stop is an outcome, not an error. If it comes while the first of three Dub files is being
    // written, dubFiles holds one entry: all three Dubs are listed as stopped, and only the first
    // has a workingFile.
    if (stop.load())
    {
        result.stopped = true;
        result.dubs.clear();

        for (std::size_t i = 0; i < plan.dubs.size(); ++i)
        {
            auto dub = dubResultFor (plan.dubs[i], plan.start);
            dub.status = AlignDubResult::stopped;
            dub.message = stoppedText;
            if (i < (std::size_t) dubFiles.size())
                dub.workingFile = dubFiles[(int) i].getFullPathName();
            result.dubs.push_back (std::move (dub));
        }

        return true;
    }

    return alignDubs (plan, folder, stamp, dubFiles, result, error);
}

bool EditAlignRun::writeWorkingFiles (const AlignPlan& plan,
                                      const juce::File& folder,
                                      const juce::String& stamp,
                                      juce::Array<juce::File>& dubFiles,
                                      juce::String& error)
{
    // stop is looked at before each file, not in the middle of one. Leaving early also returns
    // true, with dubFiles shorter than the plan; run then takes its stopped branch and doesn't
    // call alignDubs.
    for (std::size_t i = 0; i < plan.dubs.size() && ! stop.load(); ++i)
    {
        // With the stamp 7 the first Dub goes to align-dub-7-1/dub.wav; a folder for each Dub
        // keeps the equal file names apart.
        const auto dubFolder = folder.getChildFile ("align-dub-" + stamp + "-" + juce::String ((int) i + 1));
        const auto dubFile = dubFolder.getChildFile ("dub.wav");

        if (! writeTrackWorkingFile (plan.dubs[i], plan.start, plan.length, plan.sampleRate, dubFile, error))
            return false;

        dubFiles.add (dubFile);
    }

    return true;
}

bool EditAlignRun::alignDubs (const AlignPlan& plan,
                              const juce::File& folder,
                              const juce::String& stamp,
                              const juce::Array<juce::File>& dubFiles,
                              AlignResult& result,
                              juce::String& error)
{
    align::BuiltInAlignAdapter adapter (engineCall);
    juce::Array<juce::File> extraDubs;

    // The adapter takes the first Dub by itself and the others as a list, so three files become
    // dubFiles[0] and two extras.
    for (int i = 1; i < dubFiles.size(); ++i)
        extraDubs.add (dubFiles[i]);

    if (! adapter.selectIntegration (align::makeBuiltInIntegration(), error)
        || ! adapter.prepareDubs (
            juce::File (result.guideFile), dubFiles[0], extraDubs, plan.sampleRate, error))
        return false;

    {
        // The lock covers only making the cancel object and looking at stop. Held during alignAll,
        // it would keep cancel waiting until the engine was done.
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->cancel = adapter.newCancel();

        if (stop.load())
            align::requestCancel (shared->cancel);
    }

    for (int i = 0; i < (int) plan.dubs.size(); ++i)
        report (i, waiting);

    adapter.dubNames.clear();
    for (const auto& dub : plan.dubs)
        adapter.dubNames.push_back (dub.trackName);

    adapter.onDubStarted = [this] (int index, int) { report (index, working); };
    adapter.onDubFinished = [this] (int index, int, bool aligned)
    { report (index, aligned ? done : failedDub); };

    const auto outcomes = adapter.alignAll();
    const auto outputs = adapter.results();

    for (std::size_t i = 0; i < plan.dubs.size(); ++i)
    {
        auto dub = dubResultFor (plan.dubs[i], plan.start);
        dub.workingFile = dubFiles[(int) i].getFullPathName();

        // Outcomes are matched to Dubs by position. If there are fewer of them than Dubs, the rest
        // are listed as stopped, so result keeps one entry per Dub in plan order.
        if (i < outcomes.size())
        {
            dub.status = statusOf (outcomes[i].status);
            dub.message = outcomes[i].text;
            dub.marks = outcomes[i].marks;
            dub.maxShiftMs = outcomes[i].maxShiftMs;
        }
        else
        {
            dub.status = AlignDubResult::stopped;
            dub.message = stoppedText;
        }

        if (dub.status == AlignDubResult::aligned)
        {
            // An aligned Dub whose file can't be kept is no aligned Dub: the session would
            // otherwise point its lane at nothing.
            const auto kept =
                folder.getChildFile ("align-result-" + juce::String ((int) i + 1) + "-" + stamp + ".wav");
            // A missing output becomes an empty File, which doesn't exist on disk, so it ends as
            // failed just like a copy that didn't work.
            const auto made = i < outputs.dubs.size() ? outputs.dubs[i].resultFile : juce::File();

            if (made.existsAsFile() && made.copyFileTo (kept))
                dub.alignedFile = kept.getFullPathName();
            else
            {
                dub.status = AlignDubResult::failed;
                dub.message = alignedNotSavedText;
            }
        }

        if (dub.status == AlignDubResult::stopped)
            result.stopped = true;

        result.dubs.push_back (std::move (dub));
    }

    {
        // Dropped under the lock because cancel may be using the object at this moment.
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->cancel.reset();
    }

    return true;
}
} // namespace orvantide::edit
