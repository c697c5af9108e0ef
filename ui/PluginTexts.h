#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The sentences of the plug-in pages that the main window composes: the search status line, the
    banner for products without a supported plug-in, and what a failed plug-in location means. */
namespace ui
{
    /** The status line of the plug-in search: the stopped text first, then "Checking plug-ins…",
        then "Last checked " and the time text; empty when none applies. */
    juce::String pluginSearchStatusText (bool searching, bool interrupted, const juce::String& lastChecked);

    /** The banner naming the products (0 TELVA, 1 KIVO) that have no supported plug-in; empty for
        an empty list. */
    juce::String noSupportedPluginText (const std::vector<int>& products);

    /** The user's words for the failure of a custom plug-in location; empty for an empty failure. */
    juce::String pluginLocationFailureText (const juce::String& failure);
} // namespace ui
