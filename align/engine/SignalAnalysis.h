#pragma once

#include "align/engine/WavReader.h"

#include <complex>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvantide::align::engine
{
class AnalysisBuffers;

/** Fixed constants of the frame analysis. */
inline constexpr double analysisRate = 16000.0;
inline constexpr int analysisFrameLength = 400; // 25 ms
inline constexpr int analysisHop = 160;         // 10 ms
inline constexpr int fftSize = 512;
inline constexpr int fftBins = 257;
inline constexpr int melBandCount = 40;
inline constexpr double melLowHz = 40.0;
inline constexpr double melHighHz = 7600.0;
inline constexpr double levelFloorDb = -120.0;
inline constexpr double melDynamicRangeDb = 80.0;

/** The class of one analysis frame. */
enum class Activity : std::int32_t
{
    Silent = 0,
    Weak = 1,
    Active = 2
};

/** The frame-level description of one recording (Guide or Dub). */
struct SignalAnalysis
{
    std::vector<double> frameTimes;   // seconds; frame t is centred at (160 t + 200) / 16000
    std::vector<double> frameLevels;  // dBFS
    std::vector<double> spectralFlux; // dB summed over bands
    std::vector<Activity> activity;
    std::vector<std::vector<double>> features; // per frame: 40 log-mel values minus the band's median
    double levelP10 = 0.0;
    double levelP95 = 0.0;
    bool lowDynamics = false;
    double duration = 0.0;                     // seconds of the source
    std::map<std::string, double> stepTimings; // diagnostics only
};

/** Analyses one recording at 16 kHz. When analysisSignal is given, the 16 kHz signal is copied
    into it. Calls the checkpoint every 256 frames (and inside the resampler). */
SignalAnalysis analyse_signal (const MonoAudio& audio, std::vector<double>* analysisSignal = nullptr);

/** The same analysis in the working memory of the caller, where the 16 kHz signal is left
    (buffers.signal). [the buffers' thread] */
SignalAnalysis analyse_signal (const MonoAudio& audio, AnalysisBuffers& buffers);

/** Reads one WAV file block by block and analyses it: the file is decoded and brought to 16 kHz
    as it is read, so the recording is never held whole at its own rate. The same analysis as
    read_mono_wav followed by analyse_signal; the 16 kHz signal is left in buffers.signal and
    the file's sample rate in sampleRate. Throws the reader's Fail and the checkpoint's Stopped.
    [the buffers' thread] */
SignalAnalysis analyse_file (const std::string& path, AnalysisBuffers& buffers, double& sampleRate);

/** Brings a signal to 16 kHz with a Blackman-windowed sinc filter (a decimation path for whole
    multiples of 16 kHz, a general path otherwise). The filter runs in single precision. */
std::vector<double> resample_to_16k (const std::vector<float>& samples, double sourceRate);

/** The same into a vector of the caller's, which keeps its capacity. */
void resample_to_16k (const float* samples, std::size_t count, double sourceRate, std::vector<float>& out);

/** The 40 triangular mel filters over the 257 FFT bins (peaks 1, not area-normalised). */
std::vector<std::vector<double>> mel_filterbank();

/** In-place radix-2 FFT (no scaling); the size must be a power of two. The analysis itself takes
    its spectra from PowerSpectrum; this transform is the double-precision reference. */
void fft_radix2 (std::vector<std::complex<double>>& buffer);
void fft_radix2 (std::complex<double>* data, std::size_t size);

/** Sets the activity classes, the level percentiles and the low-dynamics flag from the levels. */
void classify_activity (SignalAnalysis& analysis);

/** The q-quantile with linear interpolation between neighbours; 0 for an empty input. */
double quantile (std::vector<double> values, double q);

/** The same over a range of the caller's, whose order it changes. */
double quantile (std::vector<double>::iterator first, std::vector<double>::iterator last, double q);

/** True when every frame time, level, flux value and feature value is finite. */
bool is_all_finite (const SignalAnalysis& analysis);
} // namespace orvantide::align::engine
