/*
 * Covers small helpers that share no state: resetting a failed warp map, cutting a curve at an x
 * position, measuring level, padding strings, finding a path separator and writing a tempo map as
 * JSON. The structs declared here are enough for warpMapFailure and tempoMapToJson, which rely on
 * field names rather than on one fixed type.
 */
#include "messages/SharedHelpers.h"

#include <gtest/gtest.h>

using namespace orvantide::messages;

namespace
{
// The defaults are deliberately not empty or zero, so a field that the failure helper forgot to
// reset would show.
struct WarpTimeMap
{
    bool ok = true;
    juce::String message;
    std::vector<int> pieces{ 1, 2 };
    double sourceStart = 1.5, sourceEnd = 9.0;
};

TEST (SharedHelpers, WarpMapFailure)
{
    const auto failed = warpMapFailure (WarpTimeMap(), "too few warp markers");
    EXPECT_FALSE (failed.ok);
    EXPECT_EQ (failed.message, "too few warp markers");
    EXPECT_TRUE (failed.pieces.empty());
    EXPECT_EQ (failed.sourceStart, 0.0);
    EXPECT_EQ (failed.sourceEnd, 0.0);
}

TEST (SharedHelpers, ClipCurveAtX)
{
    struct Case
    {
        std::vector<CurvePoint> points;
        double limit;
        bool keepFromLimit;
        std::vector<CurvePoint> expected;
    };

    // The cut point is interpolated: at 6, between (4, 8) and (8, 0), y is 8 - 8 * 2 / 4 = 4. A
    // point lying exactly on the limit is kept beside the cut point, so an x can occur twice.
    // Keeping from a limit beyond the last point leaves nothing, and a limit before the first
    // changes nothing.
    const std::vector<Case> cases{
        { { { 0, 0 }, { 2, 20 } }, 1, true, { { 1, 10 }, { 2, 20 } } },
        { { { 0, 0 }, { 2, 20 } }, 1, false, { { 0, 0 }, { 1, 10 } } },
        { { { 0, 0 }, { 1, 10 }, { 2, 20 } }, 1, true, { { 1, 10 }, { 1, 10 }, { 2, 20 } } },
        { { { 0, 0 }, { 1, 10 } }, 5, true, {} },
        { { { 0, 0 }, { 1, 10 } }, -1, true, { { 0, 0 }, { 1, 10 } } },
        { { { 0, 0 }, { 4, 8 }, { 8, 0 } }, 6, false, { { 0, 0 }, { 4, 8 }, { 6, 4 } } },
        { {}, 1, true, {} },
    };

    // Taken by value because clipCurveAtX edits the vector in place.
    for (auto c : cases)
    {
        clipCurveAtX (c.points, c.limit, c.keepFromLimit);
        EXPECT_EQ (c.points, c.expected) << c.limit << " " << c.keepFromLimit;
    }
}

TEST (SharedHelpers, RmsOfRange)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // 1e-7 is added to the result rather than used as a minimum, so silence stays above zero and a
    // full-scale signal reads 1.0000001.
    EXPECT_DOUBLE_EQ (rmsOfRange (buffer, 0, 64), 1e-7);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (channel, i, (i % 2 == 0) ? 1.0f : -1.0f);

    EXPECT_DOUBLE_EQ (rmsOfRange (buffer, 0, 64), 1.0000001);

    buffer.clear (1, 0, 64);
    buffer.setSample (0, 10, 0.5f);
    // The mean runs over both channels: 0.25 from the first and 0 from the silent second, divided
    // by 2.
    EXPECT_DOUBLE_EQ (rmsOfRange (buffer, 10, 1), std::sqrt (0.25 / 2.0) + 1e-7);
}

TEST (SharedHelpers, AppendZeroPaddedString)
{
    std::vector<uint8_t> bytes;
    // At least one zero follows the text, then more up to a multiple of four. Twelve characters
    // therefore get four zeros, and an empty string still takes four bytes.
    appendZeroPaddedString (bytes, "/align-panel");
    ASSERT_EQ (bytes.size(), 16u);
    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 12), "/align-panel");
    EXPECT_EQ (std::vector<uint8_t> (bytes.begin() + 12, bytes.end()), std::vector<uint8_t> (4, 0));

    appendZeroPaddedString (bytes, ",s");
    EXPECT_EQ (bytes.size(), 20u);

    appendZeroPaddedString (bytes, "");
    EXPECT_EQ (bytes.size(), 24u);

    // The length counts bytes, not characters: five bytes pad to eight, where three characters
    // would have given four.
    appendZeroPaddedString (bytes, juce::String::fromUTF8 ("\xC3\xA9t\xC3\xA9")); // 5 bytes of UTF-8
    EXPECT_EQ (bytes.size(), 32u);
}

TEST (SharedHelpers, PathSeparatorOf)
{
    // A backslash is returned for the path that has only backslashes; a mixed path and an empty
    // one give a slash.
    EXPECT_EQ (pathSeparatorOf ("C:\\Music\\x"), "\\");
    EXPECT_EQ (pathSeparatorOf ("C:\\Music/x"), "/");
    EXPECT_EQ (pathSeparatorOf ("/Users/x"), "/");
    EXPECT_EQ (pathSeparatorOf (""), "/");
}

struct Segment
{
    double startBeat, startSeconds, startBpm, endBpm;
};

struct Signature
{
    double beat;
    int numerator, denominator;
};

struct TempoMap
{
    std::vector<Segment> segments;
    std::vector<Signature> signatures{ { 0.0, 4, 4 } };
};

TEST (SharedHelpers, TempoMapToJson)
{
    TempoMap steady;
    steady.segments.push_back ({ 0.0, 0.0, 120.0, 120.0 });
    const auto steadyJson = tempoMapToJson (steady, 3);
    EXPECT_EQ ((int) steadyJson["id"], 3);
    ASSERT_EQ (steadyJson["segments"].size(), 1);
    // A segment is written as a bare row, so its meaning lies in the order: start beat, start
    // seconds, start tempo, end tempo.
    EXPECT_EQ (steadyJson["segments"][0], juce::var (juce::Array<juce::var>{ 0.0, 0.0, 120.0, 120.0 }));
    EXPECT_EQ (steadyJson["sig"], juce::var (juce::Array<juce::var>{ 4, 4 }));

    TempoMap ramp;
    // Numbers are rounded to six decimals, to the nearest and not towards zero: -0.0000006 becomes
    // -0.000001.
    ramp.segments.push_back ({ 0.1234564, 120.0000004, -0.0000006, 99.5 });
    // Only the first signature reaches "sig"; the 3/4 at beat 8 doesn't appear there.
    ramp.signatures = { { 0.0, 6, 8 }, { 8.0, 3, 4 } };
    const auto json = tempoMapToJson (ramp, 7);
    const auto* segment = json["segments"][0].getArray();
    ASSERT_NE (segment, nullptr);
    EXPECT_DOUBLE_EQ ((double) (*segment)[0], 0.123456);
    EXPECT_DOUBLE_EQ ((double) (*segment)[1], 120.0);
    EXPECT_DOUBLE_EQ ((double) (*segment)[2], -0.000001);
    EXPECT_DOUBLE_EQ ((double) (*segment)[3], 99.5);
    EXPECT_EQ ((int) json["sig"][0], 6);
    EXPECT_EQ ((int) json["sig"][1], 8);
    // Properties keep the order in which they were set, so these positions fix the order of the
    // written JSON.
    EXPECT_EQ (json.getDynamicObject()->getProperties().getName (0).toString(), "id");
    EXPECT_EQ (json.getDynamicObject()->getProperties().getName (2).toString(), "sig");
}
} // namespace
