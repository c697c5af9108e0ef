#pragma once

#include "app/telva/AlignerEditorHost.h"

namespace orvantide::app
{
class MainWindow;

/** What the aligner's editor, its capture sequence and its quiet watch tell the main window:
    the runtime log, the status board (the TELVA problem and the activity line), and the TELVA
    panel's note, problem and aligner-busy mark, which wait for no panel when none is running.
    [message thread] */
AlignerEditorHost::Reports makeAlignerEditorReports (MainWindow& window);
} // namespace orvantide::app
