/*
 * Pins how diagnostics text is stripped of paths and of clip, track and Set names, each replaced
 * by a numbered token such as [PATH_1]. A PrivacySanitizer remembers which text got which number,
 * so the same text gets the same token later on; tests that expect numbering from 1 make a fresh
 * one. Two parameterised suites compare exact output, a table of awkward names checks only that
 * nothing listed survives, and the remaining tests call the single token functions, the
 * whole-report function and very long input.
 */
#include "shared/PrivacySanitizer.h"
#include "support/PathMaskingCases.h"

#include <gtest/gtest.h>

using namespace orvantide::shared;

namespace
{
// One row of the parameterised suites; input and expected are UTF-8 bytes and may span several
// lines.
struct SanitizeCase
{
    const char* name;
    std::string input;
    // Compared exactly, blanks included. An "Input:" label with one blank comes out with two,
    // while "Output:" keeps its one, and blanks around a clip name in a summary line are reduced
    // to one.
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SanitizeCase. Without it a failure would print the struct's raw bytes; the suites give no name
// generator, so this is what tells one row from another.
void PrintTo (const SanitizeCase& c, std::ostream* os) { *os << c.name; }

// Empty, because the rows need no set-up; it only ties the parameter type to the suite name that
// both instantiations use.
class SanitizeLines : public testing::TestWithParam<SanitizeCase>
{
};

// An unquoted path may contain blanks, so it runs until a key=value pair or the end of the line.
// "opened /home/x/My File.wav size=12" therefore keeps " size=12", while in "open
// file:/home/me/Secret Song.wav failed" the word "failed" disappears into the token. A quoted path
// ends at its quote. In the labelled and import lines a trailing "(present)", "(missing)" or
// sample count is kept.
TEST_P (SanitizeLines, GivesTheExpectedText)
{
    // A new object per row, since numbers given out for one row would shift those expected in the
    // next.
    PrivacySanitizer pass;
    EXPECT_EQ (pass.sanitizeLines (GetParam().input), GetParam().expected);
}

// Four U+2022 bullets as UTF-8 bytes, independent of the source file's encoding. In the key row
// they replace everything but the last four characters: "ABCD-EFGH-IJKL-MNOPQ" becomes the bullets
// and "NOPQ".
const std::string bullets = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

// Each kind of token has its own numbering, so "Vox" as both clip and track gives [CLIP_1] and
// [TRACK_1]. Numbers follow the order in which texts are handled, not always their order in the
// line: in "Converting ... from A to B" the target B gets 1 and A gets 2. Only the first "Root:"
// line sets a prefix whose tail stays readable: with root /home/a, "/home/a/sessions" becomes
// "[PATH_1]/sessions", but "/home/b/old" becomes a token of its own. A slash followed by a single
// component, such as "/data", is left alone.
INSTANTIATE_TEST_SUITE_P (
    Examples,
    SanitizeLines,
    testing::Values (
        SanitizeCase{ "EmptyText", "", "" },
        SanitizeCase{ "CarriageReturnsDropped", "a\r\nb", "a\nb" },
        SanitizeCase{ "TrailingLineFeedKept", "a\n", "a\n" },
        SanitizeCase{ "WindowsRoot",
                      "Root: C:\\Users\\x\\Music\\Data\\\n"
                      "Input: C:\\Users\\x\\Music\\Data\\sessions\\s1\\take.wav (present)\n"
                      "opened D:\\Other\\file.wav",
                      "Root: [PATH_1]\\\n"
                      "Input:  [PATH_1]\\sessions\\s1\\take.wav (present)\n"
                      "opened [PATH_2]" },
        SanitizeCase{ "PosixRoot",
                      "Root: /home/x/Music/Data/\n"
                      "Output: /home/x/Music/Data/out/a.wav (missing)\n"
                      "see /tmp/other/f.wav",
                      "Root: [PATH_1]/\n"
                      "Output: [PATH_1]/out/a.wav (missing)\n"
                      "see [PATH_2]" },
        SanitizeCase{ "OnlyTheFirstRootLineCounts",
                      "Root: /home/a\nRoot: /home/b\nSessions: /home/a/sessions\nBackups: /home/b/old",
                      "Root: [PATH_1]\nRoot: [PATH_2]\nSessions: [PATH_1]/sessions\nBackups: [PATH_3]" },
        SanitizeCase{ "FirstPathWithoutRootIsOne",
                      "opened C:\\Users\\x\\My File.wav size=12 rate=48000",
                      "opened [PATH_1] size=12 rate=48000" },
        SanitizeCase{ "PosixPathWithPairs",
                      "opened /home/x/My File.wav size=12 rate=48000",
                      "opened [PATH_1] size=12 rate=48000" },
        SanitizeCase{ "PathsInPairValues",
                      "copy src=C:\\a.wav dst=/Users/me/b.wav mode=fast",
                      "copy src=[PATH_1] dst=[PATH_2] mode=fast" },
        SanitizeCase{ "NetworkAndHomePaths",
                      "from \\\\server\\share\\a.wav and (~/Music/b.wav)",
                      "from [PATH_1]" },
        SanitizeCase{ "SamePathSameToken",
                      "a C:\\x.wav\nb 'C:\\x.wav'\nc \"C:\\y.wav\"",
                      "a [PATH_1]\nb '[PATH_1]'\nc \"[PATH_2]\"" },
        SanitizeCase{ "QuotedPosixPath", "read \"/srv/audio/a.wav\" failed", "read \"[PATH_1]\" failed" },
        SanitizeCase{ "UnquotedLinuxMountsAndSystemFolders",
                      "a /media/me/Disk/a.wav\nb (/mnt/nas/b.wav)\nc=/opt/x/c.wav\nd /srv/d.wav\ne "
                      "/run/media/e.wav\nf /tmp/f.wav",
                      "a [PATH_1]\nb ([PATH_2]\nc=[PATH_3]\nd [PATH_4]\ne [PATH_5]\nf [PATH_6]" },
        SanitizeCase{ "WordsWithSlashesStay", "and/or 12:30 x/y", "and/or 12:30 x/y" },
        SanitizeCase{ "PathsBehindFileAddressesColonsAndCommas",
                      "open file:/home/me/Secret Song.wav failed\nload file:///home/me/x.wav\n"
                      "loaded,/media/me/x.wav\nat:/srv/a.wav\nfile://server/share/b.wav",
                      "open file:[PATH_1]\nload file:[PATH_2]\nloaded,[PATH_3]\nat:[PATH_4]\nfile:[PATH_5]" },
        SanitizeCase{ "PathsUnderAnyRoot",
                      "/nfs/share/secret/Vocal.wav\nread /data/take.wav size=3\n(/net/host/a.wav)\n"
                      "x=/scratch/u/b.wav\nin /My Music/c.wav",
                      "[PATH_1]\nread [PATH_2] size=3\n([PATH_3]\nx=[PATH_4]\nin [PATH_5]" },
        SanitizeCase{ "WindowsPathsWhereverTheyStand",
                      "file:C:\\Users\\me\\a.wav\nloaded,D:\\Takes\\b.wav\nfrom:\\\\server\\share\\c.wav\n"
                      "file:///C:/Users/me/d.wav\nkey=E:/e.wav",
                      "file:[PATH_1]\nloaded,[PATH_2]\nfrom:[PATH_3]\nfile:[PATH_4]\nkey=[PATH_5]" },
        SanitizeCase{ "SingleComponentsAndWebAddressesStay",
                      "/data and /ovedit.v1 to /r\nsee https://example.com/a/b and HTTP://x.org/c/d\n"
                      "and/or 1/2/3 x_/a/b",
                      "/data and /ovedit.v1 to /r\nsee https://example.com/a/b and HTTP://x.org/c/d\n"
                      "and/or 1/2/3 x_/a/b" },
        SanitizeCase{ "SharedRegionNameStays",
                      "mapped \"/ovedit.v1.2\" and '/ovedit.v1'",
                      "mapped \"/ovedit.v1.2\" and '/ovedit.v1'" },
        SanitizeCase{ "ClipSummaryWithBlanks",
                      "Guide: Lead Vox on \"Vocals\" @ 1.0 beats, 4.0 beats long [take 1.wav]\n"
                      "Dub:   Lead Vox   on \"Vocals\" @ 2 beats, 3 beats long\n"
                      "Lead Vox again",
                      "Guide: [CLIP_1] on \"[TRACK_1]\" @ 1.0 beats, 4.0 beats long [[AUDIO_1]]\n"
                      "Dub: [CLIP_1] on \"[TRACK_1]\" @ 2 beats, 3 beats long\n"
                      "[CLIP_1] again" },
        SanitizeCase{ "SameTextAsClipAndTrack",
                      "Guide: Vox on \"Vox\" @ 1 beats, 2 beats long",
                      "Guide: [CLIP_1] on \"[TRACK_1]\" @ 1 beats, 2 beats long" },
        SanitizeCase{ "ClipNamedGuide",
                      "Guide: Guide on \"T\" @ 1 beats, 2 beats long\nSet the Guide first",
                      "Guide: [CLIP_1] on \"[TRACK_1]\" @ 1 beats, 2 beats long\nSet the Guide first" },
        SanitizeCase{ "ShortClipNameOnlyInItsLine",
                      "Dub: Pad on \"T\" @ 1 beats, 2 beats long\nPad stays",
                      "Dub: [CLIP_1] on \"[TRACK_1]\" @ 1 beats, 2 beats long\nPad stays" },
        SanitizeCase{ "RoleWordVerified",
                      "Live bridge: Commit verified for Dub 2.",
                      "Live bridge: Commit verified for Dub 2." },
        SanitizeCase{ "ClipVerified",
                      "Live bridge: Revert verified for Lead Vox.\nLead Vox was reverted",
                      "Live bridge: Revert verified for [CLIP_1].\n[CLIP_1] was reverted" },
        SanitizeCase{ "ConvertingWindows",
                      "Converting Guide from C:\\a.wav to C:\\b.wav",
                      "Converting Guide from [PATH_2] to [PATH_1]" },
        SanitizeCase{ "ConvertingPosix",
                      "Converting Dub from  /tmp/a b.wav   to /tmp/c.wav",
                      "Converting Dub from [PATH_2] to [PATH_1]" },
        SanitizeCase{ "Imported",
                      "Imported Lead Vox -> C:\\in\\a.wav (1024 samples)\nImported Dub 2 ->  /home/x/a b.wav",
                      "Imported [CLIP_1] -> [PATH_1] (1024 samples)\nImported Dub 2 -> [PATH_2]" },
        SanitizeCase{ "ObservedClip",
                      "note [observed clip: path=C:\\a b\\c.wav lengthBeats=4 start=1] end",
                      "note [observed clip: path=[PATH_1] lengthBeats=4 start=1] end" },
        SanitizeCase{ "IndentedPaths",
                      "    C:\\Users\\x\\file.wav   \n      /home/x/y\n   /home/x/z",
                      "    [PATH_1]\n      [PATH_2]\n   [PATH_3]" },
        SanitizeCase{ "FailurePrefix",
                      "Could not find Dub file: C:\\Users\\x\\d.wav\nExported to /home/x/out",
                      "Could not find Dub file: [PATH_1]\nExported to [PATH_2]" },
        SanitizeCase{ "PresenceLines",
                      "Guide:  C:\\g.wav (present)\nDub:    /home/x/d.wav (missing)",
                      "Guide:  [PATH_1] (present)\nDub:    [PATH_2] (missing)" },
        SanitizeCase{ "SetNames",
                      "Session: My Song\nSaved My Song twice\nSession:   Other Set  ",
                      "Session: [SET_1]\nSaved [SET_1] twice\nSession: [SET_2]" },
        SanitizeCase{ "KeyShapedTokenMasked",
                      "licence ABCD-EFGH-IJKL-MNOPQ ok, ABCD-EFGH-IJKL stays",
                      "licence " + bullets + "NOPQ ok, ABCD-EFGH-IJKL stays" },
        SanitizeCase{ "UnicodePassesThrough",
                      "Session: Caf\xC3\xA9 \xE2\x80\x99\nCaf\xC3\xA9 \xE2\x80\x99 saved",
                      "Session: [SET_1]\n[SET_1] saved" }));

// Names that look like tokens or parts of them. Inserted tokens must not be searched again: with a
// clip called PATH, replacing inside "[PATH_1]" would destroy the token. A Set called "1" is
// replaced in "take 1" but not in 120, 1.5 or another token's number. Longer names go first, as
// "Lead" before "Lead Vox" would leave " Vox" readable. "Bass" is replaced even inside "Bassline",
// whereas the three-letter "Pad" leaves "Pads" alone and 2024 leaves 20245 alone.
INSTANTIATE_TEST_SUITE_P (
    NamesCollidingWithTokens,
    SanitizeLines,
    testing::Values (
        SanitizeCase{ "ClipNamedPath",
                      "Live bridge: Revert verified for PATH.\nPATH was read from C:\\x.wav",
                      "Live bridge: Revert verified for [CLIP_1].\n[CLIP_1] was read from [PATH_1]" },
        SanitizeCase{ "ClipNamedLikeAToken",
                      "Live bridge: Revert verified for CLIP_1.\nCLIP_1 and C:\\x.wav",
                      "Live bridge: Revert verified for [CLIP_1].\n[CLIP_1] and [PATH_1]" },
        SanitizeCase{ "ClipNamedTrack",
                      "Guide: TRACK on \"TRACK\" @ 1 beats, 2 beats long\nTRACK moved",
                      "Guide: [CLIP_1] on \"[TRACK_1]\" @ 1 beats, 2 beats long\n[CLIP_1] moved" },
        SanitizeCase{
            "SetNamedOne",
            "Session: 1\nRoot: C:\\Data\nInput: C:\\Data\\1\\a.wav (present)\ntempo 120 at 1.5 beats, take 1",
            "Session: [SET_1]\nRoot: [PATH_1]\nInput:  [PATH_1]\\[SET_1]\\a.wav (present)\n"
            "tempo 120 at 1.5 beats, take [SET_1]" },
        SanitizeCase{ "ClipNameInsideAWordIsReplacedToo",
                      "Live bridge: Revert verified for Bass.\nBassline and Bass",
                      "Live bridge: Revert verified for [CLIP_1].\n[CLIP_1]line and [CLIP_1]" },
        SanitizeCase{ "NamesGluedToOtherCharacters",
                      "Session: Song\nGuide: Lead Vox on \"Drums\" @ 1 beats, 2 beats long\n"
                      "wrote Lead Vox_01.wav for Song_final.als and Song2 on Drums-Bus",
                      "Session: [SET_1]\nGuide: [CLIP_1] on \"[TRACK_1]\" @ 1 beats, 2 beats long\n"
                      "wrote [CLIP_1]_01.wav for [SET_1]_final.als and [SET_1]2 on [TRACK_1]-Bus" },
        SanitizeCase{ "NumbersAndShortNamesStayInWords",
                      "Session: 2024\nDub: Pad on \"808\" @ 1 beats, 2 beats long\n"
                      "take 20245 of Pads on 8080, 2024 takes",
                      "Session: [SET_1]\nDub: [CLIP_1] on \"[TRACK_1]\" @ 1 beats, 2 beats long\n"
                      "take 20245 of Pads on 8080, [SET_1] takes" },
        SanitizeCase{
            "LongerNameFirst",
            "Live bridge: Revert verified for Lead.\nLive bridge: Revert verified for Lead Vox.\nLead Vox "
            "and Lead",
            "Live bridge: Revert verified for [CLIP_1].\nLive bridge: Revert verified for [CLIP_2].\n"
            "[CLIP_2] and [CLIP_1]" }));

/** Lines that name a clip, a track and a Set through the program's own log formats, then
    mention them again in running text, glued to other characters and inside paths. */
std::string reportNaming (const std::string& clip,
                          const std::string& track,
                          const std::string& set,
                          const std::string& hostileLine)
{
    // The first lines teach the names: "Session:" the Set, "Dub:" the clip and track. The caller's
    // line follows, and the last line glues each name to further text, such as "_take2" or "Bus",
    // so that matching whole words only would leave it readable.
    return "Session: " + set + "\n" + "Dub: " + clip + " on \"" + track + "\" @ 1 beats, 2 beats long\n"
           + "Live bridge: Commit verified for " + clip + ".\n" + hostileLine + "\n" + "after " + clip
           + "_take2, " + track + "Bus and " + set + "_v2.als";
}

// Looks only for what must be gone and not for an exact result, so a row can be added without
// working out its token numbers.
TEST (SanitizeDiagnostics, NothingOfAKnownNameOrAPathSurvivesInTheReport)
{
    const struct
    {
        const char* clip;
        const char* track;
        const char* set;
        const char* line; // further running text; "{c}", "{t}", "{s}" stand for the names
        // Text that must not occur anywhere in the output. It is not always the bare name: for a
        // clip called PATH the token "[PATH_1]" rightly contains it, so the row lists "PATH]" and
        // "PATH " instead. Short names such as "Vox" are masked only in the lines that introduce
        // them, so that row lists "Dub: Vox".
        std::vector<std::string> secrets;
    } cases[] = {
        { "Lead Vox", "Vocals", "My Song", "wrote {c}_01.wav", { "Lead Vox", "Vocals", "My Song" } },
        { "Backing", "Choir", "Song", "Song2 and Song_final.als", { "Backing", "Choir", "Song" } },
        { "PATH",
          "TRACK",
          "CLIP",
          "{c} {t} {s} [PATH_1]",
          { "PATH]", "TRACK]", "CLIP]", "PATH ", "TRACK " } },
        { "SET_1", "CLIP_2", "TRACK_3", "x{c}x{t}x{s}x", { "xSET_1", "xCLIP_2", "xTRACK_3" } },
        { "[CLIP_9", "AUDIO_", "PATH_12", "{c} {t}{s}", { "[CLIP_9 ", "AUDIO_PATH", "PATH_12" } },
        { "Vox (a+b)*", "Bass.*", "Set^$[x]", "regex {c} {t} {s}", { "(a+b)*", "Bass.*", "^$[x]" } },
        { "a\\b\\c", "back\\slash", "C:\\Set", "{c}/{t}/{s}", { "a\\b\\c", "back\\slash", "C:\\Set" } },
        { "Take 1", "Take 10", "Take 100", "{s} {t} {c}", { "Take 1", "Take 10", "Take 100" } },
        { "Caf\xC3\xA9 Noir",
          "\xE2\x80\x9Cquoted\xE2\x80\x9D",
          "\xE6\xAD\x8C",
          "{c}{t}",
          { "Caf\xC3\xA9", "quoted" } },
        { "Kick", "Snare", "Beat", "KickSnareBeat", { "Kick", "Snare" } },
        { "Guide Vox", "Dub Track", "Live Set 1", "{c} {t} {s}", { "Guide Vox", "Dub Track", "Live Set 1" } },
        { "Vox", "Gtr", "Mix", "only short names: Vox Gtr Mix", { "Dub: Vox" } },
        { "Verse",
          "Lead",
          "Album",
          "/home/me/Album/Lead/Verse.wav",
          { "/home/me", "Album", "Lead", "Verse" } },
        { "Chorus",
          "Keys",
          "Record",
          "C:\\Users\\me\\Record\\Keys\\Chorus.wav",
          { "C:\\Users", "Record", "Keys", "Chorus" } },
        { "Intro", "Pads", "Demo", "\"/media/usb/Demo/Intro.wav\"", { "/media", "Demo", "Intro" } },
        { "Outro",
          "Strings",
          "Final",
          "opened /mnt/nas/Final/Outro.wav size=12",
          { "/mnt/nas", "Final", "Outro" } },
        { "Bridge", "Brass", "Mixdown", "file=/opt/audio/Bridge.wav", { "/opt/audio", "Bridge" } },
        { "Hook", "Synth", "Master", "(/srv/share/Master/Hook.wav)", { "/srv/share", "Master", "Hook" } },
        { "Drop", "Bassline", "Club", "[/run/user/1000/Drop.wav]", { "/run/user", "Drop" } },
        { "Riser", "Fx", "Trailer", "<'/tmp/Trailer/Riser.wav'>", { "/tmp/Trailer", "Riser", "Trailer" } },
        { "Vocal Take", "Lead", "EP", "~/Music/EP/Vocal Take.wav", { "~/Music", "Vocal Take" } },
        { "Harmony", "Voices", "Sessions", "\\\\server\\share\\Harmony.wav", { "\\\\server", "Harmony" } },
        { "Ad-lib", "Ad-lib", "Ad-lib", "{c} {t} {s}-{c}", { "Ad-lib" } },
        { "Clap", "Perc", "Groove", "Clap1 Clap_2 Clap-3 ClapClap", { "Clap" } },
        { "2024", "1999", "0001", "years 2024 1999 and 0001", { "Dub: 2024", "\"1999\"", "Session: 0001" } },
        { "Line\tEnd", "Tab\tTrack", "Set\tTab", "{c} {t} {s}", { "Line\tEnd", "Tab\tTrack", "Set\tTab" } },
        { "Vox\r", "Trk\r", "Set Name\r", "{c}{t}{s}", { "Set Name" } },
        { "ABCD-EFGH-IJKL-MNOPQ", "Keys", "Licence", "{c}", { "ABCD-EFGH-IJKL-MNOPQ" } },
        { "Live", "Audio", "KIVO", "Live and Audio and KIVO stay", { "Dub: Live" } },
        { "Lead", "Lead Vox", "Lead Vox Song", "{s} {t} {c}", { "Lead" } },
        { "%s%n", "%d", "{}", "format {c} {t} {s}", { "%s%n" } },
        { "Vox=Lead", "key=value", "a=b", "pair {c} {t} {s}=x", { "Vox=Lead", "key=value" } },
        { "..\\..\\etc", "../../etc", "Set/../x", "{c} {t} {s}", { "..\\..\\etc", "../../etc", "Set/../x" } },
    };

    // Stops the test if rows are lost from the table.
    ASSERT_GE (std::size (cases), 30u);

    for (const auto& c : cases)
    {
        std::string line = c.line;
        // After each replacement the search resumes behind the inserted name, so a name that
        // contained its own mark could not make the loop endless. The marks are filled in the
        // order clip, track, Set.
        for (const auto& [mark, name] : { std::pair<std::string, std::string>{ "{c}", c.clip },
                                          std::pair<std::string, std::string>{ "{t}", c.track },
                                          std::pair<std::string, std::string>{ "{s}", c.set } })
            for (auto at = line.find (mark); at != std::string::npos; at = line.find (mark, at + name.size()))
                line.replace (at, mark.size(), name);

        const auto input = reportNaming (c.clip, c.track, c.set, line);
        // Goes through fromUTF8 because some names hold multi-byte characters, which JUCE's plain
        // char constructor does not decode as UTF-8.
        const auto output = sanitizeDiagnostics (juce::String::fromUTF8 (input.c_str())).toStdString();

        // The fixed failure sentence holds none of the secrets, so without this check a run that
        // gave up would pass every search below.
        EXPECT_NE (output, diagnosticsSanitizerFailureText) << c.clip;
        for (const auto& secret : c.secrets)
            EXPECT_EQ (output.find (secret), std::string::npos) << "\"" << secret << "\" survives in:\n"
                                                                << output;
    }
}

// Each row has a separate expected text for the two functions, so they may differ on the same
// line. sanitizeDiagnostics handles a whole report, maskPathsInLine one line.
TEST (SanitizeDiagnostics, EveryAbsolutePathIsMaskedWhereverItStands)
{
    for (const auto& c : orvtest::pathMaskingCases())
    {
        const auto line = juce::String::fromUTF8 (c.line.c_str());
        EXPECT_EQ (sanitizeDiagnostics (line).toStdString(), c.sanitized) << c.name;
        EXPECT_EQ (maskPathsInLine (line).toStdString(), c.masked) << c.name;
    }
}

// The calls share one object and depend on their order. Outer blanks are trimmed before the
// lookup, and a track with the clip's text starts its own numbering. A name of blanks gives an
// empty token and uses up no number, which is why "Other" gets 2 and not 3.
TEST (PrivacySanitizer, SameNameWithOtherBlanksGetsOneToken)
{
    PrivacySanitizer pass;
    EXPECT_EQ (pass.tokenForClipName ("  Lead Vox "), "[CLIP_1]");
    EXPECT_EQ (pass.tokenForClipName ("Lead Vox"), "[CLIP_1]");
    EXPECT_EQ (pass.tokenForTrackName ("Lead Vox"), "[TRACK_1]");
    EXPECT_EQ (pass.tokenForClipName ("   "), "");
    EXPECT_EQ (pass.tokenForClipName ("Other"), "[CLIP_2]");
}

TEST (PrivacySanitizer, TokenForPathQuotingAndSharedRegions)
{
    PrivacySanitizer pass;
    // Single quotes come back as double quotes around the token, and the quotes are not part of
    // the remembered path: the same path without them also gets 1.
    EXPECT_EQ (pass.tokenForPath ("'C:\\Audio\\x.wav'"), "\"[PATH_1]\"");
    EXPECT_EQ (pass.tokenForPath ("C:\\Audio\\x.wav"), "[PATH_1]");
    // Shared region names pass through unchanged, with their quotes and inner blanks, and take no
    // number. "/ovedit.v10" is not such a name and is masked, as 2, since only one path was
    // numbered before it.
    EXPECT_EQ (pass.tokenForPath ("/ovedit.v1.2"), "/ovedit.v1.2");
    EXPECT_EQ (pass.tokenForPath ("\" /ovedit.v1 \""), "\" /ovedit.v1 \"");
    EXPECT_EQ (pass.tokenForPath ("/ovedit.v10"), "[PATH_2]");
    EXPECT_EQ (pass.tokenForPath ("  "), "");
}

// The text up to the first colon is replaced by the label passed in, which brings its own blanks.
// The drive letter's colon comes later and does no harm. "(missing)" is kept, with one blank
// before it.
TEST (PrivacySanitizer, LabelledPathLine)
{
    PrivacySanitizer pass;
    EXPECT_EQ (pass.labelledPathLine ("no colon here", "Input:  "), "no colon here");
    EXPECT_EQ (pass.labelledPathLine ("Input: C:\\a.wav  (missing)", "Input:  "),
               "Input:  [PATH_1] (missing)");
    // With nothing after the colon the label alone comes back, and no token is made.
    EXPECT_EQ (pass.labelledPathLine ("Input:", "Input:  "), "Input:  ");
}

TEST (SanitizeDiagnostics, ConvertsThroughUtf8)
{
    // Both lines hold two-byte characters, one in a Set name and one in the middle of a path. The
    // path has to go as a whole; stopping at the accented letter would leave the rest of it
    // readable.
    const auto text = juce::String::fromUTF8 ("Session: Caf\xC3\xA9\nopened /home/j\xC3\xB6rg/a.wav");
    EXPECT_EQ (sanitizeDiagnostics (text), "Session: [SET_1]\nopened [PATH_1]");
}

// Lines far longer than any the program writes must neither crash nor stall the export.
TEST (SanitizeDiagnostics, VeryLongLinesAreHandled)
{
    // Two million characters without a path or known name, which must come back unchanged.
    const std::string filler (2'000'000, 'x');
    PrivacySanitizer plain;
    EXPECT_EQ (plain.sanitizeLines (filler), filler);

    PrivacySanitizer summary;
    // Here the clip name itself is two million characters long. A matcher that recursed once per
    // character could exhaust the stack on it.
    const auto summaryLine = "Guide: " + filler + " on \"T\" @ 1 beats, 2 beats long";
    EXPECT_EQ (summary.sanitizeLines (summaryLine),
               "Guide: [CLIP_1] on \"[TRACK_1]\" @ 1 beats, 2 beats long");

    PrivacySanitizer quotes;
    // Each quote could be the start of a quoted path; scanning from every one of them to the end
    // of the line would take time that grows with the square of the length.
    const std::string manyQuotes (1'000'000, '\'');
    EXPECT_EQ (quotes.sanitizeLines (manyQuotes), manyQuotes);

    std::string manyPairs = "copy";
    std::string expected = "copy";

    for (int i = 0; i < 50'000; ++i)
    {
        // All 50,000 paths differ, so each needs its own token, numbered one above its index:
        // "k0=C:\f0.wav" becomes "k0=[PATH_1]". The line keeps its pairs because each path ends at
        // the next key.
        manyPairs += " k" + std::to_string (i) + "=C:\\f" + std::to_string (i) + ".wav";
        expected += " k" + std::to_string (i) + "=[PATH_" + std::to_string (i + 1) + "]";
    }

    PrivacySanitizer pairs;
    EXPECT_EQ (pairs.sanitizeLines (manyPairs), expected);

    // One path of about a million characters, which must still end before " size=1".
    const auto longPath = "opened /home/x/" + std::string (1'000'000, 'a') + ".wav size=1";
    EXPECT_EQ (sanitizeDiagnostics (juce::String (longPath)), "opened [PATH_1] size=1");
}

// The sentence is compared word for word. It is a constant and so cannot carry any of the text
// that was being sanitized.
TEST (SanitizeDiagnostics, FailureSentenceIsFixed)
{
    EXPECT_STREQ (diagnosticsSanitizerFailureText,
                  "[ERROR] Diagnostics export failed during privacy sanitization. Original text withheld to "
                  "prevent personal data disclosure.");
}
} // namespace
