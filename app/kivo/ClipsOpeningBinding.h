#pragma once

#include "app/status/DiagnosticsFeed.h"
#include "app/kivo/EditAlignControl.h"
#include "app/kivo/EditCommands.h"
#include "app/integrations/IntegrationChoices.h"
#include "app/live/LiveLink.h"
#include "app/integrations/PluginScanService.h"
#include "edit/ClipsOpening.h"
#include "panel/PanelHost.h"
#include "records/SessionStore.h"
#include "records/SharedTempoMap.h"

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

/** The opening of several clips for the KIVO engine: the editor the user chose, the TELVA
    takes and held clips it refuses, the runtime log, the clip history dropped before an open
    and the panels' note on split clips. The collaborators and the workflow outlive it.
    [message thread] */
std::unique_ptr<edit::ClipsOpening> makeClipsOpening (ClipsOpeningCollaborators with,
                                                      edit::IEditWorkflow& workflow);
} // namespace orvantide::app
