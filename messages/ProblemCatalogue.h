#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvantide::messages
{
/** One user-facing problem in the program's own words: what happened, what to do, how much of
    the user's work changed and the action a window or panel may offer. Texts are UTF-8 and may
    hold placeholders, a name in braces ("{clip}"). A code ending in "~alt" is the other wording
    of the entry with the same code without that ending. */
struct ProblemEntry
{
    const char* code;
    const char* whatHappened;
    /** May be empty. */
    const char* whatToDo;
    /** "nothing", "some" or "unknown". */
    const char* changed;
    /** Empty, or "open-troubleshooting", "copy-support-report", "restart-orvantide",
        "revert-stopped" or "open-orvantide". */
    const char* action;
};

/** The number of entries of the catalogue. */
inline constexpr std::size_t problemCatalogSize = 252;

/** The catalogue: constant entries in a fixed order, built into the program. Walkers stop at
    the array's end; there is no end marker. */
extern const std::array<ProblemEntry, problemCatalogSize> ProblemCatalog;

/** Named values for the placeholders, as (name without braces, UTF-8 text), in the caller's order. */
using ProblemValues = std::vector<std::pair<std::string, std::string>>;

/** The entry whose code is exactly the given one, or null. There is no fallback entry. [any thread] */
const ProblemEntry* findProblemEntry (std::string_view code);

/** What happened, then one blank and what to do when that is not empty; placeholders as written. */
std::string joinedProblemText (const ProblemEntry& entry);

/** The user text of a code: its entry's joined text with the placeholders filled. With the
    alternative flag the "~alt" entry is used and there is no falling back to the plain one; a
    code (or "~alt" entry) that is not in the catalogue gives an empty text. [any thread] */
std::string renderProblem (std::string_view code, const ProblemValues& values, bool alternative);

/** Fills the placeholders of a text: the caller's values in their order, then the catalogue's
    defaults for {support}, {settings}, {plugin_settings} and {consolidate_key}, then, for
    {press}, {clip} and {product} that the caller gave no value for, neutral words ("press the
    button", "this clip", "Orvantide"), so that no rendered text shows those three raw. Other
    placeholders without a value stay as written.

    A caller that fills {clip} (or {press}, {product}) itself later passes it as its own value,
    for example {"clip", "{clip}"}: a name the caller gave never gets the neutral words. */
std::string expandProblemPlaceholders (std::string_view text, const ProblemValues& values);

/** Fills one placeholder name everywhere in the text; the search goes on after each inserted
    value, so text inside a value is never filled again by this name. A {press} value at the
    start of the text or right after ". " begins with a capital letter. */
void replacePlaceholder (std::string& text, std::string_view name, std::string_view value);

/** The support sentence that {support} stands for when the caller gives none. */
std::string defaultSupportSentence();
} // namespace orvantide::messages
