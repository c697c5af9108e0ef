#include "shared/DiagnosticPaths.h"

#include "shared/DiagnosticLinePatterns.h"

#include <algorithm>
#include <array>
#include <vector>

namespace orvantide::sanitizer
{
namespace
{
    constexpr auto npos = std::string_view::npos;

    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
    bool isLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    bool isSeparator (char c) noexcept { return c == '/' || c == '\\'; }
    bool isQuote (char c) noexcept { return c == '"' || c == '\''; }

    char lowerAscii (char c) noexcept { return (c >= 'A' && c <= 'Z') ? char (c - 'A' + 'a') : c; }

    std::string_view slice (std::string_view text, size_t start, size_t end) noexcept
    {
        return text.substr (start, end - start);
    }

    bool startsWithAt (std::string_view text, size_t position, std::string_view prefix) noexcept
    {
        return position <= text.size() && text.substr (position, prefix.size()) == prefix;
    }

    template <typename Predicate>
    size_t skipWhile (std::string_view text, size_t position, Predicate predicate) noexcept
    {
        while (position < text.size() && predicate (text[position]))
            ++position;

        return position;
    }

    /** A byte that may begin a component behind a separator: no separator, blank or double quote. */
    bool beginsComponent (std::string_view text, size_t position) noexcept
    {
        return position < text.size() && ! isSeparator (text[position]) && text[position] != '"'
               && ! isSpace (text[position]);
    }

    /** True when the slashes at position follow "http:" or "https:", ignoring case: they begin
        a web address, not a path. */
    bool followsWebScheme (std::string_view text, size_t position) noexcept
    {
        while (position > 0 && text[position - 1] == '/')
            --position;

        for (std::string_view scheme : { "http:", "https:" })
        {
            if (position < scheme.size())
                continue;

            const auto before = text.substr (position - scheme.size(), scheme.size());

            if (std::equal (before.begin(),
                            before.end(),
                            scheme.begin(),
                            [] (char a, char b) { return lowerAscii (a) == b; }))
                return true;
        }

        return false;
    }

    /** A path rooted at a separator with two components at least: where its first component
        lies, and where the run of separators at its start ends. */
    struct RootedPath
    {
        bool found = false;
        size_t runEnd = 0;
        std::string_view firstComponent;
    };

    /** `/+[^/\s"](?:[^/"]*[^/\s"])?/+[^/\s"]` at position (the first slash of its run), or with a
        backslash `\\[^\\/\s"](?:[^\\/"]*[^\\/\s"])?[\\/]+[^\\/\s"]`: a separator, a component
        (blanks inside it, not at its ends) and a second one behind one or more separators. A
        single component ("/data", "/ovedit.v1") is no path of its own. */
    RootedPath rootedPathAt (std::string_view text, size_t position) noexcept
    {
        // A slash path's components may hold a backslash; a backslash path's hold neither.
        const bool slash = text[position] == '/';
        const auto separates = [slash] (char c) { return slash ? c == '/' : isSeparator (c); };
        const auto begins = [&] (size_t at)
        { return at < text.size() && ! separates (text[at]) && text[at] != '"' && ! isSpace (text[at]); };

        RootedPath path;
        path.runEnd = slash ? skipWhile (text, position, separates) : position + 1;

        if (! begins (path.runEnd))
            return path;

        const auto componentEnd = text.find_first_of (slash ? "/\"" : "/\\\"", path.runEnd);

        if (componentEnd == npos || text[componentEnd] == '"' || isSpace (text[componentEnd - 1]))
            return path;

        path.found = begins (skipWhile (text, componentEnd, separates));
        path.firstComponent = slice (text, path.runEnd, componentEnd);
        return path;
    }

    bool isUserNameByte (char c) noexcept { return isWordChar (c) || c == '.' || c == '-'; }

    /** The end of `[A-Za-z_][A-Za-z0-9_]*` at position, or position when there is none. */
    size_t variableNameEnd (std::string_view text, size_t position) noexcept
    {
        if (position >= text.size() || ! (isLetter (text[position]) || text[position] == '_'))
            return position;

        return skipWhile (text, position, isWordChar);
    }

    /** A separator and the start of a component at position: the length of the separator, else 0. */
    size_t separatorAndComponent (std::string_view text, size_t position) noexcept
    {
        return position < text.size() && isSeparator (text[position]) && beginsComponent (text, position + 1)
                   ? 1
                   : 0;
    }

    /** The length up to and with the separator of a start at position that names a folder
        otherwise than by its path ("~me/", "$HOME/", "${HOME}/", "%USERPROFILE%\\"), else 0:
        `~[A-Za-z_][A-Za-z0-9._-]{0,}/`, `\$[A-Za-z_]\w*[\\/]`, `\$\{[A-Za-z_]\w*\}[\\/]` or
        `%[A-Za-z_][\w()]*%[\\/]`, each with the start of a component (`[^\\/\s"]`) behind it. */
    size_t namedFolderStartLength (std::string_view text, size_t position) noexcept
    {
        size_t end = position;
        const auto c = text[position];

        if (c == '~')
        {
            // A user's name begins with a letter or "_", so that "~5ms/block" is none.
            if (variableNameEnd (text, position + 1) == position + 1)
                return 0;

            end = skipWhile (text, position + 1, isUserNameByte);
            return end > position + 1 && end < text.size() && text[end] == '/'
                           && beginsComponent (text, end + 1)
                       ? end + 1 - position
                       : 0;
        }

        if (c == '$' && startsWithAt (text, position + 1, "{"))
        {
            end = variableNameEnd (text, position + 2);

            if (end == position + 2 || ! startsWithAt (text, end, "}"))
                return 0;

            ++end;
        }
        else if (c == '$')
        {
            end = variableNameEnd (text, position + 1);

            if (end == position + 1)
                return 0;
        }
        else if (c == '%')
        {
            end = variableNameEnd (text, position + 1);

            if (end == position + 1)
                return 0;

            end = skipWhile (text, end, [] (char b) { return isWordChar (b) || b == '(' || b == ')'; });

            if (! startsWithAt (text, end, "%"))
                return 0;

            ++end;
        }
        else
        {
            return 0;
        }

        const auto separator = separatorAndComponent (text, end);
        return separator > 0 ? end + separator - position : 0;
    }

    /** `[A-Za-z]:[\\/]`, or `[A-Za-z]:(?![0-9]+[\\/])[^\\/:"\s]+[\\/]+[^\\/\s"]` (a drive and a
        path relative to its current folder): the length up to and with the first separator. */
    size_t driveStartLength (std::string_view text, size_t position) noexcept
    {
        if (position + 2 >= text.size() || ! isLetter (text[position]) || text[position + 1] != ':')
            return 0;

        if (isSeparator (text[position + 2]))
            return 3;

        const auto componentEnd =
            skipWhile (text,
                       position + 2,
                       [] (char c) { return ! isSeparator (c) && c != ':' && c != '"' && ! isSpace (c); });
        const auto component = slice (text, position + 2, componentEnd);

        if (component.empty() || std::all_of (component.begin(), component.end(), isDigit))
            return 0;

        const auto second = skipWhile (text, componentEnd, isSeparator);
        return second > componentEnd && beginsComponent (text, second) ? componentEnd + 1 - position : 0;
    }

    /** A start other than a slash path that counts where no word goes on: "\\", "~/", a
        backslash path, a named folder or a drive. Its length up to and with its first separator,
        else 0. */
    size_t otherPathStartLength (std::string_view text, size_t position) noexcept
    {
        if (startsWithAt (text, position, "\\\\") || startsWithAt (text, position, "~/"))
            return 2;

        if (text[position] == '\\')
        {
            const auto path = rootedPathAt (text, position);
            return path.found ? path.firstComponent.size() + 2 : 0;
        }

        if (const auto named = namedFolderStartLength (text, position); named > 0)
            return named;

        return driveStartLength (text, position);
    }

    /** A path start inside quotes: a single slash will do, or any other start. */
    size_t quotedPathStartLength (std::string_view text, size_t position) noexcept
    {
        if (position >= text.size())
            return 0;

        return text[position] == '/' ? 1 : otherPathStartLength (text, position);
    }

    /** The closing quotes of one line (no line break in it), found once. */
    class ClosingQuotes
    {
    public:
        explicit ClosingQuotes (std::string_view lineToIndex)
        {
            for (const auto quote : { '"', '\'' })
            {
                auto& found = quote == '"' ? doubleQuotes : apostrophes;
                size_t countedBehind = 0;

                for (auto i = lineToIndex.size(); i-- > 0;)
                {
                    if (lineToIndex[i] != quote)
                        continue;

                    const bool wordGoesOn = i + 1 < lineToIndex.size() && isWordChar (lineToIndex[i + 1]);
                    const bool insideWord = wordGoesOn && i > 0 && isWordChar (lineToIndex[i - 1]);

                    if (! wordGoesOn)
                    {
                        found.plain.push_back (i);

                        if (countedBehind % 2 == 0)
                            found.balanced.push_back (i);
                    }

                    if (! insideWord)
                        ++countedBehind;
                }

                std::reverse (found.plain.begin(), found.plain.end());
                std::reverse (found.balanced.begin(), found.balanced.end());
            }
        }

        /** The quote that closes a path opened by quote, at or after earliest; npos when none. */
        size_t closingAtOrAfter (char quote, size_t earliest) const
        {
            const auto& found = quote == '"' ? doubleQuotes : apostrophes;

            for (const auto* positions : { &found.balanced, &found.plain })
                if (const auto at = std::lower_bound (positions->begin(), positions->end(), earliest);
                    at != positions->end())
                    return *at;

            return npos;
        }

    private:
        struct Positions
        {
            std::vector<size_t> balanced, plain; // ascending
        };

        Positions doubleQuotes, apostrophes;
    };

    /** replaceQuotedPaths within one line. */
    std::string replaceQuotedPathsInLine (std::string_view line, const PathTokenFunction& tokenForPath)
    {
        const auto opensPath = [line] (size_t i)
        { return isQuote (line[i]) && quotedPathStartLength (line, i + 1) > 0; };
        size_t first = 0;

        while (first < line.size() && ! opensPath (first))
            ++first;

        if (first == line.size())
            return std::string (line);

        const ClosingQuotes closing (line);
        std::string out (line.substr (0, first));
        out.reserve (line.size());

        for (auto i = first; i < line.size();)
        {
            if (const auto startLength = isQuote (line[i]) ? quotedPathStartLength (line, i + 1) : 0;
                startLength > 0)
            {
                // At least one byte of the path behind its start.
                const auto close = closing.closingAtOrAfter (line[i], i + 1 + startLength + 1);

                if (close != npos)
                {
                    out += line[i];
                    out += tokenForPath (slice (line, i + 1, close));
                    out += line[i];
                    i = close + 1;
                    continue;
                }
            }

            out += line[i++];
        }

        return out;
    }

    /** A token without whitespace that `[^\s=/\\]+=[^\s]*` covers whole. */
    bool isKeyValueToken (std::string_view token) noexcept
    {
        const auto equals = token.find ('=');

        if (equals == npos || equals == 0)
            return false;

        const auto key = token.substr (0, equals);
        return key.find ('/') == npos && key.find ('\\') == npos;
    }

    /** The key=value pairs at the end of one text, found once so that any suffix of the text
        can be split without peeling the same pairs again. */
    class TrailingPairs
    {
    public:
        explicit TrailingPairs (std::string_view text)
        {
            auto end = text.size();

            while (end > 0 && isSpace (text[end - 1]))
                --end;

            trailingSpaceStart = end;

            while (end > 0)
            {
                auto start = end;

                while (start > 0 && ! isSpace (text[start - 1]))
                    --start;

                if (start == 0 || ! isKeyValueToken (text.substr (start, end - start)))
                    break;

                auto previousEnd = start;

                while (previousEnd > 0 && isSpace (text[previousEnd - 1]))
                    --previousEnd;

                pairStarts.push_back (previousEnd);
                end = previousEnd;
            }

            std::reverse (pairStarts.begin(), pairStarts.end());
        }

        /** Where the path that begins at position ends: the first pair that has some of the
            path in front of it begins there, or the trailing whitespace when none has. */
        size_t pathEndFor (size_t position) const
        {
            const auto firstPair = std::upper_bound (pairStarts.begin(), pairStarts.end(), position);

            if (firstPair != pairStarts.end())
                return *firstPair;

            return std::max (position, trailingSpaceStart);
        }

    private:
        size_t trailingSpaceStart = 0;
        std::vector<size_t> pairStarts; // start of the whitespace in front of each pair, ascending
    };

    /** A backslash path whose first component is a folder of users' files ("\\Users\\me"). */
    bool isBackslashPathUnderUserRoot (std::string_view text, size_t position) noexcept
    {
        const auto path = rootedPathAt (text, position);
        return path.found && isUserFileRoot (path.firstComponent);
    }

    /** The first path start at or after from, which counts as the start of a line; npos when
        there is none. Each run of slashes is looked at once, so a line costs its length. */
    size_t findUnquotedPathStart (std::string_view line, size_t from)
    {
        // Whether the blank-free word being read holds a web address so far.
        bool inWebAddress = false;

        for (auto i = from; i < line.size();)
        {
            const auto c = line[i];
            const bool glued = i > from && isWordChar (line[i - 1]);

            if (isSpace (c))
            {
                inWebAddress = false;
                ++i;
                continue;
            }

            if (c == '/')
            {
                const auto path = rootedPathAt (line, i);

                if (followsWebScheme (line, i))
                    inWebAddress = true;
                else if (path.found && (! glued || (! inWebAddress && isUserFileRoot (path.firstComponent))))
                    return i;
                else if (path.found && path.runEnd - i > 1)
                    return i + 1; // behind its first slash the path no longer continues the word

                i = path.runEnd;
                continue;
            }

            if (glued ? c == '\\' && isBackslashPathUnderUserRoot (line, i)
                      : otherPathStartLength (line, i) > 0)
                return i;

            ++i;
        }

        return npos;
    }
} // namespace

bool isUserFileRoot (std::string_view folder) noexcept
{
    static constexpr std::array<std::string_view, 12> roots{ "Users", "home", "Volumes", "private",
                                                             "tmp",   "var",  "Library", "media",
                                                             "mnt",   "opt",  "srv",     "run" };
    return std::find (roots.begin(), roots.end(), folder) != roots.end();
}

std::string replaceQuotedPaths (std::string_view text, const PathTokenFunction& tokenForPath)
{
    std::string out;
    out.reserve (text.size());

    for (size_t start = 0;;)
    {
        const auto end = std::min (text.find_first_of ("\r\n", start), text.size());
        out += replaceQuotedPathsInLine (slice (text, start, end), tokenForPath);

        if (end == text.size())
            return out;

        out += text[end];
        start = end + 1;
    }
}

std::pair<std::string, std::string> splitTrailingKeyValues (std::string_view rest)
{
    const auto pathEnd = TrailingPairs (rest).pathEndFor (0);
    return { std::string (rest.substr (0, pathEnd)), std::string (rest.substr (pathEnd)) };
}

std::optional<std::string> replaceUnquotedPaths (std::string_view line, const PathTokenFunction& tokenForPath)
{
    const TrailingPairs pairs (line);
    std::string out;
    size_t restStart = 0;
    bool replacedAny = false;

    for (auto pathStart = findUnquotedPathStart (line, 0); pathStart != npos;
         pathStart = findUnquotedPathStart (line, restStart))
    {
        const auto pathEnd = pairs.pathEndFor (pathStart);
        out.append (slice (line, restStart, pathStart));
        out += tokenForPath (slice (line, pathStart, pathEnd));
        restStart = pathEnd;
        replacedAny = true;
    }

    if (! replacedAny)
        return {};

    out.append (line.substr (restStart));
    return out;
}
} // namespace orvantide::sanitizer
