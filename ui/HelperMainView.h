#pragma once

#include "ui/PluginSettingsModel.h"
#include "ui/RuntimePage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{
    /** The whole content of the main window. The main window binds its actions to the view's
        callbacks and pushes state in through the setters; the view keeps nothing else.

        This is the view's frame: it shows the program's name, the page in view and the technical
        details; the pages themselves come with the settings window. [message thread] */
    class HelperMainView final : public juce::Component
    {
    public:
        HelperMainView();
        ~HelperMainView() override;

        // Callbacks, each called only when set.
        std::function<void()> onOpenAlignPanel;
        std::function<void()> onOpenEditPanel;
        std::function<void()> onShowTroubleshootingLog;
        std::function<void()> onSearchForPlugins;
        std::function<void (const juce::String& integrationId)> onChoosePluginLocation;
        std::function<void (const juce::String& integrationId)> onUseStandardLocation;
        std::function<void (const juce::String& choiceId)> onAlignDefaultChosen;
        std::function<void (const juce::String& choiceId)> onEditDefaultChosen;
        std::function<void()> onFindMoreEditors;
        std::function<void()> onAddEditor;
        std::function<void (const juce::String& editorId)> onRemoveEditor;
        std::function<void()> onCopySupportReport;
        std::function<void()> onTroubleshootingShown;
        std::function<void()> onOpenDataFolder;
        std::function<void()> onClearUnfinishedChanges;
        std::function<void()> onShowBridgePlugin;
        std::function<void()> onStartLive;
        std::function<void()> onCheckForUpdates;
        std::function<void()> onOpenDownload;
        std::function<void()> onOpenReleaseNotes;
        std::function<void()> onOpenAlignerEditor;
        std::function<void()> onExportAlignedAudio;
        std::function<void()> onOpenHelpPage;

        /** Creates (600 ms delay) or removes the tooltip window for cut-off names. */
        void setNameTooltipsEnabled (bool enabled);
        bool areNameTooltipsEnabled() const { return nameTooltips != nullptr; }

        /** The read-only technical details of the Troubleshooting page. */
        void setTechnicalDetails (const juce::String& text);
        juce::String getTechnicalDetails() const { return technicalDetails.getText(); }

        /** What the Plug-Ins and Default Plug-Ins pages show. */
        void setPluginSettings (const PluginSettingsModel& model) { pluginSettings = model; }
        const PluginSettingsModel& getPluginSettings() const { return pluginSettings; }

        /** Shows one page (a RuntimePage value). Switching to Troubleshooting from another page
            calls onTroubleshootingShown. */
        void showPage (int page);
        int getCurrentPage() const { return currentPage; }

        void paint (juce::Graphics& g) override;
        void resized() override;
        bool keyPressed (const juce::KeyPress& key) override;

    private:
        juce::Label title;
        juce::Label pageLabel;
        juce::TextEditor technicalDetails;
        std::unique_ptr<juce::TooltipWindow> nameTooltips;
        int currentPage = overview;
        PluginSettingsModel pluginSettings;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelperMainView)
    };
}
