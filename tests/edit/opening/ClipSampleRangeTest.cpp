// A clip's window in its source file, the one rule of the one-clip and the several-clip
// openings: Live's range, a baked copy's whole file, or the markers up to the file's end.

#include "edit/opening/ClipSampleRange.h"

#include <gtest/gtest.h>

#include <optional>

using namespace orvantide::edit;

namespace
{
// At 120 bpm and 48 kHz a beat is 24000 samples.
constexpr double tempo = 120.0;
constexpr double rate = 48000.0;
// Lies well past the 72000 samples of beat 3, so an expected end of 500000 must have come from the
// file and not from a marker.
constexpr std::int64_t fileLength = 500000;

// One clip and the window it must get: baked to lengthKnown are the inputs, while start, end and
// asksLength are the expected results.
struct RangeCase
{
    const char* what;
    bool baked;
    double sampleStart;
    double sampleEnd;
    bool resolved;
    double startMarker;
    double endMarker;
    bool lengthKnown;
    std::int64_t start;
    std::int64_t end;
    // True just where the window's end has to come from the file. A clip whose range or markers
    // settle the end must not cause a length lookup.
    bool asksLength;
};

const RangeCase rangeCases[] = {
    { "Live's range stays", false, 100.0, 5000.0, false, 1.0, 3.0, true, 100, 5000, false },
    { "a resolved empty range stays", false, 0.0, 0.0, true, 1.0, 3.0, true, 0, 0, false },
    { "a missing range is the markers", false, 0.0, 0.0, false, 1.0, 3.0, true, 24000, 72000, false },
    { "a missing end marker reaches the file's end",
      false,
      0.0,
      0.0,
      false,
      1.0,
      0.0,
      true,
      24000,
      fileLength,
      true },
    { "an unknown file length leaves no end", false, 0.0, 0.0, false, 1.0, 0.0, false, 24000, 0, true },
    { "a start marker at the file's start keeps the range",
      false,
      0.0,
      0.0,
      false,
      0.01,
      3.0,
      true,
      0,
      0,
      false },
    { "a baked copy keeps Live's range", true, 100.0, 5000.0, false, 1.0, 3.0, true, 100, 5000, false },
    { "a baked copy without a range is the whole file",
      true,
      10.0,
      11.0,
      false,
      1.0,
      3.0,
      true,
      0,
      0,
      false },
};
} // namespace

TEST (ClipSampleRange, EachKindOfClipGetsItsWindow)
{
    for (const auto& c : rangeCases)
    {
        orvantide::bridge::LiveClip clip;
        clip.sampleStart = c.sampleStart;
        clip.sampleEnd = c.sampleEnd;
        clip.sampleRangeResolved = c.resolved;
        clip.startMarker = c.startMarker;
        clip.endMarker = c.endMarker;
        int asked = 0;

        const auto range =
            clipSampleRange (clip,
                             c.baked,
                             tempo,
                             rate,
                             [&]
                             {
                                 // Counting the calls shows a needless lookup as well as a
                                 // repeated one.
                                 ++asked;
                                 return c.lengthKnown ? std::optional (fileLength) : std::nullopt;
                             });

        EXPECT_EQ (range.start, c.start) << c.what;
        EXPECT_EQ (range.end, c.end) << c.what;
        EXPECT_EQ (asked, c.asksLength ? 1 : 0) << c.what;
    }
}
