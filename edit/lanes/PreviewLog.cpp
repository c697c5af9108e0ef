/*
 * Compares a renderer's preview counters with the values last logged for its lane and appends a
 * timed line to the log when the audible count differs or the first chunks appear.
 */
#include "edit/lanes/PreviewLog.h"

#include "edit/renderer/EditRealtimeRenderer.h"
#include "platform/LogFile.h"

namespace orvantide::edit
{
PreviewLog::PreviewLog (juce::File diagnosticsFolder)
    : folder (std::move (diagnosticsFolder))
{
}

juce::String PreviewLog::lineText (int lane, std::uint64_t chunks, std::uint64_t audible, float lastPeak)
{
    return "stopped lane=" + juce::String (lane) + " chunks=" + juce::String (chunks)
           + " audible=" + juce::String (audible) + " lastPeak=" + juce::String (lastPeak, 4);
}

void PreviewLog::writePreviewLog (int lane, const EditRealtimeRenderer* renderer)
{
    if (lane < 0 || lane >= 8 || renderer == nullptr || folder == juce::File())
        return;

    const auto slot = static_cast<std::size_t> (lane);
    const auto chunks = renderer->previewChunks();
    const auto audible = renderer->previewAudibleChunks();
    // With nothing logged yet, 5 chunks and 0 audible write a line; 9 chunks and 0 audible then
    // write none, since loggedChunks is 5; 10 chunks and 1 audible write again.
    const bool firstChunks = loggedChunks[slot] == 0 && chunks != 0;

    if (audible == loggedAudible[slot] && ! firstChunks)
        return;

    loggedChunks[slot] = chunks;
    loggedAudible[slot] = audible;

    const auto line = juce::Time::getCurrentTime().formatted ("%H:%M:%S ")
                      + lineText (lane, chunks, audible, renderer->previewLastPeak()) + "\r\n";
    platform::appendToLogFile (file().getFullPathName().toStdString(), line.toStdString(), sizeLimit);
}
} // namespace orvantide::edit
