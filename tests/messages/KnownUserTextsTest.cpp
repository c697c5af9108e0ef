/*
 * Checks how a message is recognised as one of the program's own texts. A message is first
 * normalised, then compared with listed texts that have been split at their placeholders, and what
 * stands in a placeholder is captured as a value. Strict mode also refuses a match whose value
 * looks technical, such as a path or an error code. The later tests run this over the complete
 * fixed list and problem catalogue, and then check the helpers that find paths, technical values
 * and whole words.
 */
#include "messages/FixedUserTexts.h"
#include "messages/KnownUserTexts.h"
#include "messages/ProblemCatalogueLink.h"
#include "messages/SupportAddress.h"

#include <gtest/gtest.h>

using namespace orvantide::messages;

namespace
{
// A plain juce::String constructor expects ASCII, so texts with accents or curly quotes have to be
// decoded as UTF-8.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Normalising makes texts equal that differ only in product name, aligner name, button name or
// typography. Replacements work on whole words: "telvas" and "vocalign 70" stay, while "TELVA"
// becomes "kivo" and "VocAlign 7" becomes "vocalign". A backslash followed by n counts as a space,
// and letters outside ASCII keep their case.
TEST (NormaliseUserText, Examples)
{
    struct Case
    {
        const char *input, *expected;
    };

    for (const auto& c : {
             Case{ "Curly\xE2\x80\x99s \xE2\x80\xA6 text\\nhere", "curly's ... text here" },
             Case{ "  Press Add Dub  again", "press edit again" },
             Case{ "press add dubs", "press add dubs" },
             Case{ "Press + Add selected clip, then Press Set Guide or press align.",
                   "press edit, then press edit or press edit." },
             Case{ "TELVA and KIVO; telvas", "kivo and kivo; telvas" },
             Case{ "VocAlign 7, Sync Vx, Built-in, VocAlign 6 and vocalign 70",
                   "vocalign, vocalign, vocalign, vocalign and vocalign 70" },
             Case{ "a\t\r\n\v\f b  ", "a b" },
             Case{ "\\n", "" },
             Case{ "\xE2\x80\x99", "'" },
             Case{ "\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89" },
         })
    {
        EXPECT_EQ (normaliseUserText (utf8 (c.input)), utf8 (c.expected)) << c.input;
    }
}

// Splitting gives one more piece than there are placeholders, and the pieces are already in lower
// case. Two placeholders side by side leave an empty piece between them.
TEST (SplitAtPlaceholders, PiecesBetweenPlaceholders)
{
    EXPECT_EQ (splitAtPlaceholders ("{product} couldn't open {clip}."),
               (UserTextPieces{ "", " couldn't open ", "." }));
    EXPECT_EQ (splitAtPlaceholders ("{*}{*}"), (UserTextPieces{ "", "", "" }));
    EXPECT_EQ (splitAtPlaceholders ("No placeholder."), (UserTextPieces{ "no placeholder." }));
    // "{}" and "{Clip_Name}" are placeholders here, while "{1}" and "{a b}" remain ordinary text
    // in the first piece.
    EXPECT_EQ (splitAtPlaceholders ("{1} {a b} {} {Clip_Name}"), (UserTextPieces{ "{1} {a b} ", " ", "" }));
    EXPECT_EQ (splitAtPlaceholders ("open { and }{x"), (UserTextPieces{ "open { and }{x" }));
}

// The first piece must start the text and the last must end it. What lies between the pieces is
// returned as the values. The text has to be normalised beforehand, because the pieces are in
// lower case.
TEST (MatchesPieces, CapturesValuesInOrder)
{
    const auto pieces = splitAtPlaceholders ("{product} couldn't open {clip}.");
    std::vector<std::string> values;

    ASSERT_TRUE (matchesPieces (pieces, "kivo couldn't open take 3.", &values));
    EXPECT_EQ (values, (std::vector<std::string>{ "kivo", "take 3" }));

    EXPECT_FALSE (matchesPieces (pieces, "kivo couldn't open take 3"));
    EXPECT_FALSE (matchesPieces (pieces, "kivo could not open take 3."));

    // A middle piece must be found before the last piece begins.
    const auto twoValues = splitAtPlaceholders ("{*} and {*} and");
    EXPECT_TRUE (matchesPieces (twoValues, "a and b and"));
    // The last piece " and" already takes the end of "a and", which leaves no room for the middle
    // piece " and ".
    EXPECT_FALSE (matchesPieces (twoValues, "a and"));

    // Without a placeholder there is a single piece, and it has to equal the whole text.
    const auto exact = splitAtPlaceholders ("Orvantide error");
    EXPECT_TRUE (matchesPieces (exact, "orvantide error"));
    EXPECT_FALSE (matchesPieces (exact, "orvantide error!"));
    EXPECT_FALSE (matchesPieces (exact, "orvantide erro"));
}

TEST (KnownUserTexts, MatchesByListWithStrictMode)
{
    // The first list is the catalogue and the second the fixed texts. A match reports its position
    // within the list that was searched.
    const KnownUserTexts texts (
        { "Nothing changed.", "{product} couldn't open {clip}.", "TELVA can't use VocAlign 7." },
        { "Orvantide error", "{product} couldn't open {clip}." });

    juce::StringArray values;
    auto match = texts.matches (
        KnownUserTexts::List::catalogue, normaliseUserText ("KIVO couldn't open Take 3."), false, &values);
    EXPECT_TRUE (match.found);
    EXPECT_EQ (match.index, 1);
    // Values come from the normalised message, so the original capitals are gone.
    EXPECT_EQ (values, (juce::StringArray{ "kivo", "take 3" }));

    EXPECT_TRUE (
        texts
            .matches (KnownUserTexts::List::catalogue, normaliseUserText ("KIVO couldn't open Take 3."), true)
            .found);

    // The value captured for the clip is "error: access denied", which looks technical. The loose
    // search accepts it and the strict one does not.
    const auto technical = normaliseUserText ("KIVO couldn't open error: access denied.");
    EXPECT_TRUE (texts.matches (KnownUserTexts::List::catalogue, technical, false).found);
    EXPECT_FALSE (texts.matches (KnownUserTexts::List::catalogue, technical, true).found);

    // Both this message and the third catalogue text normalise to "kivo can't use vocalign.",
    // hence index 2.
    match =
        texts.matches (KnownUserTexts::List::catalogue, normaliseUserText ("KIVO can't use Sync Vx."), true);
    EXPECT_TRUE (match.found);
    EXPECT_EQ (match.index, 2);

    match = texts.matches (KnownUserTexts::List::fixed, normaliseUserText ("orvantide ERROR"), true);
    EXPECT_TRUE (match.found);
    EXPECT_EQ (match.index, 0);

    // The text is in the catalogue, but a search of the fixed list must not find it there.
    EXPECT_FALSE (
        texts.matches (KnownUserTexts::List::fixed, normaliseUserText ("Nothing changed."), false).found);
    EXPECT_FALSE (texts.matches (KnownUserTexts::List::fixed, "", false).found);
}

TEST (FixedUserTexts, HoldsTheWholeList)
{
    const auto& texts = orvantide::messages::fixedUserTexts();
    // The size and the positions used below are part of the check, so adding, removing or moving a
    // text means updating them here.
    ASSERT_EQ (texts.size(), 1331u);
    EXPECT_EQ (texts.front(), "1 more wasn't added.");
    EXPECT_EQ (texts.back(), "{*}Orvantide needs Live 12.3 or later. Update Live, then reopen your Set.");

    const std::string address = orvantide::messages::supportEmailAddress;
    EXPECT_EQ (
        texts[1195],
        "Orvantide hasn't tested this version yet. It should work like the tested ones ({*}). If anything "
        "doesn't, write to "
            + address + ".");
    EXPECT_EQ (
        texts[1196],
        "Orvantide hasn't tested this version yet. It should work like the tested ones. If anything doesn't, "
        "write to "
            + address + ".");

    // No text may still hold this marker; the two texts above carry the address itself.
    for (const auto& text : texts)
        EXPECT_EQ (text.find ('@' + std::string ("SUPPORT")), std::string::npos);
}

// Every text of both lists is one of the program's own texts, even in strict mode.
TEST (KnownUserTexts, EveryListedTextIsKnown)
{
    const auto& known = knownUserTexts();
    const auto& fixed = orvantide::messages::fixedUserTexts();
    ASSERT_EQ (known.fixedTexts().size(), fixed.size());

    for (size_t i = 0; i < fixed.size(); ++i)
    {
        // A listed text is used here as a message, so its own "{*}" can be captured as a value and
        // must not count as technical.
        const auto match =
            known.matches (KnownUserTexts::List::fixed, normaliseUserText (utf8 (fixed[i].c_str())), true);
        EXPECT_TRUE (match.found) << fixed[i];
        // An earlier text may match first, for example when two differ only in the product name. A
        // later index would mean that the text did not match its own entry.
        EXPECT_LE (match.index, (int) i) << fixed[i];
    }

    const auto catalogue = orvantide::messages::problemCatalogueRowTexts();
    ASSERT_EQ (known.catalogueTexts().size(), catalogue.size());

    for (size_t i = 0; i < catalogue.size(); ++i)
        EXPECT_TRUE (known
                         .matches (KnownUserTexts::List::catalogue,
                                   normaliseUserText (utf8 (catalogue[i].c_str())),
                                   true)
                         .found)
            << catalogue[i];
}

TEST (KnownUserTexts, FixedListWithValues)
{
    const auto& known = knownUserTexts();

    // Both product names normalise to the same word, so either message leads to the one entry
    // written with TELVA.
    for (auto text : { "TELVA aligns up to 8 Dubs at once.", "KIVO aligns up to 8 Dubs at once." })
    {
        juce::StringArray values;
        const auto match =
            known.matches (KnownUserTexts::List::fixed, normaliseUserText (text), true, &values);
        ASSERT_TRUE (match.found) << text;
        EXPECT_EQ (orvantide::messages::fixedUserTexts()[(size_t) match.index],
                   "TELVA aligns up to {*} Dubs at once.");
        EXPECT_EQ (values, juce::StringArray{ "8" });
    }

    // A technical value in a placeholder keeps a message out in strict mode.
    for (auto value :
         { "C:\\Users\\me\\take.wav", "0x80004005", "std::bad_alloc", "error: denied", "/home/me/a/b" })
    {
        const auto message =
            normaliseUserText (juce::String ("TELVA aligns up to ") + value + " Dubs at once.");
        // The loose search finds the same message, which shows that the strict refusal comes from
        // the value and not from the wording.
        EXPECT_TRUE (known.matches (KnownUserTexts::List::fixed, message, false).found) << value;
        EXPECT_FALSE (known.matches (KnownUserTexts::List::fixed, message, true).found) << value;
    }
}

TEST (LooksTechnical, TechnicalAndPlainValues)
{
    for (auto text : { "undefined",
                       "see /usr/lib/x",
                       "c:/temp",
                       "\\\\server\\share",
                       "error: access denied",
                       "[object Object]",
                       "x:\\",
                       "(C:\\x",
                       "std::bad_alloc",
                       "vector::_M_range_check: __n",
                       "HRESULT 0x80004005",
                       "Access violation at 0X0000ABCD",
                       "/home/me/take.wav" })
        EXPECT_TRUE (looksTechnical (text)) << text;

    // These are near misses of the values above. "undefined" counts only alone and in lower case,
    // "0x12" has too few digits, and "a0x1234" has a letter in front of the zero.
    for (auto text : { "and/or",
                       "12:30",
                       "Undefined",
                       "undefined here",
                       "0x12",
                       "a0x1234",
                       "Take 3",
                       "8",
                       "Lead Vox",
                       "A: B",
                       "::",
                       "Options \xE2\x80\xBA Settings",
                       "" })
        EXPECT_FALSE (looksTechnical (utf8 (text))) << text;
}

TEST (ContainsWindowsPath, DriveAndNetworkPaths)
{
    for (auto text : { "(C:\\x", "c:/temp", "D:\\", "\\\\server", "at \\\\1" })
        EXPECT_TRUE (containsWindowsPath (text)) << text;

    // A drive needs a single letter, a colon and a slash, so "abc:/x" and "C:x" fail. Two
    // backslashes followed by a space do not begin a network path.
    for (auto text : { "abc:/x", "1:/x", "C:", "C:x", "\\\\ x", "12:30", "" })
        EXPECT_FALSE (containsWindowsPath (text)) << text;
}

TEST (ContainsWindowsPath, PosixAbsolutePathsOnPosixSystems)
{
#if defined(_WIN32)
    constexpr bool posixPathsCount = false;
#else
    constexpr bool posixPathsCount = true;
#endif

    // On POSIX systems an absolute path counts at the start of the text or after a bracket or
    // quote. On Windows the same texts must give false.
    for (auto text : { "/home/me/x", "see (/tmp/a.wav)", "'/Users/me/Music/x'" })
        EXPECT_EQ (containsWindowsPath (text), posixPathsCount) << text;

    // A slash inside a word or address does not start a path, and neither does a single part such
    // as "/tmp". This holds on both kinds of system.
    for (auto text : { "and/or", "https://host/x", "/tmp", "a /b", "1/2/3" })
        EXPECT_FALSE (containsWindowsPath (text)) << text;
}

TEST (ReplaceWholeWord, OnlyWholeWordsAndNeverInsideTheReplacement)
{
    std::string text = "kivo_x akivo kivo kivo2 (kivo)";
    // The replacement contains the searched word, so the search has to go on behind the inserted
    // text or it would find its own output again. Underscores and digits belong to a word, which
    // keeps "kivo_x" and "kivo2" unchanged.
    replaceWholeWord (text, "kivo", "kivo kivo");
    EXPECT_EQ (text, "kivo_x akivo kivo kivo kivo2 (kivo kivo)");

    // Words at the very start and end of the text are replaced too, while "aaa" stays although it
    // contains "aa".
    text = "aa aaa aa";
    replaceWholeWord (text, "aa", "b");
    EXPECT_EQ (text, "b aaa b");
}
} // namespace
