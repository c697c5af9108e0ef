#include "app/EditModuleBinding.h"

#include "edit/EditBridgeStatusText.h"
#include "app/LiveLink.h"
#include "edit/EditModule.h"
#include "edit/EditTransportBar.h"
#include "edit/EditorTransportBar.h"
#include "edit/TransportLog.h"
#include "platform/SpaceKeyWatcher.h"

#include <memory>
#include <mutex>

using namespace orvantide::edit;
using namespace orvantide::live;

namespace orvantide::app
{
void bindEditModuleCallbacks (EditModule& engine,
                              LiveBridgeServer& bridge,
                              DiagnosticsFeed& diagnostics,
                              const juce::File& dataRoot)
{
    engine.setUnchangedMovedCallback (
        [&bridge]
        { bridge.sendBridgeDatagram (R"({"v":1,"ok":true,"push":true,"cmd":"editUnchangedMoved"})"); });

    engine.araHost().setEditorWindowFile (dataRoot.getChildFile ("edit-editor-window.json"));

    // Any thread: the flags are atomic and the runtime log has its own lock.
    engine.setBridgeStatusCallback (
        [&engine, &bridge, &diagnostics] (const juce::String& text)
        {
            const auto meaning =
                orvantide::edit::EditBridgeStatusText::read (text, engine.isMultiClipSession());
            bridge.setEditBridgeFlags (engine.isSessionOpen(), engine.allBridgesPresent(), meaning.missing);

            if (text.isNotEmpty())
                diagnostics.appendRuntimeLog ("\nKIVO: " + text);
        });
}

void bindEditorBar (EditModule& engine,
                    LiveLink& liveLink,
                    ui::Theme& programTheme,
                    const juce::File& settingsFolder)
{
    auto& host = engine.araHost();
    host.setEditorBarFactory (
        [&programTheme] { return std::make_unique<orvantide::edit::EditorTransportBar> (programTheme); });

    // The engine's own bar handlers switch what the lanes play, then hand the action on.
    engine.setEditorBarActionCallback ([&liveLink] (orvantide::ara::EditAraHost::EditorBarAction action)
                                       { liveLink.pushEditBarAction (static_cast<int> (action)); });

    // Any thread: the watch publishes its click as one atomic word.
    host.setMouseClickSource (
        []
        {
            const auto click = orvantide::platform::SpaceKeyWatcher::lastMouseClick();
            orvantide::ara::EditAraHost::MouseClick seen;
            seen.timeMs = static_cast<std::uint32_t> (click & 0xffffffffu);
            seen.clickCount = static_cast<int> (click >> 32);
            return seen;
        });

    // The host logs from the message thread and from the editor's own threads: one line at a time.
    host.setTransportLog (
        [settingsFolder, writing = std::make_shared<std::mutex>()] (const juce::String& line)
        {
            const std::lock_guard<std::mutex> guard (*writing);
            orvantide::edit::appendTransportLog (settingsFolder, line);
        });
}

void panelThemeChanged (EditModule* engine, const panel::PanelTheme& theme, ui::Theme& programTheme)
{
    orvantide::edit::EditTransportBar::setPanelTheme (theme, programTheme);

    if (engine != nullptr)
        engine->araHost().editorAppearanceChanged();
}
} // namespace orvantide::app
