#pragma once

#include "align/engine/EngineFailure.h"
#include "align/engine/SignalAnalysis.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvantide::align::engine
{
class AnalysisBuffers;
class SharedGuide;

/** RMS amplitude of the 16 kHz analysis signal, one value per millisecond (value k at k ms). */
struct Envelope
{
    std::vector<double> values;
    double step = 0.001;
};

/** One sound start found on the 10 ms frames, optionally sharpened on the envelope. */
struct Onset
{
    std::int64_t frameIndex = 0;
    double time = 0.0;        // seconds, the frame's time
    double refinedTime = 0.0; // seconds; equals time unless refined
    double strength = 0.0;    // flux / largest flux of an Active frame, 0..1
    bool refined = false;
};

/** Everything the later stages need about one Guide and one Dub. Owned by one alignment. */
struct PairAnalysis
{
    SignalAnalysis guide;
    SignalAnalysis dub;
    std::vector<Onset> guideOnsets;
    std::vector<Onset> dubOnsets;
    Envelope guideEnvelope;
    Envelope dubEnvelope;
    double dubDuration = 0.0; // seconds of the Dub's source
};

/** One recording read and analysed: its analysis, envelope and refined onsets, with the file's
    sample rate and duration. */
struct AnalysedRecording
{
    SignalAnalysis analysis;
    Envelope envelope;
    std::vector<Onset> onsets;
    double sampleRate = 0.0;
    double duration = 0.0; // seconds of the source
};

/** Reads and analyses one recording in the caller's buffers: its analysis, its envelope, its
    onsets refined on the envelope. Throws the reader's Fail and the checkpoint's Stopped. */
AnalysedRecording analyse_recording (const std::string& path, AnalysisBuffers& buffers);

/** Reads and analyses the Guide (stage 0 reported), then the Dub (stage 1), then refuses a pair
    that cannot be aligned. Works in the caller's buffers when given (else in buffers of its
    own, shared by the two recordings). The Guide's analysis comes from sharedGuide when it is
    given for this Guide, so the alignments of one run analyse their Guide once. Throws Fail
    and the checkpoint's Stopped. */
PairAnalysis analyse_pair (const std::string& guidePath,
                           const std::string& dubPath,
                           const StageCallback& onStage,
                           AnalysisBuffers* buffers = nullptr,
                           SharedGuide* sharedGuide = nullptr);

/** The 1 ms RMS envelope of a 16 kHz signal (4 ms windows, running sum). */
Envelope compute_envelope (const std::vector<double>& signal);
Envelope compute_envelope (const float* signal, std::size_t count);

/** Onsets of one analysed recording, in ascending time and at least 50 ms apart. */
std::vector<Onset> detect_onsets (const SignalAnalysis& analysis);

/** Moves each onset to the foot of its envelope rise when that lies within 30 ms. */
void refine_onsets (std::vector<Onset>& onsets, const Envelope& envelope);

/** Index of the envelope value nearest to a time; -1 for an empty envelope. */
std::int32_t envelope_index (const Envelope& envelope, double time);

/** Removes the mean of n values in place and returns their Euclidean norm. */
double centre_and_norm (double* values, int n);

/** Measures the Dub-minus-Guide offset (seconds) at a Guide event by cross-correlating the two
    envelopes around the predicted Dub time, within +-maxShift seconds. False when no reliable
    offset was found. correlation, when given, receives the best correlation. */
bool refine_event_offset (const Envelope& guide,
                          double guideTime,
                          const Envelope& dub,
                          double predictedDubTime,
                          double maxShift,
                          double& offset,
                          double* correlation = nullptr);
} // namespace orvantide::align::engine
