/*
 * Checks the one-line text protocol by which a probe process hands a plug-in's name, vendor,
 * version and ARA class to the program that started it. A result is written as a marker followed
 * by a JSON object, then found again among whatever else the plug-in printed. The last test joins
 * that parsing with the way the process ended, which decides between a result, no result and a
 * failure.
 */
#include "plugins/ProbeLine.h"

#include <gtest/gtest.h>

using namespace orvantide::plugins;

namespace
{
ProbeResult resultOf (const char* name, const char* vendor, const char* version, const char* araClass)
{
    // The bytes are decoded explicitly as UTF-8 because juce::String's plain const char*
    // constructor is meant for ASCII, and the round-trip test passes a multi-byte character.
    return { juce::String::fromUTF8 (name),
             juce::String::fromUTF8 (vendor),
             juce::String::fromUTF8 (version),
             juce::String::fromUTF8 (araClass) };
}

orvantide::platform::ChildExit exitedWith (int code) { return { true, code }; }
} // namespace

TEST (ProbeLine, WritesTheLineByteForByte)
{
    // The leading newline is part of the format: it puts the marker at a line start even when the
    // plug-in left its own last line unfinished.
    EXPECT_EQ (ProbeLine::formatLine (resultOf ("Zam\"Comp", "Damien Zammit", "4.1.0", "")),
               "\nORVANTIDE-PROBE {\"name\": \"Zam\\\"Comp\", \"vendor\": \"Damien Zammit\", "
               "\"version\": \"4.1.0\", \"araClass\": \"\"}\n");
    EXPECT_EQ (ProbeLine::formatObject ({}),
               "{\"name\": \"\", \"vendor\": \"\", \"version\": \"\", \"araClass\": \"\"}");
}

TEST (ProbeLine, WhatIsWrittenReadsBackUnchanged)
{
    // Covers what JSON must escape (quote, backslash, tab, control character 1) and a two-byte
    // UTF-8 character.
    const auto result = resultOf ("Na\"me\\", "Ven\tdor\x01", "1.0 \xc3\x9c", "ARA / Factory");
    EXPECT_EQ (ProbeLine::parseLastMarkerLine ("plug-in chatter" + ProbeLine::formatLine (result)), result);
}

TEST (ProbeLine, ReadsTheLastMarkerLine)
{
    const std::string first = "ORVANTIDE-PROBE {\"name\": \"first\"}";
    const std::string last = "ORVANTIDE-PROBE {\"name\": \"last\", \"vendor\": \"V\"}";

    EXPECT_EQ (ProbeLine::parseLastMarkerLine (first + "\n" + last + "\n")->name, "last");
    // Output with CRLF line ends must parse too, and ordinary text after the last marker line does
    // not hide it.
    EXPECT_EQ (ProbeLine::parseLastMarkerLine (first + "\r\n" + last + "\r\nplug-in says bye\r\n")->name,
               "last");
    EXPECT_EQ (ProbeLine::parseLastMarkerLine ("noise\n" + last)->vendor, "V");
    EXPECT_EQ (ProbeLine::parseLastMarkerLine ("ORVANTIDE-PROBE    {\"name\": \"padded\"}   \t\r\n")->name,
               "padded");

    const auto missingMembers = ProbeLine::parseLastMarkerLine ("ORVANTIDE-PROBE {\"name\": \"only\"}\n");
    // Stops the test here if nothing was parsed, since the next lines dereference the optional.
    ASSERT_TRUE (missingMembers.has_value());
    EXPECT_TRUE (missingMembers->vendor.isEmpty());
    EXPECT_TRUE (missingMembers->araClass.isEmpty());
}

TEST (ProbeLine, RefusesOutputWithoutAReadableObject)
{
    const char* const outputs[] = {
        "",
        "no marker at all\n",
        "orvantide-probe {\"name\": \"lower case\"}\n",
        "text before ORVANTIDE-PROBE {\"name\": \"not at a line start\"}\n",
        "ORVANTIDE-PROBE [\"an\", \"array\"]\n",
        "ORVANTIDE-PROBE \"a string\"\n",
        "ORVANTIDE-PROBE {\"name\": \"broken\"\n",
        "ORVANTIDE-PROBE {\"name\": {\"nested\": \"object\"}}\n",
        "ORVANTIDE-PROBE {\"name\": \"ok\"}\nORVANTIDE-PROBE garbage\n", // the last marker line counts
    };

    for (const auto* output : outputs)
        EXPECT_EQ (ProbeLine::parseLastMarkerLine (output), std::nullopt) << output;

    // However deep a plug-in nests what it prints, the reader does not descend into it.
    EXPECT_EQ (ProbeLine::parseLastMarkerLine ("ORVANTIDE-PROBE {\"a\": " + std::string (200000, '[') + "\n"),
               std::nullopt);
}

TEST (ProbeLine, ExitStatusDecidesBetweenNoResultAndFailure)
{
    const std::string goodOutput = ProbeLine::formatLine (resultOf ("N", "V", "1", ""));

    struct Case
    {
        std::string output;
        orvantide::platform::ChildExit exit;
        bool hasResult;
        bool failed;
    };

    // Exit code 2 means no result without a failure, even beside a readable line. Code 0 needs a
    // readable line, and any other ending tried here fails despite good output.
    const Case cases[] = {
        { goodOutput, exitedWith (0), true, false },
        { "", exitedWith (2), false, false },
        { goodOutput, exitedWith (2), false, false },
        { goodOutput, exitedWith (1), false, true },
        { goodOutput, exitedWith (64), false, true },
        { goodOutput, { false, 11 }, false, true }, // ended by a segmentation fault
        { "", exitedWith (0), false, true },
        { "ORVANTIDE-PROBE not json\n", exitedWith (0), false, true },
    };

    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected value, so a call that never sets the flag is
        // caught.
        bool failed = ! c.failed;
        const auto result = interpretProbeOutput (c.output, c.exit, failed);
        EXPECT_EQ (result.has_value(), c.hasResult) << c.output << " exit " << c.exit.code;
        EXPECT_EQ (failed, c.failed) << c.output << " exit " << c.exit.code;
    }
}
