#include "ui/PluginTexts.h"

#include "ui/UserMessageTranslation.h"

namespace ui
{
    juce::String pluginSearchStatusText (bool searching, bool interrupted, const juce::String& lastChecked)
    {
        if (interrupted)
            return "The plug-in search stopped before it finished. Press Search for Plug-Ins to try again.";

        if (searching)
            return juce::CharPointer_UTF8 ("Checking plug-ins\xe2\x80\xa6");

        if (lastChecked.isNotEmpty())
            return "Last checked " + lastChecked;

        return {};
    }

    juce::String noSupportedPluginText (const std::vector<int>& products)
    {
        if (products.empty())
            return {};

        juce::StringArray words;

        for (const auto product : products)
            words.add (product == 0 ? "TELVA" : "KIVO");

        return "No supported plug-in found for " + words.joinIntoString (" or ")
               + ". TELVA works with VocAlign 6 or 7, Standard or Pro. KIVO works with Melodyne. Install "
                 "one, then press "
                 "Search for Plug-Ins.";
    }

    juce::String pluginLocationFailureText (const juce::String& failure)
    {
        if (failure.isEmpty())
            return {};

        const auto lower = failure.toLowerCase();

        const std::pair<const char*, const char*> meanings[] = {
            { "interrupted",
              "The search stopped before it checked this plug-in. Press Search for Plug-Ins to try again." },
            { "no matching plugin bundle", "No plug-in was found at this location." },
            { "does not contain", "This location holds a different plug-in." },
            { "could not be validated",
              "This version was found but could not be checked. Reinstall it, then press Search for "
              "Plug-Ins." },
            { "readable", "This plug-in could not be read. Reinstall it, then press Search for Plug-Ins." },
            { "no qualified installation", "No supported version is installed." },
        };

        for (const auto& [phrase, text] : meanings)
            if (lower.contains (phrase))
                return text;

        if (containsTechnicalWord (failure))
            return "This plug-in is not supported.";

        return failure;
    }
} // namespace ui
