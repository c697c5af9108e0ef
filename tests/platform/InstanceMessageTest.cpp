/*
 * Passes texts through encodeInstanceMessage and decodeInstanceMessage and compares the results,
 * so both directions must agree on one format. Hand-written inputs that break the format must
 * decode to no value, and a text above maxInstanceMessageText must come back shortened.
 */
#include "platform/InstanceChannel.h"

#include <gtest/gtest.h>

using orvantide::platform::InstanceMessage;

TEST (InstanceMessageWire, RoundTripsBothKinds)
{
    for (auto kind : { InstanceMessage::commandLine, InstanceMessage::openedByPerson })
    {
        const auto decoded = orvantide::platform::decodeInstanceMessage (
            orvantide::platform::encodeInstanceMessage (kind, "--opened-by-person \"O’Brien\"\nline two"));
        ASSERT_TRUE (decoded.has_value());
        EXPECT_EQ (decoded->first, kind);
        EXPECT_EQ (decoded->second, "--opened-by-person \"O’Brien\"\nline two");
    }
}

TEST (InstanceMessageWire, RefusesForeignBytes)
{
    EXPECT_FALSE (orvantide::platform::decodeInstanceMessage ("").has_value());
    EXPECT_FALSE (orvantide::platform::decodeInstanceMessage ("hello\ncommand-line\nx").has_value());
    // A correct first line is not enough: "reboot" is no accepted kind, and the next input ends
    // right after its kind, with no line break to start a text.
    EXPECT_FALSE (orvantide::platform::decodeInstanceMessage ("ORVANTIDE-INSTANCE 1\nreboot\nx").has_value());
    EXPECT_FALSE (
        orvantide::platform::decodeInstanceMessage ("ORVANTIDE-INSTANCE 1\ncommand-line").has_value());
}

TEST (InstanceMessageWire, CutsLongTextsAtACharacterBoundary)
{
    std::string text;
    while (text.size() < orvantide::platform::maxInstanceMessageText + 10)
        text += "é"; // two bytes each

    text = "x" + text; // makes the cut fall inside a character
    const auto decoded = orvantide::platform::decodeInstanceMessage (
        orvantide::platform::encodeInstanceMessage (InstanceMessage::commandLine, text));
    ASSERT_TRUE (decoded.has_value());
    EXPECT_LE (decoded->second.size(), orvantide::platform::maxInstanceMessageText);
    // One byte for "x" plus two for each whole "é" makes 1 + 2k, an odd size; an even one would
    // mean half a character was kept.
    EXPECT_EQ (decoded->second.size() % 2, 1u);
    EXPECT_EQ (text.compare (0, decoded->second.size(), decoded->second), 0);
}
