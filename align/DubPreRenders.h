#pragma once

#include "align/AlignerCaptureSteps.h"
#include "align/AlignmentEngineAdapter.h"
#include "align/TelvaLifecycle.h"
#include "align/TelvaReports.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace orvantide::align
{
/** Renders of the aligner plug-in's current state made ahead of an Apply, all Dubs in one pass
    into the data root's "renders-together" folder: in the background while the program keeps
    answering, or at once when that cannot start. A finished render is kept under the Dub number
    the aligner reported for it, and only when that is the number it was asked for, so one Dub's
    audio can never stand in for another's; the Apply then moves the file into place instead of
    rendering again. The built-in engine never renders ahead: its results already exist as files.
    Every render is timed in align-render.log. [message thread] */
class DubPreRenders final
{
public:
    /** Pairs of Dub number (1-based) and target file, Dub 1 first. */
    using RenderList = std::vector<std::pair<int, juce::File>>;

    DubPreRenders (TelvaReports& reports,
                   AlignerCaptureSteps& captureSteps,
                   TelvaLifecycle& lifecycle,
                   juce::File dataRoot);

    /** Deletes the renders nobody used. */
    ~DubPreRenders();

    /** Starts the background render of every Dub; true when the aligner accepted it, and
        `onDone` then runs once it completed (also when the window went away meanwhile). False
        without a plug-in aligner that has its playback regions, or when it refused. */
    bool startPreRenderingDubs (AlignmentEngineAdapter* aligner,
                                bool builtInEngine,
                                int dubCount,
                                std::function<void()> onDone);

    /** Renders two or more Dubs at once and waits for them. */
    void renderDubsTogetherNow (AlignmentEngineAdapter* aligner, bool builtInEngine, int dubCount);

    /** The render kept for the Dub and its note, taken out of the maps. */
    struct Taken
    {
        juce::File file;
        juce::String note;
    };
    std::optional<Taken> take (int dubNumber);

    /** Deletes every kept render and forgets it. */
    void discard();

    bool isRunning() const { return running; }

    /** The kept renders by Dub number. */
    const std::map<int, juce::File>& files() const { return renderedDubs; }

    /** The first free "dub-" + n + ".wav" of Dubs 1 to the count in "renders-together" (a
        number in brackets added when taken); the folder is made here. */
    RenderList makeRenderList (int dubCount) const;

    /** Keeps each render that the aligner reported ok for the Dub it was asked for and whose file
        exists, deletes every other file of the list, and logs the count and the time. */
    void logDubsRender (const RenderList& list,
                        const std::vector<AlignmentEngineAdapter::DubRender>& results,
                        double startMs,
                        bool keptAnswering);

    static constexpr const char* renderingText = "Rendering current VocAlign state...";

private:
    bool canRender (AlignmentEngineAdapter* aligner, bool builtInEngine, int dubCount, int leastDubs) const;
    static void deleteFiles (const RenderList& list);

    TelvaReports& reports;
    AlignerCaptureSteps& captureSteps;
    TelvaLifecycle& lifecycle;
    const juce::File dataRoot;
    std::map<int, juce::File> renderedDubs;
    std::map<int, juce::String> renderNotes;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (DubPreRenders)
};
} // namespace orvantide::align
