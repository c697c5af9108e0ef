#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvantide::shared
{
/** Returns diagnostics text with everything that could identify the user's work replaced by
    numbered placeholders: paths "[PATH_n]", Live Set names "[SET_n]", track names "[TRACK_n]",
    clip names "[CLIP_n]" and audio file names "[AUDIO_n]"; key-shaped tokens are masked.
    This is the only way diagnostics text leaves the program. It never fails outward: when any
    step fails, the whole result is one fixed sentence and nothing of the input.
    Pure; any thread, several at once. */
juce::String sanitizeDiagnostics (const juce::String& text);

/** One line with every path in it (quoted or not, of either system) replaced by a numbered
    placeholder "[PATH_n]", and nothing else changed: for the logs that keep outside text, such
    as a problem Live's side reported. The fixed failure sentence when that fails.
    Pure; any thread. */
juce::String maskPathsInLine (const juce::String& line);

/** The fixed result of a sanitizing pass that failed. */
extern const char* const diagnosticsSanitizerFailureText;

/** The state of one sanitizing pass over diagnostics text (bytes, UTF-8 passing through).
    A fresh one serves each call of sanitizeDiagnostics; nothing carries over between passes.
    One object may also serve a text that grows, one appended piece at a time (sanitizeAppended).
    The same name always gets the same token within one pass, so a reader can still follow
    which lines speak of the same clip or file. */
class PrivacySanitizer
{
public:
    PrivacySanitizer() = default;

    /** The pass over a whole text: root and Set names first, then every line by its rule, then
        the Set, clip and track names wherever they still stand, then key masking. May throw (for
        instance on memory exhaustion); sanitizeDiagnostics turns that into its fixed sentence. */
    std::string sanitizeLines (std::string_view text);

    /** The same pass over one piece appended to a text whose earlier pieces this sanitizer has
        seen, so that a growing log is sanitized once, piece by piece, with names and tokens
        shared by all its pieces: the first "Root:" line of any piece names the data root from
        then on, and the names the piece teaches are replaced in it. Text sanitized before may
        still hold a name learned later: replaceNamesLearnedSince brings it up to date whenever
        knownNameCount grew. May throw, as sanitizeLines. */
    std::string sanitizeAppended (std::string_view piece);

    /** How many Set, clip and track names the sanitizer knows; they are counted in the order it
        learned them. */
    size_t knownNameCount() const noexcept;

    /** How many paths and names it holds tokens for. */
    size_t tokenCount() const noexcept;

    /** Text this sanitizer gave while it knew namesBefore names, with the names it learned since
        replaced: each name is brought into a text once, however many come after it. */
    std::string replaceNamesLearnedSince (std::string sanitizedText, size_t namesBefore) const;

    /** Rewrites one line by the first line rule that applies. */
    void sanitizeDiagnosticLine (std::string& line);

    /** Replaces the paths of one line by their tokens, whatever else the line holds. */
    void rewriteUnlabelledPaths (std::string& line);

    std::string tokenForClipName (std::string_view name);
    std::string tokenForAudioName (std::string_view name);
    std::string tokenForSetName (std::string_view name);
    std::string tokenForTrackName (std::string_view name);

    /** The token of a path. Inside the data root only the root (and Set names) are hidden, so
        the rest of such a path stays readable; shared-region names are returned unchanged;
        a quoted value comes back in double quotes. */
    std::string tokenForPath (std::string_view path);

    /** label, colon, path and an optional " (present)" / " (missing)": rewritten with the
        path's token behind the given label. */
    std::string labelledPathLine (std::string_view line, std::string_view label);

    /** A role word (Guide, Dub, Dub 2 ...) unchanged, any other name its clip token. */
    std::string roleNameOrClipToken (std::string_view name);

    const std::string& dataRoot() const noexcept { return root; }

private:
    using NameMap = std::map<std::string, std::string, std::less<>>;

    /** A Set, clip or track name with its token, kept in the order the names were learned. */
    struct LearnedName
    {
        enum class Kind
        {
            set,
            clip,
            track
        };

        std::string name, token;
        Kind kind = Kind::clip;
    };

    std::string tokenForName (NameMap& names, int64_t& next, const char* prefix, std::string_view name);
    /** tokenForName for a Set, clip or track name; a name it did not know joins learnedNames. */
    std::string tokenForLearnedName (NameMap& names,
                                     int64_t& next,
                                     const char* prefix,
                                     LearnedName::Kind kind,
                                     std::string_view name);
    std::string withSetNamesReplaced (std::string_view text) const;
    std::string pathRuleLine (std::string_view line, std::string_view label);
    void readRootLine (const std::vector<std::string>& lines);
    void readSetNames (const std::vector<std::string>& lines);
    /** Replaces the names learned from the given one on wherever they still stand. */
    std::string replaceNamesFrom (std::string text, size_t firstName) const;

    std::string root;
    /** The token of the root and of the paths under it. */
    std::string rootToken = "[PATH_1]";
    bool rootLineSeen = false;
    NameMap paths, setNames, trackNames, clipNames, audioNames;
    /** The Set, clip and track names in the order they were learned. */
    std::vector<LearnedName> learnedNames;
    int64_t nextPath = 1, nextSet = 1, nextTrack = 1, nextClip = 1, nextAudio = 1;
};
} // namespace orvantide::shared
