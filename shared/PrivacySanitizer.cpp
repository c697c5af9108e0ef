/*
 * Rewrites diagnostic text so that paths and the names of clips, tracks, Sets and audio become
 * numbered tokens. Each piece of text is split into lines, the root and Set names are learned from
 * all of them, and then each line is rewritten by the first rule that fits it. The joined text
 * gets a second pass that replaces learned names wherever else they stand, and a last one for
 * key-shaped tokens. The maps and counters live in the PrivacySanitizer object, so a name keeps
 * its token across pieces given to the same object.
 */
#include "shared/PrivacySanitizer.h"

#include "shared/DiagnosticLinePatterns.h"
#include "shared/DiagnosticPaths.h"
#include "shared/EditSharedMemoryName.h"

#include <algorithm>
#include <array>

namespace orvantide::shared
{
using namespace orvantide::sanitizer;

const char* const diagnosticsSanitizerFailureText =
    "[ERROR] Diagnostics export failed during privacy sanitization. Original text withheld to prevent "
    "personal data disclosure.";

// Each call uses a new PrivacySanitizer, so tokens from two calls are unrelated even where their
// numbers agree.
juce::String sanitizeDiagnostics (const juce::String& text)
{
    try
    {
        const auto bytes = text.toStdString();
        PrivacySanitizer pass;
        const auto result = pass.sanitizeLines (bytes);
        return juce::String::fromUTF8 (result.data(), (int) result.size());
    }
    catch (...)
    {
        // Any exception, a failed allocation included, ends here: the caller gets the fixed text
        // and no partly rewritten output.
        return diagnosticsSanitizerFailureText;
    }
}

// Runs the unlabelled path pass alone. No root line is read first, so a path gets a number of its
// own and not the root's token with the remainder.
juce::String maskPathsInLine (const juce::String& line)
{
    try
    {
        auto bytes = line.toStdString();
        PrivacySanitizer pass;
        pass.rewriteUnlabelledPaths (bytes);
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }
    catch (...)
    {
        return diagnosticsSanitizerFailureText;
    }
}

namespace
{
    bool beginsWith (std::string_view text, std::string_view prefix) noexcept
    {
        return text.substr (0, prefix.size()) == prefix;
    }

    /** "Label: " or "Label:\t" at the start of the line. */
    bool beginsWithLabel (std::string_view line, std::string_view labelWithColon) noexcept
    {
        // The blank or tab after the colon is required, so "Root:" alone and "Root:/Work" are not
        // labels here.
        return beginsWith (line, labelWithColon) && line.size() > labelWithColon.size()
               && (line[labelWithColon.size()] == ' ' || line[labelWithColon.size()] == '\t');
    }

    // Cuts at the label's own colon, so "Root: C:\Work" yields "C:\Work" with the drive colon
    // kept. The result is a view into the line and ends its use once the line is assigned.
    std::string_view afterFirstColon (std::string_view line) noexcept
    {
        const auto colon = line.find (':');
        return colon == std::string_view::npos ? std::string_view() : trim (line.substr (colon + 1));
    }

    // Looks anywhere in the line, and only decides whether a "Guide:  " or "Dub:    " line is a
    // path line. Without the suffix such a line goes on to the later rules, the clip summary
    // first.
    bool containsPresenceSuffix (std::string_view line) noexcept
    {
        return line.find (" (present)") != std::string_view::npos
               || line.find (" (missing)") != std::string_view::npos;
    }

    bool endsWith (std::string_view text, std::string_view suffix) noexcept
    {
        return text.size() >= suffix.size() && text.substr (text.size() - suffix.size()) == suffix;
    }

    // "/Work//" becomes "/Work", while "/" becomes empty, which readRootLine takes as no root.
    std::string withTrailingSeparatorsRemoved (std::string_view text)
    {
        while (! text.empty() && (text.back() == '/' || text.back() == '\\'))
            text.remove_suffix (1);

        return std::string (text);
    }

    // Each prefix is kept word for word and everything after it is taken as one path, so the
    // closing blank belongs to the prefix.
    constexpr std::array<std::string_view, 8> failurePrefixes{
        "Could not find Guide file: ",          "Could not find Dub file: ",
        "No read access for Guide file: ",      "No read access for Dub file: ",
        "No write access for session folder: ", "Could not import Guide audio from ",
        "Could not import Dub audio from ",     "Exported to ",
    };
} // namespace

std::string
PrivacySanitizer::tokenForName (NameMap& names, int64_t& next, const char* prefix, std::string_view name)
{
    // Names are compared trimmed, so " Demo" and "Demo" share a token. A blank name gives an empty
    // text and uses up no number.
    const auto key = trim (name);

    if (key.empty())
        return {};

    if (auto found = names.find (key); found != names.end())
        return found->second;

    // With "[CLIP_" and a next number of 3 the token is "[CLIP_3]" and the counter moves to 4; a
    // known name returned above leaves the counter alone.
    auto token = std::string (prefix) + std::to_string (next++) + "]";
    names.emplace (std::string (key), token);
    return token;
}

std::string PrivacySanitizer::tokenForLearnedName (NameMap& names,
                                                   int64_t& next,
                                                   const char* prefix,
                                                   LearnedName::Kind kind,
                                                   std::string_view name)
{
    // The map grows only when a name is new, so comparing its size tells a first sighting from a
    // repeat and keeps learnedNames at one entry per name and kind.
    const auto known = names.size();
    auto token = tokenForName (names, next, prefix, name);

    if (names.size() > known)
        learnedNames.push_back ({ std::string (trim (name)), token, kind });

    return token;
}

std::string PrivacySanitizer::tokenForClipName (std::string_view name)
{
    return tokenForLearnedName (clipNames, nextClip, "[CLIP_", LearnedName::Kind::clip, name);
}

// Bypasses learnedNames, so an audio name is replaced only where a line rule picks it out and
// takes no part in the later pass over the whole text.
std::string PrivacySanitizer::tokenForAudioName (std::string_view name)
{
    return tokenForName (audioNames, nextAudio, "[AUDIO_", name);
}

std::string PrivacySanitizer::tokenForSetName (std::string_view name)
{
    return tokenForLearnedName (setNames, nextSet, "[SET_", LearnedName::Kind::set, name);
}

std::string PrivacySanitizer::tokenForTrackName (std::string_view name)
{
    return tokenForLearnedName (trackNames, nextTrack, "[TRACK_", LearnedName::Kind::track, name);
}

std::string PrivacySanitizer::withSetNamesReplaced (std::string_view text) const
{
    std::string result (text);

    for (const auto& [name, token] : setNames)
        result = replaceWholeName (result, name, token);

    return result;
}

std::string PrivacySanitizer::tokenForPath (std::string_view path)
{
    if (path.empty())
        return {};

    if (isEditSharedMemoryName (path))
        return std::string (path);

    auto value = path;
    bool quoted = false;

    // The length test keeps a lone quote character from counting as a pair, which would make
    // size() - 2 wrap around.
    if (value.size() > 1 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
    {
        value = value.substr (1, value.size() - 2);
        quoted = true;
    }

    value = trim (value);

    if (value.empty())
        return {};

    // Returns the original text and not the stripped value, so a quoted region name keeps its own
    // quotes.
    if (isEditSharedMemoryName (value))
        return std::string (path);

    std::string token;

    // The character after the root must be a separator: with root "/Work", "/Work/a.wav" keeps
    // "/a.wav" behind the root's token, whereas "/Workshop" is numbered as a separate path. Set
    // names in the kept remainder are replaced here.
    if (! root.empty() && value == root)
        token = rootToken;
    else if (! root.empty() && beginsWith (value, root) && value.size() > root.size()
             && (value[root.size()] == '/' || value[root.size()] == '\\'))
        token = rootToken + withSetNamesReplaced (value.substr (root.size()));
    else
        token = tokenForName (paths, nextPath, "[PATH_", value);

    // Quotes were removed before the lookup, so a path has one token with or without them. They
    // come back as double quotes even if they were single.
    return quoted ? "\"" + token + "\"" : token;
}

std::string PrivacySanitizer::labelledPathLine (std::string_view line, std::string_view label)
{
    if (line.find (':') == std::string_view::npos)
        return std::string (line);

    auto value = afterFirstColon (line);
    std::string_view suffix;

    if (endsWith (value, " (present)") || endsWith (value, " (missing)"))
    {
        // Both suffixes are 10 bytes long, the leading blank included, so one length serves for
        // either. The suffix is put back after the token unchanged.
        suffix = value.substr (value.size() - 10);
        value = trim (value.substr (0, value.size() - 10));
    }

    return std::string (label) + tokenForPath (value) + std::string (suffix);
}

std::string PrivacySanitizer::roleNameOrClipToken (std::string_view name)
{
    const auto trimmed = trim (name);
    return isRoleName (trimmed) ? std::string (trimmed) : tokenForClipName (trimmed);
}

std::string PrivacySanitizer::pathRuleLine (std::string_view line, std::string_view label)
{
    return std::string (label) + tokenForPath (afterFirstColon (line));
}

void PrivacySanitizer::rewriteUnlabelledPaths (std::string& line)
{
    const PathTokenFunction token = [this] (std::string_view path) { return tokenForPath (path); };

    // Quoted paths go first and the unquoted search then works on that result. When the second
    // call returns no value, the line stays as the first one left it.
    line = replaceQuotedPaths (line, token);

    if (auto rewritten = replaceUnquotedPaths (line, token))
        line = std::move (*rewritten);
}

// The order of the branches matters, since only the first match rewrites the line. The general
// path search at the end is reached only when no known form fits.
void PrivacySanitizer::sanitizeDiagnosticLine (std::string& line)
{
    // This view and the pieces the matchers return point into line itself. Each branch therefore
    // builds its whole replacement before assigning line, and must not touch text afterwards.
    const std::string_view text{ line };

    if (beginsWithLabel (text, "Root:"))
        line = pathRuleLine (text, "Root: ");
    else if (beginsWithLabel (text, "Input:"))
        line = labelledPathLine (text, "Input:  ");
    else if (beginsWithLabel (text, "Output:"))
        line = labelledPathLine (text, "Output: ");
    else if (beginsWithLabel (text, "Sessions:"))
        line = pathRuleLine (text, "Sessions: ");
    else if (beginsWithLabel (text, "Backups:"))
        line = pathRuleLine (text, "Backups: ");
    else if (beginsWithLabel (text, "Export:"))
        line = pathRuleLine (text, "Export: ");
    else if (beginsWith (text, "Guide:  ") && containsPresenceSuffix (text))
        line = labelledPathLine (text, "Guide:  ");
    else if (beginsWith (text, "Dub:    ") && containsPresenceSuffix (text))
        line = labelledPathLine (text, "Dub:    ");
    else if (auto summary = matchClipSummary (text))
    {
        // The clip token also enters the name in learnedNames, as does the track token below, so
        // both names are later replaced on other lines too.
        auto rewritten = std::string (summary->role) + ": " + tokenForClipName (summary->clip);
        rewritten +=
            " on \"" + tokenForTrackName (summary->track) + "\" @ " + std::string (summary->position);

        if (summary->audio)
            rewritten += " [" + tokenForAudioName (*summary->audio) + "]";

        line = std::move (rewritten);
    }
    else if (auto verified = matchBridgeVerified (text))
        line = std::string (verified->prefix) + roleNameOrClipToken (verified->name) + ".";
    else if (beginsWith (text, "Session: "))
        line = "Session: " + tokenForSetName (trim (text.substr (9)));
    else if (auto prefix = std::find_if (failurePrefixes.begin(),
                                         failurePrefixes.end(),
                                         [text] (std::string_view p) { return beginsWith (text, p); });
             prefix != failurePrefixes.end())
        line = std::string (*prefix) + tokenForPath (trim (text.substr (prefix->size())));
    else if (auto converting = matchConverting (text))
    {
        // The destination is numbered before the source.
        const auto to = tokenForPath (converting->to);
        // With 5 as the next number and two new paths outside the root, the line reads "from
        // [PATH_6] to [PATH_5]". Joining both calls in one expression would leave their order to
        // the compiler.
        const auto from = tokenForPath (converting->from);
        line = "Converting " + std::string (converting->role) + " from " + from + " to " + to;
    }
    else if (auto imported = matchImported (text))
    {
        auto rewritten = "Imported " + roleNameOrClipToken (imported->name);
        rewritten += " -> " + tokenForPath (imported->path);

        if (! imported->samples.empty())
            rewritten += " (" + std::string (imported->samples) + ")";

        line = std::move (rewritten);
    }
    else if (auto observed = findObservedClip (text))
    {
        // The rest of the line is masked as any other line is, in reading order.
        auto before = std::string (observed->before);
        rewriteUnlabelledPaths (before);
        // The observed path gets its token directly, and the text on either side is masked apart
        // from it, so the path search never runs over the finished token.
        auto rewritten = before + std::string (observed->opening) + tokenForPath (observed->path);
        auto rest = std::string (observed->closing) + std::string (observed->after);
        rewriteUnlabelledPaths (rest);
        line = std::move (rewritten) + rest;
    }
    else if (auto indented = matchIndentedPath (text))
        line = std::string (indented->indent) + tokenForPath (indented->path);
    else
        rewriteUnlabelledPaths (line);
}

// Must run before any line is rewritten, because tokenForPath compares every path with the root
// and lines above the root line may already hold paths below it.
void PrivacySanitizer::readRootLine (const std::vector<std::string>& lines)
{
    if (rootLineSeen)
        return;

    for (const auto& line : lines)
    {
        if (! beginsWithLabel (line, "Root:"))
            continue;

        // Set even when the value turns out empty: the first root line settles the matter for this
        // object, and later pieces cannot change the root.
        rootLineSeen = true;
        // Stored without closing separators because tokenForPath expects one right after the
        // root's last byte; "/Work/" kept whole would not match "/Work/a.wav".
        auto value = withTrailingSeparatorsRemoved (afterFirstColon (line));

        if (! value.empty())
        {
            root = std::move (value);

            // In a whole pass the root comes first and is [PATH_1]; a root that a later piece
            // names keeps the token its path got already, or the next one.
            if (const auto found = paths.find (root); found != paths.end())
                rootToken = found->second;
            else
                rootToken = tokenForName (paths, nextPath, "[PATH_", root);
        }

        return;
    }
}

void PrivacySanitizer::readSetNames (const std::vector<std::string>& lines)
{
    // Finds the label anywhere in a line, while the rule in sanitizeDiagnosticLine needs it at the
    // start. The returned token is dropped; the call is made to fill setNames before paths that
    // contain those names are rewritten. The 9 is the length of "Session: ".
    for (const auto& line : lines)
        if (const auto found = line.find ("Session: "); found != std::string::npos)
            tokenForSetName (std::string_view (line).substr (found + 9));
}

namespace
{
    // Counted in bytes, not letters: two letters of two UTF-8 bytes each reach the limit, "Kit"
    // does not.
    constexpr size_t shortestNameReplacedAnywhere = 4;

    bool isOnlyDigits (std::string_view name) noexcept
    {
        return std::all_of (name.begin(), name.end(), [] (char c) { return c >= '0' && c <= '9'; });
    }

    /** A name long and distinctive enough to be replaced wherever it stands, also glued to other
        characters ("Lead Vox_01.wav", "Song2"): not a role or product word, not a number. */
    bool isReplacedAnywhere (std::string_view name) noexcept
    {
        return name.size() >= shortestNameReplacedAnywhere && ! isRoleOrProductWord (name)
               && ! isOnlyDigits (name);
    }
} // namespace

// firstName is an index into learnedNames: 0 applies all names, an earlier count only those
// learned after it. The pointers gathered below stay valid because nothing is added to
// learnedNames meanwhile.
std::string PrivacySanitizer::replaceNamesFrom (std::string text, size_t firstName) const
{
    // Only the names the text holds: a replacement adds a token, and no name is found in one.
    const auto standsInText = [&text] (const LearnedName& entry)
    { return text.find (entry.name) != std::string::npos; };

    // Longest first, so that a name inside a longer one ("Lead" in "Lead Vox") does not split
    // the longer one before it is replaced whole; among names of one length Set names first,
    // then clip names, then track names, each kind by its bytes.
    std::vector<const LearnedName*> names;

    // The text is searched before the first replacement, so a name gathered here may already be
    // gone when its turn comes, covered by a longer one. Its replacement then changes nothing.
    for (auto i = firstName; i < learnedNames.size(); ++i)
        if (isReplacedAnywhere (learnedNames[i].name) && standsInText (learnedNames[i]))
            names.push_back (&learnedNames[i]);

    std::sort (names.begin(),
               names.end(),
               [] (const LearnedName* a, const LearnedName* b)
               {
                   if (a->name.size() != b->name.size())
                       return a->name.size() > b->name.size();

                   // A name learned as both a Set and a clip takes the Set's token, since that
                   // replacement runs first. The order is complete, so the result does not depend
                   // on how std::sort treats equal elements.
                   return a->kind != b->kind ? a->kind < b->kind : a->name < b->name;
               });

    for (const auto* entry : names)
        text = replaceNameAnywhere (text, entry->name, entry->token);

    // Short Set names and Sets named by a number only where they stand as a whole word, by their
    // bytes.
    std::vector<const LearnedName*> shortSetNames;

    // Takes the Set names that the first round passed over, such as "12" or one of three letters.
    // Clip and track names of that sort are left to the line rules.
    for (auto i = firstName; i < learnedNames.size(); ++i)
        if (learnedNames[i].kind == LearnedName::Kind::set && ! isReplacedAnywhere (learnedNames[i].name)
            && standsInText (learnedNames[i]))
            shortSetNames.push_back (&learnedNames[i]);

    std::sort (shortSetNames.begin(),
               shortSetNames.end(),
               [] (const LearnedName* a, const LearnedName* b) { return a->name < b->name; });

    for (const auto* entry : shortSetNames)
        text = replaceWholeName (text, entry->name, entry->token);

    return text;
}

namespace
{
    /** The lines of a text: split at each line feed, carriage returns dropped. */
    std::vector<std::string> splitLines (std::string_view text)
    {
        // Starting with one empty line makes n line feeds give n + 1 lines, so joining them
        // restores a closing line feed, and an empty text stays empty.
        std::vector<std::string> lines (1);

        for (auto c : text)
        {
            if (c == '\r')
                continue;

            if (c == '\n')
                lines.emplace_back();
            else
                lines.back() += c;
        }

        return lines;
    }
} // namespace

std::string PrivacySanitizer::sanitizeLines (std::string_view text) { return sanitizeAppended (text); }

// Pieces should hold whole lines, as most rules match from a line's start. Root and Set names must
// be read before the loop, for the tokens it hands out depend on them.
std::string PrivacySanitizer::sanitizeAppended (std::string_view piece)
{
    auto lines = splitLines (piece);
    readRootLine (lines);
    readSetNames (lines);

    std::string joined;

    for (size_t i = 0; i < lines.size(); ++i)
    {
        sanitizeDiagnosticLine (lines[i]);

        if (i > 0)
            joined += '\n';

        joined += lines[i];
    }

    // Runs after the whole loop so that a name first learned on the last line is also replaced on
    // the lines above. The 0 brings in names from earlier pieces as well.
    return maskKeyShapedTokens (replaceNamesFrom (std::move (joined), 0));
}

// Taken before a call to sanitizeAppended, this is the namesBefore value for
// replaceNamesLearnedSince.
size_t PrivacySanitizer::knownNameCount() const noexcept { return learnedNames.size(); }

size_t PrivacySanitizer::tokenCount() const noexcept
{
    // learnedNames stands for the clip, Set and track maps together; paths and audio names are not
    // in it and are added here.
    return paths.size() + knownNameCount() + audioNames.size();
}

// Brings output of earlier pieces up to date. If the count was 3 before a new piece and is 5 after
// it, passing 3 applies just the entries at index 3 and 4 to the older text.
std::string PrivacySanitizer::replaceNamesLearnedSince (std::string sanitizedText, size_t namesBefore) const
{
    return replaceNamesFrom (std::move (sanitizedText), namesBefore);
}
} // namespace orvantide::shared
