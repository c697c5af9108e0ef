#include "app/kivo/EditModuleBinding.h"

#include "edit/lanes/EditBridgeStatusText.h"
#include "app/live/LiveLink.h"
#include "edit/EditModule.h"
#include "edit/bar/EditTransportBar.h"
#include "edit/bar/EditorTransportBar.h"
#include "edit/bar/TransportLog.h"
#include "platform/SpaceKeyWatcher.h"

#include <memory>
#include <mutex>
#include <optional>

using namespace orvantide::edit;
using namespace orvantide::live;

namespace orvantide::app
{
namespace
{
    /** One Bridge sentence, on the message thread: the Live link's flags and pushes, the
        runtime log, the status line. */
    void handleEditBridgeStatus (const EditModule& engine,
                                 const EditBindingTargets& targets,
                                 const juce::String& text)
    {
        const auto meaning = EditBridgeStatusText::read (text, engine.isMultiClipSession());
        auto& link = targets.liveLink;

        if (meaning.wantsFullState)
            link.pushEditBridgeState (editBridgeOtherTracks (engine));

        link.bridge().setEditBridgeFlags (
            engine.isSessionOpen(), engine.allBridgesPresent(), meaning.missing);

        if (meaning.missing || meaning.restored)
            link.pushEditBridgePresence (meaning.restored);

        if (text.isNotEmpty())
            targets.diagnostics.appendRuntimeLog ("\nKIVO: " + text);

        if (targets.updateStatusText)
            targets.updateStatusText();
    }
} // namespace

std::vector<LiveLink::BridgeTrack> editBridgeOtherTracks (const EditModule& engine)
{
    std::vector<LiveLink::BridgeTrack> tracks;

    if (! engine.isSessionOpen())
        return tracks;

    if (engine.isMultiClipSession())
    {
        for (const auto& track : engine.trackSummaries())
            if (track.bridgeNeedsUpdate || track.bridgeUnheard)
                tracks.push_back ({ track.trackIndex, track.trackName, track.bridgeNeedsUpdate });

        return tracks;
    }

    if (engine.isBridgeDryLocked() || ! engine.isLaneBridgePresent())
        tracks.push_back ({ -1, engine.sessionSpec().trackName, engine.isBridgeDryLocked() });

    return tracks;
}

std::function<void (const juce::String&)> editBridgeStatusHandler (EditModule& engine,
                                                                   EditBindingTargets targets)
{
    return [&engine, targets] (const juce::String& text)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            handleEditBridgeStatus (engine, targets, text);
            return;
        }

        // The engine's request and worker threads never wait for the message thread; the
        // targets' alive token drops a status that comes late.
        juce::MessageManager::callAsync (
            [&engine, targets, copied = text]
            {
                if (targets.alive != nullptr && targets.alive->load())
                    handleEditBridgeStatus (engine, targets, copied);
            });
    };
}

void bindEditModuleCallbacks (EditModule& engine,
                              orvantide::ara::EditAraHost& host,
                              EditBindingTargets targets,
                              const juce::File& dataRoot)
{
    auto& link = targets.liveLink;
    engine.setUnchangedMovedCallback (
        [&link] {
            link.bridge().sendBridgeDatagram (R"({"v":1,"ok":true,"push":true,"cmd":"editUnchangedMoved"})");
        });

    host.setEditorWindowFile (dataRoot.getChildFile ("edit-editor-window.json"));
    engine.setBridgeStatusCallback (editBridgeStatusHandler (engine, targets));

    // A move to the clip's start is sent as the start in Live's seconds when a clip is open.
    engine.setTransportRequestCallback (
        [&engine, &link] (orvantide::ara::TransportRequest request, double a, double b)
        {
            std::optional<double> clipStartSeconds;

            if (engine.isSessionOpen())
            {
                const auto session = engine.sessionSpec();

                if (session.sessionSampleRate > 0.0)
                    clipStartSeconds = (double) session.clipStart / session.sessionSampleRate;
            }

            link.pushEditTransport (static_cast<int> (request), a, b, clipStartSeconds);
        });
}

void bindEditorBar (EditModule& engine,
                    orvantide::ara::EditAraHost& host,
                    LiveLink& liveLink,
                    ui::Theme& programTheme,
                    const juce::File& settingsFolder)
{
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
        engine->editorAppearanceChanged();
}
} // namespace orvantide::app
