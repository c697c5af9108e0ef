#pragma once

#include "edit/ClipsOpening.h"

#include <memory>

namespace orvantide::edit
{
class IEditWorkflow;
}

namespace orvantide::app
{
class MainWindow;

/** The opening of several clips for the main window's KIVO engine: the editor the user chose,
    the TELVA takes and held clips it refuses, the runtime log, the clip history dropped before
    an open and the panels' note on split clips. The window and the workflow outlive it.
    [message thread] */
std::unique_ptr<edit::ClipsOpening> makeClipsOpening (MainWindow& window, edit::IEditWorkflow& workflow);
} // namespace orvantide::app
