#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::ui
{
/** One catalog integration on the Plug-Ins page. */
struct IntegrationRowModel
{
    juce::String integrationId;
    juce::String name;
    juce::String version;           // the qualified version when supported or ready, else the found one
    juce::String state;             // the discovery state word
    juce::String source;            // "custom" or "automatic"
    juce::String failure;           // the user's words for the last location check
    juce::String qualifiedVersions; // the catalog's tested versions, joined by ", "
    bool customLocation = false;
    bool launchable = false;
    bool launchableCustomLocation = false;
    bool isEditor = false; // a KIVO integration
};

/** One found ARA editor, or one aligner the editor search kept apart. */
struct FoundEditorRowModel
{
    juce::String id;
    juce::String name;
    juce::String version;
    bool untested = false;
    bool addedByHand = false;
    bool reserved = false; // always false as the main window fills it
};

/** One entry of a default-plug-in box. */
struct PluginChoice
{
    juce::String id;
    juce::String label;

    bool operator== (const PluginChoice&) const = default;
};

/** Everything the Plug-Ins and Default Plug-Ins pages show; built by the main window from
    plug-in discovery and handed to HelperMainView::setPluginSettings. */
struct PluginSettingsModel
{
    std::vector<IntegrationRowModel> integrations;
    std::vector<PluginChoice> alignChoices;
    juce::String alignDefault;
    std::vector<PluginChoice> editChoices;
    juce::String editDefault;
    bool editDefaultExplicit = false;
    juce::String editDefaultLabel;
    juce::String onlyAlignChoiceLabel;
    juce::String searchStatus;
    juce::String searchStopped;
    juce::String missingPluginsText;
    std::vector<FoundEditorRowModel> foundEditors;
    std::vector<FoundEditorRowModel> alignerEntries;
    juce::String editorSearchMessage;
    bool pluginSearchRunning = false;
    bool editorSearchRunning = false;
    bool editorAddRunning = false;
    juce::String busyHint;
};
} // namespace orvantide::ui
