#pragma once

#include "live/BridgeRecords.h"
#include "records/AudioAnalysisCache.h"
#include "records/SessionStore.h"
#include "ui/ActivityPage.h"
#include "ui/widgets/ClipRow.h"

#include <juce_core/juce_core.h>

namespace orvantide::app
{
/** The TELVA activity page's clip rows, shown from the working files the Guide and the Dubs
    were copied to: "Transferring audio from Live" until a file is there, "Preparing confirmed
    audio" until the clip's waveform was read from it, then the clip with its waveform.
    [message thread] */
namespace alignclips
{
    /** One role of a Live list in one row (MainWindow::fillAlignClipRow): an absent role
        clears the row; a readable working file shows the clip's name (else the file's),
        its track and length, and the file's waveform. */
    void fillAlignClipRow (ui::ClipRow& row,
                           const juce::String& role,
                           bool present,
                           const bridge::LiveClip& clip,
                           const juce::File& workingFile,
                           records::AudioAnalysisCache& analyses);

    /** The Guide row, the Dub row and one further Dub row per extra Dub of the list, at
        most 15 (MainWindow::refreshAlignClipRows). */
    void refreshAlignClipRows (ui::ActivityPage& page,
                               const bridge::LiveSession& list,
                               const records::SessionStore& store,
                               records::AudioAnalysisCache& analyses);
} // namespace alignclips
} // namespace orvantide::app
