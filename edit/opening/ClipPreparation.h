#pragma once

#include "records/AudioFileHelpers.h"
#include "shared/TempoMap.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace orvantide::edit
{
/** Gives a clip of a KIVO session what the editor, the lanes and the bridge plug-in need at
    Live's sample rate: an editable file, a file of the clip's own audio (what a file lane plays
    and a Revert puts back) and its place in samples. Originals are never changed: every
    conversion writes a new file beside the session's other files.

    Runs on the bridge's request thread between two message-thread steps of an open, or inside
    a message-thread step for a single clip; it keeps no state. */
class ClipPreparation
{
public:
    /** What preparation reads of a clip. */
    struct Clip
    {
        juce::String clipId;
        juce::String clipName;
        /** The clip's working copy ("prepared.wav"), at the rate of the clip's file. */
        juce::File preparedFile;
        /** The clip's recording in Live; may not exist. */
        juce::File recordingFile;
        double startBeats = 0.0;
        double lengthBeats = 0.0;
        /** Samples of the prepared file before the clip's own audio, at the file's rate. */
        std::int64_t offsetSamples = 0;
        bool warped = false;
    };

    /** Where the new files go: the session folder, or when none is set the working copy's
        folder (the recording's for its converted original); and the request tag. */
    struct Place
    {
        juce::File sessionFolder;
        juce::String tag;
    };

    struct Result
    {
        juce::File editableFile;
        juce::File clipAudio;
        std::int64_t start = 0;
        std::int64_t length = 0;
        std::int64_t offset = 0;
        std::int32_t channels = 0;
    };

    /** One clip at Live's rate; false with the clip's sentence (or, for a span shorter than
        one sample, with the text left as it was). */
    static bool prepareClipAtLiveRate (const Clip& clip,
                                       const Place& place,
                                       double liveRate,
                                       double tempo,
                                       const shared::orvedit::TempoMap* tempoMap,
                                       Result& result,
                                       juce::String& errorText);

    /** Writes the whole source at the rate into the target; true when the copy's facts are
        whole and its rate matches. */
    static bool convertClipToRate (const juce::File& source,
                                   const juce::File& target,
                                   double rate,
                                   records::AudioFileInfo& facts);

    /** The first name among stem + ".wav", stem + "-2.wav", stem + "-3.wav", ... that is free. */
    static juce::File firstFreeName (const juce::File& folder, const juce::String& stem);

private:
    static bool isWhole (const records::AudioFileInfo& facts);
};
} // namespace orvantide::edit
