// Runs the built-in alignment engine on one Guide and one Dub and prints one JSON object: the
// outcome, the warp map's anchors (Dub seconds -> Guide seconds), the path's quality labels, the
// warp map's labels, the whole Dub's offset as estimated before the search (null when the takes
// have no onsets to compare), the engine description and the seconds each stage took.
//
// Usage: orv_align_tool <guide.wav> <dub.wav> [--tightness 0..1] [--output aligned.wav]
// Without --output the aligned Dub is rendered into a temporary folder and deleted afterwards.

#include "align/engine/AlignEngine.h"
#include "align/engine/AlignmentCore.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
namespace engine = orvantide::align::engine;
using Clock = std::chrono::steady_clock;

// These names become the keys of stageSeconds and are picked by the integer value of
// engine::Stage, so their order must follow that enum.
const char* const stageNames[] = { "guide_analysis", "dub_analysis", "path_search",
                                   "confidence",     "warp_map",     "render" };

// An empty output means that the render goes to a temporary file. Tightness stays 1.0 unless the
// command line sets it.
struct Options
{
    juce::String guide, dub, output;
    double tightness = 1.0;
};

// Flags and paths may come in any order. A flag that needs a value but stands last fails its i + 1
// < argc test, falls through to the "--" branch and is refused: `a.wav b.wav --output` returns
// false.
bool parse (int argc, char** argv, Options& options)
{
    juce::StringArray positional;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));
        if (arg == "--tightness" && i + 1 < argc)
            options.tightness = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--output" && i + 1 < argc)
            options.output = juce::String (juce::CharPointer_UTF8 (argv[++i]));
        else if (arg.startsWith ("--"))
            return false;
        else
            positional.add (arg);
    }
    if (positional.size() != 2)
        return false;
    options.guide = positional[0];
    options.dub = positional[1];
    return true;
}

// getChildFile leaves an absolute path as it is, so relative and absolute arguments both work.
juce::String fullPath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName();
}

// An empty vector still becomes an array, so the JSON shows [] and not null.
juce::var textList (const std::vector<std::string>& texts)
{
    juce::Array<juce::var> list;
    for (const auto& text : texts)
        list.add (juce::String (text));
    return list;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (
            stderr,
            "usage: orv_align_tool <guide.wav> <dub.wav> [--tightness 0..1] [--output aligned.wav]\n");
        return 2;
    }

    // TemporaryFile only picks an unused name ending in .wav and creates nothing, so the path is
    // free for the engine to write to.
    juce::TemporaryFile scratch (".wav");
    const bool keepOutput = options.output.isNotEmpty();
    const auto outputPath = keepOutput ? fullPath (options.output) : scratch.getFile().getFullPathName();

    engine::AlignRequest request;
    request.guidePath = fullPath (options.guide).toStdString();
    request.dubPath = fullPath (options.dub).toStdString();
    request.outputPath = outputPath.toStdString();
    request.tightness = options.tightness;

    // The raw pointer is used until the object is wrapped in a juce::var for stageSeconds below;
    // that var then holds the reference that keeps it alive.
    auto stageObject = new juce::DynamicObject();
    std::vector<std::string> qualityLabels, mapLabels;
    // A var that is never assigned is void and prints as null.
    juce::var takeOffsetSeconds;
    const auto start = Clock::now();
    auto previous = start;

    engine::EngineTestHooks hooks;
    // The time since the previous report is booked on the stage now reported. Reports 2 s and 5 s
    // after the start give 2 s to the first stage and 3 s to the second.
    hooks.onStage = [&] (engine::Stage stage)
    {
        const auto now = Clock::now();
        const auto index = (int) stage;
        if (index >= 0 && index < (int) std::size (stageNames))
            stageObject->setProperty (stageNames[index],
                                      std::chrono::duration<double> (now - previous).count());
        // This moves on even for a stage without a name, so that its time is not added to the next
        // one.
        previous = now;
    };
    // The labels and the offset are copied into locals here because the JSON is built after align
    // has returned. If this hook is not called, both label lists stay empty and the offset stays
    // null.
    hooks.onCoreResult = [&] (const engine::CoreResult& core)
    {
        qualityLabels = core.qualityLabels;
        mapLabels = core.map.labels;
        if (core.takeOffset.found)
            takeOffsetSeconds = core.takeOffset.seconds;
    };

    // Both hooks capture locals by reference, so those must outlive this call.
    const auto outcome = engine::align (request, nullptr, &hooks);
    // The total also covers time after the last stage report, so it can exceed the sum of the
    // stages.
    stageObject->setProperty ("total", std::chrono::duration<double> (Clock::now() - start).count());

    juce::Array<juce::var> anchors;
    for (const auto& [guideSeconds, dubSeconds] : outcome.anchors)
    {
        auto anchor = new juce::DynamicObject();
        anchor->setProperty ("dub", dubSeconds);
        anchor->setProperty ("guide", guideSeconds);
        anchors.add (juce::var (anchor));
    }

    // Indexed by the integer value of OutcomeState, so the order must match that enum.
    const char* const states[] = { "aligned", "unchanged", "failed" };
    auto result = new juce::DynamicObject();
    result->setProperty ("state", states[(int) outcome.state]);
    result->setProperty ("code", (int) outcome.code);
    result->setProperty ("message", juce::String (outcome.message));
    result->setProperty ("label", juce::String (outcome.label));
    result->setProperty ("anchorCount", (juce::int64) outcome.anchorCount);
    result->setProperty ("anchors", anchors);
    result->setProperty ("qualityLabels", textList (qualityLabels));
    result->setProperty ("warpMapLabels", textList (mapLabels));
    result->setProperty ("takeOffsetSeconds", takeOffsetSeconds);
    result->setProperty ("description", juce::String (outcome.description));
    result->setProperty ("stageSeconds", juce::var (stageObject));
    // A run that ends unchanged or failed prints no output key, even when --output was given.
    if (keepOutput && outcome.state == engine::OutcomeState::aligned)
        result->setProperty ("output", outputPath);

    if (! keepOutput)
        scratch.getFile().deleteFile();

    std::printf ("%s\n", juce::JSON::toString (juce::var (result), true).toRawUTF8());
    // An unchanged Dub counts as success: only a failed outcome gives 1, and bad usage has already
    // given 2.
    return outcome.state == engine::OutcomeState::failed ? 1 : 0;
}
