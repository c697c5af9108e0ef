#pragma once

#include "app/status/DiagnosticsFeed.h"
#include "app/kivo/ClipsOpeningBinding.h"
#include "app/kivo/EditAlignControl.h"
#include "app/kivo/EditCommands.h"
#include "app/kivo/EditEngineParts.h"
#include "app/GuardedSteps.h"
#include "app/integrations/IntegrationChoices.h"
#include "app/live/LiveLink.h"
#include "app/ClipHoldAnswers.h"
#include "app/integrations/PluginScanService.h"
#include "app/QuitControl.h"
#include "edit/EditModule.h"
#include "panel/PanelHost.h"
#include "records/SessionStore.h"
#include "records/SharedTempoMap.h"

#include <functional>
#include <memory>

namespace orvantide::app
{
/** Puts the KIVO engine's parts together once the engine exists: its workflow, the one-clip
    and several-clip openings, the group Apply and Revert with their result callback, and the
    engine as TELVA's session, each given the engine's pieces it uses (EditEngineCore) and the
    program's owners it reads and tells; the one-clip Apply and Revert reach the commands that
    answer Live, and the Apply's recovery records get the message thread. Owns the parts until
    it goes; the engine, its pieces and every collaborator outlive it. [message thread] */
class EditEngineAssembly final
{
public:
    /** The owners the parts reach. The panel host is made later than the assembly, so its
        owning pointer is given (null while no panel host runs). */
    struct Collaborators
    {
        GuardedSteps& steps;
        DiagnosticsFeed& diagnostics;
        LiveLink& liveLink;
        const records::SessionStore& sessionStore;
        records::SharedTempoMap& tempoMap;
        IntegrationChoices& integrationChoices;
        PluginScanService& pluginScan;
        QuitControl& quitControl;
        EditCommands& editCommands;
        EditAlignControl& editAlign;
        ClipHoldAnswers& clipHoldAnswers;
        const std::unique_ptr<orvantide::panel::PanelHost>& panelHost;
        /** Recomposes the status text. [message thread] */
        std::function<void()> updateStatusText;
    };

    explicit EditEngineAssembly (Collaborators collaborators);

    /** Makes every part over the engine and its pieces (once). */
    void assemble (edit::EditModule& engine, edit::EditEngineCore& pieces);

    EditEngineParts& parts() { return made; }
    const EditEngineParts& parts() const { return made; }

private:
    /** What the one-clip and the several-clip openings read, over this engine. */
    ClipsOpeningCollaborators openingCollaborators (edit::EditModule& engine,
                                                    edit::EditEngineCore& pieces) const;
    void makeWorkflow (edit::EditModule& engine, edit::EditEngineCore& pieces);
    void makeClipOpening (edit::EditModule& engine, edit::EditEngineCore& pieces);
    void makeClipsOpening (edit::EditModule& engine, edit::EditEngineCore& pieces);
    void makeGroupCommit (edit::EditModule& engine, edit::EditEngineCore& pieces);
    void giveRecoveryRecordsTheMessageThread();

    Collaborators with;
    EditEngineParts made;

    JUCE_DECLARE_NON_COPYABLE (EditEngineAssembly)
};
} // namespace orvantide::app
