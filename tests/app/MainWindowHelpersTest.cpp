/*
 * Checks the main window's free helper functions by feeding them fixed values and comparing the
 * exact text, number or marker list they return. The byte-size, path, rate, wait-limit and wording
 * cases call their helper directly. The marker-thinning cases share a fixture with a warp window
 * and a table of step strengths; a case may change either between calls, so its statements depend
 * on the order they stand in. The folder cases compare path strings, except the link case, which
 * builds real folders on disk.
 */
#include "app/MainWindowHelpers.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvantide::app;
using namespace orvantide::records;
using namespace orvantide::shared;

namespace
{
TEST (MainWindowHelpers, ByteSizes)
{
    // A value below 10 in its unit keeps one decimal (1536 / 1024 gives "1.5 KB"), and one from 10
    // up has none (10485760 is "10 MB"). TB is the last unit, so larger sizes just grow: 2^64 /
    // 2^40 is 16777216, reached by rounding because UINT64_MAX is one byte short of it.
    const std::pair<std::uint64_t, const char*> cases[] = {
        { 0, "0 bytes" },
        { 1023, "1023 bytes" },
        { 1024, "1.0 KB" },
        { 1536, "1.5 KB" },
        { 10485760, "10 MB" },
        { 5ull << 30, "5.0 GB" },
        { 2048ull << 40, "2048 TB" },
        { UINT64_MAX, "16777216 TB" },
    };

    for (const auto& [bytes, text] : cases)
        EXPECT_EQ (formatByteSize (bytes), text) << bytes;
}

TEST (MainWindowHelpers, TheHoldSignatureChangesWithEveryShownPart)
{
    orvantide::ui::ActivityModel model;
    model.headline = "Waiting for Live";
    EXPECT_EQ (describeHoldState (model), "|Waiting for Live");

    // Each step adds its name, word and state followed by a semicolon; then come "blocked" if
    // attention is set, a bar and the headline. The third field, "ignored" in the next step, stays
    // out of the signature.
    model.steps.push_back ({ "Guide", "Done", "", 0 });
    model.steps.push_back ({ "Dub", "Now", "ignored", 1 });
    model.attention = true;
    EXPECT_EQ (describeHoldState (model), "Guide|Done|0;Dub|Now|1;blocked|Waiting for Live");

    auto changed = model;
    changed.steps[1].state = 0;
    EXPECT_NE (describeHoldState (changed), describeHoldState (model));
}

TEST (MainWindowHelpers, PathsJoinAndCompare)
{
    EXPECT_EQ (joinPath ("C:\\Music", "a.wav"), "C:\\Music\\a.wav");
    // A folder that contains a forward slash is joined with one, even when a backslash comes later
    // in it.
    EXPECT_EQ (joinPath ("C:/x\\y", "a"), "C:/x\\y/a");
    EXPECT_EQ (joinPath ("/home/me/", "a"), "/home/me/a");
    EXPECT_EQ (joinPath ("", "a"), "");

    // Backslashes become slashes, the trailing one goes and ASCII letters are lowered, while the
    // non-ASCII capital keeps its case. The literals are split because B and b are hex digits and
    // would be read as part of the escape before them.
    EXPECT_EQ (normalizeFolderPath (juce::String::fromUTF8 ("C:\\Users\\\xc3\x84"
                                                            "B\\")),
               juce::String::fromUTF8 ("c:/users/\xc3\x84"
                                       "b"));
    EXPECT_TRUE (liveSetHasMixedFolders ("C:\\A\\B", "c:/a"));
    // The match must end at a folder boundary: "C:\AB" begins with "C:\A" but does not lie in it.
    // The next case shows that a folder does not lie in itself either.
    EXPECT_FALSE (liveSetHasMixedFolders ("C:\\AB", "C:\\A"));
    EXPECT_FALSE (liveSetHasMixedFolders ("C:\\A", "C:\\A\\"));
    EXPECT_FALSE (liveSetHasMixedFolders ("C:\\A\\B", ""));
}

TEST (MainWindowHelpers, LiveTemporaryFolders)
{
    const juce::StringArray temporary{ "C:\\Users\\me\\AppData\\Local\\Ableton\\Live\\Temp" };

    EXPECT_TRUE (checkLiveSetFolder ("c:/users/me/appdata/local/ableton/live/temp/", temporary));
    EXPECT_TRUE (checkLiveSetFolder ("C:\\Users\\me\\AppData\\Local\\Ableton\\Live\\Temp\\Song", temporary));
    EXPECT_FALSE (checkLiveSetFolder ("C:\\Users\\me\\AppData\\Local\\Ableton\\Live\\Temporary", temporary));
    EXPECT_TRUE (checkLiveSetFolder ("D:\\Sets\\Untitled Temp Project", {}));
    // With no known temporary folders, the ending "temp project" of the last folder name decides,
    // in any case and after a trailing separator is dropped. Something must stand before that
    // ending, so the bare name does not count.
    EXPECT_TRUE (checkLiveSetFolder ("D:\\Sets\\a temp project\\", {}));
    EXPECT_FALSE (checkLiveSetFolder ("D:\\Sets\\temp project", {})) << "a name of 12 characters";
    EXPECT_FALSE (checkLiveSetFolder ("D:\\Sets\\My Project", temporary));
}

#if ! JUCE_WINDOWS
TEST (MainWindowHelpers, LiveTemporaryFolderReachedThroughALink)
{
    orvtest::TemporaryFolder folder;
    const auto real = juce::File (folder.path()).getChildFile ("real temp");
    const auto link = juce::File (folder.path()).getChildFile ("link");
    ASSERT_TRUE (real.getChildFile ("Song").createDirectory());
    ASSERT_TRUE (real.createSymbolicLink (link, true));

    // The path through the link shares no prefix with the real folder, so both sides have to be
    // resolved before they are compared. The next check swaps the roles, with the link in the
    // list.
    EXPECT_TRUE (
        checkLiveSetFolder (link.getChildFile ("Song").getFullPathName(), { real.getFullPathName() }));
    EXPECT_TRUE (checkLiveSetFolder (real.getChildFile ("Song/../Song").getFullPathName(),
                                     { link.getFullPathName() }));
    EXPECT_FALSE (
        checkLiveSetFolder (juce::File (folder.path()).getFullPathName(), { real.getFullPathName() }));
}
#endif

TEST (MainWindowHelpers, RateOverAWindow)
{
    RateHistory history;
    EXPECT_EQ (rateWindowAge (history, 1.0, false), -1.0);

    history.samples = { { 0.0, 0.0 }, { 1.0, 10.0 }, { 2.0, 30.0 }, { 3.0, 60.0 } };
    history.resetSeconds = 0.5;
    // The rate runs back from the newest sample: a window of 2 s goes from (1, 10) to (3, 60),
    // which is 50 / 2 = 25. A window of 3 s starts at (0, 0) and gives 60 / 3 = 20.
    EXPECT_DOUBLE_EQ (rateWindowAge (history, 2.0, false), 25.0);
    EXPECT_DOUBLE_EQ (rateWindowAge (history, 3.0, false), 20.0);
    EXPECT_DOUBLE_EQ (rateWindowAge (history, 3.0 + 1e-10, false), 20.0);
    // A window of 4 s would start before the first sample, so there is no rate and the result is
    // -1.
    EXPECT_EQ (rateWindowAge (history, 4.0, false), -1.0);
    // With the flag set, the window may not reach back past the reset at 0.5 s. Three seconds
    // would start at 0.0 and fail; two seconds start at 1.0 and pass.
    EXPECT_EQ (rateWindowAge (history, 3.0, true), -1.0);
    EXPECT_DOUBLE_EQ (rateWindowAge (history, 2.0, true), 25.0);
}

struct ThinFixture : ::testing::Test
{
    // 120 bpm: markers 1 and 2 lie 0.2 beats, 0.1 s of Set time, apart.
    WarpWindow window{
        { { 0.0, 0.3 }, { 4.0, 2.0 }, { 4.2, 2.11 }, { 8.0, 4.0 } }, 0.0, 16.0, 100.0, 120.0, nullptr
    };
    // Step strength in dB by marker time. The lookup uses at(), which throws for a missing key, so
    // the keys must equal the markers' seconds exactly and change along with them.
    std::map<double, double> stepAt{ { 0.3, 20.0 }, { 2.0, 3.0 }, { 2.11, 4.0 }, { 4.0, 20.0 } };

    std::vector<std::pair<double, double>> thin()
    {
        return thinBeatPointsByTime (window, [this] (double seconds) { return stepAt.at (seconds); });
    }

    std::vector<double> beats (const std::vector<std::pair<double, double>>& markers)
    {
        std::vector<double> result;

        for (const auto& marker : markers)
            result.push_back (marker.first);

        return result;
    }
};

TEST_F (ThinFixture, OfTwoWeakMarkersTheOneNearerItsNeighboursLineGoes)
{
    // Marker 2 lies 0.01 s off the line through markers 1 and 3; marker 1 lies 0.024 s off.
    EXPECT_EQ (beats (thin()), (std::vector<double>{ 0.0, 4.0, 8.0 }));
}

TEST_F (ThinFixture, TheClearlyWeakerMarkerGoesWhenNearTheLine)
{
    // Marker 1 is now 9 dB weaker than marker 2, so it goes although it lies further from its
    // neighbours' line.
    stepAt[2.11] = 12.0;
    EXPECT_EQ (beats (thin()), (std::vector<double>{ 0.0, 4.2, 8.0 }));

    // The weaker marker 0.066 s off its neighbours' line stays.
    window.markers[1].second = 2.09;
    stepAt = { { 0.3, 20.0 }, { 2.09, 3.0 }, { 2.11, 12.0 }, { 4.0, 20.0 } };
    EXPECT_EQ (thin().size(), 4u);
}

TEST_F (ThinFixture, StrongOrSimilarOrDistantMarkersStay)
{
    stepAt[2.0] = 9.5;
    stepAt[2.11] = 12.0;
    EXPECT_EQ (thin().size(), 4u) << "the weaker is not below 9 dB";

    // The fixture's 3 and 4 dB are also 1 dB apart, yet one of them goes because both are weak. At
    // 7 and 8 dB that no longer applies, and the difference is too small for the other rule.
    stepAt[2.0] = 7.0;
    stepAt[2.11] = 8.0;
    EXPECT_EQ (thin().size(), 4u) << "less than 1.5 dB apart";

    stepAt[2.0] = 3.0;
    stepAt[2.11] = 4.0;
    const orvedit::TempoMap slow = orvedit::TempoMap::fromPoints ({ { 0.0, 50.0 } });
    window.tempoMap = &slow;
    EXPECT_EQ (thin().size(), 4u) << "at 50 bpm they lie 0.24 s apart";

    window.tempoMap = nullptr;
    window.windowLength = 3.9;
    EXPECT_EQ (thin().size(), 4u) << "both lie outside the window";

    // Marker 2 outside the window cannot go, so marker 1, far weaker, goes.
    window.windowLength = 4.1;
    EXPECT_EQ (beats (thin()), (std::vector<double>{ 0.0, 4.2, 8.0 }));

    // The length is made ample again, so the NaN start alone is what rules out thinning.
    window.windowStart = std::numeric_limits<double>::quiet_NaN();
    window.windowLength = 100.0;
    EXPECT_EQ (thin().size(), 4u) << "no window";

    window.markers.resize (1);
    EXPECT_EQ (thin().size(), 1u);
}
} // namespace

namespace
{
TEST (MainWindowHelpers, ApplyWaitGrowsWithTheDubs)
{
    AudioFileInfo thirtySeconds{ 48000.0, 24, 2, 48000 * 30 };
    // The limit is 20000 ms plus twice the audio's length for each Dub: 30 s gives 60000 ms, so
    // two Dubs give 20000 + 2 * 60000 = 140000.
    EXPECT_EQ (alignApplyWaitLimitMs (thirtySeconds, 2), 140000);
    EXPECT_EQ (alignApplyWaitLimitMs (thirtySeconds, 0), 80000) << "at least one Dub";
    EXPECT_EQ (alignApplyWaitLimitMs ({ 48000.0, 16, 1, 24000 }, 1), 21000);
    EXPECT_EQ (alignApplyWaitLimitMs ({}, 8), 20000) << "an unreadable Dub";
    EXPECT_EQ (alignApplyWaitLimitMs ({ 48000.0, 0, 2, 48000 }, 1), 20000);
}
} // namespace

TEST (MainWindowHelpersTest, TelvaTextsNameTheActiveAligner)
{
    struct Case
    {
        const char* text;
        ActiveAligner aligner;
        const char* worded;
    };

    // The whole "Match ..." phrase is replaced, not just the product name. For the built-in
    // aligner "then press Apply" also loses its "press", since the sentence already starts with
    // "Press Align". The search is case-sensitive, as the last case shows.
    const Case cases[] = {
        { "Match the clips in VocAlign, then press Apply again.",
          ActiveAligner::syncVx,
          "Check the Dub in Sync Vx, then press Apply again." },
        { "Match in VocAlign, then press Apply again.",
          ActiveAligner::syncVx,
          "Check the Dub in Sync Vx, then press Apply again." },
        { "Match the clips in VocAlign, then press Apply.",
          ActiveAligner::syncVx,
          "Check the Dub in Sync Vx, then press Apply." },
        { "Apply failed. Match in VocAlign, then try Export again.",
          ActiveAligner::syncVx,
          "Apply failed. Check the Dub in Sync Vx, then try Export again." },
        { "Close the VocAlign editor first.", ActiveAligner::syncVx, "Close the Sync Vx editor first." },
        { "Match the clips in VocAlign, then press Apply again.",
          ActiveAligner::builtIn,
          "Press Align, then Apply again." },
        { "Match the clips in VocAlign, then press Apply.",
          ActiveAligner::builtIn,
          "Press Align, then Apply." },
        { "Match in VocAlign, then try Export again.",
          ActiveAligner::builtIn,
          "Press Align, then try Export again." },
        { "Close the VocAlign editor first.", ActiveAligner::builtIn, "Close the VocAlign editor first." },
        { "Match in VocAlign, then press Apply again.",
          ActiveAligner::vocAlign,
          "Match in VocAlign, then press Apply again." },
        { "match in vocalign, then press Apply again.",
          ActiveAligner::syncVx,
          "match in vocalign, then press Apply again." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (wordForAligner (c.text, c.aligner), juce::String (c.worded)) << c.text;
}
