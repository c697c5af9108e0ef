#pragma once

#include "edit/recording/AudioFileHeader.h"
#include "edit/recording/RecordingLevelMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

/** The whole-file route of a group Apply: the file Live receives is a byte copy of the clip's
    recording in which only the clip's span is overwritten with the rendered audio, so every
    position Live keeps for the clip still points at the same audio. The recording itself is only
    ever read; the copy is built under a temporary name that is claimed exclusively and moved into
    place once it is whole. Every function here runs on the caller's thread (the Route B write
    thread, or the group controllers' render function) and keeps no state. */
namespace orvantide::edit
{
/** True when the work is to end; may be empty. Called between chunks and blocks. */
using StopRequest = std::function<bool()>;

/** The free bytes of the volume that holds a folder; tests give their own. */
using FreeSpaceQuery = std::function<std::int64_t (const juce::File& folder)>;

/** The analysis file Live keeps beside an audio file: its full name plus ".asd". */
juce::File analysisFileOf (const juce::File& audioFile);

/** The part file a windowed render writes beside the output file: "<name>-part.wav". */
juce::File partFileOf (const juce::File& outputFile);

/** Builds the copy: the recording's bytes with the render written over the frames from
    offsetSeconds on (converted to the recording's rate when the rates differ). On failure the
    copy does not exist and error says why in a short phrase for the Apply log. When the render's
    level matches the recording's, the recording's ".asd" is carried to the copy and the copy
    takes the recording's modification time. */
bool writeEditIntoRecordingCopy (const juce::File& recording,
                                 const juce::File& render,
                                 double offsetSeconds,
                                 const juce::File& copy,
                                 juce::String& error,
                                 const StopRequest& stop,
                                 RecordingLevelCheck* levelCheck = nullptr,
                                 bool* analysisCarried = nullptr,
                                 const FreeSpaceQuery& freeSpace = {});

/** Byte copy of the recording into a new file at copy (never over a file or link that appears at
    the path meanwhile), after checking that the copy's volume keeps 256 MiB free beyond it. */
bool copyRecording (const juce::File& recording,
                    const juce::File& copy,
                    juce::String& error,
                    const StopRequest& stop,
                    const FreeSpaceQuery& freeSpace = {});

/** Overwrites frames of an existing PCM file from position on, in the header's sample format. */
bool writeFramesInPlace (const juce::File& file,
                         const AudioFileHeader& header,
                         std::int64_t position,
                         const juce::AudioBuffer<float>& frames);

/** Carries the recording's ".asd" to the copy when the check measured no level change and sets
    the copy's modification time to the recording's; otherwise stamps the copy with now. */
bool carryAnalysisFile (const juce::File& recording,
                        const juce::File& copy,
                        const RecordingLevelCheck& check);
} // namespace orvantide::edit
