#pragma once

#include "ui/PluginSettingsModel.h"
#include "ui/TextStackPage.h"

#include <functional>

namespace ui
{
/** The plug-ins TELVA and KIVO can work with (plug-ins mode) and the default plug-in of each
    (defaults mode). [message thread] */
class PluginSettingsPage final : public TextStackPage
{
public:
    PluginSettingsPage();

    std::function<void()> onSearch;
    std::function<void (const juce::String& integrationId)> onChooseLocation;
    std::function<void (const juce::String& integrationId)> onUseStandardLocation;
    std::function<void (const juce::String& choiceId)> onAlignDefaultChosen;
    std::function<void (const juce::String& choiceId)> onEditDefaultChosen;
    std::function<void()> onGoToPlugins;
    std::function<void()> onFindMoreEditors;
    std::function<void()> onAddEditor;
    std::function<void (const juce::String& editorId)> onRemoveEditor;

    void setModel (const PluginSettingsModel& model);
    const PluginSettingsModel& getModel() const { return model; }
    void setDefaultsMode (bool defaults);
    bool isDefaultsMode() const { return defaultsMode; }

    juce::ComboBox& getAlignDefaultBox() { return alignBox; }
    juce::ComboBox& getEditDefaultBox() { return editBox; }
    AbletonButton& getSearchButton() { return searchButton; }

private:
    void rebuild();
    void fillBox (juce::ComboBox& box, const std::vector<PluginChoice>& choices, const juce::String& current);
    static void choose (const juce::ComboBox& box,
                        const std::vector<PluginChoice>& choices,
                        const juce::String& current,
                        const std::function<void (const juce::String&)>& callback);

    PluginSettingsModel model;
    bool defaultsMode = false;
    AbletonButton searchButton{ "Search for Plug-Ins", ButtonVariant::primary };
    juce::Label alignHeading, editHeading;
    juce::ComboBox alignBox, editBox;
};
} // namespace ui
