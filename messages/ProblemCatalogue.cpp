/*
 * Turns a problem code into finished text: find the entry, join its two parts, then fill the
 * placeholders in place. The passes run in a fixed order, caller's values, defaults, neutral
 * words, and each sees what earlier ones inserted, so a placeholder inside a value can still be
 * filled by a later pass under another name.
 */
#include "messages/ProblemCatalogue.h"

#include "messages/SupportAddress.h"

#include <algorithm>
#include <cctype>

namespace orvantide::messages
{
namespace
{
    constexpr std::string_view alternativeSuffix = "~alt";

    struct Fill
    {
        std::string_view name;
        std::string_view value;
    };

    /** The words a placeholder gets when the caller gave it no value and the catalogue has no
        default for it: the generic wording the entries themselves use. */
    constexpr Fill neutralFills[] = {
        { "press", "press the button" },
        { "clip", "this clip" },
        { "product", "Orvantide" },
    };

    bool isAtSentenceStart (const std::string& text, std::size_t position)
    {
        // In "Wait. {press}" the brace is at 6 and ". " at 4, so it counts as a start; text after
        // a line break does not.
        return position == 0 || (position >= 2 && text.compare (position - 2, 2, ". ") == 0);
    }

    /** Replaces every "{name}" by the value, going on after each inserted value. */
    void replaceAll (std::string& text,
                     std::string_view name,
                     std::string_view value,
                     bool capitaliseAtSentenceStart)
    {
        std::string pattern (1, '{');
        pattern.append (name).push_back ('}');
        std::size_t position = 0;

        while ((position = text.find (pattern, position)) != std::string::npos)
        {
            std::string inserted (value);

            if (capitaliseAtSentenceStart && ! inserted.empty() && isAtSentenceStart (text, position))
                inserted[0] = (char) std::toupper ((unsigned char) inserted[0]);

            text.replace (position, pattern.size(), inserted);
            // Without this step, giving "{clip}" as the value for "clip" would find the same
            // placeholder without end.
            position += inserted.size();
        }
    }

    bool callerGave (const ProblemValues& values, std::string_view name)
    {
        // A name given with an empty value counts too: its placeholder vanishes instead of getting
        // the neutral words.
        return std::any_of (
            values.begin(), values.end(), [name] (const auto& value) { return value.first == name; });
    }
} // namespace

const ProblemEntry* findProblemEntry (std::string_view code)
{
    for (const auto& entry : ProblemCatalog)
        if (code == entry.code)
            return &entry;

    return nullptr;
}

std::string joinedProblemText (const ProblemEntry& entry)
{
    std::string text (entry.whatHappened);

    // Tests the first character, so an entry without advice needs an empty string here, not a null
    // pointer.
    if (*entry.whatToDo != 0)
        text.append (" ").append (entry.whatToDo);

    return text;
}

std::string defaultSupportSentence()
{
    return std::string ("If it stops again, press Copy support report and send it to ")
           + orvantide::messages::supportEmailAddress + ".";
}

void replacePlaceholder (std::string& text, std::string_view name, std::string_view value)
{
    replaceAll (text, name, value, name == "press");
}

std::string expandProblemPlaceholders (std::string_view textToFill, const ProblemValues& values)
{
    std::string text (textToFill);

    // A caller's value leaves no placeholder behind for the default of the same name, which is why
    // these go first.
    for (const auto& [name, value] : values)
        replacePlaceholder (text, name, value);

    replacePlaceholder (text, "support", defaultSupportSentence());
    replacePlaceholder (text, "settings", "Options \xE2\x80\xBA Settings");
    replacePlaceholder (text, "plugin_settings", "Use VST3 Plug-In System Folders");
    replacePlaceholder (text, "consolidate_key", "Ctrl+J");

    // Unlike a caller's values, all three neutral fills are capitalised at a sentence start:
    // "{clip} is gone" becomes "This clip is gone".
    for (const auto& fill : neutralFills)
        if (! callerGave (values, fill.name))
            replaceAll (text, fill.name, fill.value, true);

    return text;
}

std::string renderProblem (std::string_view code, const ProblemValues& values, bool alternative)
{
    std::string key (code);

    if (alternative)
        key.append (alternativeSuffix);

    const auto* entry = findProblemEntry (key);

    if (entry == nullptr)
        return {};

    return expandProblemPlaceholders (joinedProblemText (*entry), values);
}
} // namespace orvantide::messages
