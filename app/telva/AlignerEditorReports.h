#pragma once

#include "app/telva/AlignerEditorHost.h"
#include "app/status/DiagnosticsFeed.h"
#include "messages/StatusBoard.h"
#include "panel/PanelHost.h"

#include <memory>

namespace orvantide::app
{
/** What the aligner's editor, its capture sequence and its quiet watch tell the program: the
    runtime log, the status board (the TELVA problem and the activity line), and the TELVA
    panel's note, problem and aligner-busy mark, which wait for no panel when none is running
    (the panel host's owning pointer is given: it is made later). All three outlive the
    reports. [message thread] */
AlignerEditorHost::Reports
makeAlignerEditorReports (DiagnosticsFeed& diagnostics,
                          orvantide::messages::StatusBoard& statusBoard,
                          const std::unique_ptr<orvantide::panel::PanelHost>& panelHost);
} // namespace orvantide::app
