/*
 * Holds a table of diagnostics lines, each paired with the text two maskers should leave of it. A
 * test walks the table, feeds in the line and compares the result with the sanitized or the masked
 * text. Placeholder numbers start again at 1 in each case, so the cases do not depend on one
 * another or on their order.
 */
#pragma once

#include <string>
#include <vector>

namespace orvtest
{
/** One line of diagnostics text that names a user's file in some form, and what is left of it:
    sanitized is the support report's and the shown text's form, masked the failure log's (which
    knows no line formats). A line that holds no path comes back as it is in both. */
struct PathMaskingCase
{
    // Distinct within the table and made of letters only, as gtest requires of a parameter's name;
    // a new case should keep to both.
    const char* name;
    // Cases are filled by position, and these three share a type, so swapped texts would still
    // compile and only change what is expected.
    std::string line, sanitized, masked;
};

/** The paths that the masking finds however they are written, and words that stay. */
inline const std::vector<PathMaskingCase>& pathMaskingCases()
{
    // An unquoted path may hold spaces, so it runs on until something such as a following key=
    // ends it: " size=3" survives behind the %USERPROFILE% path, while " and ${HOME}/b.wav" is
    // swallowed into the one [PATH_1]. The two forms differ only in the observed clip cases.
    // Backslashes are escaped here, so "\\Users" is a single separator at run time, whereas
    // "//home" really has two.
    static const std::vector<PathMaskingCase> cases{
        { "DoubledSeparators", "opened //home//alice//Secret.wav", "opened [PATH_1]", "opened [PATH_1]" },
        { "RootedOnTheCurrentDrive",
          "opened \\Users\\alice\\Music\\Secret Song.wav",
          "opened [PATH_1]",
          "opened [PATH_1]" },
        { "RootedOnTheCurrentDriveWithPairs",
          "copy src=\\Users\\alice\\a.wav dst=\\Users\\alice\\b.wav",
          "copy src=[PATH_1] dst=[PATH_2]",
          "copy src=[PATH_1] dst=[PATH_2]" },
        { "GluedToAnUnderscore", "glued_/home/alice/Secret.wav", "glued_[PATH_1]", "glued_[PATH_1]" },
        { "GluedToAVersion", "v1.2/home/alice/Secret.wav", "v1.2[PATH_1]", "v1.2[PATH_1]" },
        { "GluedOnWindows", "take2\\Users\\alice\\Secret.wav", "take2[PATH_1]", "take2[PATH_1]" },
        { "BeforeAndAfterAnObservedClip",
          "load /home/alice/a.wav [observed clip: path=/home/alice/b.wav lengthBeats=4] then "
          "/home/alice/c.wav",
          "load [PATH_1] [observed clip: path=[PATH_2] lengthBeats=4] then [PATH_3]",
          "load [PATH_1]" },
        { "QuotedBehindAnObservedClip",
          "[observed clip: path=C:\\a\\b.wav lengthBeats=4] from 'C:\\Users\\alice\\c.wav' ok",
          "[observed clip: path=[PATH_1] lengthBeats=4] from '[PATH_2]' ok",
          "[observed clip: path=[PATH_2]" },
        { "ApostropheInTheName",
          "opened '/home/alice/it's mine.wav' and '/tmp/x/y.wav'",
          "opened '[PATH_1]' and '[PATH_2]'",
          "opened '[PATH_1]' and '[PATH_2]'" },
        { "QuotesInTheName",
          "opened \"/home/alice/My \"Best\" Song.wav\" twice",
          "opened \"[PATH_1]\" twice",
          "opened \"[PATH_1]\" twice" },
        { "ApostrophesInTheTextBehind",
          "could not open '/home/alice/x.wav': it doesn't exist",
          "could not open '[PATH_1]': it doesn't exist",
          "could not open '[PATH_1]': it doesn't exist" },
        { "AnotherUsersHome", "from ~alice/Music/Secret.wav", "from [PATH_1]", "from [PATH_1]" },
        { "HomeVariable", "from $HOME/Music/Secret.wav and ${HOME}/b.wav", "from [PATH_1]", "from [PATH_1]" },
        { "ProfileVariable",
          "from %USERPROFILE%\\Music\\Secret.wav size=3",
          "from [PATH_1] size=3",
          "from [PATH_1] size=3" },
        { "QuotedHomeForms",
          "\"~alice/a.wav\" '$HOME/b.wav' \"%USERPROFILE%\\c.wav\" 'C:Users\\d.wav'",
          "\"[PATH_1]\" '[PATH_2]' \"[PATH_3]\" '[PATH_4]'",
          "\"[PATH_1]\" '[PATH_2]' \"[PATH_3]\" '[PATH_4]'" },
        { "DriveRelative", "from C:Users\\alice\\Secret.wav", "from [PATH_1]", "from [PATH_1]" },
        { "WordsNumbersAndAddressesStay",
          "ratio 1/2 and 1/2/3 at 12:30, a:1/2, x_/a/b, Factory/document/instance, $5/month, "
          "~ 3/4, ~5ms/block and https://example.com/home/alice/x",
          "ratio 1/2 and 1/2/3 at 12:30, a:1/2, x_/a/b, Factory/document/instance, $5/month, "
          "~ 3/4, ~5ms/block and https://example.com/home/alice/x",
          "ratio 1/2 and 1/2/3 at 12:30, a:1/2, x_/a/b, Factory/document/instance, $5/month, "
          "~ 3/4, ~5ms/block and https://example.com/home/alice/x" },
    };

    // Built on the first call and unchanged afterwards, so references to its cases hold until
    // static destruction.
    return cases;
}
} // namespace orvtest
