/*
 * Compares hand-written line matchers with slower but simpler models of the same rules, on
 * thousands of generated lines per test. A LineGenerator with a fixed seed joins pieces picked to
 * sit on the edge between matching and not matching. Each line then goes through the model, which
 * is a regular expression or a direct reading of the rule, and through the matcher, and the
 * results must agree in full. The path tests build on shared start patterns and on splitByPattern.
 * The last tests check fixed examples for masking, role words and whole-name replacement.
 */
#include "shared/DiagnosticLinePatterns.h"
#include "shared/DiagnosticPaths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <regex>

// The hand-written matchers must give exactly what the ECMAScript patterns they stand for give.
// std::regex is safe on the short generated lines used here, so it serves as the reference.
namespace
{
using namespace orvantide::sanitizer;

/** Lines assembled from a template: each slot picks one of its choices at random. */
class LineGenerator
{
public:
    // Each test passes its own fixed seed, so a failing line comes up again on the next run with
    // the same standard library.
    explicit LineGenerator (unsigned seed)
        : random (seed)
    {
    }

    // Takes one choice from each slot in order, so the slots spell out a line from left to right.
    // An empty choice leaves its slot out.
    std::string make (const std::vector<std::vector<std::string>>& slots)
    {
        std::string line;

        for (const auto& choices : slots)
            line += choices[pick (choices.size())];

        return line;
    }

    std::string fromFragments (const std::vector<std::string>& fragments, size_t maxCount)
    {
        std::string line;
        // The + 1 makes maxCount itself possible. A count of 0 gives the empty line, which is
        // worth testing too.
        const auto count = pick (maxCount + 1);

        for (size_t i = 0; i < count; ++i)
            line += fragments[pick (fragments.size())];

        return line;
    }

private:
    // The count must be at least 1: with 0 the upper bound would wrap round to the largest size_t
    // and the index would run off the list.
    size_t pick (size_t count) { return std::uniform_int_distribution<size_t> (0, count - 1) (random); }

    std::mt19937 random;
};

constexpr int casesPerPattern = 20000;

// An optional group that took no part gives empty text, so it can be compared directly with a
// plain string field.
std::string group (const std::smatch& m, int i) { return m[i].matched ? m[i].str() : std::string(); }

// The empty choice removes a blank where the pattern may demand one, and the tab catches matchers
// that accept only spaces.
const std::vector<std::string> blanks{ "", " ", "  ", "\t" };

TEST (DiagnosticLinePatterns, ClipSummaryMatchesThePattern)
{
    // The lazy groups take the shortest text that still lets the whole line match. Dub: a on "t" @
    // 1 beats, 2 beats long [a] gives the clip a, the track t, the position "1 beats, 2 beats
    // long" and the audio a.
    const std::regex pattern (
        R"re(^(Guide|Dub):\s*(.*?)\s+on\s+"(.*?)"\s+@\s+([0-9.]+\s+beats,\s+[0-9.]+\s+beats long)(?:\s+\[(.*?)\])?$)re");
    LineGenerator generator (1);
    int matched = 0;

    for (int i = 0; i < casesPerPattern; ++i)
    {
        // Repeated choices raise the odds of a valid piece. With this many slots, a line matches
        // only if every one of them fits, and evenly weighted choices would leave few matches.
        const auto line = generator.make ({ { "Guide:", "Dub:", "Guide:", "Dub:", "Guide" },
                                            blanks,
                                            { "", "a", "a b", "on", " on \"x\"", "a on \"b\" @", "\" on" },
                                            blanks,
                                            { "on", "on", "no", "" },
                                            blanks,
                                            { "\"" },
                                            { "", "t", "t\" @ 1", "\" @ 2 beats, 3 beats long", "\" " },
                                            { "\"", "" },
                                            blanks,
                                            { "@", "@", "" },
                                            blanks,
                                            { "1", "1.5", "", "." },
                                            blanks,
                                            { "beats,", "beats" },
                                            blanks,
                                            { "2", "" },
                                            blanks,
                                            { "beats long" },
                                            { "", " [a]", " []", "  [a] [b]", " [", "]", " x", " [a]]" } });
        std::smatch expected;
        const bool expectedFound = std::regex_match (line, expected, pattern);
        const auto actual = matchClipSummary (line);

        // ASSERT is needed here, not EXPECT, because the fields are read through actual afterwards
        // and it must hold a value by then.
        ASSERT_EQ (actual.has_value(), expectedFound) << line;

        if (! expectedFound)
            continue;

        ++matched;
        EXPECT_EQ (actual->role, group (expected, 1)) << line;
        EXPECT_EQ (actual->clip, group (expected, 2)) << line;
        EXPECT_EQ (actual->track, group (expected, 3)) << line;
        EXPECT_EQ (actual->position, group (expected, 4)) << line;
        // Presence is compared apart from the text: " []" yields an audio that is present but
        // empty, which is not the same as no brackets at all.
        EXPECT_EQ (actual->audio.has_value(), expected[5].matched) << line;

        if (actual->audio)
        {
            EXPECT_EQ (*actual->audio, group (expected, 5)) << line;
        }
    }

    // Without a lower bound the test would still pass if the generator made only lines that
    // neither side accepts.
    EXPECT_GT (matched, 100);
}

TEST (DiagnosticLinePatterns, ConvertingMatchesThePattern)
{
    // The first group is lazy and the last one greedy, so the line splits at the first "to" that
    // works: "Converting Guide from a to b to c" gives a, and then "b to c".
    const std::regex pattern (R"re(^Converting (Guide|Dub) from\s+(.+?)\s+to\s+(.+)$)re");
    LineGenerator generator (2);
    int matched = 0;

    for (int i = 0; i < casesPerPattern; ++i)
    {
        const auto line = generator.make ({ { "Converting " },
                                            { "Guide", "Dub", "Dup" },
                                            { " from" },
                                            blanks,
                                            { "", "a", "a to b", " to ", "to" },
                                            blanks,
                                            { "to", "t" },
                                            blanks,
                                            { "", "b", " ", "b to c" },
                                            blanks });
        std::smatch expected;
        const bool expectedFound = std::regex_match (line, expected, pattern);
        const auto actual = matchConverting (line);

        ASSERT_EQ (actual.has_value(), expectedFound) << line;

        if (expectedFound)
        {
            ++matched;
            EXPECT_EQ (actual->role, group (expected, 1)) << line;
            EXPECT_EQ (actual->from, group (expected, 2)) << line;
            EXPECT_EQ (actual->to, group (expected, 3)) << line;
        }
    }

    // A fiftieth of 20000 cases means more than 400 lines must have matched.
    EXPECT_GT (matched, casesPerPattern / 50);
}

TEST (DiagnosticLinePatterns, ImportedMatchesThePattern)
{
    // Only a sample count at the very end is split off. "Imported a -> p (5 samples) (6 samples)"
    // gives the path "p (5 samples)" and the samples "6 samples".
    const std::regex pattern (R"re(^Imported (.+?) ->\s+(.+?)(?:\s+\((\d+\s+samples)\))?$)re");
    LineGenerator generator (3);
    int withSamples = 0;

    for (int i = 0; i < casesPerPattern; ++i)
    {
        const auto line = generator.make ({ { "Imported " },
                                            { "", "a", "a -> b", " ", "->" },
                                            { " ->", "->", " -> " },
                                            blanks,
                                            { "", "p", "p (1 samples)", " ", "p q" },
                                            { "",
                                              " (12 samples)",
                                              "(3 samples)",
                                              "  (4  samples)",
                                              " (x samples)",
                                              " (5 samples) (6 samples)",
                                              " ( samples)" },
                                            { "", " " } });
        std::smatch expected;
        const bool expectedFound = std::regex_match (line, expected, pattern);
        const auto actual = matchImported (line);

        ASSERT_EQ (actual.has_value(), expectedFound) << line;

        if (expectedFound)
        {
            // Counts lines with a sample count, not all matches, so that the optional last group
            // is known to have been exercised.
            withSamples += expected[3].matched ? 1 : 0;
            EXPECT_EQ (actual->name, group (expected, 1)) << line;
            EXPECT_EQ (actual->path, group (expected, 2)) << line;
            // A missing sample count is an empty string here, whereas the clip summary has an
            // optional for its missing audio.
            EXPECT_EQ (actual->samples, group (expected, 3)) << line;
        }
    }

    EXPECT_GT (withSamples, casesPerPattern / 50);
}

TEST (DiagnosticLinePatterns, ObservedClipFindsAsThePatternDoes)
{
    // The closing part is greedy and runs to the last bracket of the line. In "[observed clip:
    // path=a lengthBeats=1] x ] end" it is " lengthBeats=1] x ]", and " end" is left over.
    const std::regex pattern (R"re((\[observed clip:\s*path=)(.+?)(\s+lengthBeats=.*\]))re");
    LineGenerator generator (4);
    int found = 0;

    for (int i = 0; i < casesPerPattern; ++i)
    {
        // The first slot can put a near miss in front of the real clip, so the matcher has to go
        // on searching after a start that fails.
        const auto line = generator.make ({ { "", "x ", "[observed clip: pat=a] " },
                                            { "[observed clip:", "[observed clip" },
                                            blanks,
                                            { "path=", "pat=" },
                                            { "", "a", "a lengthBeats=1]", " b" },
                                            blanks,
                                            { "lengthBeats=", "length=" },
                                            { "", "1", "]" },
                                            { "]", "", "] x ]", " [observed clip: path=c lengthBeats=2]" },
                                            { "", " end" } });
        std::smatch expected;
        const bool expectedFound = std::regex_search (line, expected, pattern);
        const auto actual = findObservedClip (line);

        ASSERT_EQ (actual.has_value(), expectedFound) << line;

        if (expectedFound)
        {
            ++found;
            // The parts before and after are compared too, so that the five pieces together
            // rebuild the whole line and no character is lost.
            EXPECT_EQ (actual->before, expected.prefix().str()) << line;
            EXPECT_EQ (actual->opening, group (expected, 1)) << line;
            EXPECT_EQ (actual->path, group (expected, 2)) << line;
            EXPECT_EQ (actual->closing, group (expected, 3)) << line;
            EXPECT_EQ (actual->after, expected.suffix().str()) << line;
        }
    }

    EXPECT_GT (found, casesPerPattern / 50);
}

TEST (DiagnosticLinePatterns, IndentedPathMatchesThePattern)
{
    // At least one character other than a blank must follow the root, so a lone "/" is no path.
    // Blanks at the end belong to neither group, and a drive must be a letter, which makes "1:/"
    // fail.
    const std::regex pattern (R"re(^(\s{4,})((?:/|[A-Za-z]:\\|[A-Za-z]:/|\\\\).*[^\s])\s*$)re");
    LineGenerator generator (5);

    for (int i = 0; i < casesPerPattern; ++i)
    {
        const auto line = generator.make ({ { "", "  ", "    ", "\t\t\t\t", "     " },
                                            { "", " ", "\t" },
                                            { "/", "C:\\", "c:/", "\\\\", "x", "", "1:/", "\\" },
                                            { "", "a", " ", "a b", "\\" },
                                            blanks });
        std::smatch expected;
        const bool expectedFound = std::regex_match (line, expected, pattern);
        const auto actual = matchIndentedPath (line);

        ASSERT_EQ (actual.has_value(), expectedFound) << line;

        if (expectedFound)
        {
            EXPECT_EQ (actual->indent, group (expected, 1)) << line;
            EXPECT_EQ (actual->path, group (expected, 2)) << line;
        }
    }
}

// Stands as the replacement in the path tests. The angle brackets show exactly which characters
// were taken as the path: /a b becomes </a b>.
std::string bracketed (std::string_view path)
{
    std::string text (1, '<');
    text.append (path);
    text += '>';
    return text;
}

// The path starts, as patterns matched at one position: each alternative is one form, and the
// length a quoted path's start takes is what the quoted pattern covers.
const std::string componentStart = R"([^\\/\s"])";
// The lookaheads demand a further path character without counting it, so the length stops after
// the separator: $HOME/a gives 6 and c:U\a gives 4. A drive letter followed by digits and a
// separator, such as a:12/, is not a start.
const std::string otherStarts =
    R"(\\\\|~/|~[A-Za-z_][A-Za-z0-9._-]*/(?=[^\\/\s"])|\$(?:[A-Za-z_]\w*|\{[A-Za-z_]\w*\})[\\/](?=[^\\/\s"]))"
    R"(|%[A-Za-z_][\w()]*%[\\/](?=[^\\/\s"])|[A-Za-z]:[\\/])"
    R"(|[A-Za-z]:(?![0-9]+[\\/])[^\\/:"\s]+[\\/](?=[\\/]*[^\\/\s"]))"
    R"(|\\[^\\/\s"](?:[^\\/"]*[^\\/\s"])?[\\/](?=[\\/]*[^\\/\s"]))";
// Inside quotes a single slash is enough to start a path, since the quotes already set it apart
// from the text.
const std::regex quotedStart ("/|" + otherStarts);
// Without quotes a slash path needs a second component: /nfs/a is a start and /nfs alone is not.
// This keeps a stray slash in a sentence from being taken for a path.
const std::regex unquotedStart (R"(/+[^/\s"](?:[^/"]*[^/\s"])?/+[^/\s"]|)" + otherStarts);
// Right after a word character only these well-known top folders start a path, so x/Users/a has
// one at its slash and x/nfs/a has none.
const std::regex
    gluedStart (R"(/+(?:Users|home|Volumes|private|tmp|var|Library|media|mnt|opt|srv|run)/+[^/\s"])"
                R"(|\\(?:Users|home|Volumes|private|tmp|var|Library|media|mnt|opt|srv|run)[\\/]+[^\\/\s"])");

// match_continuous ties the match to the given position, where a plain search would run ahead to a
// later one. Every start form takes at least one character, so 0 can only mean no match.
size_t matchLengthAt (const std::string& text, size_t position, const std::regex& pattern)
{
    std::smatch m;
    const auto from = text.cbegin() + (long) position;
    return std::regex_search (from, text.cend(), m, pattern, std::regex_constants::match_continuous)
               ? (size_t) m.length (0)
               : 0;
}

// The cast is needed because isalnum is undefined for negative values, which bytes of UTF-8 text
// can be where char is signed.
bool wordByte (char c) { return std::isalnum ((unsigned char) c) != 0 || c == '_'; }

/** The quote closing a path opened by quote, read off the rule one candidate at a time. */
size_t closingQuoteByTheRule (const std::string& line, char quote, size_t earliest)
{
    // A quote with a word character after it cannot close a path, which spares the apostrophe in
    // it's.
    const auto notFollowedByWord = [&] (size_t j)
    { return j + 1 == line.size() || ! wordByte (line[j + 1]); };

    for (auto j = earliest; j < line.size(); ++j)
    {
        if (line[j] != quote || ! notFollowedByWord (j))
            continue;

        // Counts the later quotes, leaving out those inside a word. An even count means they pair
        // up among themselves and this one closes the path. In '/a' 'b' two follow the second
        // quote, so it closes; in '/a' b' one follows, so the path runs on to the last quote.
        size_t counted = 0;

        for (auto k = j + 1; k < line.size(); ++k)
            if (line[k] == quote
                && ! (wordByte (line[k - 1]) && k + 1 < line.size() && wordByte (line[k + 1])))
                ++counted;

        if (counted % 2 == 0)
            return j;
    }

    // Reached when no candidate leaves an even count, as in '/a' 'b, where the last quote opens a
    // word and stays unpaired. The first possible quote then closes the path.
    for (auto j = earliest; j < line.size(); ++j)
        if (line[j] == quote && notFollowedByWord (j))
            return j;

    return std::string::npos;
}

TEST (DiagnosticLinePatterns, QuotedPathsAsThePatternReplaces)
{
    LineGenerator generator (6);

    for (int i = 0; i < casesPerPattern; ++i)
    {
        const auto line = generator.fromFragments ({ "'",
                                                     "\"",
                                                     "/",
                                                     "~/",
                                                     "C:\\",
                                                     "c:/",
                                                     "\\\\",
                                                     "a",
                                                     " ",
                                                     "\\",
                                                     "~",
                                                     "'s",
                                                     "~al/",
                                                     "$HOME/",
                                                     "%HOMEPATH%\\",
                                                     "c:U\\",
                                                     "\\U\\" },
                                                   10);

        std::string expected;

        // The loop has no step of its own: the body moves on either past a whole quoted path or by
        // one character.
        for (size_t at = 0; at < line.size();)
        {
            const auto quote = line[at];

            if (quote == '"' || quote == '\'')
            {
                if (const auto start = matchLengthAt (line, at + 1, quotedStart); start > 0)
                {
                    // at + 1 + start is the first character after the path's start, and one more
                    // is added so that some path must follow it. In '/' the start has length 1, so
                    // the search begins at 3 and the bare slash stays as it is.
                    if (const auto close = closingQuoteByTheRule (line, quote, at + 2 + start);
                        close != std::string::npos)
                    {
                        expected += quote + bracketed (line.substr (at + 1, close - at - 1)) + quote;
                        at = close + 1;
                        continue;
                    }
                }
            }

            // Reached for ordinary characters and also for a quote that opens no path or is never
            // closed, which is kept as plain text.
            expected += line[at++];
        }

        ASSERT_EQ (replaceQuotedPaths (line, bracketed), expected) << line;
    }
}

std::pair<std::string, std::string> splitByPattern (const std::string& rest)
{
    // The pattern is tied to the end of the text, so each search finds only the last pair. "/a b
    // k=v x=1" loses " x=1" first and " k=v" next, leaving "/a b". A key may not contain a slash,
    // but a value may.
    static const std::regex pattern (R"re(\s+[^\s=/\\]+=[^\s]*\s*$)re");
    std::string path = rest, trailing;

    for (std::smatch m; std::regex_search (path, m, pattern);)
    {
        const auto front = m.prefix().str();

        // A pair with nothing but blanks before it stays in the path, so the text is not used up
        // entirely by its pairs.
        if (trim (front).empty())
            break;

        // The match points into path, so its text must be read before path is overwritten on the
        // next step. Putting it in front keeps the pairs in their order.
        trailing = m.str() + trailing;
        path = front;
    }

    // Blanks left at the end of the path move to the front of the trailing part. Path and trailing
    // joined always give back the text that came in.
    while (! path.empty() && isSpace (path.back()))
    {
        trailing.insert (trailing.begin(), path.back());
        path.pop_back();
    }

    return { path, trailing };
}

// "k=/x" has a slash in its value and can be split off, whereas "x/k=v" has one before the equals
// sign and cannot.
const std::vector<std::string> pairFragments{
    " ", "a", "=", "/", "\\", "k=v", "  ", "k=/x", "C:\\", "x/k=v"
};

TEST (DiagnosticLinePatterns, TrailingKeyValuesSplitAsThePatternDoes)
{
    LineGenerator generator (7);

    for (int i = 0; i < casesPerPattern; ++i)
    {
        const auto rest = generator.fromFragments (pairFragments, 10);
        ASSERT_EQ (splitTrailingKeyValues (rest), splitByPattern (rest)) << rest;
    }
}

/** Where the unquoted pass finds its next path in rest (whose start counts as a line's), one
    position after the other; npos when nowhere. */
size_t unquotedPathStartByTheRule (const std::string& rest)
{
    for (size_t i = 0; i < rest.size(); ++i)
    {
        // A word character just before the position calls for the stricter pattern, so that the
        // slash in and/or/not starts nothing.
        const bool glued = i > 0 && wordByte (rest[i - 1]);

        if (matchLengthAt (rest, i, glued ? gluedStart : unquotedStart) > 0)
            return i;
    }

    return std::string::npos;
}

TEST (DiagnosticLinePatterns, UnquotedPathsAsThePassDescribes)
{
    LineGenerator generator (8);
    std::vector<std::string> fragments{
        "(", "'", "\"", "/Users/", "/home/", "/tmp", "/nfs",  "//",      "~/",   "C:\\",   "C:/",   "\\\\",
        "[", "<", ":",  ",",       "x_",     "9",    "file:", "\\Users", "~al/", "$HOME/", "%X%\\", "c:U\\"
    };
    // The pair fragments are added so that paths are often followed by key=value text, which the
    // pass must leave outside the path and then search again.
    fragments.insert (fragments.end(), pairFragments.begin(), pairFragments.end());

    for (int i = 0; i < casesPerPattern; ++i)
    {
        const auto line = generator.fromFragments (fragments, 12);

        std::string rest = line, out;
        bool replaced = false;

        // Each round copies the text before the path, brackets the path and goes on in what trails
        // it. "see /nfs/a k=/tmp/b" first gives "see </nfs/a>", then finds /tmp/b in the remainder
        // and ends as "see </nfs/a> k=</tmp/b>". A start is never blank, so each path takes at
        // least one character and the loop ends.
        for (auto pathStart = unquotedPathStartByTheRule (rest); pathStart != std::string::npos;
             pathStart = unquotedPathStartByTheRule (rest))
        {
            out += rest.substr (0, pathStart);
            auto [path, trailing] = splitByPattern (rest.substr (pathStart));
            out += bracketed (path);
            rest = trailing;
            replaced = true;
        }

        const auto actual = replaceUnquotedPaths (line, bracketed);
        // A line without any path gives no value at all, not an unchanged copy, so callers can
        // tell the two apart.
        ASSERT_EQ (actual.has_value(), replaced) << line;

        if (replaced)
        {
            ASSERT_EQ (*actual, out + rest) << line;
        }
    }
}

TEST (DiagnosticLinePatterns, KeyShapedTokensAsThePatternMasks)
{
    // The underscore counts as a word character, so a key glued to one is left alone, while a
    // hyphen is a boundary. In ABCD-ABCD-ABCD-ABCD-ABCD the first four groups are masked and
    // "-ABCD" remains.
    const std::regex pattern (
        R"re(\b([A-Za-z0-9]{4,5}-[A-Za-z0-9]{4,5}-[A-Za-z0-9]{4,5}-[A-Za-z0-9]{4,5})\b)re");
    LineGenerator generator (9);
    int masked = 0;

    for (int i = 0; i < casesPerPattern; ++i)
    {
        // ABC and ABCDEF lie just outside the allowed 4 to 5 characters, and "AB-" slips an extra
        // hyphen into a group.
        const std::vector<std::string> groups{ "ABCD", "ab12E", "ABC", "ABCDEF", "AB-", "" };
        const std::vector<std::string> joins{ "-", "-", "-", "_", " " };
        const auto line = generator.make ({ { "", "x", " ", "_", "-", "ABCD-" },
                                            groups,
                                            joins,
                                            groups,
                                            joins,
                                            groups,
                                            joins,
                                            groups,
                                            { "", " ", "x", "_", "-", "-ABCD", "." } });

        std::string expected;
        auto rest = line.cbegin();

        // A match ends at a word boundary, so the remainder is empty or begins with a character
        // outside a word. Starting the next search there as if it were a new line therefore finds
        // the same boundaries.
        for (std::smatch m; std::regex_search (rest, line.cend(), m, pattern); rest = m.suffix().first)
        {
            expected += m.prefix().str() + maskToken (m.str());
            ++masked;
        }

        // Adds what follows the last match, or the whole line when nothing matched.
        expected.append (rest, line.cend());
        ASSERT_EQ (maskKeyShapedTokens (line), expected) << line;
    }

    EXPECT_GT (masked, 50);
}

TEST (DiagnosticLinePatterns, MaskToken)
{
    // Four bullet characters, written as UTF-8 bytes so that the test does not depend on the
    // source file's encoding.
    const std::string bullets = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";
    EXPECT_EQ (maskToken (" \t "), "");
    // A token of four characters is hidden completely. The longer one below keeps its last four,
    // and a blank token becomes empty with no bullets.
    EXPECT_EQ (maskToken ("ab c"), bullets);
    EXPECT_EQ (maskToken ("ABCD-EFGH-IJKL-MNOPQ"), bullets + "NOPQ");
}

TEST (DiagnosticLinePatterns, RoleAndProductWords)
{
    // A role name is matched exactly: "Guide", or "Dub" with an optional space and number. Case, a
    // trailing space and a letter after the number all make it fail.
    for (auto name : { "Guide", "Dub", "Dub 2", "Dub 15" })
        EXPECT_TRUE (isRoleName (name)) << name;

    for (auto name : { "guide", "Dub ", "Dub x", "Dub 2a", "Dubs", "" })
        EXPECT_FALSE (isRoleName (name)) << name;

    // This wider test ignores case, so "guide" passes here though it fails above. It still
    // compares whole words, which is why "Clips" is refused below.
    for (auto name : { "guide", "DUB 3", "clip", "Audio", "live", "kivo", "Telva" })
        EXPECT_TRUE (isRoleOrProductWord (name)) << name;

    for (auto name : { "Lead", "Clips", "Dub 3x" })
        EXPECT_FALSE (isRoleOrProductWord (name)) << name;
}

TEST (DiagnosticLinePatterns, WholeNameReplacementKeepsTokensIntact)
{
    struct Case
    {
        const char *text, *name, *expected;
    };

    // A name is replaced only where it stands alone. Looking for 1 leaves a1, 1.5 and 2.1 but
    // changes (1), and text inside a bracketed token such as [PATH_1] stays whole. "(Lead)" is
    // replaced even between x and y because its own edges are not word characters.
    for (const auto& c : { Case{ "[PATH_1] PATH", "PATH", "[PATH_1] [X]" },
                           Case{ "a1 1 1.5 2.1 x1x (1)", "1", "a1 [X] 1.5 2.1 x1x ([X])" },
                           Case{ "[SET_12]", "SET_1", "[SET_12]" },
                           Case{ "ab[CLIP_2]", "b[CLIP", "ab[CLIP_2]" },
                           Case{ "(Lead) x(Lead)y", "(Lead)", "[X] x[X]y" },
                           Case{ "aaaa", "aa", "aaaa" },
                           Case{ "aa aa", "aa", "[X] [X]" } })
    {
        EXPECT_EQ (replaceWholeName (c.text, c.name, "[X]"), c.expected) << c.text << " / " << c.name;
    }
}
} // namespace
