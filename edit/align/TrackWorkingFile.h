#pragma once

#include "edit/align/AlignPlan.h"

namespace orvantide::edit
{
/** Frames TELVA's working files are written in at a time. */
inline constexpr int workingFileBlockFrames = 65536;

/** Writes one track's working audio for TELVA inside a KIVO session: a 32-bit WAV file at
    Live's rate covering exactly the span, each clip's audio at its own place in the Set (a
    mono clip on every channel, overlapping clips summed, silence elsewhere), with the most
    channels any clip has, at most 2. False with the user's sentence when a clip can't be read
    or the file can't be written (a file begun is removed then). [worker thread] */
bool writeTrackWorkingFile (const AlignTrack& track,
                            std::int64_t spanStart,
                            std::int64_t spanLength,
                            double sampleRate,
                            const juce::File& output,
                            juce::String& error);

/** "TELVA couldn't save its working files. ..." */
extern const char* const workingFilesNotSavedText;
} // namespace orvantide::edit
