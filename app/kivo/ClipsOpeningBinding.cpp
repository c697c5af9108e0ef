#include "app/kivo/ClipsOpeningBinding.h"

#include "app/MainWindow.h"
#include "app/MainWindowHelpers.h"
#include "edit/ConsolidatedCopyCheck.h"
#include "records/AudioFileHelpers.h"
#include "edit/ClipOpening.h"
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
        thinning.tempoMap = window.tempoMap.get();

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto reader = records::openCheckedReader (formats, source);

        return thinBeatPointsByTime (thinning,
                                     [&reader] (double seconds) {
                                         return reader != nullptr ? edit::levelStepDb (reader.get(), seconds)
                                                                  : 1000.0;
                                     });
    }
} // namespace

std::unique_ptr<edit::ClipsOpening> makeClipsOpening (MainWindow& window, edit::IEditWorkflow& workflow)
{
    auto& engine = *window.getEditModule();

    return std::make_unique<edit::ClipsOpening> (edit::ClipsOpening::Services{
        .engine = engine,
        .store = window.getSessionStore(),
        .tempoMap = window.getTempoMap(),
        .chosenEditor = [&window] { return window.chosenEditEditor(); },
        .discoveryFinished = [&window]
        { return ! window.getPluginScan().isRunning() && ! window.getPluginScan().isEditorSearchBusy(); },
        .log = [&window] (const juce::String& line) { window.getDiagnostics().appendRuntimeLog (line); },
        .clipIsAlignTake =
            [&window] (const juce::String& sessionId, const bridge::LiveClip& clip, juce::String& text)
        {
            return edit::ClipOpening::clipIsAlignTake (window.getLiveLink().bridge().currentSession(),
                                                       sessionId,
                                                       clip.trackIndex,
                                                       clip.clipId,
                                                       clip.startBeats,
                                                       text);
        },
        .heldClip =
            [&workflow] (int trackIndex, double startBeats, double lengthBeats, juce::String& text)
        {
            records::HeldRecord record;

            if (! workflow.findHeldRecordForClip (trackIndex, startBeats, lengthBeats, record))
                return false;

            text = workflow.describeHeldClip (record);
            return true;
        },
        .sessionOpening = [&window] { window.getEditCommands().dropClipHistoryService(); },
        .sessionFinished = {},
        .warpedClipOpened =
            [&window]
        {
            if (auto* host = window.getPanelHost())
                host->showSplitNoteOnce();
        },
        .thinBeatPoints = thinnedMarkers,
        .alignSessionOpened = [&window] { window.getEditAlign().startEditAlign(); } });
}
} // namespace orvantide::app
