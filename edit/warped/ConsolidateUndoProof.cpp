/*
 * Turns an observation of the Undo menu, bound to one operation, into a line of text and back, and
 * judges whether it proves that Consolidate is the top Undo entry. serialise checks the record
 * before writing it; validate goes through parse and the typed conversions and ends in the same
 * check, checkAgainstUndoMenu. checkFreshObservation validates a stored text first and then
 * compares it with a new reading of the menu. A failure returns false with a sentence in error,
 * and success clears error.
 */
#include "edit/warped/ConsolidateUndoProof.h"

#include <array>
#include <cerrno>
#include <cstdlib>

namespace orvantide::edit
{
namespace
{
    // Serves parse both as the list of allowed keys and as the list of required ones. A key added
    // here must also be written by serialise, or parse refuses the texts it makes.
    const std::array<const char*, 11> proofKeys = { "gen", "op", "clip", "track",   "sel",  "host",
                                                    "src", "ev", "undo", "enabled", "state" };

    bool isUnreserved (unsigned char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
               || c == '.' || c == '_' || c == '~';
    }

    int hexValue (char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool isKnownKey (const std::string& key)
    {
        for (auto* known : proofKeys)
            if (key == known)
                return true;
        return false;
    }

    bool isWhiteSpace (unsigned char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    }

    /** Leading white space and a sign are accepted; reading stops at the first non-digit. */
    bool readGeneration (const std::string& text, int64_t& generation)
    {
        std::size_t i = 0;

        while (i < text.size() && isWhiteSpace ((unsigned char) text[i]))
            ++i;

        const std::size_t signAt = i;

        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;

        // Without a digit strtoll would return 0 and report no range error, so an empty text or a
        // lone sign is refused here.
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return false;

        // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
        // refuse a good number.
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll (text.c_str() + signAt, &end, 10);

        if (errno == ERANGE)
            return false;

        // A negative number is accepted here; checkAgainstUndoMenu refuses generations below 1.
        generation = (int64_t) value;
        return true;
    }

    const char* undoStateWord (platform::UndoMenuState state)
    {
        switch (state)
        {
            case platform::UndoMenuState::noItem:
                return "no-item";
            case platform::UndoMenuState::itemPresent:
                return "item-present";
            case platform::UndoMenuState::unknown:
                break;
        }
        return "unknown";
    }
} // namespace

// Escapes byte by byte whatever isUnreserved does not pass, so an encoded value never holds the
// '|' or '=' that structure the record. "Undo Consolidate" becomes "Undo%20Consolidate", and a
// two-byte UTF-8 letter becomes two escapes.
std::string percentEncode (const std::string& bytes)
{
    static const char* const digits = "0123456789ABCDEF";
    std::string text;
    text.reserve (bytes.size());

    for (const char c : bytes)
    {
        // Where char is signed, bytes from 0x80 up would be negative and the shift below would
        // index outside digits.
        const auto byte = (unsigned char) c;

        if (isUnreserved (byte))
        {
            text.push_back (c);
        }
        else
        {
            text.push_back ('%');
            text.push_back (digits[byte >> 4]);
            text.push_back (digits[byte & 0x0F]);
        }
    }

    return text;
}

// Accepts only what percentEncode could have written, except that lower-case hex digits pass too.
// On false, bytes holds what was decoded up to the bad place.
bool percentDecode (const std::string& text, std::string& bytes)
{
    bytes.clear();

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto c = (unsigned char) text[i];

        if (isUnreserved (c))
        {
            bytes.push_back ((char) c);
            continue;
        }

        // An escape needs two more characters: "%4" at the end of the text is refused, "%41" gives
        // "A".
        if (c != '%' || i + 2 >= text.size())
            return false;

        const int high = hexValue (text[i + 1]);
        const int low = hexValue (text[i + 2]);

        if (high < 0 || low < 0)
            return false;

        bytes.push_back ((char) ((high << 4) | low));
        i += 2;
    }

    return true;
}

// Changes only A to Z, independent of the locale, so the bytes of UTF-8 letters stay as they are.
std::string asciiLower (std::string bytes)
{
    for (auto& c : bytes)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return bytes;
}

std::string trimAscii (const std::string& bytes)
{
    std::size_t begin = 0;
    std::size_t end = bytes.size();

    while (begin < end && isWhiteSpace ((unsigned char) bytes[begin]))
        ++begin;
    while (end > begin && isWhiteSpace ((unsigned char) bytes[end - 1]))
        --end;

    return bytes.substr (begin, end - begin);
}

bool ConsolidateUndoProof::serialise (const ConsolidateUndoProof& record,
                                      std::string& text,
                                      std::string& error)
{
    text.clear();

    // The same check that validate ends with, so a record that could not be accepted later is
    // never written; text is then left empty.
    if (! checkAgainstUndoMenu (record, error))
        return false;

    text = "v1";
    text += "|gen=" + std::to_string (record.generation);
    text += "|op=" + percentEncode (record.operationId);
    text += "|clip=" + percentEncode (record.clipId);
    text += "|track=" + percentEncode (record.track);
    text += "|sel=" + percentEncode (record.selection);
    text += "|host=" + percentEncode (record.host);
    text += "|src=" + percentEncode (record.source);
    text += std::string ("|ev=")
            + (record.evidence == ProofEvidence::consolidateFile ? "consolidate-file" : "undo-title");
    text += "|undo=" + percentEncode (record.undoTitle);
    text += std::string ("|enabled=") + (record.undoEnabled ? "1" : "0");
    text += std::string ("|state=") + undoStateWord (record.undoState);
    error.clear();
    return true;
}

bool ConsolidateUndoProof::parse (const std::string& text, Fields& fields, std::string& error)
{
    fields.clear();

    // The bar is part of the prefix, so a longer version such as "v10|" does not match. A bare
    // "v1|" passes here and fails below for its missing fields.
    if (text.size() < 3 || text.compare (0, 3, "v1|") != 0)
    {
        error = "Undo proof is not a bound host observation.";
        return false;
    }

    std::size_t start = 3;

    while (start < text.size())
    {
        const std::size_t bar = text.find ('|', start);
        const std::size_t end = bar == std::string::npos ? text.size() : bar;
        const std::string field = text.substr (start, end - start);
        const std::size_t equals = field.find ('=');

        // Refuses two bars in a row, a field without '=' and a field with no key. The split is at
        // the first '='; a second one ends up in the value, where percentDecode refuses it.
        if (field.empty() || equals == std::string::npos || equals == 0)
        {
            error = "Undo proof contains a malformed field.";
            return false;
        }

        const std::string key = field.substr (0, equals);

        if (! isKnownKey (key))
        {
            error = "Undo proof contains an unknown field.";
            return false;
        }

        // fieldValue returns the first match, so a repeated key would otherwise be silently
        // ignored instead of refused.
        for (const auto& seen : fields)
        {
            if (seen.first == key)
            {
                error = "Undo proof contains a duplicate field.";
                return false;
            }
        }

        std::string value;

        if (! percentDecode (field.substr (equals + 1), value))
        {
            error = "Undo proof contains an invalid escaped field.";
            return false;
        }

        fields.emplace_back (key, value);

        // A final bar would set start to the text's size and end the loop as if the record were
        // complete, so it has to be caught here.
        if (bar == text.size() - 1)
        {
            error = "Undo proof contains a trailing separator.";
            return false;
        }

        if (bar == std::string::npos)
            break;

        start = bar + 1;
    }

    // Fields may come in any order, so presence is checked once all are read. An empty value
    // counts as present here; validate and checkAgainstUndoMenu judge the values.
    for (auto* key : proofKeys)
    {
        bool seen = false;

        for (const auto& field : fields)
            seen = seen || field.first == key;

        if (! seen)
        {
            error = "Undo proof is missing a bound field.";
            return false;
        }
    }

    error.clear();
    return true;
}

bool ConsolidateUndoProof::validate (const std::string& text,
                                     ConsolidateUndoProof& record,
                                     std::string& error)
{
    // Starts from a default record, so nothing of the caller's old one survives. After a false
    // return it may be partly filled, and only the return value tells whether to use it.
    record = {};
    Fields fields;

    if (! parse (text, fields, error))
        return false;

    if (! readGeneration (fieldValue (fields, "gen"), record.generation))
    {
        error = "Undo proof generation is missing or invalid.";
        return false;
    }

    record.operationId = fieldValue (fields, "op");
    record.clipId = fieldValue (fields, "clip");
    record.track = fieldValue (fields, "track");
    record.selection = fieldValue (fields, "sel");
    record.host = fieldValue (fields, "host");
    record.source = fieldValue (fields, "src");
    record.undoTitle = fieldValue (fields, "undo");

    const std::string evidence = fieldValue (fields, "ev");

    // An empty evidence value counts as the title kind, which has the stricter test of the title's
    // wording.
    if (evidence == "consolidate-file")
        record.evidence = ProofEvidence::consolidateFile;
    else if (evidence == "undo-title" || evidence.empty())
        record.evidence = ProofEvidence::undoTitle;
    else
    {
        error = "Undo proof names an unknown kind of evidence.";
        return false;
    }

    // Anything but "1" reads as disabled and any unfamiliar state word as unknown;
    // checkAgainstUndoMenu then refuses the record.
    record.undoEnabled = fieldValue (fields, "enabled") == "1";
    const std::string state = fieldValue (fields, "state");
    record.undoState = state == "item-present" ? platform::UndoMenuState::itemPresent
                       : state == "no-item"    ? platform::UndoMenuState::noItem
                                               : platform::UndoMenuState::unknown;

    return checkAgainstUndoMenu (record, error);
}

// Common rules first: a generation of at least 1, no empty identity field, a title and an enabled
// item. What follows depends on the evidence: with a consolidated file a present item is enough,
// whatever its title says, while the title kind must also name Consolidate.
bool ConsolidateUndoProof::checkAgainstUndoMenu (const ConsolidateUndoProof& record, std::string& error)
{
    if (record.generation < 1 || record.operationId.empty() || record.clipId.empty() || record.track.empty()
        || record.selection.empty() || record.host.empty() || record.source.empty()
        || record.undoTitle.empty() || ! record.undoEnabled)
    {
        error = "Undo proof is missing bound host identity.";
        return false;
    }

    const bool itemPresent = record.undoState == platform::UndoMenuState::itemPresent;

    if (record.evidence == ProofEvidence::consolidateFile)
    {
        if (! itemPresent)
        {
            error = "Undo menu observation did not show a present top item.";
            return false;
        }

        error.clear();
        return true;
    }

    std::string title = asciiLower (record.undoTitle);
    // Drops everything from the first tab, where a menu text may carry its shortcut: "Undo
    // Consolidate\tCtrl+Z" is judged as "undo consolidate".
    const auto tab = title.find ('\t');

    if (tab != std::string::npos)
        title.erase (tab);

    title = trimAscii (title);
    const auto holds = [&title] (const char* word) { return title.find (word) != std::string::npos; };

    // A mere flag says that something can be undone, not what. Without this test "can_undo
    // consolidate" would pass the word search below.
    if (title == "1" || title == "true" || title == "can_undo" || title == "can_undo=1" || holds ("can_undo"))
    {
        error = "can_undo alone does not prove this Consolidate is the top Undo entry.";
        return false;
    }

    if (! itemPresent)
    {
        error = "Undo menu observation did not show a present top item.";
        return false;
    }

    // The words are searched anywhere in the title, so the exclusions matter: "Undo Consolidate
    // Time to New Scene" holds both required words but names another command. A title without the
    // English words is refused.
    if (! holds ("undo") || ! holds ("consolidate") || holds ("redo") || holds ("time to new scene"))
    {
        error = "Undo title does not name Consolidate, so this mutation is not owned.";
        return false;
    }

    error.clear();
    return true;
}

bool ConsolidateUndoProof::checkFreshObservation (const std::string& proofText,
                                                  const platform::EditMenuReading& reading,
                                                  std::string& error)
{
    ConsolidateUndoProof proof;

    // The stored proof must hold by itself before the reading counts, so its errors are reported
    // first.
    if (! validate (proofText, proof, error))
        return false;

    if (! reading.menuRead)
    {
        error = "Fresh Undo menu observation is unavailable.";
        return false;
    }

    if (reading.undoState != platform::UndoMenuState::itemPresent || ! reading.undoEnabled)
    {
        error = "Fresh Undo observation does not show an enabled top item.";
        return false;
    }

    // Compared byte for byte, including case and any shortcut after a tab, unlike the normalised
    // title in checkAgainstUndoMenu.
    if (reading.undoTitle != proof.undoTitle)
    {
        error = "Fresh Undo title does not match the copied Consolidate proof.";
        return false;
    }

    // This evidence does not rest on the title's wording, so the Consolidate command's own state
    // is consulted too. A command id of 0 skips the test.
    if (proof.evidence == ProofEvidence::consolidateFile && reading.consolidateCommandId != 0
        && ! reading.consolidateEnabled)
    {
        error = "Live no longer offers Consolidate for the selection this proof was made for.";
        return false;
    }

    error.clear();
    return true;
}

// Gives an empty string both for an absent key and for an empty value. After a successful parse
// every key is present, so empty then means an empty value.
std::string ConsolidateUndoProof::fieldValue (const Fields& fields, const std::string& key)
{
    for (const auto& field : fields)
        if (field.first == key)
            return field.second;
    return {};
}
} // namespace orvantide::edit
