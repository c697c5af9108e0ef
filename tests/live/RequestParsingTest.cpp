/*
 * Feeds JSON text and loose values to the request parser and its helpers, and checks both what is
 * accepted and what a refusal leaves behind. parseCommandRequest() is strict: it returns false
 * with an error text when the JSON, the protocol version or the compatibility version is wrong.
 * readRequestIds() is lenient and returns empty fields where it can read nothing. The remaining
 * tests cover sorting command words into kinds and reading a port number.
 */
#include "live/RequestParsing.h"
#include "support/BridgeCommands.h"

#include <gtest/gtest.h>

using namespace orvantide::live;

TEST (ParseCommandRequest, ProtocolChecksInOrder)
{
    struct Case
    {
        const char* json;
        bool ok;
        const char* error;
    };

    // The version is read as a number and its fraction cut off, so "1" and 1.9 both count as 1,
    // while 1e300 has to be refused without being forced into an int. A missing
    // compatibilityVersion is accepted, a missing v is not. On success the error text stays empty.
    const Case cases[] = {
        { "", false, "Invalid JSON." },
        { "{\"v\":1,", false, "Invalid JSON." },
        { "not json", false, "Invalid JSON." },
        { "[{\"v\":1}]", false, "Expected JSON object." },
        { "{\"cmd\":\"ping\"}", false, "Unsupported protocol version." },
        { "{\"v\":2,\"cmd\":\"ping\"}", false, "Unsupported protocol version." },
        { "{\"v\":1e300,\"cmd\":\"ping\"}", false, "Unsupported protocol version." },
        { "{\"v\":\"1\",\"cmd\":\"ping\"}", true, "" },
        { "{\"v\":1.9,\"cmd\":\"ping\"}", true, "" },
        { "{\"v\":1,\"compatibilityVersion\":2,\"cmd\":\"ping\"}",
          false,
          "Unsupported compatibility version." },
        { "{\"v\":1,\"compatibilityVersion\":1,\"cmd\":\"ping\"}", true, "" },
        { "{\"v\":1,\"cmd\":\"ping\"}", true, "" },
    };

    for (const auto& c : cases)
    {
        orvantide::bridge::CommandRequest request;
        juce::String error;
        EXPECT_EQ (parseCommandRequest (juce::String (c.json), request, error), c.ok) << c.json;
        EXPECT_EQ (error, c.error) << c.json;
    }
}

TEST (ParseCommandRequest, TextNestedDeeperThanTheLimitIsInvalidBeforeItIsParsed)
{
    // The second text starts as a proper request, with the depth inside one member. A recursive
    // parser uses stack for every level, so the nesting has to be measured on the raw text first.
    const std::string texts[] = { std::string (65000, '['),
                                  R"({"v":1,"cmd":"ping","id":"deep","x":)" + std::string (65000, '[') };

    for (const auto& text : texts)
    {
        orvantide::bridge::CommandRequest request;
        juce::String error;
        EXPECT_FALSE (parseCommandRequest (juce::String (text), request, error));
        EXPECT_EQ (error, "Invalid JSON.");
        // The id "deep" stands before the nesting, yet it is not returned: the lenient reader
        // keeps the same depth limit.
        EXPECT_TRUE (readRequestIds (juce::String (text)).id.isEmpty());
    }
}

TEST (ParseCommandRequest, ReadsTheRequestKeys)
{
    orvantide::bridge::CommandRequest request;
    juce::String error;
    ASSERT_TRUE (
        parseCommandRequest (juce::String (R"({"v":1,"id":7,"cmd":"commit","runtimeId":"orvantide.runtime",
        "launcherId":"orvantide.m4l.launcher","runtimeLifecycleId":"helper-1","lifecycleId":"dev-1","sessionId":"s1",
        "answerBy":1000.9,"dubNumber":-3})"),
                             request,
                             error));

    // The id was sent as the number 7 and is kept as text.
    EXPECT_EQ (request.id, "7");
    EXPECT_EQ (request.cmd.text(), "commit");
    // Not in the request, so this is the value used when the key is missing.
    EXPECT_EQ (request.compatibilityVersion, 1);
    EXPECT_EQ (request.runtimeId, "orvantide.runtime");
    EXPECT_EQ (request.launcherId, "orvantide.m4l.launcher");
    EXPECT_EQ (request.runtimeLifecycleId, "helper-1");
    EXPECT_EQ (request.lifecycleId, "dev-1");
    EXPECT_EQ (request.sessionId, "s1");
    // 1000.9 loses its fraction, and the negative dubNumber below becomes 0 instead of being kept
    // or refused.
    EXPECT_EQ (request.answerBy, 1000);
    EXPECT_EQ (request.dubNumber, 0);
}

TEST (ReadRequestIds, ReadsWhatItCanOfAnyObject)
{
    // Version 2 would make parseCommandRequest() refuse this text, but the ids are read all the
    // same. The clip is skipped, so its name stays empty.
    const auto ids = readRequestIds (
        juce::String (R"({"v":2,"id":"r1","cmd":"commitResult","lifecycleId":"dev","sessionId":"s",
        "operationId":"op","runtimeLifecycleId":"helper-x","clip":{"name":"ignored"}})"));
    EXPECT_EQ (ids.id, "r1");
    EXPECT_EQ (ids.cmd.text(), "commitResult");
    EXPECT_EQ (ids.lifecycleId, "dev");
    EXPECT_EQ (ids.sessionId, "s");
    EXPECT_EQ (ids.operationId, "op");
    EXPECT_EQ (ids.runtimeLifecycleId, "helper-x");
    EXPECT_EQ (ids.clip.name, "");

    // An array and plain garbage give empty fields, not an error.
    EXPECT_EQ (readRequestIds (juce::String ("[1,2]")).id, "");
    EXPECT_EQ (readRequestIds (juce::String ("garbage")).cmd.text(), "");
}

TEST (CommandKinds, ResultCommandsAndKivoActions)
{
    // The words as they come from Live's side, taken from the command table.
    for (auto command : { BridgeCommand::commitResult,
                          BridgeCommand::revertResult,
                          BridgeCommand::editCommitResult,
                          BridgeCommand::editRevertResult })
        EXPECT_TRUE (isResultCommand (wireNameOf (command))) << wireNameOf (command);

    // The match is on the whole word and its letter case: "CommitResult" differs from the real
    // command only in its first letter.
    for (auto command :
         { wireNameOf (BridgeCommand::commit), wireNameOf (BridgeCommand::editCommit), "CommitResult", "" })
        EXPECT_FALSE (isResultCommand (command)) << command;

    const auto kivoActions = orvtest::bridgeCommandsOf (CommandProduct::kivo);
    // Keeps the loop below from passing on an empty or shortened list. Adding a command for this
    // product to the table means changing this number too.
    ASSERT_EQ (kivoActions.size(), 27u);

    for (auto command : kivoActions)
        EXPECT_TRUE (isEditBridgeAction (wireNameOf (command))) << wireNameOf (command);

    // Starting with "edit" is not enough; the word has to be one from the table.
    for (auto command : { "editFoo",
                          "edit",
                          wireNameOf (BridgeCommand::align),
                          wireNameOf (BridgeCommand::ping),
                          "EditCommit" })
        EXPECT_FALSE (isEditBridgeAction (command)) << command;
}

TEST (ReadPortInRange, OnlyPortsWithinTheRange)
{
    struct Case
    {
        juce::var value;
        int lowest;
        int expected;
    };

    // A refused value gives 0. 4294967297 is 2^32 + 1 and would turn into port 1 if it were cut to
    // 32 bits before the range check, so it is tried both as a double and as a 64-bit integer. In
    // the same way true must not pass as 1. Fractions are cut, so 47160.7 gives 47160, and 80
    // depends on the lowest port allowed.
    const Case cases[] = {
        { 47160, 1, 47160 }, { "47160", 1, 47160 },  { 47160.7, 1, 47160 },
        { 65535, 1, 65535 }, { 65536, 1, 0 },        { 70000, 1024, 0 },
        { 80, 1024, 0 },     { 80, 1, 80 },          { 0, 1, 0 },
        { -5, 1, 0 },        { 4294967297.0, 1, 0 }, { (juce::int64) 4294967297, 1, 0 },
        { 1.0e300, 1, 0 },   { juce::var(), 1, 0 },  { true, 1, 0 },
        { "abc", 1, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readPortInRange (c.value, c.lowest), c.expected) << c.value.toString();
}
