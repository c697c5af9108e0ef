/*
 * Recognises fixed shapes of diagnostic lines by hand-written scanning, and masks or replaces
 * names in text. The line matchers behave like backtracking regular expressions: where a name or
 * path could end in several places they take the first end that lets the rest of the line match,
 * and odd whitespace gets the split such an expression would give. A failed match is an empty
 * optional. The replacement functions share one routine that leaves placeholder tokens already in
 * the text alone. The functions keep no state, and character classes are plain ASCII.
 */
#include "shared/DiagnosticLinePatterns.h"

#include <algorithm>
#include <array>

namespace orvantide::sanitizer
{
namespace
{
    constexpr auto npos = std::string_view::npos;

    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
    bool isLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    bool isAlnum (char c) noexcept { return isDigit (c) || isLetter (c); }

    char lowerAscii (char c) noexcept { return (c >= 'A' && c <= 'Z') ? char (c - 'A' + 'a') : c; }

    // The position is tested first because substr throws when it lies behind the end, which would
    // terminate a noexcept function. A remainder shorter than the prefix simply compares unequal.
    bool startsWithAt (std::string_view text, size_t position, std::string_view prefix) noexcept
    {
        return position <= text.size() && text.substr (position, prefix.size()) == prefix;
    }

    size_t skipSpaces (std::string_view text, size_t position) noexcept
    {
        while (position < text.size() && isSpace (text[position]))
            ++position;

        return position;
    }

    template <typename Predicate>
    size_t skipWhile (std::string_view text, size_t position, Predicate predicate) noexcept
    {
        while (position < text.size() && predicate (text[position]))
            ++position;

        return position;
    }

    // Takes any mixture of digits and dots, so "1.2.3" and "." count as numbers too; callers
    // detect a missing number by an unchanged position.
    size_t skipNumberText (std::string_view text, size_t position) noexcept
    {
        return skipWhile (text, position, [] (char c) { return isDigit (c) || c == '.'; });
    }

    /** The end of the whitespace run that starts at position, or npos when none starts there. */
    size_t requiredSpaces (std::string_view text, size_t position) noexcept
    {
        const auto end = skipSpaces (text, position);
        // The end may equal text.size(), so callers test for that as well as npos before they
        // index with it.
        return end > position ? end : npos;
    }

    /** A range [start, end) of a text. */
    struct Span
    {
        size_t start, end;
    };

    /** Calls visit for each maximal whitespace run that starts at or after position, in order,
        until visit returns true. */
    template <typename Visitor>
    bool forEachSpaceRun (std::string_view text, size_t position, Visitor visit)
    {
        for (auto i = position; i < text.size();)
        {
            if (! isSpace (text[i]))
            {
                ++i;
                continue;
            }

            // When the search starts in the middle of a run, the remainder of that run is reported
            // as a run of its own.
            const Span run{ i, skipSpaces (text, i) };

            if (visit (run))
                return true;

            i = run.end;
        }

        return false;
    }

    bool equalsIgnoringCase (std::string_view a, std::string_view b) noexcept
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
            if (lowerAscii (a[i]) != lowerAscii (b[i]))
                return false;

        return true;
    }

    bool isDubNumber (std::string_view name, bool ignoreCase) noexcept
    {
        // Five bytes is the shortest form, such as "Dub 1". The check also ensures that the digit
        // test below has at least one character to look at.
        if (name.size() < 5)
            return false;

        const auto word = name.substr (0, 4);

        if (! (ignoreCase ? equalsIgnoringCase (word, "Dub ") : word == "Dub "))
            return false;

        return std::all_of (name.begin() + 4, name.end(), isDigit);
    }

    /** Length of a drive start "X:\" or "X:/" at position, else 0. */
    size_t driveStartLength (std::string_view text, size_t position) noexcept
    {
        if (position + 2 < text.size() && isLetter (text[position]) && text[position + 1] == ':'
            && (text[position + 2] == '\\' || text[position + 2] == '/'))
            return 3;

        return 0;
    }

    /** The part of a clip summary line behind the closing quote of the track name. */
    struct SummaryTail
    {
        size_t quote = 0, positionStart = 0, positionEnd = 0;
        std::optional<std::pair<size_t, size_t>> audio;
    };

    /** `"\s+@\s+([0-9.]+\s+beats,\s+[0-9.]+\s+beats long)(?:\s+\[(.*?)\])?$` at the quote. */
    std::optional<SummaryTail> matchSummaryTail (std::string_view line, size_t quote)
    {
        SummaryTail tail;
        tail.quote = quote;

        // From here p is the scan position. Each requiredSpaces result is tested for npos before p
        // is used again.
        auto p = requiredSpaces (line, quote + 1);

        if (p == npos || p >= line.size() || line[p] != '@')
            return {};

        p = requiredSpaces (line, p + 1);

        if (p == npos)
            return {};

        tail.positionStart = p;

        // Two passes read a number, whitespace and a word, as in "12.0 beats, 4.0 beats long". The
        // first pass also needs whitespace behind its comma, which puts p on the second number.
        for (auto word : { std::string_view ("beats,"), std::string_view ("beats long") })
        {
            const auto numberEnd = skipNumberText (line, p);

            if (numberEnd == p)
                return {};

            p = requiredSpaces (line, numberEnd);

            if (p == npos || ! startsWithAt (line, p, word))
                return {};

            p += word.size();

            if (word == "beats,")
            {
                p = requiredSpaces (line, p);

                if (p == npos)
                    return {};
            }
        }

        tail.positionEnd = p;

        // Without an audio part the line has to stop right behind "beats long"; trailing
        // whitespace alone fails the bracket test below.
        if (p == line.size())
            return tail;

        p = requiredSpaces (line, p);

        if (p == npos || p >= line.size() || line[p] != '[')
            return {};

        const auto last = line.size() - 1;

        // The closing bracket must be the last byte of the line. Brackets inside the name are
        // therefore kept: "[a [b].wav]" gives "a [b].wav". An empty pair gives an empty audio
        // part, not a missing one.
        if (last <= p || line[last] != ']')
            return {};

        tail.audio = std::make_pair (p + 1, last);
        return tail;
    }

    // Needs start <= end <= text.size(). With the two swapped, the unsigned length would wrap and
    // the slice would run to the end of the text.
    std::string_view slice (std::string_view text, size_t start, size_t end) noexcept
    {
        return text.substr (start, end - start);
    }
} // namespace

// A fixed set of six ASCII characters, independent of the locale. Bytes of multi-byte UTF-8
// characters are not in it, so trimming cannot split one.
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes outside ASCII are not word characters, so an accented letter beside a name counts as a
// boundary.
bool isWordChar (char c) noexcept { return isAlnum (c) || c == '_'; }

std::string_view trim (std::string_view text) noexcept
{
    size_t start = 0, end = text.size();

    while (start < end && isSpace (text[start]))
        ++start;

    while (end > start && isSpace (text[end - 1]))
        --end;

    return text.substr (start, end - start);
}

// Matches lines such as: Guide: Walk on by on "Vox" @ 0.0 beats, 4.0 beats long [a.wav]. It first
// collects the quotes that could close the track name, then looks from the left for the first "on"
// with an opening quote and such a closing quote behind it. That makes the clip name as short as
// possible while allowing "on" inside it and quotes inside the track name.
std::optional<ClipSummaryMatch> matchClipSummary (std::string_view line)
{
    size_t roleLength = 0;

    if (startsWithAt (line, 0, "Guide:"))
        roleLength = 5;
    else if (startsWithAt (line, 0, "Dub:"))
        roleLength = 3;
    else
        return {};

    std::vector<SummaryTail> tails;

    // Tries each quote as the closing one; an opening quote normally fails for lack of the "@"
    // part. The tails end up in ascending order, which the binary search below relies on.
    for (auto quote = line.find ('"'); quote != npos; quote = line.find ('"', quote + 1))
        if (auto tail = matchSummaryTail (line, quote))
            tails.push_back (*tail);

    if (tails.empty())
        return {};

    // "on", whitespace and the opening quote behind a whitespace run that ends at runEnd, with
    // a valid closing quote somewhere behind it: the first such closing quote, else nothing.
    auto tailBehind = [&] (size_t runEnd) -> const SummaryTail*
    {
        if (! startsWithAt (line, runEnd, "on"))
            return nullptr;

        const auto quote = requiredSpaces (line, runEnd + 2);

        if (quote == npos || quote >= line.size() || line[quote] != '"')
            return nullptr;

        // Finds the first closing quote strictly behind the opening one, so two quotes side by
        // side give an empty track name.
        auto found = std::upper_bound (
            tails.begin(), tails.end(), quote, [] (size_t q, const SummaryTail& t) { return q < t.quote; });
        return found != tails.end() ? &*found : nullptr;
    };

    const auto afterColon = roleLength + 1;
    const auto nameStart = skipSpaces (line, afterColon);
    size_t nameEnd = npos;
    const SummaryTail* tail = nullptr;

    // In the sample line, the first "on" is followed by "by" and not by a quote, so the search
    // goes on and the clip becomes "Walk on by".
    forEachSpaceRun (line,
                     nameStart,
                     [&] (Span run)
                     {
                         if ((tail = tailBehind (run.end)) != nullptr)
                             nameEnd = run.start;

                         return tail != nullptr;
                     });

    size_t clipStart = nameStart;

    // Handles an empty clip name, where "on" directly follows the whitespace behind the colon.
    // Placing both ends on the last whitespace byte gives an empty clip and still lets the line
    // below find "on" again.
    if (tail == nullptr && nameStart > afterColon && (tail = tailBehind (nameStart)) != nullptr)
        clipStart = nameEnd = nameStart - 1;

    if (tail == nullptr)
        return {};

    // Repeats the steps tailBehind has already passed for this run, so the result cannot be npos
    // here. The 2 is the length of "on".
    const auto openingQuote = requiredSpaces (line, skipSpaces (line, nameEnd) + 2);

    ClipSummaryMatch match;
    match.role = line.substr (0, roleLength);
    match.clip = slice (line, clipStart, nameEnd);
    match.track = slice (line, openingQuote + 1, tail->quote);
    match.position = slice (line, tail->positionStart, tail->positionEnd);

    if (tail->audio)
        match.audio = slice (line, tail->audio->first, tail->audio->second);

    return match;
}

std::optional<VerifiedMatch> matchBridgeVerified (std::string_view line)
{
    for (auto prefix : { std::string_view ("Live bridge: Commit verified for "),
                         std::string_view ("Live bridge: Revert verified for ") })
    {
        // The two extra bytes are the closing full stop and at least one byte of name before it.
        if (startsWithAt (line, 0, prefix) && line.size() >= prefix.size() + 2 && line.back() == '.')
            return VerifiedMatch{ prefix, slice (line, prefix.size(), line.size() - 1) };
    }

    return {};
}

std::optional<ConvertingMatch> matchConverting (std::string_view line)
{
    std::string_view role;

    if (startsWithAt (line, 0, "Converting Guide from"))
        role = line.substr (11, 5);
    else if (startsWithAt (line, 0, "Converting Dub from"))
        role = line.substr (11, 3);
    else
        return {};

    // The position behind " from", which is 5 bytes long. At least one whitespace byte has to
    // follow.
    const auto fromStart = requiredSpaces (line, 11 + role.size() + 5);

    if (fromStart == npos)
        return {};

    // The path, lazily as short as possible, ends at a whitespace run followed by "to",
    // whitespace and at least one more byte.
    auto matchAt = [&] (size_t pathStart, size_t pathEnd, size_t runEnd) -> std::optional<ConvertingMatch>
    {
        if (! startsWithAt (line, runEnd, "to"))
            return {};

        const auto spacesStart = runEnd + 2;
        const auto toStart = requiredSpaces (line, spacesStart);

        // When only whitespace follows "to", two bytes are needed: one as the separator and one as
        // the target.
        if (toStart == npos || (toStart == line.size() && toStart - spacesStart < 2))
            return {};

        // In that whitespace-only case the last byte of the line becomes the target.
        const auto to = toStart < line.size() ? line.substr (toStart) : line.substr (line.size() - 1);
        return ConvertingMatch{ role, slice (line, pathStart, pathEnd), to };
    };

    std::optional<ConvertingMatch> match;

    // Stops at the first run that fits, so "from a to b to c" gives the path "a" and the target "b
    // to c".
    forEachSpaceRun (line,
                     fromStart + 1,
                     [&] (Span run)
                     {
                         match = matchAt (fromStart, run.start, run.end);
                         return match.has_value();
                     });

    // Failing that, the whitespace after "from" gives up two bytes: the path is the one blank
    // before the last, and the last is the whitespace in front of "to".
    if (! match && fromStart >= 11 + role.size() + 5 + 3)
        match = matchAt (fromStart - 2, fromStart - 1, fromStart);

    return match;
}

std::optional<ImportedMatch> matchImported (std::string_view line)
{
    constexpr std::string_view prefix{ "Imported " };

    if (! startsWithAt (line, 0, prefix))
        return {};

    const auto nameStart = prefix.size();
    size_t arrow = npos, pathStart = npos;

    // Starting one byte into the name keeps the name from being empty. An arrow without whitespace
    // behind it is passed over, so "a ->b -> c" gives the name "a ->b" and the path "c".
    for (auto found = line.find (" ->", nameStart + 1); found != npos; found = line.find (" ->", found + 1))
    {
        const auto spacesStart = found + 3;
        const auto spacesEnd = requiredSpaces (line, spacesStart);

        if (spacesEnd == npos)
            continue;

        if (spacesEnd < line.size())
            pathStart = spacesEnd;
        else if (spacesEnd - spacesStart >= 2)
            pathStart = line.size() - 1;
        else
            continue;

        arrow = found;
        break;
    }

    if (arrow == npos)
        return {};

    // This is already a complete answer, with the rest of the line as the path. The checks below
    // return it unchanged when the sample count is absent or malformed.
    ImportedMatch match{ slice (line, nameStart, arrow), line.substr (pathStart), {} };

    // The optional "(N samples)" at the very end, with whitespace in front of it.
    constexpr std::string_view samplesEnd{ "samples)" };

    if (line.size() < samplesEnd.size() || line.substr (line.size() - samplesEnd.size()) != samplesEnd)
        return match;

    // Reads backwards from "samples)" over whitespace, digits and the opening bracket, as in
    // "(48000 samples)".
    auto wordStart = line.size() - samplesEnd.size();
    auto digitsEnd = wordStart;

    while (digitsEnd > 0 && isSpace (line[digitsEnd - 1]))
        --digitsEnd;

    auto digitsStart = digitsEnd;

    while (digitsStart > 0 && isDigit (line[digitsStart - 1]))
        --digitsStart;

    // Whitespace before the word, at least one digit and the "(" are all required. Testing
    // digitsStart against 0 comes before the index one byte lower.
    if (digitsEnd == wordStart || digitsStart == digitsEnd || digitsStart == 0
        || line[digitsStart - 1] != '(')
        return match;

    const auto paren = digitsStart - 1;
    auto spacesStart = paren;

    while (spacesStart > 0 && isSpace (line[spacesStart - 1]))
        --spacesStart;

    // The path keeps at least one byte even when whitespace reaches back to its start.
    const auto pathEnd = std::max (spacesStart, pathStart + 1);

    // Without whitespace before the bracket, or without room for a path, the bracket belongs to
    // the path: "Imported a -> (5 samples)" gives the path "(5 samples)".
    if (spacesStart == paren || pathEnd >= paren)
        return match;

    match.path = slice (line, pathStart, pathEnd);
    // Leaves out both brackets but keeps the word, so the value reads "48000 samples".
    match.samples = slice (line, digitsStart, line.size() - 1);
    return match;
}

// Splits the line into five adjoining pieces around the path of an observed clip. Joined in order
// they give the whole line back, so the path can be exchanged without disturbing the rest.
std::optional<ObservedClipMatch> findObservedClip (std::string_view line)
{
    constexpr std::string_view opening{ "[observed clip:" };
    constexpr std::string_view lengthKey{ "lengthBeats=" };

    auto first = line.find (opening);

    if (first == npos)
        return {};

    // The last bracket of the line closes the clip, so brackets in the path or in later fields do
    // not end it early.
    const auto lastBracket = line.rfind (']');

    if (lastBracket == npos)
        return {};

    std::vector<Span> closingRuns; // whitespace runs followed by "lengthBeats=" and a later ']'

    // Collected once, in ascending order, for all openings. The visitor returns false so that the
    // walk covers the whole line.
    forEachSpaceRun (line,
                     first,
                     [&] (Span run)
                     {
                         if (startsWithAt (line, run.end, lengthKey)
                             && lastBracket >= run.end + lengthKey.size())
                             closingRuns.push_back (run);

                         return false;
                     });

    for (auto found = first; found != npos; found = line.find (opening, found + 1))
    {
        const auto keyStart = skipSpaces (line, found + opening.size());

        // An opening without "path=" does not end the search; a later one on the same line may
        // still fit.
        if (! startsWithAt (line, keyStart, "path="))
            continue;

        const auto pathStart = keyStart + 5;
        const auto earliestEnd = pathStart + 1;
        // Compares run ends, not starts, so a run that begins at the path's first byte still
        // counts if it reaches past it.
        auto run = std::upper_bound (closingRuns.begin(),
                                     closingRuns.end(),
                                     earliestEnd,
                                     [] (size_t position, const Span& r) { return position < r.end; });

        if (run == closingRuns.end())
            continue;

        // Keeps one byte for the path. With two spaces between "path=" and "lengthBeats=", the
        // first space is the path and the second belongs to the following piece.
        const auto pathEnd = std::max (run->start, earliestEnd);

        return ObservedClipMatch{ line.substr (0, found),
                                  slice (line, found, pathStart),
                                  slice (line, pathStart, pathEnd),
                                  slice (line, pathEnd, lastBracket + 1),
                                  line.substr (lastBracket + 1) };
    }

    return {};
}

std::optional<IndentedPathMatch> matchIndentedPath (std::string_view line)
{
    const auto pathStart = skipSpaces (line, 0);

    // Fewer than four whitespace bytes is not an indented path, and a blank line has nothing
    // behind its indentation.
    if (pathStart < 4 || pathStart >= line.size())
        return {};

    size_t startLength = 0;

    if (line[pathStart] == '/')
        startLength = 1;
    else if (startsWithAt (line, pathStart, "\\\\"))
        startLength = 2;
    else
        startLength = driveStartLength (line, pathStart);

    if (startLength == 0)
        return {};

    auto end = line.size();

    while (end > pathStart && isSpace (line[end - 1]))
        --end;

    // Something has to follow the root itself: "/" alone is refused, "/a" is accepted. Trailing
    // whitespace has already been left out of the end.
    if (end < pathStart + startLength + 1)
        return {};

    return IndentedPathMatch{ line.substr (0, pathStart), slice (line, pathStart, end) };
}

// Case matters here: "Dub 2" is a role name, "dub 2" is not.
bool isRoleName (std::string_view name) noexcept
{
    return name == "Guide" || name == "Dub" || isDubNumber (name, false);
}

// Ignores ASCII case, so "LIVE" and "dub 2" match. Whole names are compared; "Live Set" does not
// match.
bool isRoleOrProductWord (std::string_view name) noexcept
{
    for (auto word : { "Guide", "Dub", "Clip", "Audio", "Live", "KIVO", "TELVA" })
        if (equalsIgnoringCase (name, word))
            return true;

    return isDubNumber (name, true);
}

// Whitespace is dropped before counting, so spaces do not use up the visible part. An empty or
// blank token gives an empty string, not a mask.
std::string maskToken (std::string_view token)
{
    std::string compact;

    for (auto c : token)
        if (! isSpace (c))
            compact += c;

    if (compact.empty())
        return {};

    std::string masked{ "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2" };

    // Four bytes or fewer would be shown in full, so a short token gets the mask alone. For
    // "abcd-12345" the visible ending is "2345".
    if (compact.size() > 4)
        masked += compact.substr (compact.size() - 4);

    return masked;
}

namespace
{
    /** Groups groupIndex..3 of the key shape from position: the end of the match, or npos.
        Each group tries 5 characters before 4, as the greedy {4,5} does. */
    size_t matchKeyGroups (std::string_view text, size_t position, int groupIndex)
    {
        for (size_t length : { 5u, 4u })
        {
            // Has to come before the iterators below are formed, which must not point behind the
            // text.
            if (position + length > text.size())
                continue;

            if (! std::all_of (
                    text.begin() + (long) position, text.begin() + (long) (position + length), isAlnum))
                continue;

            const auto next = position + length;

            if (groupIndex == 3)
            {
                // The last group must end at a word boundary. In "abcd-1234-abcd-123456" both
                // lengths are followed by another digit, so nothing matches.
                if (next == text.size() || ! isWordChar (text[next]))
                    return next;
            }
            else if (next < text.size() && text[next] == '-')
            {
                // When the remaining groups fail, the loop goes on to the shorter length. The
                // recursion is at most four calls deep, one per group.
                if (const auto end = matchKeyGroups (text, next + 1, groupIndex + 1); end != npos)
                    return end;
            }
        }

        return npos;
    }
} // namespace

std::string maskKeyShapedTokens (std::string_view text)
{
    std::string out;
    out.reserve (text.size());

    for (size_t i = 0; i < text.size();)
    {
        // A match may start only at the beginning of a word, so the tail of a longer word is not
        // taken for a first group.
        if (isAlnum (text[i]) && (i == 0 || ! isWordChar (text[i - 1])))
        {
            if (const auto end = matchKeyGroups (text, i, 0); end != npos)
            {
                out += maskToken (slice (text, i, end));
                // Continues behind the match. With a fifth group in the text, the first four are
                // masked and the rest is copied as it stands.
                i = end;
                continue;
            }
        }

        out += text[i++];
    }

    return out;
}

bool isTokenAt (std::string_view text, size_t position, size_t& length) noexcept
{
    if (position >= text.size() || text[position] != '[')
        return false;

    for (auto kind : { "PATH_", "SET_", "TRACK_", "CLIP_", "AUDIO_" })
    {
        const std::string_view prefix{ kind };

        if (! startsWithAt (text, position + 1, prefix))
            continue;

        const auto digitsStart = position + 1 + prefix.size();
        const auto digitsEnd = skipWhile (text, digitsStart, isDigit);

        // Needs at least one digit and the closing bracket. "[PATH_12]" sets the length to 9, both
        // brackets included; without a match the length is left as it was.
        if (digitsEnd > digitsStart && digitsEnd < text.size() && text[digitsEnd] == ']')
        {
            length = digitsEnd + 1 - position;
            return true;
        }
    }

    return false;
}

namespace
{
    /** True when the byte beside an occurrence continues the word or number that the
        occurrence's edge byte belongs to; beyond is the byte one further out (or 0). */
    bool continuesName (char edge, char neighbour, char beyond) noexcept
    {
        // A name that ends in punctuation has no word to continue on that side, so its edge counts
        // as a boundary.
        if (! isWordChar (edge))
            return false;

        // The second half protects decimal numbers: "4" is not whole inside "4.5", but it is in
        // "4." at the end of a sentence.
        return isWordChar (neighbour) || (isDigit (edge) && neighbour == '.' && isDigit (beyond));
    }

    bool isWholeOccurrence (std::string_view text, size_t start, size_t length) noexcept
    {
        const auto end = start + length;

        // Looks leftwards, so the byte further out is two before the start; a zero byte stands in
        // where the text has none.
        if (start > 0 && continuesName (text[start], text[start - 1], start > 1 ? text[start - 2] : '\0'))
            return false;

        if (end < text.size()
            && continuesName (text[end - 1], text[end], end + 1 < text.size() ? text[end + 1] : '\0'))
            return false;

        return true;
    }
} // namespace

namespace
{
    std::string replaceOccurrences (std::string_view text,
                                    std::string_view name,
                                    std::string_view replacement,
                                    bool wholeOnly)
    {
        // An empty name would be found at each position without moving the search on, and the loop
        // below would not end.
        if (name.empty())
            return std::string (text);

        std::vector<Span> tokens; // spans of placeholder tokens already in the text

        for (auto open = text.find ('['); open != npos; open = text.find ('[', open + 1))
            if (size_t length = 0; isTokenAt (text, open, length))
                tokens.push_back ({ open, open + length });

        std::string out;
        size_t copied = 0, nextToken = 0;

        // The search resumes in the original text from copied, so inserted replacements are not
        // searched again. Both branches below move copied forward, which ends the loop.
        for (auto found = text.find (name); found != npos; found = text.find (name, copied))
        {
            // Occurrences are met from left to right, so a token that ends before this one can be
            // dropped for good.
            while (nextToken < tokens.size() && tokens[nextToken].end <= found)
                ++nextToken;

            // True for any overlap, not just full containment: the name "PATH" inside "[PATH_1]"
            // is left alone.
            const bool insideToken =
                nextToken < tokens.size() && tokens[nextToken].start < found + name.size();

            if (! insideToken && (! wholeOnly || isWholeOccurrence (text, found, name.size())))
            {
                out.append (slice (text, copied, found));
                out.append (replacement);
                copied = found + name.size();
            }
            else
            {
                // Moves on by one byte instead of the name's length, so an occurrence overlapping
                // the refused one is still found.
                out.append (slice (text, copied, found + 1));
                copied = found + 1;
            }
        }

        out.append (text.substr (copied));
        return out;
    }
} // namespace

// Replaces "Vox" in "Vox 2" but not in "Vox2", where the digit continues the word.
std::string replaceWholeName (std::string_view text, std::string_view name, std::string_view replacement)
{
    return replaceOccurrences (text, name, replacement, true);
}

// Also replaces inside longer words, so "Vox2" keeps just its "2" behind the replacement.
// Placeholder tokens stay protected here too.
std::string replaceNameAnywhere (std::string_view text, std::string_view name, std::string_view replacement)
{
    return replaceOccurrences (text, name, replacement, false);
}
} // namespace orvantide::sanitizer
