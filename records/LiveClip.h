#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::bridge
{
/** One audio clip as Live's side reports it: what the bridge's requests carry and what the
    records keep of a clip. The defaults are those of a clip that was never read;
    parseLiveClip assigns every key it knows, so a key missing from an object gives the
    reader's value for a missing key, which for some fields differs from the default. */
struct LiveClip
{
    juce::String name;
    juce::String track;
    juce::String filePath;
    juce::String liveFilePath;
    juce::String liveClipPath;
    double startBeats = 0.0;
    double lengthBeats = 0.0;
    double sampleRate = 0.0;
    int bitDepth = 0;
    bool isArrangement = false;
    bool confirmed = false;
    bool wasWarped = false;
    double durationSeconds = 0.0;
    std::vector<float> waveformPeaks;
    juce::String lifecycleId;
    juce::String clipId;
    int trackIndex = -1;
    int slotIndex = -1;
    bool stateCaptured = false;
    double startMarker = 0.0;
    double endMarker = 0.0;
    double gain = 0.4;
    int color = -1;
    bool warping = false;
    bool looping = false;
    bool muted = false;
    int pitchCoarse = 0;
    int pitchFine = 0;
    juce::String gainDisplay;
    int channelCount = 0;
    int editBridgeCount = -1;
    bool bakedSource = false;
    juce::String role;
    double emptyLeadBeats = -1.0;
    double sampleStart = 0.0;
    double sampleEnd = 0.0;
    bool sampleRangeResolved = false;
    bool arrangementPadded = false;
    double padLeadSamples = 0.0;
    double padSourceSamples = 0.0;
    double padWindowSamples = 0.0;
    bool stretched = false;
    double spanSeconds = 0.0;
    /** The clip's warp mapping: JSON text, or plain text as Live's side sent it. */
    juce::String warpMapping;
    /** Compact JSON text of one route object that always holds its own "markers". */
    juce::String warpRoute;
};

/** Reads one clip object. `warpTables` is the request's "warpTables" value (void for a single
    "clip"), from which a route's "table" number takes its markers. Anything that is not a JSON
    object gives a default clip. */
LiveClip parseLiveClip (const juce::var& object, const juce::var& warpTables = {});

/** The places a clip's JSON object is written to; each carries its own keys. */
enum class LiveClipForm
{
    /** A Dub of a reply's TELVA list: the clip's place and settings, its stretch (the warp
        mapping as JSON, void when it is not JSON) and its waveform peaks. */
    replyDub,
    /** The Guide of a reply's TELVA list: its place, with the clip id, track index and colour
        only when known, and its waveform peaks. */
    replyGuide,
    /** The clip snapshot of a recovery record: its files, place, format and settings, and its
        stretch (the warp mapping as text); no peaks. */
    recordSnapshot
};

/** Writes a clip as a new JSON object in the given form, its keys in one fixed order. Every
    peak is written between 0 and 1, a NaN peak as 0. Read back with parseLiveClip. */
juce::var writeLiveClip (const LiveClip& clip, LiveClipForm form);
} // namespace orvantide::bridge
