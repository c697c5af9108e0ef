/*
 * Checks how a clip history is turned into JSON and back, in memory and without the store. Most
 * cases start from a valid two-step document, change one thing in its JSON tree, turn it into text
 * and see whether readClipHistory accepts it. The first step, s1, is applied and has rerun data,
 * while s2 is pending and continues s1, so a change to one step can make the other invalid. The
 * remaining tests fill a history in code and compare what is written with what is read.
 */
#include "records/ClipHistory.h"

#include "ClipHistoryFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvantide::records;

namespace
{
using Edit = std::function<void (juce::var& document)>;

juce::var parsed (const juce::String& text) { return juce::JSON::parse (text); }

// The tree is built anew on each call, because edits change it in place and would otherwise carry
// over from case to case.
juce::var freshDocument() { return parsed (orvtest::documentText (orvtest::twoStepHistory())); }

// The var returned is a copy, but a copy of a juce::var refers to the same object, so changing the
// step through it changes the document.
juce::var stepOf (juce::var& document, int index) { return document["steps"][index]; }

void set (juce::var object, const char* key, const juce::var& value)
{
    // This relies on the same sharing: the object is taken by value, yet the caller's document
    // changes. The var must hold an object, since otherwise there is no DynamicObject to call.
    object.getDynamicObject()->setProperty (key, value);
}

void removeKey (juce::var object, const char* key) { object.getDynamicObject()->removeProperty (key); }

/** Sets a key of the first step to a JSON value text ("" removes the key). */
Edit firstStep (const char* key, const juce::String& jsonValue)
{
    // The value text is copied into the lambda, but the key is kept as a pointer, so it has to
    // outlive the edit, as a string literal does.
    return [key, jsonValue] (juce::var& document)
    {
        // The value is wrapped in an array and taken out again because juce::JSON::parse expects
        // an object or an array at the top. "3.5" becomes "[3.5]", and element 0 is the number.
        // Text values therefore need their own quotes, and "null" sets an empty value where ""
        // removes the key.
        if (jsonValue.isEmpty())
            removeKey (stepOf (document, 0), key);
        else
            set (stepOf (document, 0), key, parsed ("[" + jsonValue + "]")[0]);
    };
}

Edit topLevel (const char* key, const juce::String& jsonValue)
{
    return [key, jsonValue] (juce::var& document)
    {
        if (jsonValue.isEmpty())
            removeKey (document, key);
        else
            set (document, key, parsed ("[" + jsonValue + "]")[0]);
    };
}

bool readsAfter (const Edit& edit, cliphistory::History* out = nullptr)
{
    auto document = freshDocument();
    edit (document);

    // Through text, as the store reads it.
    cliphistory::History history;
    const auto ok = readClipHistory (parsed (juce::JSON::toString (document)), history);

    // The result is handed over even when reading was refused, so callers check the return value
    // before they use it.
    if (out != nullptr)
        *out = history;

    return ok;
}

// Has the six numbers a file record needs. The cases below leave one out or spoil one to see the
// record refused.
const juce::String signature =
    R"({"size": 1, "modifiedMilliseconds": 2, "sampleRate": 44100, "bitDepth": 16, "channels": 1, "frames": 3})";

// The path is put between the quotes as it is, so it must not contain characters that JSON would
// need escaped.
juce::String fileObject (const juce::String& path, const juce::String& signatureText = signature)
{
    return R"({"path": ")" + path + R"(", "signature": )" + signatureText + "}";
}
} // namespace

TEST (ClipHistoryTest, WritesTheDocumentInItsKeyOrderAndReadsItBack)
{
    const auto history = orvtest::twoStepHistory();
    const auto text = orvtest::documentText (history);

    EXPECT_TRUE (text.startsWith ("{\r\n  \"format\": \"Orvantide clip history\",\r\n  \"version\": 1,\r\n  "
                                  "\"historyId\": \"h-test\",\r\n"
                                  "  \"clipName\": \"Lead\",\r\n  \"placement\": {"))
        << text;
    EXPECT_TRUE (text.endsWith ("}\n"));

    auto document = parsed (text);
    juce::StringArray keys;
    // A DynamicObject keeps its properties in the order they were added, so the parsed keys show
    // the order in the text.
    for (const auto& member : stepOf (document, 0).getDynamicObject()->getProperties())
        keys.add (member.name.toString());
    // output and rerun are there because s1 has both. Keys for data it doesn't have, such as
    // groupId or restore, are left out instead of written empty.
    EXPECT_EQ (keys.joinIntoString (","),
               "stepId,n,tool,operation,operationId,time,state,parent,input,output,placement,clipName,"
               "laterStepRule,rerun");

    cliphistory::History read;
    ASSERT_TRUE (readClipHistory (parsed (text), read));
    EXPECT_EQ (read, history);
    // Writing what was read gives the same text again, so loading and saving an untouched history
    // changes nothing.
    EXPECT_EQ (orvtest::documentText (read), text);
}

TEST (ClipHistoryTest, PassedThroughFieldsSurviveAReadAndAWrite)
{
    auto history = orvtest::twoStepHistory();
    auto& step = history.steps[1];
    // A replaced step must have an output, so the next line is needed for the document to be
    // readable.
    step.state = cliphistory::StepState::replaced;
    step.output = orvtest::madeUpFileRecord ("/audio/out-2.wav");
    step.groupId = "op-2";
    step.restore = orvtest::madeUpFileRecord ("/audio/source.wav");
    step.revertCopy = orvtest::madeUpFileRecord ("/audio/reverted.wav");
    step.combinedRender = orvtest::madeUpFileRecord ("/audio/combined.wav");
    // The combined render, start and length are stored together as the input region. Without a
    // length the writer would drop the region and the comparison would fail.
    step.startSample = 4800;
    step.lengthSamples = 96000;
    // The file path has to follow the history id and the step id, here h-test and s2. Under
    // another step's folder the reader would refuse the document.
    step.editorData = { "araArchive",
                        "ara.editor",
                        "2.1",
                        "fp",
                        { { "doc", "x1" }, { "region", "y2" } },
                        "data/h-test/s2/archive.bin",
                        512,
                        "0123456789abcdef" };
    step.replaces = "s1";
    history.steps[0].replacedBy = "s2";
    // The numerator and the denominator are set together, because a numerator on its own is not
    // written.
    history.placement.timeSigNumerator = 6;
    history.placement.timeSigDenominator = 8;

    cliphistory::History read;
    ASSERT_TRUE (readClipHistory (parsed (orvtest::documentText (history)), read));
    EXPECT_EQ (read, history);
}

TEST (ClipHistoryTest, TopLevelRules)
{
    // The format must match in letter case. The version must be a number equal to 1, so 1.0 passes
    // while the text "1" doesn't. A missing clip name is accepted, a missing placement is not.
    const std::pair<Edit, bool> cases[] = {
        { topLevel ("format", "\"orvantide clip history\""), false },
        { topLevel ("format", ""), false },
        { topLevel ("version", "1.0"), true },
        { topLevel ("version", "2"), false },
        { topLevel ("version", "\"1\""), false },
        { topLevel ("version", ""), false },
        { topLevel ("historyId", "\"h.1\""), false },
        { topLevel ("placement", ""), false },
        { topLevel ("steps", "{}"), false },
        { topLevel ("clipName", ""), true },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (readsAfter (cases[i].first), cases[i].second) << "case " << i;

    cliphistory::History read;
    // No steps at all is a valid history, as long as the value is an array; the object in the
    // table above is refused.
    ASSERT_TRUE (readsAfter (topLevel ("steps", "[]"), &read));
    EXPECT_TRUE (read.steps.empty());
}

TEST (ClipHistoryTest, StepRules)
{
    // The two ids lie on either side of the limit: 80 characters are accepted, 81 are not.
    const auto longId = "\"" + juce::String::repeatedString ("s", 81) + "\"";
    const auto longestId = "\"" + juce::String::repeatedString ("s", 80) + "\"";

    // Each row pairs an edit with whether the document must still be readable. Where an edit would
    // break a second rule as well, the row repairs that one, so the result depends on the rule
    // being tested.
    const std::pair<Edit, bool> cases[] = {
        { firstStep ("stepId", longId), false },
        { [longestId] (juce::var& d)
          {
              firstStep ("stepId", longestId) (d);
              // s2 names s1 as its parent, and s1 has just been renamed. Without clearing the
              // parent, the document would be refused for that and the length would not be tested.
              set (stepOf (d, 1), "parent", "");
          },
          true },
        { firstStep ("stepId", "\"s.1\""), false },
        { firstStep ("stepId", "\"s 1\""), false },
        { [] (juce::var& d)
          {
              set (stepOf (d, 1), "stepId", "s1");
              // With its old parent, s2 would now also be its own parent. Clearing it leaves the
              // duplicate id as the reason for the refusal.
              set (stepOf (d, 1), "parent", "");
          },
          false },
        { firstStep ("n", "3.5"), false },
        { firstStep ("n", "\"3\""), false },
        { firstStep ("n", "3.0"), true },
        { firstStep ("time", "1700000000000.0"), true },
        { firstStep ("time", ""), false },
        { firstStep ("time", "true"), false },
        { firstStep ("state", "\"Applied\""), false },
        { firstStep ("input", "null"), false },
        { firstStep ("input", ""), false },
        { firstStep ("input", "\"/audio/take.wav\""), false },
        { firstStep ("output", "null"), false }, // s1 is applied
        { [] (juce::var& d)
          {
              firstStep ("state", "\"reverted\"") (d);
              // The empty braces make a void var, which is written as null. Reverted, undone,
              // replaced and applied steps must have an output, since they got as far as being
              // applied.
              set (stepOf (d, 0), "output", {});
          },
          false },
        { [] (juce::var& d)
          {
              firstStep ("state", "\"undone\"") (d);
              set (stepOf (d, 0), "output", {});
          },
          false },
        { [] (juce::var& d)
          {
              firstStep ("state", "\"replaced\"") (d);
              set (stepOf (d, 0), "output", {});
          },
          false },
        { [] (juce::var& d)
          {
              firstStep ("state", "\"uncertain\"") (d);
              // An uncertain step may lack an output, as may a pending or a not applied one.
              set (stepOf (d, 0), "output", {});
          },
          true },
        { [] (juce::var& d)
          {
              firstStep ("state", "\"notApplied\"") (d);
              set (stepOf (d, 0), "output", {});
          },
          true },
        { [] (juce::var& d) { set (stepOf (d, 1), "output", {}); }, true }, // s2 is pending
        { [] (juce::var& d) { set (stepOf (d, 1), "parent", "s9"); }, false },
        { [] (juce::var& d) { set (stepOf (d, 1), "parent", "s2"); }, false },
        { [] (juce::var& d) { set (stepOf (d, 1), "parent", ""); }, true },
        { [] (juce::var& d) { set (stepOf (d, 1), "replaces", "s7"); }, false },
        { [] (juce::var& d) { set (stepOf (d, 1), "replacedBy", "s1"); }, true },
        { firstStep ("laterStepRule", "\"Ask\""), false },
        { firstStep ("laterStepRule", ""), false },
        { firstStep ("rerun", ""), false }, // s1 is a rerun step
        { firstStep ("rerun", "[]"), false },
        { firstStep (
              "rerun",
              R"({"guide": null, "guidePlacement": {"trackIndex": 1, "startBeats": 0, "lengthBeats": 4}})"),
          true },
        { firstStep ("rerun", R"({"guide": null})"), false },
        { firstStep ("placement", R"({"trackIndex": 1, "startBeats": -0.5, "lengthBeats": 4})"), false },
        { firstStep ("placement", R"({"trackIndex": 1, "startBeats": 0, "lengthBeats": -1})"), false },
        { firstStep ("placement", R"({"trackIndex": 1.5, "startBeats": 0, "lengthBeats": 4})"), false },
        { firstStep ("placement", R"({"trackIndex": true, "startBeats": 0, "lengthBeats": 4})"), false },
        { firstStep ("placement",
                     R"({"trackIndex": 1, "startBeats": 0, "lengthBeats": 4, "timeSigNumerator": "3"})"),
          false },
        { firstStep ("placement", R"({"trackIndex": 1, "startBeats": 0})"), false },
        { firstStep ("output", fileObject ("/a.wav")), true },
        { firstStep ("output", fileObject ("", signature)), false },
        { firstStep ("output", R"({"path": "/a.wav"})"), false },
        { firstStep (
              "output",
              fileObject (
                  "/a.wav",
                  R"({"size": 1, "modifiedMilliseconds": 2, "sampleRate": 44100, "bitDepth": 16, "channels": 1})")),
          false },
        { firstStep (
              "output",
              fileObject (
                  "/a.wav",
                  R"({"size": 0, "modifiedMilliseconds": 0, "sampleRate": 0, "bitDepth": 0, "channels": 0, "frames": 0})")),
          true },
        { firstStep (
              "output",
              fileObject (
                  "/a.wav",
                  R"({"size": 1, "modifiedMilliseconds": 2, "sampleRate": 44100, "bitDepth": 16.5, "channels": 1, "frames": 3})")),
          false },
        { firstStep ("restore", "7"), false },
        { firstStep ("restore", "null"), true },
        { firstStep ("inputRegion", "\"ignored\""), true },
        { firstStep ("inputRegion",
                     "{\"combinedRender\": " + fileObject ("/c.wav")
                         + ", \"startSample\": 0, \"lengthSamples\": 1}"),
          true },
        { firstStep ("inputRegion",
                     "{\"combinedRender\": " + fileObject ("/c.wav")
                         + ", \"startSample\": -1, \"lengthSamples\": 1}"),
          false },
        { firstStep ("inputRegion",
                     "{\"combinedRender\": " + fileObject ("/c.wav")
                         + ", \"startSample\": 0, \"lengthSamples\": 0}"),
          false },
        { firstStep ("inputRegion",
                     "{\"combinedRender\": " + fileObject ("/c.wav") + ", \"startSample\": 0}"),
          false },
        { firstStep ("editorData", "[1]"), true },
        { firstStep (
              "editorData",
              R"({"kind": "tuneEdits", "file": "data/h-test/s1/edits.json", "size": 10, "hash": "0123456789abcdef"})"),
          true },
        { firstStep (
              "editorData",
              R"({"kind": "tuneEdits", "file": "data/h-test/s1/../../x", "size": 10, "hash": "0123456789abcdef"})"),
          false },
        { firstStep (
              "editorData",
              R"({"kind": "tuneEdits", "file": "data/h-test/s2/edits.json", "size": 10, "hash": "0123456789abcdef"})"),
          false },
        { firstStep (
              "editorData",
              R"({"kind": "tuneEdits", "file": "data/h-test/s1/edits.json", "size": 10, "hash": "0123456789abcde"})"),
          false },
        { firstStep (
              "editorData",
              R"({"kind": "tuneEdits", "file": "data/h-test/s1/edits.json", "size": 0, "hash": "0123456789abcdef"})"),
          false },
        { firstStep (
              "editorData",
              R"({"kind": "other", "file": "data/h-test/s1/edits.json", "size": 10, "hash": "0123456789abcdef"})"),
          false },
    };

    // Several rows above differ in small ways. An input region or editor data that isn't an object
    // is ignored, but an object with bad content refuses the document. A region may start at
    // sample 0 but needs at least 1 sample of length. A parent must be another step that is
    // present, and replaces must name a present step too. The number in a failure message is the
    // row, counted from 0.
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (readsAfter (cases[i].first), cases[i].second) << "case " << i;
}

TEST (ClipHistoryTest, ReadsWholeNumbersWrittenAsFloatingAndTextsOfAnyKind)
{
    cliphistory::History read;
    ASSERT_TRUE (readsAfter (
        [] (juce::var& d)
        {
            // The time is larger than 32 bits can hold, so it has to survive as a 64-bit number
            // even when written with a decimal point.
            firstStep ("time", "1700000000000.0") (d);
            // A number where text is expected is taken as its text, and a missing operation
            // becomes an empty one, so neither refuses the document.
            firstStep ("tool", "42") (d);
            firstStep ("operation", "") (d);
        },
        &read));

    EXPECT_EQ (read.steps[0].time, 1700000000000);
    EXPECT_EQ (read.steps[0].tool, "42");
    EXPECT_EQ (read.steps[0].operation, "");
}

TEST (ClipHistoryTest, UnknownKeysAreIgnoredAndGoneAfterTheNextWrite)
{
    cliphistory::History read;
    ASSERT_TRUE (readsAfter (
        [] (juce::var& d)
        {
            // An unknown key is added at three levels: the document, a step and the placement
            // inside that step.
            set (d, "extra", 1);
            set (stepOf (d, 0), "note", "hello");
            set (stepOf (d, 0)["placement"], "colour", 3);
        },
        &read));

    // Equality with the untouched history shows that the extra keys changed nothing that was read.
    EXPECT_EQ (read, orvtest::twoStepHistory());
    const auto text = orvtest::documentText (read);
    EXPECT_FALSE (text.contains ("extra") || text.contains ("note") || text.contains ("colour"));
}

TEST (ClipHistoryTest, WriterLeavesOutEmptyAndConditionalKeys)
{
    auto history = orvtest::twoStepHistory();
    history.steps[1].input = {};
    // 9 lies outside the known states, and the writer falls back to "uncertain".
    history.steps[1].state = (cliphistory::StepState) 9;
    history.steps[1].combinedRender = orvtest::madeUpFileRecord ("/audio/combined.wav"); // without a length
    history.placement.timeSigNumerator = 4; // without a denominator

    const auto document = parsed (orvtest::documentText (history));
    const auto second = document["steps"][1];

    // hasProperty is needed beside the next check, because looking up a missing key also gives a
    // void var. Here the key is present and its value is null.
    EXPECT_TRUE (second.getDynamicObject()->hasProperty ("input"));
    EXPECT_TRUE (second["input"].isVoid()) << "an empty input is written as null";
    EXPECT_FALSE (second.getDynamicObject()->hasProperty ("restore"));
    EXPECT_FALSE (second.getDynamicObject()->hasProperty ("output"));
    EXPECT_FALSE (second.getDynamicObject()->hasProperty ("groupId"));
    EXPECT_FALSE (second.getDynamicObject()->hasProperty ("inputRegion"));
    EXPECT_FALSE (second.getDynamicObject()->hasProperty ("editorData"));
    EXPECT_FALSE (second.getDynamicObject()->hasProperty ("rerun"));
    EXPECT_EQ (second["parent"].toString(), "s1");
    EXPECT_EQ (second["state"].toString(), "uncertain");
    EXPECT_FALSE (document["placement"].getDynamicObject()->hasProperty ("timeSigNumerator"));

    cliphistory::History read;
    // The writer accepts a history that the reader refuses, so a successful write is no proof that
    // the document can be read. An uncertain step needs no output, but it does need an input.
    EXPECT_FALSE (readClipHistory (document, read)) << "the empty input is refused on reading";
}

TEST (ClipHistoryTest, StateNamesAndIds)
{
    const juce::StringArray words{ "pending",  "applied", "reverted",  "uncertain",
                                   "replaced", "undone",  "notApplied" };

    // The position of each word is the number of its state, so putting a new state in the middle
    // would shift the ones after it.
    for (int i = 0; i < words.size(); ++i)
        EXPECT_EQ (clipHistoryStepStateName (i), words[i]);

    // -1 and 7 lie just outside the valid range of 0 to 6, and both give "uncertain".
    EXPECT_EQ (clipHistoryStepStateName (-1), "uncertain");
    EXPECT_EQ (clipHistoryStepStateName (7), "uncertain");

    EXPECT_TRUE (isValidClipHistoryId ("h-0123abcd-0000-4000-8000-00000000beef"));
    // Letters of either case, digits, underscore and dash are enough; the h- at the start is not
    // required.
    EXPECT_TRUE (isValidClipHistoryId ("A_z-9"));
    EXPECT_FALSE (isValidClipHistoryId (""));
    EXPECT_FALSE (isValidClipHistoryId ("a/b"));
    // The two bytes are one accented letter in UTF-8, which is refused because it isn't ASCII.
    // CharPointer_UTF8 is needed so that juce::String decodes them as UTF-8.
    EXPECT_FALSE (isValidClipHistoryId (juce::CharPointer_UTF8 ("s\xc3\xa9")));
}
