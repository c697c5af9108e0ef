#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/** The line shapes that the privacy sanitizer recognises, matched by hand.

    Each matcher gives exactly the groups that the equivalent ECMAScript pattern (noted above it)
    would capture with backtracking, but works in time linear in the line and without recursion,
    so that a line of any length can neither overflow the stack nor stall the export.
    All functions work on bytes; whitespace is the C locale's class, letters and digits are ASCII. */
namespace orvantide::sanitizer
{
bool isSpace (char c) noexcept;
bool isWordChar (char c) noexcept;
std::string_view trim (std::string_view text) noexcept;

/** `^(Guide|Dub):\s*(.*?)\s+on\s+"(.*?)"\s+@\s+([0-9.]+\s+beats,\s+[0-9.]+\s+beats long)(?:\s+\[(.*?)\])?$`
 */
struct ClipSummaryMatch
{
    std::string_view role, clip, track, position;
    std::optional<std::string_view> audio;
};
std::optional<ClipSummaryMatch> matchClipSummary (std::string_view line);

/** `^(Live bridge: (?:Commit|Revert) verified for )(.+)\.$` */
struct VerifiedMatch
{
    std::string_view prefix, name;
};
std::optional<VerifiedMatch> matchBridgeVerified (std::string_view line);

/** `^Converting (Guide|Dub) from\s+(.+?)\s+to\s+(.+)$` */
struct ConvertingMatch
{
    std::string_view role, from, to;
};
std::optional<ConvertingMatch> matchConverting (std::string_view line);

/** `^Imported (.+?) ->\s+(.+?)(?:\s+\((\d+\s+samples)\))?$`; samples is empty when the group
    took no part. */
struct ImportedMatch
{
    std::string_view name, path, samples;
};
std::optional<ImportedMatch> matchImported (std::string_view line);

/** The first find of `(\[observed clip:\s*path=)(.+?)(\s+lengthBeats=.*\])`. */
struct ObservedClipMatch
{
    std::string_view before, opening, path, closing, after;
};
std::optional<ObservedClipMatch> findObservedClip (std::string_view line);

/** `^(\s{4,})((?:/|[A-Za-z]:\\|[A-Za-z]:/|\\\\).*[^\s])\s*$` */
struct IndentedPathMatch
{
    std::string_view indent, path;
};
std::optional<IndentedPathMatch> matchIndentedPath (std::string_view line);

/** True for `^(Guide|Dub|Dub [0-9]+)$`. */
bool isRoleName (std::string_view name) noexcept;

/** True for `^(Guide|Dub|Dub [0-9]+|Clip|Audio|Live|KIVO|TELVA)$`, ignoring case. */
bool isRoleOrProductWord (std::string_view name) noexcept;

/** Masks a key-shaped token: whitespace removed; empty stays empty; 1 to 4 bytes become four
    bullets; longer ones four bullets and their last 4 bytes. */
std::string maskToken (std::string_view token);

/** Replaces every find of
    `\b([A-Za-z0-9]{4,5}-[A-Za-z0-9]{4,5}-[A-Za-z0-9]{4,5}-[A-Za-z0-9]{4,5})\b` by its mask. */
std::string maskKeyShapedTokens (std::string_view text);

/** True when the text at position holds a placeholder token of the sanitizer ("[PATH_3]",
    "[CLIP_12]" ...); its length goes to length. */
bool isTokenAt (std::string_view text, size_t position, size_t& length) noexcept;

/** Replaces every whole occurrence of name by replacement, searching from the start and going
    on behind each replacement. An occurrence is whole when it does not continue a word or a
    number on either side, and it never overlaps a placeholder token already in the text. */
std::string replaceWholeName (std::string_view text, std::string_view name, std::string_view replacement);

/** Replaces every occurrence of name by replacement, also one inside a longer word ("Vox_01",
    "Song2"), searching from the start and going on behind each replacement; it never overlaps
    a placeholder token already in the text. */
std::string replaceNameAnywhere (std::string_view text, std::string_view name, std::string_view replacement);
} // namespace orvantide::sanitizer
