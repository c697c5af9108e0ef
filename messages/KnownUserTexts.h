#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvantide::messages
{
/** The literal pieces of one normalised text between its placeholders; a text with k
    placeholders has k + 1 pieces, any of which may be empty. */
using UserTextPieces = std::vector<std::string>;

/** The program's own user texts, against which a message is judged before it is shown: a known
    text (perhaps with values in its placeholders) may reach the user unchanged, anything else is
    treated as technical. Holds every problem-catalogue text and the fixed list of further texts,
    each split at its placeholders. Read-only once built; any thread. */
class KnownUserTexts
{
public:
    enum class List
    {
        catalogue,
        fixed
    };

    struct Match
    {
        bool found = false;
        int index = -1; // for the catalogue list, the problem-catalogue row
    };

    KnownUserTexts (const std::vector<std::string>& catalogueRowTexts,
                    const std::vector<std::string>& fixedListTexts);

    /** Whether the normalised text matches an entry of the list, and the first entry that does.
        In strict mode an entry counts only when no value captured by its placeholders looks
        technical. The values of the matching entry go to capturedValues when given. */
    Match matches (List list,
                   const juce::String& normalisedText,
                   bool strict,
                   juce::StringArray* capturedValues = nullptr) const;

    /** Where the title of a message that is one of these texts ends: its length in characters
        up to and with the full stop that ends the text's first sentence, found where the text
        itself puts it, so that a full stop inside a value ("Mr. Vox") never ends the title; the
        whole message when its text is one sentence. -1 when the message is none of these
        texts. */
    int titleLength (const juce::String& message) const;

    const std::vector<UserTextPieces>& catalogueTexts() const noexcept { return catalogue; }
    const std::vector<UserTextPieces>& fixedTexts() const noexcept { return fixed; }

private:
    std::vector<UserTextPieces> catalogue, fixed;
};

/** The process-wide known user texts, built from the problem catalogue and the fixed list on
    first use (concurrent first callers wait). */
const KnownUserTexts& knownUserTexts();

/** The comparison form of a message: lower case, single blanks, curly apostrophes and the ellipsis
    folded, escaped line breaks as blanks, and button phrases, product words and engine names made
    equal. Every caller normalises a message before asking KnownUserTexts::matches. */
juce::String normaliseUserText (const juce::String& text);

/** True for values that look like program internals: "undefined", "error:", "[object", a colon
    before a backslash, file paths, C++ qualified names ("std::bad_alloc") and hexadecimal codes. */
bool looksTechnical (const juce::String& text);

/** True when the text holds a drive path ("C:\", "d:/") or a network path ("\\server"); on
    platforms with POSIX paths also an absolute path such as "/home/me/x". */
bool containsWindowsPath (const juce::String& text);

/** True when the text holds an absolute POSIX path ("/home/me/x"), on every platform, so that a
    text that came from another system is judged the same way here. */
bool containsUnixPath (const juce::String& text);

/** Splits the normalised text at every placeholder: "{", lower-case letters, "_" or "*", "}". */
UserTextPieces splitAtPlaceholders (std::string_view text);

/** Whether a normalised text matches one entry's pieces; the values of its placeholders, in order,
    go to captured when given. */
bool matchesPieces (const UserTextPieces& pieces,
                    std::string_view text,
                    std::vector<std::string>* captured = nullptr);

/** Replaces each whole-word occurrence of word (not next to a letter, digit or "_"), going on
    behind each replacement. */
void replaceWholeWord (std::string& text, std::string_view word, std::string_view replacement);

/** The byte forms of the tests above, for texts already in UTF-8. */
} // namespace orvantide::messages

namespace orvantide::usertext
{
std::string normalise (std::string_view text);
bool looksTechnical (std::string_view text) noexcept;
bool containsWindowsPath (std::string_view text) noexcept;
bool containsUnixPath (std::string_view text) noexcept;
} // namespace orvantide::usertext
