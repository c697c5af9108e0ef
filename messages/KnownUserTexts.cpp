/*
 * Recognises the program's own texts in a message, even when values fill their placeholders. Both
 * sides go through the same normalise: known texts when splitAtPlaceholders cuts them into literal
 * pieces, messages before matchesPieces fits them to those pieces. A change to the folding
 * therefore moves both sides together, and a message that skips it will often fail to match.
 * KnownUserTexts holds the two split lists and does not change them after construction. The path,
 * code and name tests are separate and judge the captured values or a whole text.
 */
#include "messages/KnownUserTexts.h"

#include "messages/FixedUserTexts.h"
#include "messages/ProblemCatalogueLink.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace
{
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum (char c) noexcept { return isDigit (c) || isLetter (c); }
// Bytes of non-ASCII characters belong to none of these classes, so an accented letter next to a
// word counts as a word boundary.
bool isWordByte (char c) noexcept { return isAlnum (c) || c == '_'; }
bool isHexDigit (char c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Capitals need no place here, because texts are lower-cased before they are split; a name with a
// digit in it stays literal text.
bool isPlaceholderByte (char c) noexcept { return (c >= 'a' && c <= 'z') || c == '_' || c == '*'; }

bool contains (std::string_view text, std::string_view part) noexcept
{
    return text.find (part) != std::string_view::npos;
}

void replaceAll (std::string& text, std::string_view from, std::string_view to)
{
    // The search goes on behind the replacement, so a replacement that contains the searched text
    // cannot loop forever.
    for (auto found = text.find (from); found != std::string::npos;
         found = text.find (from, found + to.size()))
        text.replace (found, from.size(), to);
}

std::string toBytes (const juce::String& text) { return text.toStdString(); }

juce::String fromBytes (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

/** A slash at the start or behind whitespace, a letter, and a second slash before the next
    blank, tab or line feed. */
bool containsUnixLikePath (std::string_view text) noexcept
{
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        // Whitespace is required before the slash, so "(/home/me/x)" is not found here, though
        // containsPosixAbsolutePath does find it.
        if (text[i] != '/' || (i > 0 && ! isSpace (text[i - 1])) || ! isLetter (text[i + 1]))
            continue;

        for (auto j = i + 2; j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n'; ++j)
            if (text[j] == '/')
                return true;
    }

    return false;
}

/** An absolute POSIX path: a slash not behind a letter or digit, then a letter, and a second
    slash before the next blank, tab or line feed. */
bool containsPosixAbsolutePath (std::string_view text) noexcept
{
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        // A slash behind another one is left out so that "https://host/x" stays a web address.
        if (text[i] != '/' || (i > 0 && (isAlnum (text[i - 1]) || text[i - 1] == '/'))
            || ! isLetter (text[i + 1]))
            continue;

        // Without a second slash there is no path: "/mute" alone passes as an ordinary word.
        for (auto j = i + 2; j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n'; ++j)
            if (text[j] == '/')
                return true;
    }

    return false;
}

/** "0x" and at least four hexadecimal digits, not inside a word ("0x80004005"). */
bool containsHexCode (std::string_view text) noexcept
{
    // Six bytes are the shortest possible hit. Adding to i, instead of subtracting from the
    // unsigned size, keeps a short text from wrapping round.
    for (size_t i = 0; i + 5 < text.size(); ++i)
    {
        if (text[i] != '0' || (text[i + 1] != 'x' && text[i + 1] != 'X')
            || (i > 0 && isWordByte (text[i - 1])))
            continue;

        size_t digits = 0;

        while (i + 2 + digits < text.size() && isHexDigit (text[i + 2 + digits]))
            ++digits;

        // "0x12" has too few digits to count, so the search goes on.
        if (digits >= 4)
            return true;
    }

    return false;
}

/** A C++ qualified name: "::" directly behind a letter, digit or "_" ("std::bad_alloc"). */
bool containsQualifiedName (std::string_view text) noexcept
{
    for (auto found = text.find ("::"); found != std::string_view::npos; found = text.find ("::", found + 1))
        if (found > 0 && isWordByte (text[found - 1]))
            return true;

    return false;
}
} // namespace

namespace orvantide::usertext
{
std::string normalise (std::string_view input)
{
    std::string text (input);

    if (text.size() > 2)
    {
        replaceAll (text, "\xE2\x80\x99", "'");
        replaceAll (text, "\xE2\x80\xA6", "...");
    }

    // This is a backslash followed by the letter n, not a real line feed. It is turned into a
    // blank before the folding below, so it merges with the blanks around it.
    if (text.size() > 1)
        replaceAll (text, "\\n", " ");

    std::string folded;
    folded.reserve (text.size());

    for (auto c : text)
    {
        if (isSpace (c))
        {
            // A blank is added only behind other text, which drops leading blanks and shrinks each
            // run to one; at most one is then left at the end.
            if (! folded.empty() && folded.back() != ' ')
                folded += ' ';
        }
        else
        {
            folded += (c >= 'A' && c <= 'Z') ? char (c - 'A' + 'a') : c;
        }
    }

    while (! folded.empty() && folded.back() == ' ')
        folded.pop_back();

    // These phrases are lower case with single blanks, so they can only be found after the
    // folding: "Press  Align" first becomes "press align", then "press edit".
    for (auto phrase : { "press + add selected clip", "press add dub", "press set guide", "press align" })
        orvantide::messages::replaceWholeWord (folded, phrase, "press edit");

    // With the product words made equal, a text written for one product also matches when it names
    // the other. Values captured later carry these changes too.
    orvantide::messages::replaceWholeWord (folded, "telva", "kivo");

    // Whole words only: "vocalign 6" becomes "vocalign", but "vocalign 65" stays as it is.
    for (auto engine : { "vocalign 6", "vocalign 7", "sync vx", "built-in" })
        orvantide::messages::replaceWholeWord (folded, engine, "vocalign");

    return folded;
}

bool containsUnixPath (std::string_view text) noexcept { return containsPosixAbsolutePath (text); }

bool containsWindowsPath (std::string_view text) noexcept
{
    for (size_t i = 0; i + 2 < text.size(); ++i)
    {
        const bool drivePath = isLetter (text[i]) && text[i + 1] == ':'
                               && (text[i + 2] == '/' || text[i + 2] == '\\')
                               && (i == 0 || ! isAlnum (text[i - 1]));
        const bool networkPath = text[i] == '\\' && text[i + 1] == '\\' && isAlnum (text[i + 2]);

        if (drivePath || networkPath)
            return true;
    }

#if ! defined(_WIN32)
    if (containsPosixAbsolutePath (text))
        return true;
#endif

    return false;
}

bool looksTechnical (std::string_view text) noexcept
{
    // Only "undefined" must be the whole text; the others count anywhere in it. The words are
    // compared in lower case, so "Error:" is found only once the text has been normalised.
    return text == "undefined" || contains (text, "error:") || contains (text, "[object")
           || contains (text, ":\\") || containsWindowsPath (text) || containsUnixLikePath (text)
           || containsQualifiedName (text) || containsHexCode (text);
}
} // namespace orvantide::usertext

namespace orvantide::messages
{
void replaceWholeWord (std::string& text, std::string_view word, std::string_view replacement)
{
    // An empty word is found at every position, so the loop below might never end.
    if (word.empty())
        return;

    for (auto found = text.find (word); found != std::string::npos;)
    {
        const auto end = found + word.size();
        const bool whole = (found == 0 || ! isWordByte (text[found - 1]))
                           && (end >= text.size() || ! isWordByte (text[end]));

        if (whole)
        {
            // Going on behind the replacement means that replaced text is not searched again.
            text.replace (found, word.size(), replacement);
            found = text.find (word, found + replacement.size());
        }
        else
        {
            found = text.find (word, found + 1);
        }
    }
}

// "Track {name} is {*}." gives the pieces "track ", " is " and ".". The placeholder names are
// dropped, so only their positions matter later.
UserTextPieces splitAtPlaceholders (std::string_view input)
{
    const auto text = orvantide::usertext::normalise (input);
    UserTextPieces pieces;
    std::string current;

    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '{')
        {
            const auto close = text.find ('}', i + 1);

            // An empty pair "{}" passes this test as well and counts as a placeholder; a brace
            // with no such partner stays literal text.
            if (close != std::string::npos
                && std::all_of (text.begin() + (long) i + 1, text.begin() + (long) close, isPlaceholderByte))
            {
                pieces.push_back (std::move (current));
                current.clear();
                // The loop's own step then moves past the closing brace.
                i = close;
                continue;
            }
        }

        current += text[i];
    }

    // The last piece is added even when empty, so the result has one piece more than there are
    // placeholders and is never empty.
    pieces.push_back (std::move (current));
    return pieces;
}

// The first and last pieces are fixed to the ends of the text, and those between are searched from
// left to right. With the pieces "track ", " is " and ".", the text "track lead is muted." has its
// values between 6 and 19: " is " is found at 10, which gives "lead" and then "muted". A failed
// match leaves captured empty.
bool matchesPieces (const UserTextPieces& pieces, std::string_view text, std::vector<std::string>* captured)
{
    if (captured != nullptr)
        captured->clear();

    if (pieces.empty())
        return false;

    // A text without placeholders must be equal as a whole and captures nothing.
    if (pieces.size() == 1)
        return text == pieces.front();

    const auto& first = pieces.front();
    const auto& last = pieces.back();
    const auto n = text.size();

    // The length test comes first so that the two ends cannot share bytes: "ab" and "ba" must not
    // both fit "aba". It also keeps n - last.size() from wrapping.
    if (n < first.size() + last.size() || text.substr (0, first.size()) != first
        || text.substr (n - last.size()) != last)
        return false;

    const auto valuesEnd = n - last.size();
    std::vector<std::string> values;
    auto position = first.size();

    for (size_t i = 1; i + 1 < pieces.size(); ++i)
    {
        // The leftmost place leaves the most room for later pieces, so no second try is needed to
        // decide on a match. It does settle the values: "track what is it is muted." gives "what"
        // and "it is muted".
        const auto found = text.find (pieces[i], position);

        // A middle piece must not reach into the bytes kept for the last one.
        if (found == std::string_view::npos || found + pieces[i].size() > valuesEnd)
            return false;

        values.emplace_back (text.substr (position, found - position));
        position = found + pieces[i].size();
    }

    values.emplace_back (text.substr (position, valuesEnd - position));

    if (captured != nullptr)
        *captured = std::move (values);

    return true;
}

KnownUserTexts::KnownUserTexts (const std::vector<std::string>& catalogueRowTexts,
                                const std::vector<std::string>& fixedListTexts)
{
    // The order is kept, because matches reports an entry's position in its list as the index.
    for (const auto& text : catalogueRowTexts)
        catalogue.push_back (splitAtPlaceholders (text));

    for (const auto& text : fixedListTexts)
        fixed.push_back (splitAtPlaceholders (text));
}

KnownUserTexts::Match KnownUserTexts::matches (List list,
                                               const juce::String& normalisedText,
                                               bool strict,
                                               juce::StringArray* capturedValues) const
{
    const auto& entries = list == List::catalogue ? catalogue : fixed;
    const auto text = toBytes (normalisedText);
    std::vector<std::string> values;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (! matchesPieces (entries[i], text, &values))
            continue;

        // A technical value rules out this entry only; a later one may still match with plain
        // values.
        if (strict
            && std::any_of (values.begin(),
                            values.end(),
                            [] (const std::string& v) { return orvantide::usertext::looksTechnical (v); }))
            continue;

        // The caller's array is touched only on a match; otherwise it keeps what it held.
        if (capturedValues != nullptr)
        {
            capturedValues->clear();

            for (const auto& value : values)
                capturedValues->add (fromBytes (value));
        }

        return { true, (int) i };
    }

    return {};
}

namespace
{
    /** An entry's pieces cut where its first sentence ends: the full stop of the first ". " in
        its own words. Nothing when its words hold none. */
    std::optional<std::pair<UserTextPieces, UserTextPieces>>
    splitAtFirstSentence (const UserTextPieces& pieces)
    {
        // For "track {*} is muted. press edit." the title becomes "track ", " is muted." and the
        // rest "press edit.". A full stop at the very end has no blank behind it and does not
        // split.
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const auto stop = pieces[i].find (". ");

            if (stop == std::string::npos)
                continue;

            UserTextPieces title (pieces.begin(), pieces.begin() + (long) i);
            title.push_back (pieces[i].substr (0, stop + 1));
            // The blank behind the full stop is left out, since normalising the rest of a message
            // drops its leading blank as well.
            UserTextPieces rest{ pieces[i].substr (stop + 2) };
            rest.insert (rest.end(), pieces.begin() + (long) i + 1, pieces.end());
            return std::make_pair (std::move (title), std::move (rest));
        }

        return {};
    }

    /** The characters up to and with the full stop at which the message splits into the two
        parts, or -1. */
    int titleLengthAlong (const juce::String& message, const std::pair<UserTextPieces, UserTextPieces>& parts)
    {
        // The place is searched in the message itself, because folding changes lengths and a
        // position in the normalised text would not fit. In "Track Mr. Vox is muted. Press Edit."
        // the stop behind "Mr" fails, as "track mr." lacks " is muted."; the next one fits and
        // gives 23.
        for (auto stop = message.indexOfChar ('.'); stop >= 0; stop = message.indexOfChar (stop + 1, '.'))
        {
            // Behind the last character stands the terminating zero, which is no whitespace, so a
            // full stop that ends the message is passed over.
            if (! juce::CharacterFunctions::isWhitespace (message[stop + 1]))
                continue;

            if (matchesPieces (parts.first, toBytes (normaliseUserText (message.substring (0, stop + 1))))
                && matchesPieces (parts.second, toBytes (normaliseUserText (message.substring (stop + 1)))))
                return stop + 1;
        }

        return -1;
    }
} // namespace

int KnownUserTexts::titleLength (const juce::String& message) const
{
    const auto text = toBytes (normaliseUserText (message));

    for (const auto* entries : { &catalogue, &fixed })
    {
        for (const auto& pieces : *entries)
        {
            if (! matchesPieces (pieces, text))
                continue;

            const auto parts = splitAtFirstSentence (pieces);

            if (! parts)
                return message.length();

            // An entry that matches as a whole but gives no fitting full stop does not end the
            // search; later entries are still tried before -1 is returned.
            if (const auto length = titleLengthAlong (message, *parts); length >= 0)
                return length;
        }
    }

    return -1;
}

const KnownUserTexts& knownUserTexts()
{
    static const KnownUserTexts instance (orvantide::messages::problemCatalogueRowTexts(),
                                          orvantide::messages::fixedUserTexts());
    return instance;
}

// This function and the three below only convert between JUCE strings and UTF-8 bytes, so each
// rule is kept in one place, in orvantide::usertext.
juce::String normaliseUserText (const juce::String& text)
{
    return fromBytes (orvantide::usertext::normalise (toBytes (text)));
}

bool looksTechnical (const juce::String& text)
{
    return orvantide::usertext::looksTechnical (toBytes (text));
}

bool containsUnixPath (const juce::String& text)
{
    return orvantide::usertext::containsUnixPath (toBytes (text));
}

bool containsWindowsPath (const juce::String& text)
{
    return orvantide::usertext::containsWindowsPath (toBytes (text));
}
} // namespace orvantide::messages
