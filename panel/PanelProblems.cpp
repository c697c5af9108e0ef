/*
 * Turns a message into what a panel may display, and splits a message into the title and text of a
 * problem box. problemFromText tries its sources in a fixed order: the local pattern table, the
 * problem catalogue, the fixed texts, and last an "unexpected" problem. The catalogue and fixed
 * lookups compare several shortened forms of the message, because counts or a prefix can surround
 * a known text. The normalised forms serve only for comparison; a text recognised there is handed
 * back as it came. problemFromMessage is independent of that lookup and only decides where the
 * title ends.
 */
#include "panel/PanelProblems.h"

#include "panel/PanelText.h"

#include "messages/KnownUserTexts.h"
#include "messages/ProblemCatalogue.h"

using namespace orvantide::messages;

namespace orvantide::panel
{
namespace
{
    constexpr int prefixSearchLength = 80;
    const char* const countPhrases[] = { " clips were applied. ", " clips were reverted. " };
    const char* const leadWords[] = { "applied ", "reverted " };
    const char* const restUnchanged = " the rest were not changed. ";

    struct Pattern
    {
        const char* message;
        const char* code;
    };

    // Whole messages tied to a catalogue code. They are normalised at comparison time, so they can
    // be kept here in readable case, and a match shows the catalogue's rendering instead of the
    // message.
    const Pattern patterns[] = {
        { "This device and Orvantide are different versions. Install the matching one, then restart "
          "Orvantide.",
          "device-other-copy" },
    };

    std::string bytes (const juce::String& text) { return text.toStdString(); }
    juce::String fromBytes (const std::string& text) { return juce::String::fromUTF8 (text.c_str()); }

    // Gives the index where the run of digits ending just before end begins, or end itself when no
    // digit stands there.
    int stepBackOverDigits (const juce::String& text, int end)
    {
        while (end > 0 && juce::CharacterFunctions::isDigit (text[end - 1]))
            --end;
        return end;
    }

    juce::String removeCountPhrase (juce::String text, const juce::String& phrase)
    {
        // Every pass cuts out at least the phrase, so the text shrinks and the loop ends. In "3 of
        // 5 clips were applied. next" the phrase is at 6, the digit step gives 5, " of " is found
        // at 1, and the second step gives 0, which leaves "next".
        for (auto at = text.indexOf (phrase); at >= 0; at = text.indexOf (phrase))
        {
            auto start = stepBackOverDigits (text, at);

            if (start >= 4 && text.substring (start - 4, start) == " of ")
                start = stepBackOverDigits (text, start - 4);

            text = text.substring (0, start) + text.substring (at + phrase.length());
        }

        return text;
    }

    // Lists the forms to look up, fullest first, since the callers' loops stop at the first match.
    // Text after a ": " is tried only when the colon comes within the first 80 characters and the
    // part before it does not look technical.
    juce::StringArray candidatesFor (const juce::String& normalised)
    {
        juce::StringArray candidates{ normalised, stripCountPhrases (normalised) };
        const auto colon = normalised.indexOf (": ");

        if (colon >= 0 && colon < prefixSearchLength
            && ! looksTechnical (normalised.substring (0, colon + 1)))
            candidates.add (stripCountPhrases (normalised.substring (colon + 2)));

        return candidates;
    }

    juce::String rendered (const char* code, const ProblemValues& values)
    {
        return fromBytes (renderProblem (code, values, false));
    }
} // namespace

juce::String stripCountPhrases (const juce::String& normalisedText)
{
    auto text = normalisedText;

    for (const auto* phrase : countPhrases)
        text = removeCountPhrase (text, phrase);

    // Drops everything up to and including the "rest" sentence, but only from a text that begins
    // with a lead word, so the same sentence after other words stays.
    for (const auto* lead : leadWords)
    {
        const auto end = text.indexOf (restUnchanged);

        if (text.startsWith (lead) && text.length() > 27 && end >= 0)
            text = text.substring (end + juce::String (restUnchanged).length());
    }

    return text;
}

UserProblem
problemFromText (const juce::String& message, const juce::String& productName, const juce::String& clipName)
{
    const auto normalised = normaliseUserText (message);

    for (const auto& pattern : patterns)
        if (const auto* entry = findProblemEntry (pattern.code);
            entry != nullptr && normaliseUserText (pattern.message) == normalised)
            return { true,
                     pattern.code,
                     entry->action,
                     rendered (pattern.code, { { "product", bytes (productName) } }) };

    // A path, whatever its style, rules out every known text: the message goes nowhere as it is.
    const auto candidates = containsWindowsPath (message) || containsUnixPath (message)
                                ? juce::StringArray()
                                : candidatesFor (normalised);
    const auto& known = knownUserTexts();

    // The catalogue goes before the fixed texts because its entries also supply a code and an
    // action.
    for (const auto& candidate : candidates)
        if (const auto match = known.matches (KnownUserTexts::List::catalogue, candidate, true); match.found)
        {
            const auto& entry = ProblemCatalog[(size_t) match.index];
            return { true, entry.code, entry.action, message };
        }

    for (const auto& candidate : candidates)
        if (known.matches (KnownUserTexts::List::fixed, candidate, true).found)
        {
            // "restart orvantide" is 17 characters long, so the restart action needs a text that
            // says more than those two words.
            const auto restarts = normalised.length() > 17 && normalised.contains ("restart orvantide");
            return { true, {}, restarts ? "restart-orvantide" : "", message };
        }

    const bool noClip = clipName.isEmpty();
    const char* code = noClip ? "unexpected-no-clip" : "unexpected";
    const char* state =
        noClip ? "Check your clips in Live." : "Check the clip in Live first. Your audio files are kept.";
    // The message itself is left out of this result; just the clip name, product name and a fixed
    // hint are filled in.
    return { false,
             code,
             "copy-support-report",
             rendered (
                 code,
                 { { "clip", bytes (clipName) }, { "product", bytes (productName) }, { "state", state } }) };
}
PanelProblem problemFromMessage (const juce::String& message, const juce::String& action)
{
    PanelProblem problem;
    problem.shown = message.isNotEmpty();
    problem.action = action;

    // A blank line outranks sentence detection. Trimming the rest also removes further newlines,
    // so three in a row do not leave the text starting with one.
    if (const auto blankLine = message.indexOf ("\n\n"); blankLine >= 0)
    {
        problem.title = message.substring (0, blankLine);
        problem.text = message.substring (blankLine + 2).trim();
        return problem;
    }

    // The program's own texts end their first sentence where their words do, not at a full
    // stop inside a name they carry ("Mr. Vox").
    const auto titleLength = knownUserTexts().titleLength (message);
    problem.title = titleLength >= 0 ? message.substring (0, titleLength) : firstSentence (message);
    // The rest is found by the title's length, so the title must remain an unaltered beginning of
    // the message.
    problem.text = message.substring (problem.title.length()).trim();
    return problem;
}

} // namespace orvantide::panel
