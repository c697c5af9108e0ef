/*
 * Connects the clip-opening code to the rest of the program by packing collaborators into a struct
 * of services, mostly callbacks. One shared set serves both kinds of opening; each factory then
 * adds the callbacks its own kind needs and moves the set into the object it returns. Marker
 * thinning is one of these callbacks and opens the source audio itself for each call.
 */
#include "app/kivo/ClipsOpeningBinding.h"

#include "app/kivo/WarpMarkerThinning.h"
#include "edit/warped/ConsolidatedCopyCheck.h"
#include "records/AudioFileHelpers.h"
#include "edit/opening/ClipOpening.h"
#include "edit/IEditWorkflow.h"

namespace orvantide::app
{
namespace
{
    /** The warp markers thinned where they crowd, with their level steps measured in the clip's
        own audio. [request thread] */
    std::vector<std::pair<double, double>> thinnedMarkers (const edit::ClipWarpWindow& window,
                                                           const juce::File& source)
    {
        WarpWindow thinning;
        thinning.markers = window.markers;
        thinning.windowStart = window.windowStart;
        thinning.clipStart = window.clipStartBeats;
        thinning.windowLength = window.clipLengthBeats;
        thinning.tempo = window.bpm;
        // Borrowed pointer: the window keeps the tempo map alive while the thinning runs.
        thinning.tempoMap = window.tempoMap.get();

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto reader = records::openCheckedReader (formats, source);

        return thinBeatPointsByTime (thinning,
                                     [&reader] (double seconds) {
                                         // One reader serves every level query of this call. If
                                         // the source can't be opened, each query answers 1000 dB
                                         // instead of failing, so the thinning still gets a
                                         // number.
                                         return reader != nullptr ? edit::levelStepDb (reader.get(), seconds)
                                                                  : 1000.0;
                                     });
    }
} // namespace

// The callbacks hold references to the collaborators, not copies, so those objects must outlive
// any opening built from the result. Values are asked for at call time: a newly chosen editor, for
// example, is seen without rebuilding the services.
edit::ClipOpeningServices openingServices (const ClipsOpeningCollaborators& with)
{
    return edit::ClipOpeningServices{
        .engine = with.engine,
        .openings = with.openings,
        .host = with.host,
        .store = with.sessionStore,
        .tempoMap = with.tempoMap,
        .chosenEditor = [&choices = with.integrationChoices] { return choices.chosenEditEditor(); },
        .discoveryFinished = [&scan = with.pluginScan]
        { return ! scan.isRunning() && ! scan.isEditorSearchBusy(); },
        .log = [&diagnostics = with.diagnostics] (const juce::String& line)
        { diagnostics.appendRuntimeLog (line); },
        .clipIsAlignTake =
            [&link = with.liveLink] (
                const juce::String& sessionId, const bridge::LiveClip& clip, juce::String& text)
        {
            // The current session is read on each call, so the clip is compared with the session
            // as it is then.
            return edit::ClipOpening::clipIsAlignTake (link.bridge().currentSession(),
                                                       sessionId,
                                                       clip.trackIndex,
                                                       clip.clipId,
                                                       clip.startBeats,
                                                       text);
        },
        .sessionOpening = [&commands = with.editCommands] { commands.dropClipHistoryService(); }
    };
}

std::unique_ptr<edit::ClipOpening> makeClipOpening (const ClipsOpeningCollaborators& with,
                                                    std::function<void()> sessionFinished)
{
    auto services = openingServices (with);
    services.sessionFinished = std::move (sessionFinished);
    return std::make_unique<edit::ClipOpening> (std::move (services));
}

std::unique_ptr<edit::ClipsOpening> makeClipsOpening (const ClipsOpeningCollaborators& with,
                                                      edit::IEditWorkflow& workflow)
{
    auto services = openingServices (with);
    services.heldClip =
        [&workflow] (int trackIndex, double startBeats, double lengthBeats, juce::String& text)
    {
        records::HeldRecord record;

        // When no held record matches, the text stays as the caller passed it.
        if (! workflow.findHeldRecordForClip (trackIndex, startBeats, lengthBeats, record))
            return false;

        text = workflow.describeHeldClip (record);
        return true;
    };
    services.warpedClipOpened = [&panelHost = with.panelHost]
    {
        // The host is looked up when a warped clip opens, and without one the note is skipped.
        if (auto* host = panelHost.get())
            host->showSplitNoteOnce();
    };
    // Runs on the request thread, unlike work that belongs to the window.
    services.thinBeatPoints = thinnedMarkers;
    services.alignSessionOpened = [&editAlign = with.editAlign] { editAlign.startEditAlign(); };
    return std::make_unique<edit::ClipsOpening> (std::move (services));
}
} // namespace orvantide::app
