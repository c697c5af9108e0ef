#pragma once

#include "ui/AboutPage.h"
#include "ui/BuildSettings.h"
#include "ui/ActivityPage.h"
#include "ui/DiagnosticsPage.h"
#include "ui/OverviewPage.h"
#include "ui/PluginSettingsPage.h"
#include "ui/ProgramArt.h"
#include "ui/RuntimePage.h"
#include "ui/UpdatesPage.h"
#include "ui/look/AbletonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace orvantide::ui
{
/** The whole content of the main window: the navigation column and one page at a time. The
    main window binds its actions to the view's callbacks and pushes state in through the
    setters; the view keeps nothing else. [message thread] */
class HelperMainView final : public juce::Component, public AppearanceListener
{
public:
    /** One navigation entry, with an optional status dot and problem count. */
    class NavButton final : public juce::Button
    {
    public:
        NavButton (int index, const juce::String& label);

        void setStatus (bool visible, int tone, const juce::String& text);
        void setProblemCount (int count);

        const int index;
        int statusTone = 2;
        bool statusVisible = false;
        int problemCount = 0;

    protected:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    /** Shows a label's full text as its tip only while the label cuts it. */
    class NameTooltipWindow final : public juce::TooltipWindow
    {
    public:
        explicit NameTooltipWindow (juce::Component* parent)
            : juce::TooltipWindow (parent, 600)
        {
        }
        juce::String getTipFor (juce::Component&) override;
    };

    /** Listens to the theme, which must outlive the view. The pages link to the addresses
        given (the build's unless told otherwise). */
    explicit HelperMainView (Theme& theme, const LinkAddresses& addresses = LinkAddresses::ofThisBuild());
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
    /** The TELVA page's button that opens the aligner plug-in's window. */
    std::function<void()> onOpenAlignerEditor;
    std::function<void()> onExportAlignedAudio;
    std::function<void()> onOpenHelpPage;

    void setAlignActivity (const ActivityModel& model);
    void setEditActivity (const ActivityModel& model);
    /** An empty clip name clears the KIVO page's clip row. */
    void setEditClipRow (const juce::String& clipName, const juce::String& detail, double lengthSeconds);
    /** state 1 means Live is connected. */
    void setLiveConnection (int state, const juce::String& text);
    void setOverview (const OverviewModel& model);
    void setProblems (const DiagnosticsModel& model);
    void setTechnicalDetails (const juce::String& text);
    juce::String getTechnicalDetails() const;
    void setPluginSettings (const PluginSettingsModel& model);
    const PluginSettingsModel& getPluginSettings() const { return pluginSettingsPage.getModel(); }
    void setStorageSummary (const StorageSummaryModel& summary);
    void setUpdateStatus (const UpdateStatusModel& model);

    /** Creates (600 ms delay) or removes the tooltip window for cut-off names; the technical
        details' editor exists only while they are enabled (the window is shown). */
    void setNameTooltipsEnabled (bool enabled);
    bool areNameTooltipsEnabled() const { return nameTooltips != nullptr; }

    /** Shows one page (a RuntimePage value). Switching to Troubleshooting from another page
        calls onTroubleshootingShown. */
    void showPage (int page);
    int getCurrentPage() const { return currentPage; }

    /** "Version 1.2.0"; a beta version reads "Version 2.0.0 · Beta". */
    static juce::String versionLabelText (const juce::String& version);

    NavButton* getNavButton (int page) const;
    juce::Component* getPageComponent (int page);
    juce::Label& getConnectionLabel() { return connectionLabel; }
    juce::Label& getVersionLabel() { return versionLabel; }
    juce::DrawableButton& getMarkButton() { return markButton; }
    juce::DrawableButton& getWordmarkButton() { return wordmarkButton; }
    OverviewPage& getOverviewPage() { return overviewPage; }
    ActivityPage& getAlignActivityPage() { return alignActivityPage; }
    ActivityPage& getEditActivityPage() { return editActivityPage; }
    PluginSettingsPage& getPluginSettingsPage() { return pluginSettingsPage; }
    UpdatesPage& getUpdatesPage() { return updatesPage; }
    DiagnosticsPage& getDiagnosticsPage() { return diagnosticsPage; }
    AboutPage& getAboutPage() { return aboutPage; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void appearanceChanged() override;

private:
    void bindPages();
    void refreshSidebarTexts();
    void refreshAppearanceOfPages();
    void recolourLogos();

    Theme& theme;
    PluginSettingsPage pluginSettingsPage;
    int currentPage = overview;
    juce::String connectionText{ "Ableton Live is not open" };
    int connectionState = 0;
    ActivityModel alignActivityModel, editActivityModel;
    juce::DrawableButton markButton{ "mark", juce::DrawableButton::ImageFitted };
    juce::DrawableButton wordmarkButton{ "Orvantide", juce::DrawableButton::ImageFitted };
    juce::Label groupHeadings[3];
    juce::Label connectionLabel, versionLabel;
    std::map<int, std::unique_ptr<NavButton>> navButtons;
    OverviewPage overviewPage;
    ActivityPage alignActivityPage{ true };
    ActivityPage editActivityPage{ false };
    UpdatesPage updatesPage;
    DiagnosticsPage diagnosticsPage;
    AboutPage aboutPage;
    std::unique_ptr<juce::Drawable> markDrawable, markShown, wordmarkDrawable, wordmarkShown;
    std::unique_ptr<NameTooltipWindow> nameTooltips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelperMainView)
};
} // namespace orvantide::ui
