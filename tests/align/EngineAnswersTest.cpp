/*
 * Guards the engine's answers against drift. Each short corpus pair becomes one parameterised test
 * that looks up the pair's recorded answer in a JSON file, writes the pair's audio into a
 * temporary folder, runs the engine on it and lets compareAnswers list what moved. A second test
 * never runs the engine: it edits copies of one recorded answer and counts the differences, so the
 * comparison is shown to react just beyond its limit and to stay quiet just below it.
 */
#include "EngineAnswers.h"
#include "EngineCorpus.h"

#include "support/BuildPaths.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
/** The record of the engine's answers on the corpus (see tools/EngineAnswersTool.cpp). */
juce::var loadRecord()
{
    // A file that cannot be read or parsed gives a void value here and no exception, so the tests
    // check for an array or an object before they use it.
    return juce::JSON::parse (juce::File (orvtest::buildTreePath (ORV_ENGINE_ANSWERS)));
}

std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += "\n  " + line;
    return text;
}

std::vector<std::string> shortPairNames()
{
    std::vector<std::string> names;
    // This runs while the tests are being registered. It stays cheap because a corpus pair holds
    // only a function that makes its audio, and that function is not called here.
    for (const auto& pair : orvtest::engineCorpus())
        if (! pair.isLong)
            names.push_back (pair.name);
    return names;
}

class EngineAnswersTest : public ::testing::TestWithParam<std::string>
{
};
} // namespace

// Faster analysis and search must give the answers the engine gave before: each path row and
// each point of the warp map within 1 ms, the same labels and the same confidence decisions.
TEST_P (EngineAnswersTest, ThePairKeepsItsRecordedPathAndDecisions)
{
    const auto record = loadRecord();
    ASSERT_TRUE (record.isArray()) << ORV_ENGINE_ANSWERS;
    const auto recorded = orvtest::recordedAnswer (record, GetParam());
    ASSERT_FALSE (recorded.isVoid()) << GetParam() << " is not in the record";

    orvtest::TemporaryFolder folder;
    // The test parameter is just a name, so the pair is found again by walking the corpus. Two
    // pairs of one name would both be compared with the same recorded answer.
    for (const auto& pair : orvtest::engineCorpus())
        if (pair.name == GetParam())
        {
            const auto drift = orvtest::compareAnswers (recorded, orvtest::answerFor (pair, folder.path()));
            std::printf ("%s: %s\n", pair.name.c_str(), drift.summary().c_str());
            EXPECT_TRUE (drift.differences.empty()) << joined (drift.differences);
        }
}

INSTANTIATE_TEST_SUITE_P (Corpus,
                          EngineAnswersTest,
                          ::testing::ValuesIn (shortPairNames()),
                          [] (const ::testing::TestParamInfo<std::string>& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores in a test
                              // name, so "16k-short-delay" becomes "16k_short_delay". Names that
                              // differ only in punctuation would collide.
                              auto name = info.param;
                              for (auto& c : name)
                                  if (! std::isalnum ((unsigned char) c))
                                      c = '_';
                              return name;
                          });

// The comparison itself: a row or a stretch of the map moved by more than 1 ms, or a changed
// decision, is reported; the same answer is not.
TEST (EngineAnswerComparisonTest, ReportsEveryMovedPathAndChangedDecision)
{
    const auto record = loadRecord();
    const auto original = orvtest::recordedAnswer (record, "16k-offset-and-slower-passage");
    ASSERT_TRUE (original.isObject());
    ASSERT_GT (original["anchorsMicros"].size(), 2);

    const auto changed = [&] (const std::function<void (juce::DynamicObject&)>& change)
    {
        // Copying a juce::var would share the same underlying object, and the edit would then
        // change the original too. Going through JSON text gives a separate copy.
        auto copy = juce::JSON::parse (juce::JSON::toString (original, true));
        change (*copy.getDynamicObject());
        return orvtest::compareAnswers (original, copy).differences.size();
    };
    const auto shiftFirstRun = [] (juce::int64 micros)
    {
        return [micros] (juce::DynamicObject& answer)
        {
            auto& run = answer.getProperty ("rowOffsetsMicros").getArray()->getReference (0);
            // Just the first element of the run moves; the others stay as recorded.
            run.getArray()->set (0, (juce::int64) run[0] + micros);
        };
    };
    const auto shiftAnchor = [] (juce::int64 micros)
    {
        return [micros] (juce::DynamicObject& answer)
        {
            auto& anchor = answer.getProperty ("anchorsMicros").getArray()->getReference (1);
            anchor.getArray()->set (1, (juce::int64) anchor[1] + micros);
        };
    };

    // The limit is left at its default of 1.0 ms: 900 microseconds are 0.9 ms and pass, 1500 are
    // 1.5 ms and fail. A moved run or anchor counts as one difference, however many rows or grid
    // points it covers.
    EXPECT_EQ (changed ([] (juce::DynamicObject&) {}), 0u);
    EXPECT_EQ (changed (shiftFirstRun (900)), 0u);
    EXPECT_EQ (changed (shiftFirstRun (1500)), 1u);
    EXPECT_EQ (changed (shiftAnchor (-900)), 0u);
    EXPECT_EQ (changed (shiftAnchor (-1500)), 1u);
    EXPECT_EQ (changed ([] (juce::DynamicObject& a)
                        { a.setProperty ("rejected", ! (bool) a.getProperty ("rejected")); }),
               1u);
    EXPECT_EQ (changed ([] (juce::DynamicObject& a)
                        { a.setProperty ("qualityLabels", juce::Array<juce::var>{ "weak_match" }); }),
               1u);
    // This needs a recorded first row frame other than 1, or nothing would change.
    EXPECT_EQ (changed ([] (juce::DynamicObject& a) { a.setProperty ("firstRowFrame", 1); }), 1u);
}
