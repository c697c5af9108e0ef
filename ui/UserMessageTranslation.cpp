#include "ui/UserMessageTranslation.h"

namespace ui
{
    namespace
    {
        struct TechnicalWord
        {
            const char* word;
            bool exactCase;
        };

        // In this order; "protocol" is listed twice, as the list has always had it.
        const TechnicalWord technicalWordsA[] = {
            { "qualified", false },
            { "protocol", false },
            { "qualification", false },
            { "protocol", false },
            { "candidate", false },
            { "M4L", true },
            { "integration", false },
            { "P10", true },
            { "generation", false },
            { "module", false },
            { "acknowledge", false },
            { "state revision", false },
            { "lifecycle", false },
            { "runtime", false },
            { "Discovery", false },
            { "Cached", false },
            { ".amxd", false },
            { ".vst3", false },
            { "F40", true },
            { "ARA", true },
            { "VST3", true },
            { "rescan", false },
            { "locate", false },
            { "platform", false },
            { "render", false },
            { "staging", false },
            { "transaction", false },
            { "proof", false },
            { "shared region", false },
            { "bounce", false },
            { "prepared source", false },
            { "session", false },
        };
    } // namespace

    bool containsTechnicalWord (const juce::String& text, juce::String* matched)
    {
        for (const auto& entry : technicalWordsA)
        {
            const auto found =
                entry.exactCase ? text.contains (entry.word) : text.containsIgnoreCase (entry.word);

            if (found)
            {
                if (matched != nullptr)
                    *matched = entry.word;

                return true;
            }
        }

        return false;
    }
} // namespace ui
