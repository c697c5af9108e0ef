#pragma once

#include "app/DiagnosticsFeed.h"
#include "live/LiveBridgeServer.h"
#include "panel/PanelTheme.h"
#include "ui/look/Theme.h"

namespace orvantide::edit
{
class EditModule;
}

namespace orvantide::app
{
class LiveLink;

/** Wires a new KIVO edit engine to the program around it: its Bridge sentences reach the Live
    link's Bridge flags and the runtime log, Live's side hears when clips left unchanged moved,
    and its editor windows keep their places in the data root. Everything it wires outlives the
    engine. [message thread] */
void bindEditModuleCallbacks (edit::EditModule& engine,
                              live::LiveBridgeServer& bridge,
                              DiagnosticsFeed& diagnostics,
                              const juce::File& dataRoot);

/** Gives the engine's editor windows the program's transport bar in the program's theme: the
    bar shows the engine's state, its Edited/Original switch and Apply reach Live's side as the
    Live link's "editBarAction" pushes, the editor's last click comes from the Space-key watch,
    and the host's transport lines go to "transport.log" under the settings folder. The link
    and the theme outlive the engine. [message thread] */
void bindEditorBar (edit::EditModule& engine,
                    LiveLink& liveLink,
                    ui::Theme& programTheme,
                    const juce::File& settingsFolder);

/** The panels' theme changed: every editor bar takes it, and the open editor window repaints.
    No engine yet changes only the bars' theme. [message thread] */
void panelThemeChanged (edit::EditModule* engine, const panel::PanelTheme& theme, ui::Theme& programTheme);
} // namespace orvantide::app
