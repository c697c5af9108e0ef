#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

/** The finding of paths in a line of diagnostics text, one rule for every place that masks them
    (the support report, the shown troubleshooting text, the failure log).

    A path begins with one of these starts, in either system's form; a component is a run of
    bytes without a separator or a double quote, with no blank at its ends:
    - "/" or a run of slashes, a component (a backslash may be in it), a run of slashes and a
      further component ("/a/b", "//home//me"); "\" with the same behind it, either separator
      after the first ("\Users\me");
    - "\\" (a network path), "~/", "~name/" and a component (a name that begins with a letter
      or "_"), "$NAME/", "${NAME}/" or "%NAME%\" (either separator) and a component;
    - a drive: "X:\" or "X:/", or "X:", a component that is not only digits, separators and a
      further component ("C:Users\me").
    A start counts where it does not continue a word or a number. Behind a word character
    ("take_/home/me/x.wav", "v1.2/home/me/x.wav") only a start with a slash or a backslash
    whose first component is a folder under which users' files lie (isUserFileRoot) counts, and
    none inside a web address ("https://host/home/x"); the slashes of an "http:" or "https:"
    address begin no path.

    All functions work on bytes in time linear in the text. [any thread] */
namespace orvantide::sanitizer
{
using PathTokenFunction = std::function<std::string (std::string_view path)>;

/** The quoted-path pass: a double quote or an apostrophe, a path start (a single slash will
    do here), at least one byte and the same quote again is replaced by the quote, the token of
    the path and the quote, searching on behind each find; no path spans a line break. The
    closing quote is the first one behind the start that is not followed by a letter, digit or
    "_" and leaves an even number of that quote character behind it on the line, quotes inside
    a word ("it's") not counted; failing that, the first one not followed by a letter, digit or
    "_". A name that holds the quote character ("it's mine.wav", "My "Best" Song.wav") so
    stays inside the path. */
std::string replaceQuotedPaths (std::string_view text, const PathTokenFunction& tokenForPath);

/** Separates a path that runs to the end of a line from the key=value pairs behind it
    (the peeling of `\s+[^\s=/\\]+=[^\s]*\s*$`). Returns path and trailing. */
std::pair<std::string, std::string> splitTrailingKeyValues (std::string_view rest);

/** The unquoted-path pass: each path start (see above) begins a path that runs to the end of
    the line, less the key=value pairs behind it, whose values are searched again. Gives nothing
    when no path was found. */
std::optional<std::string> replaceUnquotedPaths (std::string_view line,
                                                 const PathTokenFunction& tokenForPath);

/** True for the top folders of either system under which users' files lie: "Users", "home",
    "Volumes", "private", "tmp", "var", "Library", "media", "mnt", "opt", "srv" and "run". */
bool isUserFileRoot (std::string_view folder) noexcept;
} // namespace orvantide::sanitizer
