#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace orvantide::edit
{
/** The request values the copy of a consolidated file reads. */
struct ConsolidatedCopyRequest
{
    juce::String sessionId;
    int64_t warpedGeneration = 0;
    juce::String gainDisplay; // the clip volume as Live shows it ("-3.5 dB")
};

/** Silence to add before and after a warped clip that is longer than its audio. */
struct SilencePadding
{
    int64_t leadFrames = 0;
    int64_t tailFrames = 0;
};

/** Copies the file Live's Consolidate made into the KIVO sessions folder while Live may still
    be writing it, gives the copy the clip's volume, and checks that it is a readable audio file
    of at least the expected length. Returns the copy, or no file with an error text and a
    result code ("consolidate-folder", "consolidate-disk-full", "consolidate-copy-failed",
    "consolidate-level", "consolidate-copy-check", "consolidate-file-unreadable"); a failure
    after the copy was made deletes it. The consolidated file itself is never changed. Waits at
    most 16 attempts with 120 ms pauses. logStep receives the preparation log's steps.
    [bridge request thread] */
juce::File
checkConsolidatedCopy (const ConsolidatedCopyRequest& request,
                       const juce::File& consolidated,
                       const juce::File& sessionsFolder,
                       juce::String& error,
                       juce::String& code,
                       int64_t expectedFrames,
                       const std::function<void (const juce::String&, const juce::String&)>& logStep = {});

/** "edit-prep-<safe session id>-<generation>.wav" in the folder, or the first free "_2", "_3"... */
juce::File
consolidatedCopyName (const juce::File& sessionsFolder, const juce::String& sessionId, int64_t generation);

/** Whether a WAV file's "data" chunk claims more bytes than the file holds (Live still writing). */
bool wavDataRunsPastFileEnd (const juce::File& file);

SilencePadding silencePaddingForClip (double lengthBeats,
                                      double startOffsetBeats,
                                      bool warped,
                                      bool stretched,
                                      double bpm,
                                      double sampleRate,
                                      int64_t sourceFrames);

/** The level change in dB from the 20 ms before a point to the 20 ms after it; 1000 when it
    cannot be measured there. */
double levelStepDb (juce::AudioFormatReader* reader, double seconds);
} // namespace orvantide::edit
