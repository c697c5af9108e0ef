// A stand-in for the problem catalogue's side of messages/ProblemCatalogueLink.h, holding the rows
// that the messages tests name, with the catalogue's texts for them.
#include "messages/ProblemCatalogueLink.h"

#include "messages/SupportAddress.h"

namespace
{
    // Texts are UTF-8 literals with {name} placeholders. An empty whatToDo means there is no
    // advice; it must not be null, because rowText reads its first character.
    struct FakeRow
    {
        const char* code;
        const char* whatHappened;
        const char* whatToDo;
    };

    // Codes must be unique, as the lookup stops at the first match. The escaped bytes are the
    // UTF-8 form of a single arrow character, and the space after them also ends the last hex
    // escape.
    const FakeRow fakeRows[] = {
        { "unexpected", "Something went wrong on {clip}, and {product} can't tell why. {state}", "Try again. {support}" },
        { "consolidate-too-long",
          "Live took too long over the Consolidate of {clip}, and {product} can't tell if it ran.",
          "If Live's Edit menu says Undo Consolidate, press it. Then press Clear unfinished changes in Troubleshooting, and {press}." },
        { "script-pick-free", "In {settings} \xE2\x80\xBA Tempo & MIDI, set a free Control Surface to Orvantide.", "" },
        { "script-slots-full-pick",
          "All six Control Surface slots in Live are in use. In {settings} \xE2\x80\xBA Tempo & MIDI, set one you don't use to Orvantide, and its Input and Output to None.",
          "" },
        { "script-install-failed", "The last install didn't reach your User Library.", "Install Orvantide again to finish. {support}" },
        { "hold-line", "Consolidate didn't finish on {clip}.", "" },
    };

    juce::String rowText (const FakeRow& row)
    {
        auto text = juce::String::fromUTF8 (row.whatHappened);

        // The joining space is added only with advice, so "hold-line" ends at its full stop.
        if (*row.whatToDo != 0)
            text << " " << juce::String::fromUTF8 (row.whatToDo);

        return text;
    }
}

namespace orvantide::messages
{
    std::vector<std::string> problemCatalogueRowTexts()
    {
        std::vector<std::string> texts;

        // Placeholders stay unfilled here, unlike in problemCatalogueText.
        for (const auto& row : fakeRows)
            texts.push_back (rowText (row).toStdString());

        return texts;
    }

    juce::String problemCatalogueText (const juce::String& code,
                                       const std::vector<std::pair<juce::String, juce::String>>& namedValues)
    {
        for (const auto& row : fakeRows)
        {
            if (code != row.code)
                continue;

            auto text = rowText (row);

            // Pairs are applied in order to the text so far, so a placeholder inside one value can
            // be filled by a later pair. Placeholders without a pair stay visible.
            for (const auto& [name, value] : namedValues)
                text = text.replace ("{" + name + "}", value);

            // Filled last, so a caller's own value for either name wins. In "script-pick-free",
            // {settings} becomes "Options › Settings", followed by the row's own arrow and "Tempo
            // & MIDI".
            return text.replace ("{support}", juce::String ("If it stops again, press Copy support report and send it to ")
                                                  + supportEmailAddress + ".")
                .replace ("{settings}", juce::String::fromUTF8 ("Options \xE2\x80\xBA Settings"));
        }

        // An unknown code gives an empty string.
        return {};
    }
}
