#pragma once

#include "records/LiveClip.h"
#include "support/JsonBuilders.h"

namespace orvtest
{
/** A captured, stretched Arrangement clip in which every field a clip writer carries holds a
    value other than its default, for the writer and record tests.
    Change a field after building where a test needs another value. */
inline orvantide::bridge::LiveClip capturedLiveClip()
{
    orvantide::bridge::LiveClip clip;
    clip.name = "Take 1";
    clip.track = "Vox";
    clip.filePath = "/audio/Take 1.wav";
    clip.liveClipPath = "live_set tracks 2 arrangement_clips 0";
    clip.startBeats = 16.5;
    clip.lengthBeats = 8.123456789;
    clip.sampleRate = 48000.0;
    clip.bitDepth = 24;
    clip.isArrangement = true;
    clip.confirmed = true;
    clip.durationSeconds = 4.125;
    clip.waveformPeaks = { 0.0f, 0.25f, 1.0f };
    clip.lifecycleId = "life-1";
    clip.clipId = "clip-7";
    clip.trackIndex = 2;
    clip.slotIndex = 0;
    clip.stateCaptured = true;
    clip.startMarker = 0.25;
    clip.endMarker = 8.375;
    clip.gain = 0.7943282347242815;
    clip.color = 16725558;
    clip.warping = true;
    clip.looping = true;
    clip.muted = true;
    clip.pitchCoarse = -2;
    clip.pitchFine = 13;
    clip.stretched = true;
    clip.spanSeconds = 4.0625;
    clip.warpMapping = R"({"markers": [{"beat": 0, "sec": 0}]})";
    return clip;
}

/** A clip as the device describes it in a setGuide or setDub request: on track index
    trackIndex, named "<name> track", at beat 8 for 4 beats, its file /audio/<name>.wav. */
inline juce::var deviceClip (const juce::String& name, int trackIndex, bool arrangement = true)
{
    return object ({ { "name", name },
                     { "track", name + " track" },
                     { "trackIndex", trackIndex },
                     { "startBeats", 8.0 },
                     { "lengthBeats", 4.0 },
                     { "isArrangement", arrangement },
                     { "filePath", "/audio/" + name + ".wav" } });
}
} // namespace orvtest
