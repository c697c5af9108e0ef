/*
 * Checks the text record that ties one Consolidate operation to the Undo entry seen in the host's
 * menu. A filled proof is serialised to text, the text is validated back into a record, and later
 * it is compared with a fresh menu reading before the Undo entry counts as the same one. The tests
 * start from one good proof and change a single aspect at a time, so each refusal can be matched
 * to its exact sentence.
 */
#include "edit/warped/ConsolidateUndoProof.h"

#include <gtest/gtest.h>

#include <functional>

using orvantide::edit::ConsolidateUndoProof;
using orvantide::edit::percentDecode;
using orvantide::edit::percentEncode;
using orvantide::edit::ProofEvidence;
using orvantide::platform::EditMenuReading;
using orvantide::platform::UndoMenuState;

namespace
{
// The base record for nearly all tests here. Its values also appear literally in the expected text
// and in the fragments passed to replaced, so a change here must be carried through to those.
ConsolidateUndoProof titleProof()
{
    ConsolidateUndoProof proof;
    proof.evidence = ProofEvidence::undoTitle;
    proof.generation = 7;
    // Holds a space, a slash and a two-byte UTF-8 letter, so the encoder has to escape byte by
    // byte.
    proof.operationId = "op 1/\xC3\xA4";
    proof.clipId = "c12";
    proof.track = "2";
    proof.selection = "sel:2:4.0-8.0";
    proof.host = "4242:133000000000000000:Ableton Live 12 Suite.exe";
    proof.source = "C:/Set/Samples/Vox.wav";
    proof.undoTitle = "Undo Consolidate\tCtrl+J";
    proof.undoEnabled = true;
    proof.undoState = UndoMenuState::itemPresent;
    return proof;
}

// A failed serialise is reported but does not stop the test, and the caller then goes on with
// whatever text was left.
std::string textOf (const ConsolidateUndoProof& proof)
{
    std::string text, error;
    EXPECT_TRUE (ConsolidateUndoProof::serialise (proof, text, error)) << error;
    return text;
}

// Expects refusal and hands back the sentence, so callers can compare it exactly.
std::string validationError (const std::string& text)
{
    ConsolidateUndoProof record;
    std::string error;
    EXPECT_FALSE (ConsolidateUndoProof::validate (text, record, error)) << text;
    return error;
}

// Changes the first match only. If the fragment is absent, the expectation reports it and the
// replace call then throws std::out_of_range, so a stale fragment cannot pass unnoticed.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    return text.replace (at, from.size(), to);
}

// Builds a reading that agrees with the proof: the title is copied from it, and both menu items
// are present and enabled. Tests then spoil one part.
EditMenuReading readingOf (const ConsolidateUndoProof& proof)
{
    EditMenuReading reading;
    reading.menuRead = true;
    reading.consolidateCommandId = 140;
    reading.consolidateEnabled = true;
    reading.consolidateTitle = "Consolidate";
    reading.undoState = UndoMenuState::itemPresent;
    reading.undoEnabled = true;
    reading.undoTitle = proof.undoTitle;
    return reading;
}
} // namespace

TEST (ConsolidateUndoProof, TheTextBindsEveryFieldAndEncodesBytesAndReadsBackTheSame)
{
    const auto proof = titleProof();
    const auto text = textOf (proof);

    // Pins the whole format: version, field order, key names and escapes. Separators inside values
    // are escaped, so a bare | or = always belongs to the format; the tab becomes %09 and the plus
    // sign %2B.
    EXPECT_EQ (text,
               "v1|gen=7|op=op%201%2F%C3%A4|clip=c12|track=2|sel=sel%3A2%3A4.0-8.0"
               "|host=4242%3A133000000000000000%3AAbleton%20Live%2012%20Suite.exe"
               "|src=C%3A%2FSet%2FSamples%2FVox.wav|ev=undo-title|undo=Undo%20Consolidate%09Ctrl%2BJ"
               "|enabled=1|state=item-present");

    ConsolidateUndoProof back;
    std::string error;
    ASSERT_TRUE (ConsolidateUndoProof::validate (text, back, error)) << error;
    EXPECT_EQ (back.operationId, proof.operationId);
    EXPECT_EQ (back.generation, 7);
    EXPECT_EQ (back.undoTitle, proof.undoTitle);
    EXPECT_EQ (back.source, proof.source);
    EXPECT_EQ (back.undoState, UndoMenuState::itemPresent);
    EXPECT_TRUE (back.undoEnabled);
}

TEST (ConsolidateUndoProof, PercentCodingKeepsOnlyUnreservedBytesAndAcceptsEitherHexCase)
{
    EXPECT_EQ (percentEncode ("op 1/\xC3\xA4"), "op%201%2F%C3%A4");
    EXPECT_EQ (percentEncode ("aZ09-._~"), "aZ09-._~");

    struct Case
    {
        const char* text;
        bool valid;
        const char* bytes;
    };
    // Escapes may use either hex case, but a raw space or = is refused rather than passed through,
    // as is an escape cut short or with non-hex digits. Empty text is valid and decodes to
    // nothing.
    const Case cases[] = { { "a%2fb", true, "a/b" }, { "a%2Fb", true, "a/b" }, { "%C3%A4", true, "\xC3\xA4" },
                           { "a b", false, "" },     { "a=b", false, "" },     { "a%2", false, "" },
                           { "a%", false, "" },      { "a%zz", false, "" },    { "", true, "" } };

    for (const auto& c : cases)
    {
        std::string bytes;
        EXPECT_EQ (percentDecode (c.text, bytes), c.valid) << c.text;
        // After a refusal the content of bytes is left unchecked, so callers should not rely on
        // it.
        if (c.valid)
        {
            EXPECT_EQ (bytes, c.bytes) << c.text;
        }
    }
}

TEST (ConsolidateUndoProof, MalformedTextsAreRefusedWithTheirOwnSentence)
{
    const auto good = textOf (titleProof());

    struct Case
    {
        std::string text;
        const char* error;
    };
    // Each row breaks one rule, and the sentence shows which check caught it. A bare "v1|" counts
    // as missing fields, not as a trailing separator. The generation has two stages: "abc" or a
    // 20-digit number too large for 64 bits fails as a number, while 0 parses and then fails the
    // identity check. Evidence names are case-sensitive, and enabled=true is refused where 1 is
    // accepted.
    const Case cases[] = {
        { "", "Undo proof is not a bound host observation." },
        { "v2|gen=1", "Undo proof is not a bound host observation." },
        { "v1|", "Undo proof is missing a bound field." },
        { good + "|", "Undo proof contains a trailing separator." },
        { replaced (good, "|clip=", "|=x|clip="), "Undo proof contains a malformed field." },
        { replaced (good, "|clip=", "||clip="), "Undo proof contains a malformed field." },
        { replaced (good, "|clip=", "|nokey|clip="), "Undo proof contains a malformed field." },
        { replaced (good, "|clip=", "|foo=1|clip="), "Undo proof contains an unknown field." },
        { replaced (good, "|clip=", "|gen=3|clip="), "Undo proof contains a duplicate field." },
        { replaced (good, "op=op%201", "op=op 1"), "Undo proof contains an invalid escaped field." },
        { replaced (good, "op=op%201", "op=op=1"), "Undo proof contains an invalid escaped field." },
        { replaced (good, "|state=item-present", ""), "Undo proof is missing a bound field." },
        { replaced (good, "gen=7", "gen="), "Undo proof generation is missing or invalid." },
        { replaced (good, "gen=7", "gen=abc"), "Undo proof generation is missing or invalid." },
        { replaced (good, "gen=7", "gen=99999999999999999999"),
          "Undo proof generation is missing or invalid." },
        { replaced (good, "ev=undo-title", "ev=UNDO-TITLE"),
          "Undo proof names an unknown kind of evidence." },
        { replaced (good, "enabled=1", "enabled=true"), "Undo proof is missing bound host identity." },
        { replaced (good, "gen=7", "gen=0"), "Undo proof is missing bound host identity." },
        { replaced (good, "|src=C%3A%2FSet%2FSamples%2FVox.wav", "|src="),
          "Undo proof is missing bound host identity." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (validationError (c.text), c.error) << c.text;
}

// Pins the lenient side of parsing. Escapes are decoded before the number is read, so "%20%2B5"
// becomes " +5" and gives 5, and "12abc" stops at the first letter and gives 12. An empty ev field
// is accepted and reads as undo-title evidence, whereas an unknown name is refused.
TEST (ConsolidateUndoProof, GenerationReadsLeadingDigitsAfterSpaceAndSign)
{
    const auto good = textOf (titleProof());
    ConsolidateUndoProof record;
    std::string error;

    ASSERT_TRUE (ConsolidateUndoProof::validate (replaced (good, "gen=7", "gen=12abc"), record, error))
        << error;
    EXPECT_EQ (record.generation, 12);
    ASSERT_TRUE (ConsolidateUndoProof::validate (replaced (good, "gen=7", "gen=%20%2B5"), record, error))
        << error;
    EXPECT_EQ (record.generation, 5);
    ASSERT_TRUE (ConsolidateUndoProof::validate (replaced (good, "ev=undo-title", "ev="), record, error))
        << error;
    EXPECT_EQ (record.evidence, ProofEvidence::undoTitle);
}

TEST (ConsolidateUndoProof, OnlyAnUndoTitleNamingConsolidateProvesTheStepIsOurs)
{
    struct Case
    {
        const char* title;
        UndoMenuState state;
        const char* error; // empty: the proof holds
    };
    // The title is compared without regard to case, outer spaces or the shortcut after the tab.
    // What remains must be the whole phrase, so "Undo Consolidate Time to New Scene" fails
    // although it begins the same way. Text that merely reports can_undo gets its own sentence,
    // even when the right phrase stands beside it. A correct title still fails unless the menu
    // state is itemPresent.
    const Case cases[] = {
        { "Undo Consolidate\tCtrl+J", UndoMenuState::itemPresent, "" },
        { "  undo CONSOLIDATE  ", UndoMenuState::itemPresent, "" },
        { "Redo Consolidate",
          UndoMenuState::itemPresent,
          "Undo title does not name Consolidate, so this mutation is not owned." },
        { "Undo Consolidate Time to New Scene",
          UndoMenuState::itemPresent,
          "Undo title does not name Consolidate, so this mutation is not owned." },
        { "Undo Rename Clip",
          UndoMenuState::itemPresent,
          "Undo title does not name Consolidate, so this mutation is not owned." },
        { "Consolidate\tUndo",
          UndoMenuState::itemPresent,
          "Undo title does not name Consolidate, so this mutation is not owned." },
        { "can_undo=1",
          UndoMenuState::itemPresent,
          "can_undo alone does not prove this Consolidate is the top Undo entry." },
        { "TRUE",
          UndoMenuState::itemPresent,
          "can_undo alone does not prove this Consolidate is the top Undo entry." },
        { "Undo Consolidate can_undo",
          UndoMenuState::itemPresent,
          "can_undo alone does not prove this Consolidate is the top Undo entry." },
        { "Undo Consolidate",
          UndoMenuState::noItem,
          "Undo menu observation did not show a present top item." },
        { "Undo Consolidate",
          UndoMenuState::unknown,
          "Undo menu observation did not show a present top item." },
    };

    for (const auto& c : cases)
    {
        // Starts again from the good proof, so no row inherits the title or state of the one
        // before.
        auto proof = titleProof();
        proof.undoTitle = c.title;
        proof.undoState = c.state;
        std::string text, error;
        const bool holds = ConsolidateUndoProof::serialise (proof, text, error);
        EXPECT_EQ (holds, std::string (c.error).empty()) << c.title;
        // Also checks that success leaves the error empty.
        EXPECT_EQ (error, c.error) << c.title;
        // A refused proof must leave no text behind that a caller could store or send on.
        if (! holds)
        {
            EXPECT_TRUE (text.empty());
        }
    }
}

// With consolidate-file evidence the title may name another command, because the title check
// applies to undo-title evidence. The menu must still have shown an Undo item.
TEST (ConsolidateUndoProof, FileEvidenceNeedsOnlyAPresentItem)
{
    auto proof = titleProof();
    proof.evidence = ProofEvidence::consolidateFile;
    proof.undoTitle = "Undo Rename Clip";
    std::string text, error;
    EXPECT_TRUE (ConsolidateUndoProof::serialise (proof, text, error)) << error;
    // The bars on both sides make this match the complete field, not part of a longer value.
    EXPECT_NE (text.find ("|ev=consolidate-file|"), std::string::npos);

    proof.undoState = UndoMenuState::noItem;
    EXPECT_FALSE (ConsolidateUndoProof::serialise (proof, text, error));
    EXPECT_EQ (error, "Undo menu observation did not show a present top item.");
}

// Making a proof tolerates differences in letter case; checking it later does not. The stored
// title must equal the fresh one exactly, so "undo consolidate" is refused here even though it
// would be accepted when a proof is made.
TEST (ConsolidateUndoProof, AFreshReadingMustShowTheSameTopItemByteForByte)
{
    // Differs from the title proof in its evidence alone and keeps the same Undo title, so the
    // readings below match both.
    auto fileProof = titleProof();
    fileProof.evidence = ProofEvidence::consolidateFile;
    const auto titleText = textOf (titleProof());
    const auto fileText = textOf (fileProof);

    struct Case
    {
        const char* what;
        // Null stands for a text that cannot be validated; the loop then uses "v0".
        const std::string* text;
        // Alters a reading that would otherwise pass, so the expected error comes from this
        // change.
        std::function<void (EditMenuReading&)> change;
        const char* error;
    };
    const Case cases[] = {
        { "unchanged", &titleText, [] (EditMenuReading&) {}, "" },
        { "not read",
          &titleText,
          [] (EditMenuReading& r) { r = {}; },
          "Fresh Undo menu observation is unavailable." },
        { "no undo",
          &titleText,
          [] (EditMenuReading& r) { r.undoState = UndoMenuState::noItem; },
          "Fresh Undo observation does not show an enabled top item." },
        { "undo greyed",
          &titleText,
          [] (EditMenuReading& r) { r.undoEnabled = false; },
          "Fresh Undo observation does not show an enabled top item." },
        { "case differs",
          &titleText,
          [] (EditMenuReading& r) { r.undoTitle = "undo consolidate\tCtrl+J"; },
          "Fresh Undo title does not match the copied Consolidate proof." },
        { "later change",
          &titleText,
          [] (EditMenuReading& r) { r.undoTitle = "Undo Rename Clip"; },
          "Fresh Undo title does not match the copied Consolidate proof." },
        { "file proof, consolidate greyed",
          &fileText,
          [] (EditMenuReading& r) { r.consolidateEnabled = false; },
          "Live no longer offers Consolidate for the selection this proof was made for." },
        { "file proof, consolidate gone",
          &fileText,
          [] (EditMenuReading& r)
          {
              // With file evidence, an item that is found but greyed out is a refusal, while one
              // that is not found at all (id 0) is accepted. Clearing consolidateEnabled alone
              // would therefore give the opposite result.
              r.consolidateCommandId = 0;
              r.consolidateEnabled = false;
          },
          "" },
        { "title proof, consolidate greyed",
          &titleText,
          [] (EditMenuReading& r) { r.consolidateEnabled = false; },
          "" },
        { "bad proof", nullptr, [] (EditMenuReading&) {}, "Undo proof is not a bound host observation." },
    };

    for (const auto& c : cases)
    {
        auto reading = readingOf (titleProof());
        c.change (reading);
        std::string error;
        const std::string text = c.text != nullptr ? *c.text : std::string ("v0");
        EXPECT_EQ (ConsolidateUndoProof::checkFreshObservation (text, reading, error),
                   std::string (c.error).empty())
            << c.what;
        EXPECT_EQ (error, c.error) << c.what;
    }
}

TEST (ConsolidateUndoProof, FieldValueGivesTheFirstMatch)
{
    const ConsolidateUndoProof::Fields fields = { { "op", "a" }, { "gen", "1" } };
    EXPECT_EQ (ConsolidateUndoProof::fieldValue (fields, "gen"), "1");
    // An absent key gives an empty string, so the caller cannot tell it from a field that is
    // present but empty.
    EXPECT_EQ (ConsolidateUndoProof::fieldValue (fields, "src"), "");
}
