#pragma once

#include "app/telva/AlignCommands.h"
#include "app/telva/AlignerEditorHost.h"
#include "app/status/DiagnosticsFeed.h"
#include "app/kivo/EditAlignControl.h"
#include "app/telva/IntegrationSelection.h"
#include "app/live/LiveLink.h"
#include "app/integrations/PluginScanService.h"
#include "app/QuitControl.h"
#include "app/telva/TelvaWorkflowBinding.h"
#include "app/kivo/TransportSampler.h"
#include "edit/EditEngine.h"
#include "panel/PanelHost.h"
#include "records/AlignOperationGate.h"
#include "ui/HelperMainView.h"
#include "ui/look/Theme.h"

#include <functional>
#include <memory>

namespace orvantide::app
{
/** What the floating panels ask of the main program, answered from its collaborators: the
    Live link, the troubleshooting text, the aligner's editor, the KIVO edit engine, the TELVA
    commands and the integration choices. [message thread] */
class PanelBinding final : public orvantide::panel::PanelHost::Owner
{
public:
    /** The owners the panels' questions reach. The KIVO engine and the TELVA workflow are made
        later than the binding, so their owning pointers are given (null until they exist). */
    struct Collaborators
    {
        LiveLink& liveLink;
        QuitControl& quitControl;
        DiagnosticsFeed& diagnostics;
        AlignerEditorHost& alignerEditor;
        AlignCommands& alignCommands;
        EditAlignControl& editAlign;
        PluginScanService& pluginScan;
        IntegrationSelection& integrationSelection;
        records::AlignOperationGate& alignGate;
        ui::HelperMainView& mainView;
        ui::Theme& programTheme;
        const edit::EditEngine& editModule;
        const std::unique_ptr<TelvaWorkflowBinding>& telva;
        /** Puts the main window on screen and in front. */
        std::function<void()> showMainWindow;
    };

    /** Everything given outlives the binding. */
    explicit PanelBinding (Collaborators collaborators);

    void sendToLive (const juce::String& json) override;
    juce::String helperLifecycleId() override;

    /** The alert of a refused quit, when it shows, decides about the restart itself. */
    void restart() override;

    void openSettingsPage (const juce::String& page) override;
    void copySupportReport() override;
    void showAlignerEditor() override;
    bool pluginWindowShowing() override;
    void stopAligning() override;
    orvantide::panel::EditAlignState editAlignState() override;
    void addAlignerByHand (const juce::String& pluginPath) override;
    juce::String alignerName() override;
    juce::String alignerId() override;
    bool builtInEngineChosen() override;
    bool alignBusy() override;
    void setEditedAudible (bool audible) override;
    /** Live's transport over the KIVO session, for the KIVO playhead. */
    orvantide::panel::TransportSample transportSample() override;

    /** The KIVO editor's transport bar follows the panels' theme. */
    void applyTheme (const orvantide::panel::PanelTheme& theme) override;

    /** The panel's engine menu: ignored while TELVA is busy or for the engine in use; otherwise
        a held TELVA session is let go and the engine becomes the TELVA default. */
    void selectAlignEngine (const juce::String& integrationId) override;

    /** The built-in engine's check of its last result, for the TELVA panel's aligned screen;
        empty while another aligner is in use. */
    orvantide::align::AlignCheck alignCheck() override;

    /** The usable aligners, then the built-in engine. */
    std::vector<orvantide::align::AlignEngineChoice> alignEngineChoices() override;

    /** Before a panel confirms a stop or a done: could it lose KIVO work, so that it asks
        first? Yes without an edit engine; otherwise only while edits wait to be applied. */
    bool interactionCheck() override;

    /** A problem a panel shows goes to the runtime log, through the privacy sanitizer, and to
        the failure log (once within its repeat window). */
    void logShownProblem (orvantide::panel::Product product,
                          const juce::String& code,
                          const juce::String& text,
                          bool known) override;

    /** The panel host over the panel files in the program's settings folder, on or off as
        "native-panels.json" says, with its runtime-log line; its owner is this binding. */
    std::unique_ptr<orvantide::panel::PanelHost> makePanelHost();

private:
    Collaborators with;
    TransportSampler transport;
};
} // namespace orvantide::app
