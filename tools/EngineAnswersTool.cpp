// Records what the built-in alignment engine answers on the test corpus of generated Guide/Dub
// pairs (tests/align/EngineCorpus), or checks today's answers against such a record: every path
// row and every point of the warp map within 1 ms, every label and confidence decision the same.
// The record the tests check is tests/align/data/engine-answers.json; it was made by the engine
// as it stood before its analysis and search were made faster, and is made again only when an
// answer is meant to change:
//     orv_engine_answers record tests/align/data/engine-answers.json --long
//
// Usage: orv_engine_answers record <answers.json> [--long]
//        orv_engine_answers check <answers.json> [--long]
// --long adds the pairs of several minutes (the engine bench's 480 s pair).

#include "EngineAnswers.h"
#include "EngineCorpus.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

int record (const juce::File& file, const std::vector<orvtest::CorpusPair>& pairs)
{
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    folder.createDirectory();

    juce::StringArray lines;
    for (const auto& pair : pairs)
    {
        const auto start = Clock::now();
        const auto answer = orvtest::answerFor (pair, folder.getFullPathName().toStdString());
        lines.add (juce::JSON::toString (answer, true));
        std::printf ("%-40s recorded (%.1f s)\n",
                     pair.name.c_str(),
                     std::chrono::duration<double> (Clock::now() - start).count());
    }
    folder.deleteRecursively();

    if (! file.replaceWithText ("[\n" + lines.joinIntoString (",\n") + "\n]\n"))
    {
        std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}

int check (const juce::File& file, const std::vector<orvtest::CorpusPair>& pairs)
{
    const auto recorded = juce::JSON::parse (file);
    if (! recorded.isArray())
    {
        std::fprintf (stderr, "%s holds no record of answers\n", file.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    folder.createDirectory();

    int moved = 0;
    for (const auto& pair : pairs)
    {
        const auto before = orvtest::recordedAnswer (recorded, pair.name);
        if (before.isVoid())
        {
            std::printf ("%-40s not in the record\n", pair.name.c_str());
            continue;
        }
        const auto drift = orvtest::compareAnswers (
            before, orvtest::answerFor (pair, folder.getFullPathName().toStdString()));
        std::printf ("%-40s %s\n", pair.name.c_str(), drift.summary().c_str());
        for (const auto& difference : drift.differences)
            std::printf ("    %s\n", difference.c_str());
        moved += drift.differences.empty() ? 0 : 1;
    }
    folder.deleteRecursively();

    std::printf ("%d of %d pairs moved beyond the limits\n", moved, (int) pairs.size());
    return moved == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3 || (std::string (argv[1]) != "record" && std::string (argv[1]) != "check"))
    {
        std::fprintf (stderr, "usage: orv_engine_answers record|check <answers.json> [--long]\n");
        return 2;
    }
    const bool withLong = argc > 3 && std::string (argv[3]) == "--long";
    const auto file =
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[2]));

    std::vector<orvtest::CorpusPair> pairs;
    for (auto& pair : orvtest::engineCorpus())
        if (withLong || ! pair.isLong)
            pairs.push_back (std::move (pair));

    try
    {
        return std::string (argv[1]) == "record" ? record (file, pairs) : check (file, pairs);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "failure: %s\n", e.what());
        return 1;
    }
}
