#pragma once

#include "platform/LiveWindowAccess.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvantide::edit
{
/** What a proof rests on: the Undo item's title, or the consolidated file Live reported. */
enum class ProofEvidence : int32_t
{
    undoTitle = 0,
    consolidateFile = 1
};

/** The proof that the top entry of Live's Undo menu is this transaction's own Consolidate: one
    reading of the Edit menu bound to the transaction, the clip, the selection, the Live process
    and the source file. It travels to Live's side as a short text ("v1|gen=...|op=...") and is
    checked against the retained copy and a fresh reading before anything is undone. Texts are
    byte strings (UTF-8). */
struct ConsolidateUndoProof
{
    using Fields = std::vector<std::pair<std::string, std::string>>;

    ProofEvidence evidence = ProofEvidence::undoTitle;
    int64_t generation = 0;
    std::string operationId;
    std::string clipId;
    std::string track;
    std::string selection;
    std::string host;
    std::string source;
    std::string undoTitle;
    bool undoEnabled = false;
    platform::UndoMenuState undoState = platform::UndoMenuState::unknown;

    /** The text form; refused (with checkAgainstUndoMenu's sentence) when the record does not
        prove the step is ours. */
    static bool serialise (const ConsolidateUndoProof& record, std::string& text, std::string& error);

    /** The fields of a text, decoded, in text order. */
    static bool parse (const std::string& text, Fields& fields, std::string& error);

    /** Reads a text back into a record and checks it against its own Undo reading. */
    static bool validate (const std::string& text, ConsolidateUndoProof& record, std::string& error);

    /** Whether the record's own Undo reading shows this Consolidate on top. */
    static bool checkAgainstUndoMenu (const ConsolidateUndoProof& record, std::string& error);

    /** Whether a fresh reading of the Edit menu still shows what the proof was made from. */
    static bool checkFreshObservation (const std::string& proofText,
                                       const platform::EditMenuReading& reading,
                                       std::string& error);

    /** The value of the first field with that key, or an empty text. */
    static std::string fieldValue (const Fields& fields, const std::string& key);
};

/** Bytes other than ASCII letters, digits and "-._~" as "%" and two upper-case hex digits. */
std::string percentEncode (const std::string& bytes);

/** The reverse of percentEncode; false on any byte that is neither unreserved nor a complete
    "%" escape (either case of hex digit). */
bool percentDecode (const std::string& text, std::string& bytes);

/** A-Z to a-z, other bytes unchanged. */
std::string asciiLower (std::string bytes);

/** Without leading and trailing white-space bytes. */
std::string trimAscii (const std::string& bytes);
} // namespace orvantide::edit
