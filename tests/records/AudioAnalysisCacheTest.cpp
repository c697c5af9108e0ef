/*
 * Checks the cache that turns an audio file into columns of minimum and maximum levels and keeps
 * the results of recent files. The tests tell a hit from a miss by changing a file's audio while
 * keeping its size and time: an old level then means the cache answered, a new one that the file
 * was read again.
 */
#include "records/AudioAnalysisCache.h"

#include "WavFixtures.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

namespace
{
void writeLevel (const juce::File& file, float level)
{
    // The second channel is the first inverted at half the level, so 0.5 gives a maximum of 0.5
    // and a minimum of -0.25. The fixed 4800 frames keep the file size equal for every level.
    orvtest::writeWav (file, 48000, 2, 32, 4800, [=] (int c, int) { return c == 0 ? level : -level / 2.0f; });
}

/** Rewrites a file with other audio of the same size and time, so only a cache miss can see it. */
void rewriteUnnoticed (const juce::File& file, float level)
{
    // The time is read before the write, which changes it, and put back afterwards.
    const auto modified = file.getLastModificationTime();
    writeLevel (file, level);
    ASSERT_TRUE (file.setLastModificationTime (modified));
}
} // namespace

TEST (AudioAnalysisCacheTest, AnalysesColumnsOverTheFirstTwoChannels)
{
    orvtest::TemporaryFolder folder;
    const auto file = juce::File (folder.path()).getChildFile ("a.wav");
    // 9600 frames at 48 kHz last 0.2 s and fill 480 columns, 20 frames for each. The third
    // channel's -0.9 would become the minimum if it were read, and the 1.5 in the second half lies
    // beyond the range that columns may hold.
    orvtest::writeWav (file,
                       48000,
                       3,
                       32,
                       9600,
                       [] (int c, int i)
                       { return c == 2 ? -0.9f : (c == 0 ? (i < 4800 ? 0.5f : 1.5f) : -0.25f); });

    AudioAnalysisCache cache;
    const auto analysis = cache.get (file);
    ASSERT_TRUE (analysis.valid);
    EXPECT_EQ (analysis.channels, 3);
    EXPECT_EQ (analysis.sampleRate, 48000.0);
    EXPECT_DOUBLE_EQ (analysis.durationSeconds, 0.2);
    ASSERT_EQ (analysis.minimums.size(), 480u);
    ASSERT_EQ (analysis.maximums.size(), 480u);
    EXPECT_FLOAT_EQ (analysis.minimums[0], -0.25f) << "the third channel is not read";
    EXPECT_FLOAT_EQ (analysis.maximums[0], 0.5f);
    EXPECT_FLOAT_EQ (analysis.maximums[479], 1.0f) << "clamped to -1..1";

    EXPECT_FALSE (cache.get (juce::File (folder.path()).getChildFile ("missing.wav")).valid);
    const auto text = juce::File (folder.path()).getChildFile ("x.wav");
    ASSERT_TRUE (text.replaceWithText ("no audio"));
    EXPECT_FALSE (cache.get (text).valid);
}

TEST (AudioAnalysisCacheTest, KeepsEightFilesAndDropsTheOldestInserted)
{
    orvtest::TemporaryFolder folder;
    AudioAnalysisCache cache;
    std::vector<juce::File> files;

    for (int i = 0; i < 9; ++i)
    {
        files.push_back (juce::File (folder.path()).getChildFile ("f" + juce::String (i) + ".wav"));
        writeLevel (files.back(), 0.5f);
    }

    EXPECT_FLOAT_EQ (cache.get (files[0]).maximums[0], 0.5f);
    rewriteUnnoticed (files[0], 0.75f);
    EXPECT_FLOAT_EQ (cache.get (files[0]).maximums[0], 0.5f) << "a hit comes from the cache";

    // Seven more files bring the cache to eight entries without pushing one out.
    for (int i = 1; i < 8; ++i)
        cache.get (files[(size_t) i]);

    EXPECT_FLOAT_EQ (cache.get (files[0]).maximums[0], 0.5f)
        << "eight files fit, and a hit does not move an entry";

    // The first file was asked for just before this and is dropped all the same, so the order of
    // insertion decides and not the last use.
    cache.get (files[8]);
    EXPECT_FLOAT_EQ (cache.get (files[0]).maximums[0], 0.75f) << "the ninth file pushed the first out";
}

TEST (AudioAnalysisCacheTest, AChangedFileIsAnalysedAgain)
{
    orvtest::TemporaryFolder folder;
    const auto file = juce::File (folder.path()).getChildFile ("a.wav");
    AudioAnalysisCache cache;

    writeLevel (file, 0.5f);
    EXPECT_FLOAT_EQ (cache.get (file).maximums[0], 0.5f);

    // Twice as many frames change the file's size too, so the change shows even if both writes get
    // the same time stamp.
    orvtest::writeWav (file, 48000, 2, 32, 9600, [] (int, int) { return 0.25f; });
    const auto changed = cache.get (file);
    EXPECT_FLOAT_EQ (changed.maximums[0], 0.25f);
    EXPECT_DOUBLE_EQ (changed.durationSeconds, 0.2);
}
