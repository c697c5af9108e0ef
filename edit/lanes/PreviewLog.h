#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace orvantide::edit
{
class EditRealtimeRenderer;

/** "preview.log" in a diagnostics folder: one line for a lane when its first preview block is
    counted and each time its count of audible blocks changes, so a user's report shows whether
    the editor's playback reached the Bridge while Live was stopped.

    Emptied before an append once it holds more than 262,144 bytes; a line that cannot be
    written is lost silently. [message thread] */
class PreviewLog
{
public:
    static constexpr std::int64_t sizeLimit = 262144;

    /** The folder is created when the first line is written. */
    explicit PreviewLog (juce::File diagnosticsFolder);

    /** Checks lane (0 to 7) against the last logged values; nothing for another lane or a
        missing renderer. */
    void writePreviewLog (int lane, const EditRealtimeRenderer* renderer);

    /** The line for the values, without its time ("stopped lane=0 chunks=3 ..."). */
    static juce::String lineText (int lane, std::uint64_t chunks, std::uint64_t audible, float lastPeak);

    juce::File file() const { return folder.getChildFile ("preview.log"); }

private:
    juce::File folder;
    std::array<std::uint64_t, 8> loggedChunks{};
    std::array<std::uint64_t, 8> loggedAudible{};
};
} // namespace orvantide::edit
