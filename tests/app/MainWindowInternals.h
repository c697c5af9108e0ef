#pragma once

#include "app/MainWindow.h"

namespace orvtest
{
/** The parts of a whole window that a test of the window's own wiring looks at or sets up,
    where nothing the program shows or sends would tell. A test of one part builds that part
    instead; this is for the tests whose subject is the whole program. */
struct MainWindowInternals
{
    using Window = orvantide::app::MainWindow;

    static auto& storageInventory (Window& w) { return w.storageInventory; }
    static auto& editCommands (Window& w) { return w.editCommands; }
    static auto& warpedClipPreparation (Window& w) { return w.warpedClipPreparation; }
    static auto& heldClipRelease (Window& w) { return w.heldClipRelease; }
    static auto& alignCommands (Window& w) { return w.alignCommands; }
    static auto& editAlign (Window& w) { return w.editAlign; }
    static auto& pluginScan (Window& w) { return w.pluginScan; }
    static auto& steps (Window& w) { return w.steps; }
    static auto& alignerEditor (Window& w) { return w.alignerEditor; }
    static auto& mainView (Window& w) { return w.mainView; }
    static const auto& sessionStore (const Window& w) { return w.sessionStore; }
    static auto& alignGate (Window& w) { return w.alignGate; }
    static auto* updateChecker (const Window& w) { return w.updateChecker.get(); }
    static auto* editModule (const Window& w) { return w.editModule.get(); }
    static auto* panelHost (const Window& w) { return w.panelHost.get(); }
    static auto& panelRefreshRetryTimer (Window& w) { return w.panelRefreshRetryTimer; }
    static auto& replacements (Window& w) { return w.replacements; }
    static auto& setMemory (Window& w) { return w.setMemory; }
    static auto& liveLink (Window& w) { return w.liveLink; }
    static auto& tempoMap (Window& w) { return w.tempoMap; }
};
} // namespace orvtest
