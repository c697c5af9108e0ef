#pragma once

#include "app/status/DiagnosticsFeed.h"
#include "app/live/LiveLink.h"
#include "live/LiveBridgeServer.h"
#include "panel/PanelTheme.h"
#include "ui/look/Theme.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace orvantide::ara
{
class EditAraHost;
}

namespace orvantide::edit
{
class EditModule;
}

namespace orvantide::app
{
/** What the engine's Bridge sentences and transport requests reach besides the Live link. */
struct EditBindingTargets
{
    LiveLink& liveLink;
    DiagnosticsFeed& diagnostics;
    /** Recomposes the status text after a Bridge sentence. [message thread] */
    std::function<void()> updateStatusText;
    /** False once the window that owns the engine began to go: a posted sentence then does
        nothing. */
    std::shared_ptr<std::atomic<bool>> alive;
};

/** Wires a new KIVO edit engine to the program around it: its Bridge sentences reach the Live
    link (Bridge flags, the Bridge state pushes), the runtime log and the status line, Live's side
    hears when clips left unchanged moved and what the editor asks of its transport, and its
    editor windows (the engine's ARA host's) keep their places in the data root. Everything it
    wires outlives the engine. [message thread] */
void bindEditModuleCallbacks (edit::EditModule& engine,
                              ara::EditAraHost& host,
                              EditBindingTargets targets,
                              const juce::File& dataRoot);

/** The engine's Bridge-status callback: on the message thread the sentence is handled at once;
    from any other thread it is copied and posted there, and the posted call does nothing once
    the targets' alive flag is false. [any thread] */
std::function<void (const juce::String&)> editBridgeStatusHandler (edit::EditModule& engine,
                                                                   EditBindingTargets targets);

/** The tracks whose Bridge does not play the edit, for Live's "editBridgeOtherTracks": in a
    session of several tracks each track whose Bridge is of another build or was never heard
    (otherRelease: of another build); in a one-clip session its track (index -1) while a Bridge
    of another build holds it dry, or while none was heard; none without a session. [any thread] */
std::vector<LiveLink::BridgeTrack> editBridgeOtherTracks (const edit::EditModule& engine);

/** Gives the editor windows of the engine's ARA host the program's transport bar in the program's theme: the
    bar shows the engine's state, its Edited/Original switch and Apply reach Live's side as the
    Live link's "editBarAction" pushes, the editor's last click comes from the Space-key watch,
    and the host's transport lines go to "transport.log" under the settings folder. The link
    and the theme outlive the engine. [message thread] */
void bindEditorBar (edit::EditModule& engine,
                    ara::EditAraHost& host,
                    LiveLink& liveLink,
                    ui::Theme& programTheme,
                    const juce::File& settingsFolder);

/** The panels' theme changed: every editor bar takes it, and the open editor window repaints.
    No engine yet changes only the bars' theme. [message thread] */
void panelThemeChanged (edit::EditModule* engine, const panel::PanelTheme& theme, ui::Theme& programTheme);
} // namespace orvantide::app
