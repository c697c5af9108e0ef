/*
 * Checks how a tempo map is read from JSON and how SharedTempoMap publishes it to readers. The
 * first tests call readTempoMapJson directly, while the fixture tests write a file, move a fake
 * clock and call reloadIfChanged, as the file is looked at again only after an interval. A new map
 * raises the version, records its source and logs a line; an equal or unusable one leaves the
 * current map in place. Readers hold a pointer to a whole map, so publishing swaps the map and
 * does not alter the one they have.
 */
#include "records/SharedTempoMap.h"
#include "fakes/CapturingLogger.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvantide::records;
using namespace orvantide::shared;

namespace
{
using orvedit::TempoMap;
using orvedit::TempoSegment;
using orvedit::TimeSignature;

TempoMap readJson (const juce::String& text, juce::String& error)
{
    TempoMap map;
    // The map starts with a junk segment, so a test notices if the reader adds to old content or
    // leaves it in place.
    map.segments.push_back ({ 1.0, 1.0, 99.0, 99.0 });
    error.clear();
    readTempoMapJson (juce::JSON::parse (text), map, error);
    return map;
}

TEST (TempoMapJson, EntriesPointsAndSignatures)
{
    juce::String error;

    // An entry is a beat and its time in seconds. Four beats in 2 s are 120 bpm, and the next four
    // also take 2 s, so both stretches merge into one segment.
    const auto entries = readJson (
        R"({"entries": [[0, 0], [4, 2], [8, 4]], "signatures": [[8, 3, 4], [4, 6], [2, "7", 8]]})", error);
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (entries.segments, (std::vector<TempoSegment>{ { 0.0, 0.0, 120.0, 120.0 } }));
    // [4, 6] has two values and is skipped; "7" is read as a number; 2/7/8 comes first and
    // is copied to beat 0.
    EXPECT_EQ (entries.signatures,
               (std::vector<TimeSignature>{ { 0.0, 7, 8 }, { 2.0, 7, 8 }, { 8.0, 3, 4 } }));

    // A point is a beat and a tempo in bpm. Two equal tempos need no ramp and also give one
    // constant segment.
    const auto points = readJson (R"({"points": [[0, 120], [8, 120]], "sig": [3, 4]})", error);
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (points.segments, (std::vector<TempoSegment>{ { 0.0, 0.0, 120.0, 120.0 } }));
    EXPECT_EQ (points.signatures, (std::vector<TimeSignature>{ { 0.0, 3, 4 } }));

    // "sig" counts only when "signatures" gave none; counts are truncated.
    const auto both =
        readJson (R"({"points": [[0, 90]], "signatures": [[0, 5.9, 4]], "sig": [3, 4]})", error);
    EXPECT_EQ (both.signatures, (std::vector<TimeSignature>{ { 0.0, 5, 4 } }));
}

TEST (TempoMapJson, RefusalsResetTheMap)
{
    // An "entries" array is used even when empty, so the good points beside it do not help. An
    // "entries" that is no array counts as absent, which gives the other message, as does text
    // that cannot be parsed.
    const std::pair<const char*, const char*> cases[] = {
        { R"({"entries": [], "points": [[0, 120], [4, 130]]})", "the tempo map has no usable tempo" },
        { R"({"points": [[0, -5], [4, 0]]})", "the tempo map has no usable tempo" },
        { R"({"entries": {"0": 0}})", "no \"entries\" or \"points\"" },
        { R"({"tempo": 120})", "no \"entries\" or \"points\"" },
        { "this is not JSON", "no \"entries\" or \"points\"" },
    };

    for (const auto& [text, expected] : cases)
    {
        juce::String error;
        const auto map = readJson (text, error);
        EXPECT_EQ (error, expected) << text;
        EXPECT_TRUE (map.segments.empty()) << text;
    }
}

struct TempoFileFixture : ::testing::Test
{
    orvtest::TemporaryFolder folder;
    juce::File file = juce::File (folder.path()).getChildFile ("tempo map.json");
    std::uint32_t now = 10000;
    // The clock is a lambda that reads now, so a test moves time by changing that member. Both
    // file and now must be declared before shared, which is built from them.
    SharedTempoMap shared{ file, [this] { return now; } };
    // Starting 100 s in the past leaves room to step the file time forward without reaching the
    // present.
    juce::int64 stamp = juce::Time::getCurrentTime().toMilliseconds() - 100000;

    void writeFile (const juce::String& text)
    {
        ASSERT_TRUE (file.replaceWithText (text));
        // Every write moves the file time on by 2 s. Real times of quick writes could be equal on
        // a file system with coarse time stamps, and the change would go unseen.
        stamp += 2000;
        ASSERT_TRUE (file.setLastModificationTime (juce::Time (stamp)));
    }
};

TEST_F (TempoFileFixture, FileIsPublishedOnceAndReReadOnlyWhenChanged)
{
    orvtest::CapturingLogger log;
    writeFile (R"({"entries": [[0, 0], [4, 2], [8, 4]]})");
    // The first call reads at once, with no interval to wait for.
    shared.reloadIfChanged();

    EXPECT_EQ (shared.getVersion(), 1);
    EXPECT_EQ (shared.getSource(), "file " + file.getFullPathName());
    EXPECT_EQ (shared.get()->segments, (std::vector<TempoSegment>{ { 0.0, 0.0, 120.0, 120.0 } }));
    ASSERT_EQ (log.lines().size(), 1);
    EXPECT_EQ (log.lines()[0],
               "KIVO tempo map (file " + file.getFullPathName()
                   + "): 1 pieces (0 ramps), 120.00 bpm at beat 0, 120.00 bpm from beat 0.00 "
                     "(0.0000 s), 1 signature(s) from 4/4, version 1");

    // The same map under a new time: read again, but an equal map publishes nothing.
    writeFile (R"({"entries": [[0, 0], [4, 2], [8, 4]]})");
    now += 600;
    shared.reloadIfChanged();
    EXPECT_EQ (shared.getVersion(), 1);
    EXPECT_EQ (log.lines().size(), 1);

    // A change within 500 ms of the last check waits for the first check after them.
    writeFile (R"({"points": [[0, 90]]})");
    // The last check was at 10600, so 11099 is 499 ms later and too early. At 11100 the 500 ms are
    // full and the file is read. The early call must not restart the interval, or this second one
    // would be refused as well.
    now += 499;
    shared.reloadIfChanged();
    EXPECT_EQ (shared.getVersion(), 1);
    now += 1;
    shared.reloadIfChanged();
    EXPECT_EQ (shared.getVersion(), 2);
    // The single point at beat 0 holds for every later beat.
    EXPECT_DOUBLE_EQ (shared.get()->tempoAtBeat (3.0), 90.0);
}

TEST_F (TempoFileFixture, UnusableOrMissingFileKeepsTheCurrentMap)
{
    orvtest::CapturingLogger log;
    // A file that does not exist is normal and logs nothing.
    shared.reloadIfChanged();
    EXPECT_TRUE (log.lines().isEmpty());

    writeFile (R"({"entries": [], "points": [[0, 120], [8, 140]]})");
    now += 600;
    shared.reloadIfChanged();
    EXPECT_EQ (shared.getVersion(), 0);
    EXPECT_TRUE (shared.get()->segments.empty());
    ASSERT_EQ (log.lines().size(), 1);
    EXPECT_EQ (log.lines()[0],
               "KIVO tempo map file " + file.getFullPathName()
                   + " not used: the tempo map has no usable tempo");

    // The bad file is not read again until it changes.
    now += 600;
    shared.reloadIfChanged();
    EXPECT_EQ (log.lines().size(), 1);

    // Deleting the file later is just as silent.
    ASSERT_TRUE (file.deleteFile());
    now += 600;
    shared.reloadIfChanged();
    EXPECT_EQ (log.lines().size(), 1);
}

TEST (SharedTempoMap, WithoutAFileNothingIsReadAndEqualMapsAreDropped)
{
    std::uint32_t now = 50000;
    SharedTempoMap shared ({}, [&now] { return now; });
    shared.reloadIfChanged();
    EXPECT_EQ (shared.getVersion(), 0);
    EXPECT_EQ (shared.getSource(), "");
    ASSERT_NE (shared.get(), nullptr);
    EXPECT_EQ (*shared.get(), TempoMap());

    orvtest::CapturingLogger log;
    // The empty map equals the one held from the start, so it is dropped without a new version or
    // a log line.
    shared.publish (TempoMap(), "one tempo");
    EXPECT_EQ (shared.getVersion(), 0);
    EXPECT_TRUE (log.lines().isEmpty());

    // This pointer is taken before the change to show that the old map outlives its replacement.
    const auto before = shared.get();
    shared.publish (TempoMap::fromPoints ({ { 0.0, 120.0 }, { 4.0, 180.0 } }), "script");
    EXPECT_EQ (shared.getVersion(), 1);
    EXPECT_EQ (shared.getSource(), "script");
    EXPECT_TRUE (before->segments.empty()) << "a reader keeps the map it holds";
}

TEST (SharedTempoMap, TheUsableMapIsNullWithoutSegments)
{
    SharedTempoMap shared;
    EXPECT_EQ (shared.usableMap(), nullptr);

    shared.publish (TempoMap::fromPoints ({ { 0.0, 100.0 } }), "script");
    ASSERT_NE (shared.usableMap(), nullptr);
    // Five beats at 100 bpm take 5 * 60 / 100 = 3 s.
    EXPECT_DOUBLE_EQ (shared.usableMap()->beatsToSeconds (5.0), 3.0);

    // An empty map differs from the current one, so it is published and withdraws the usable map.
    // Callers must therefore test for null each time.
    shared.publish (TempoMap(), "device: one tempo");
    EXPECT_EQ (shared.usableMap(), nullptr);
}
} // namespace
