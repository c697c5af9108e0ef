#pragma once

#include "app/status/DiagnosticsFeed.h"
#include "app/kivo/EditAlignControl.h"
#include "app/kivo/EditCommands.h"
#include "app/integrations/IntegrationChoices.h"
#include "app/live/LiveLink.h"
#include "app/integrations/PluginScanService.h"
#include "edit/opening/ClipOpening.h"
#include "edit/opening/ClipsOpening.h"
#include "panel/PanelHost.h"
#include "records/SessionStore.h"
#include "records/SharedTempoMap.h"

#include <functional>
#include <memory>

namespace orvantide::edit
{
class IEditWorkflow;
}

namespace orvantide::app
{
/** What the opening of several clips reads and tells. The panel host is made later than the
    opening, so its owning pointer is given (null while no panel host runs). */
struct ClipsOpeningCollaborators
{
    edit::EditModule& engine;
    edit::SessionOpening& openings;
    const orvantide::ara::EditAraHost& host;
    const records::SessionStore& sessionStore;
    records::SharedTempoMap& tempoMap;
    IntegrationChoices& integrationChoices;
    PluginScanService& pluginScan;
    DiagnosticsFeed& diagnostics;
    LiveLink& liveLink;
    EditCommands& editCommands;
    EditAlignControl& editAlign;
    const std::unique_ptr<orvantide::panel::PanelHost>& panelHost;
};

/** What both KIVO openings are given: the editor the user chose, whether discovery has
    finished, the runtime log, the TELVA takes they refuse and the clip history dropped before
    an open. The collaborators outlive the services. [message thread] */
edit::ClipOpeningServices openingServices (const ClipsOpeningCollaborators& with);

/** The opening of one clip for the KIVO engine, with what a finished session does. */
std::unique_ptr<edit::ClipOpening> makeClipOpening (const ClipsOpeningCollaborators& with,
                                                    std::function<void()> sessionFinished);

/** The opening of several clips for the KIVO engine: besides the shared services, the held
    clips it refuses and the panels' note on split clips. The collaborators and the workflow
    outlive it. [message thread] */
std::unique_ptr<edit::ClipsOpening> makeClipsOpening (const ClipsOpeningCollaborators& with,
                                                      edit::IEditWorkflow& workflow);
} // namespace orvantide::app
