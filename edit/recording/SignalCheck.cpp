/*
 * Compares a render with the recording it came from and decides whether the audio is untouched,
 * changed with its timing kept, or moved. A first pass over both files in blocks finds each
 * channel's peak difference and its first and last changed sample. Each changed channel's padded
 * span is then loaded whole and cut into changed segments, and overlapping windows of these are
 * tested for a time shift through level envelopes and, where those can't tell, through the samples
 * themselves. The windows share one context and one analysis, so a single failing window decides
 * the span, and a single moved span decides the file.
 */
#include "edit/recording/SignalCheck.h"

#include "edit/recording/SignalEnvelopes.h"
#include "records/AudioFileHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace orvantide::records;

namespace orvantide::edit
{
namespace
{
    constexpr int blockFrames = 65536;
    // Differences up to this size, which is -100 dB of full scale, count as no change.
    constexpr double sameSample = 1.0e-5;

    int rounded (double value) { return int (std::lround (value)); }

    /** A reader for the file, through a repaired temporary copy when its WAV header needs one;
        the copy is removed when the reader goes. */
    struct CheckedReader
    {
        explicit CheckedReader (const juce::File& file)
            : spare (juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("orvantide-signal-check", ".wav", false))
        {
            reader =
                openCheckedReader (sharedAudioFormatManager(), juce::File (readableAudioPath (file, spare)));
        }

        ~CheckedReader()
        {
            // The reader goes first because Windows doesn't delete a file that is still open.
            reader.reset();
            spare.deleteFile();
        }

        juce::File spare;
        std::unique_ptr<juce::AudioFormatReader> reader;
    };

    bool readChannels (juce::AudioFormatReader& reader,
                       juce::AudioBuffer<float>& into,
                       int channels,
                       std::int64_t from,
                       int count)
    {
        // The last argument lets the buffer keep its storage, so a loop of equal blocks allocates
        // only once.
        into.setSize (channels, count, false, false, true);
        return reader.read (&into, 0, count, from, true, channels > 1);
    }

    // Reads every channel of the span and keeps one, so count must fit an int and the memory used
    // grows with the channel count.
    bool readChannelSpan (juce::AudioFormatReader& reader,
                          int channel,
                          int channels,
                          std::int64_t from,
                          std::int64_t count,
                          std::vector<float>& into)
    {
        juce::AudioBuffer<float> buffer;

        if (! readChannels (reader, buffer, channels, from, int (count)))
            return false;

        into.assign (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + count);
        return true;
    }

    // A half-open range of samples: end is the first sample after the change.
    struct Segment
    {
        std::int64_t start, end;
    };

    // Marks windows of w samples whose RMS difference is above 1e-4 and joins those at most gap
    // samples apart. At 48 kHz (w 480, gap 1440), changed windows at 0 and 1920 join, since 1920 -
    // 480 is not above 1440, but one at 2400 would start a second segment.
    std::vector<Segment>
    changedSegments (const std::vector<float>& x, const std::vector<float>& y, int w, int gap)
    {
        std::vector<Segment> segments;
        const auto length = std::int64_t (x.size());

        for (std::int64_t s = 0; s < length; s += w)
        {
            const std::int64_t e = std::min<std::int64_t> (s + w, length);
            double sum = 0.0;

            for (std::int64_t i = s; i < e; ++i)
            {
                const double d = double (y[std::size_t (i)]) - double (x[std::size_t (i)]);
                sum += d * d;
            }

            // The last window may be shorter than w, so the mean is taken over its real length.
            if (std::sqrt (sum / double (e - s)) <= 1.0e-4)
                continue;

            if (segments.empty() || s - segments.back().end > gap)
                segments.push_back ({ s, e });
            else
                segments.back().end = e;
        }

        return segments;
    }

    /** The coarse search of the whole span for one shift, when the windows found none. */
    void searchWholeSpan (const std::vector<float>& x,
                          const std::vector<float>& y,
                          const std::vector<Segment>& segments,
                          int d,
                          int w,
                          double rate,
                          SpanAnalysis& analysis)
    {
        const std::int64_t frames = std::int64_t (x.size()) / d;
        auto a = rmsEnvelope (x, 0, frames, d, w);
        auto b = rmsEnvelope (y, 0, frames, d, w);
        std::vector<bool> marked (std::size_t (frames), false);

        // The extra frame covers a segment that ends inside a frame, and the limit is needed
        // because frames drops a remainder shorter than d.
        for (const auto& segment : segments)
            for (std::int64_t f = segment.start / d; f < std::min (segment.end / d + 1, frames); ++f)
                marked[std::size_t (f)] = true;

        // Frames outside the changed segments are zeroed on both sides, so unchanged audio, which
        // matches at lag zero, doesn't hide the shift of the changed parts.
        for (std::size_t f = 0; f < marked.size(); ++f)
            if (! marked[f])
                a[f] = b[f] = 0.0;

        // Reaches 250 ms either way, far beyond the 20 ms of the windows. At 48 kHz with d = 24
        // that is 500 frames, searched in steps of 2 frames or 1 ms.
        const int lagMax = rounded (rate * 0.25 / d);
        const double atZero = maskedEnvelopeCorrelation (a, b, marked, 0);
        // The search starts from the value at zero because an odd lagMax makes the steps of 2 pass
        // over lag 0.
        double best = atZero;
        int bestLag = 0;

        for (int lag = -lagMax; lag <= lagMax; lag += 2)
        {
            const double c = maskedEnvelopeCorrelation (a, b, marked, lag);

            if (c > best)
            {
                best = c;
                bestLag = lag;
            }
        }

        // A lag has to match well and also beat no shift by a clear margin, otherwise the values
        // from the windows stay as they are.
        if (best >= 0.9 && best > atZero + 0.05)
        {
            const double seconds = std::abs (bestLag) * d / rate;

            if (seconds > 0.001)
            {
                analysis.shifted = true;
                analysis.shiftSeconds = seconds;
            }
        }
    }

    // True when the envelope's standard deviation is under 2% of its mean. A level this steady has
    // no shape to line up, so a lag found from it means nothing. A silent envelope counts as flat,
    // which also avoids a division by a zero mean.
    bool isFlat (const std::vector<double>& envelope)
    {
        double mean = 0.0;

        for (auto v : envelope)
            mean += v;

        mean /= double (envelope.size());

        if (mean <= 0.0)
            return true;

        double variance = 0.0;

        for (auto v : envelope)
            variance += (v - mean) * (v - mean);

        return std::sqrt (variance / double (envelope.size())) / mean < 0.02;
    }

    /** Correlation of the envelopes with the render's one shifted by lag. */
    double envelopeCorrelation (const std::vector<double>& a, const std::vector<double>& b, int lag)
    {
        std::vector<double> x, y;
        const auto frames = std::int64_t (a.size());

        for (std::int64_t i = 0; i < frames; ++i)
        {
            // Only frames present on both sides are paired. Frame i of the recording meets frame i
            // + lag of the render, so a positive lag means the render is late.
            if (i + lag >= 0 && i + lag < std::int64_t (b.size()))
            {
                x.push_back (a[std::size_t (i)]);
                y.push_back (b[std::size_t (i + lag)]);
            }
        }

        return pearson (x, y, 4);
    }

    // Compares the start of the window, 50 ms at most, with itself at lags from just over 1 ms up
    // to fineLag. The limit of 0.6 is the one a fine lag has to reach later: a recording that
    // already repeats this well would match the render one period away without any shift.
    bool recordingIsPeriodic (const TimingWindowContext& context, std::int64_t a, std::int64_t b)
    {
        const int shortest = rounded (context.rate * 0.001) + 1;
        const std::int64_t end = std::min<std::int64_t> (a + rounded (context.rate * 0.05), b);

        for (int k = shortest; k <= context.fineLag; ++k)
            if (stridedCorrelation (*context.recording, *context.recording, k, a, end, context.length) >= 0.6)
                return true;

        return false;
    }
} // namespace

juce::String signalVerdictWord (SignalVerdict verdict)
{
    switch (verdict)
    {
        case untouched:
            return "untouched";
        case timingKept:
            return "timing kept";
        case moved:
            break;
    }

    return "moved";
}

juce::String
signalCheckLogLine (const juce::String& clipId, const SignalCheckResult& result, double elapsedMs)
{
    // The floor stands in for a difference of zero, whose logarithm is minus infinity.
    float peakDb = -400.0f;

    if (result.peakDifference > 0.0)
        peakDb = std::max (-400.0f, 20.0f * std::log10 (float (result.peakDifference)));

    return "  signal " + clipId + ": " + signalVerdictWord (result.verdict)
           + (result.shifted ? ", shifted " : ", ") + juce::String (result.shiftSeconds * 1000.0, 2)
           + " ms, likeness " + juce::String (result.likeness, 3) + ", " + juce::String (result.parts)
           + " part(s), peak difference " + juce::String (peakDb, 1) + " dB, "
           + juce::String (result.channels) + " channel(s) x " + juce::String (result.length) + " samples"
           + (result.error.isNotEmpty() ? ", " + result.error : juce::String()) + ", "
           + juce::String (elapsedMs, 1) + " ms on its thread";
}

// Judges one window and adds the outcome to the shared context. The envelopes are correlated at
// each lag within maxLag, and a window passes when they match at lag zero. If the envelopes settle
// nothing but the change looks like gain only, the samples are searched for a lag. The largest lag
// and the lowest likeness are kept across windows, and no window sets timingKept back to true.
void checkTimingWindow (TimingWindowContext& context, std::int64_t a, std::int64_t b)
{
    const int d = context.decimation;
    const std::int64_t frames = (b - a) / d;

    // Too few frames for a correlation that means anything, so the window leaves the result as it
    // was.
    if (frames < 8)
        return;

    auto& analysis = *context.analysis;
    const auto envA = smoothedEnvelope (*context.recording, a, frames, d, context.window);
    const auto envB = smoothedEnvelope (*context.render, a, frames, d, context.window);
    double energyA = 0.0, energyB = 0.0;

    for (std::size_t i = 0; i < envA.size(); ++i)
    {
        energyA += envA[i] * envA[i];
        energyB += envB[i] * envB[i];
    }

    // The small constants keep the ratio finite when one side is silent.
    const double energyDb = 10.0 * std::log10 ((energyB + 1.0e-20) / (energyA + 1.0e-20));
    // Lag -maxLag sits at index 0 and lag 0 at index maxLag. A maxLag of 40 gives 81 entries.
    std::vector<double> byLag (std::size_t (2 * context.maxLag + 1));
    double best = -2.0;
    int bestLag = 0;

    for (int lag = -context.maxLag; lag <= context.maxLag; ++lag)
    {
        const double c = envelopeCorrelation (envA, envB, lag);
        byLag[std::size_t (lag + context.maxLag)] = c;

        if (c > best)
        {
            best = c;
            bestLag = lag;
        }
    }

    const auto c = [&] (int lag) { return byLag[std::size_t (lag + context.maxLag)]; };
    const double atZero = c (0);
    analysis.likeness = std::min (analysis.likeness, atZero);
    double fractionalLag = bestLag;

    // Fits a parabola through the best lag and its neighbours for a lag finer than one frame, so a
    // best lag at either end, with one neighbour only, stays whole. With 0.90, 0.96 and 0.94
    // around lag 10, den is -0.08 and the lag becomes 10.25, or 5.125 ms at 48 kHz with d = 24.
    if (bestLag > -context.maxLag && bestLag < context.maxLag)
    {
        const double den = c (bestLag - 1) - 2.0 * c (bestLag) + c (bestLag + 1);

        if (den < 0.0)
            fractionalLag = bestLag + (c (bestLag - 1) - c (bestLag + 1)) * 0.5 / den;
    }

    const double envelopeLag = std::abs (fractionalLag) * d / context.rate;
    double windowLag = envelopeLag;
    bool shiftedHere = false;
    bool sameHere = false;

    // When both envelopes are flat, neither flag is set and the decision is left to the sample
    // search below.
    if (! (isFlat (envA) && isFlat (envB)))
    {
        // The gain over lag zero must be at least twice what the best match lacks: a best of 0.97
        // needs lag zero at 0.91 or less, while 0.99 needs only 0.97 or less.
        shiftedHere = envelopeLag > 0.001 && best >= 0.95 && best - atZero >= 2.0 * (1.0 - best);
        sameHere = atZero >= 0.95;
    }

    if (! shiftedHere && ! sameHere && isGainOnlyChange (envA, envB, d, context.rate))
    {
        bool foundLag = false;

        // In a periodic recording a lag of one period looks like a shift, so the search is left
        // out and the window counts as the same.
        if (! recordingIsPeriodic (context, a, b))
        {
            const auto& x = *context.recording;
            const auto& y = *context.render;
            const double fineAtZero = stridedCorrelation (x, y, 0, a, b, context.length);
            const int shortest = rounded (context.rate * 0.001);
            double fineBest = -1.0;
            int fineLag = 0;

            for (int l = -context.fineLag; l <= context.fineLag; ++l)
            {
                // Lags up to 1 ms don't count as a shift, in line with the envelope test above.
                if (std::abs (l) <= shortest)
                    continue;

                const double value = stridedCorrelation (x, y, l, a, b, context.length);

                if (value > fineBest)
                {
                    fineBest = value;
                    fineLag = l;
                }
            }

            if (fineBest >= 0.6 && fineBest > fineAtZero + 0.2)
            {
                shiftedHere = true;
                foundLag = true;
                windowLag = std::abs (fineLag) / context.rate;
            }
        }

        if (! foundLag)
            sameHere = true;
    }

    // The lag is kept even when the window isn't judged shifted, so the log can show a small time
    // without the word "shifted".
    analysis.shiftSeconds = std::max (analysis.shiftSeconds, windowLag);

    if (shiftedHere)
    {
        analysis.shifted = true;
        // One of three ways to fail: a shift, no match at lag zero, or a match whose energy
        // differs by more than 12 dB.
        context.timingKept = false;
    }
    else if (! sameHere || std::abs (energyDb) > 12.0)
    {
        context.timingKept = false;
    }
}

// Expects the same stretch of one channel from both sides, at equal length. Input that breaks this
// returns the analysis with its default values.
SpanAnalysis analyseChangedSpan (const std::vector<float>& x, const std::vector<float>& y, double rate)
{
    SpanAnalysis analysis;

    if (x.size() != y.size() || x.empty() || rate <= 0.0)
        return analysis;

    for (std::size_t i = 0; i < x.size(); ++i)
        analysis.peakDifference = std::max (analysis.peakDifference, double (std::abs (y[i] - x[i])));

    if (analysis.peakDifference <= sameSample)
    {
        analysis.verdict = untouched;
        return analysis;
    }

    const int w = std::max (1, rounded (rate * 0.01));
    const auto segments = changedSegments (x, y, w, rounded (rate * 0.03));

    // The peak can be over the limit while no window is. One sample changed by 0.001 in a window
    // of 480 gives an RMS of about 0.00005, so timing is kept with no parts.
    if (segments.empty())
    {
        analysis.verdict = timingKept;
        analysis.parts = 0;
        return analysis;
    }

    analysis.parts = std::int32_t (segments.size());
    // The context holds pointers to x, y and the local analysis, so it must not outlive this call.
    // At 48 kHz a frame is 24 samples, maxLag is 40 frames and fineLag is 960 samples, both being
    // 20 ms.
    TimingWindowContext context;
    context.decimation = std::max (1, rounded (rate * 0.0005));
    context.recording = &x;
    context.render = &y;
    context.window = w;
    context.maxLag = std::max (1, rounded (rate * 0.02 / context.decimation));
    context.rate = rate;
    context.analysis = &analysis;
    context.length = std::int64_t (x.size());
    context.fineLag = rounded (rate * 0.02);
    const int pad = rounded (rate * 0.03);
    const std::int64_t win = rounded (rate * 0.3);

    for (const auto& segment : segments)
    {
        const std::int64_t from = std::max<std::int64_t> (segment.start - pad, 0);
        const std::int64_t to = std::min<std::int64_t> (segment.end + pad, context.length);
        std::int64_t a = from;

        // Windows of 300 ms advance by half their length, so a change at the edge of one lies well
        // inside the next. At 48 kHz a stretch from 0 to 20000 gives 0 to 14400 and 7200 to 20000,
        // and the break stops a further window that would only repeat the tail.
        do
        {
            checkTimingWindow (context, a, std::min (a + win, to));

            if (a + win >= to)
                break;

            a += win / 2;
        } while (a < to);
    }

    // Runs only when some window failed without naming a shift, as the move may be larger than the
    // windows can see. It can add the shift and its size, but the verdict is already settled.
    if (! context.timingKept && ! analysis.shifted)
        searchWholeSpan (x, y, segments, context.decimation, w, rate, analysis);

    analysis.verdict = context.timingKept ? timingKept : moved;
    return analysis;
}

// A negative offset compares whole files of equal length. Otherwise the render is held against the
// recording from that sample on and must end within it. Failures in the first pass return early
// with the reason in error.
SignalCheckResult compareRenderWithRecording (const juce::File& recording,
                                              const juce::File& render,
                                              const StopRequest& stop,
                                              std::int64_t offset)
{
    SignalCheckResult result;
    const CheckedReader recordingFile (recording);
    const CheckedReader renderFile (render);

    if (recordingFile.reader == nullptr)
    {
        result.error = "the recording can't be read";
        return result;
    }

    if (renderFile.reader == nullptr)
    {
        result.error = "the render can't be read";
        return result;
    }

    auto& x = *recordingFile.reader;
    auto& y = *renderFile.reader;
    const std::int64_t start = std::max<std::int64_t> (offset, 0);

    if (x.numChannels != y.numChannels || (offset < 0 && x.lengthInSamples != y.lengthInSamples)
        || (offset >= 0 && start + y.lengthInSamples > x.lengthInSamples)
        || std::abs (x.sampleRate - y.sampleRate) > 0.5 || y.numChannels == 0 || y.lengthInSamples <= 0)
    {
        result.error = "the render and the recording differ in channels, length or rate";
        return result;
    }

    const int channels = int (y.numChannels);
    const std::int64_t length = y.lengthInSamples;
    result.channels = channels;
    result.length = length;
    std::vector<double> maxDiff (std::size_t (channels), 0.0);
    std::vector<std::int64_t> firstDiff (std::size_t (channels), -1), lastDiff (std::size_t (channels), -1);
    juce::AudioBuffer<float> xBlock, yBlock;
    // An empty StopRequest is checked first, since calling an empty std::function throws.
    const auto stopped = [&stop] { return stop != nullptr && stop(); };

    for (std::int64_t position = 0; position < length; position += blockFrames)
    {
        if (stopped())
        {
            result.error = "stopped";
            return result;
        }

        const int n = int (std::min<std::int64_t> (blockFrames, length - position));

        if (! readChannels (x, xBlock, channels, start + position, n)
            || ! readChannels (y, yBlock, channels, position, n))
        {
            result.error = "a block couldn't be read";
            return result;
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* xs = xBlock.getReadPointer (ch);
            const float* ys = yBlock.getReadPointer (ch);
            auto c = std::size_t (ch);

            for (int i = 0; i < n; ++i)
            {
                const double d = std::abs (double (ys[i]) - double (xs[i]));
                maxDiff[c] = std::max (maxDiff[c], d);

                if (d > sameSample)
                {
                    if (firstDiff[c] < 0)
                        firstDiff[c] = position + i;
                    // The last changed sample moves on with each hit while the first is set once;
                    // -1 marks a channel with no change. Positions count from the start of the
                    // render, not of the recording.
                    lastDiff[c] = position + i;
                }
            }
        }
    }

    result.peakDifference = *std::max_element (maxDiff.begin(), maxDiff.end());

    if (result.peakDifference <= sameSample)
    {
        result.verdict = untouched;
        return result;
    }

    result.verdict = timingKept;
    // Half a second of context goes on each side. At 48 kHz, changes from sample 100000 to 150000
    // give the span 76000 to 174001. Spans above 120 seconds aren't loaded, which bounds the
    // memory and keeps the count within an int at usual rates.
    const std::int64_t pad = std::llround (x.sampleRate * 0.5);
    const std::int64_t maxSpan = std::llround (x.sampleRate * 120.0);
    bool anyMoved = false;

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto c = std::size_t (ch);

        if (firstDiff[c] < 0)
            continue;

        const std::int64_t from = std::max<std::int64_t> (firstDiff[c] - pad, 0);
        const std::int64_t to = std::min (lastDiff[c] + 1 + pad, length);
        std::vector<float> xs, ys;

        // A span that is too long, stopped or unreadable counts as moved, because kept timing
        // couldn't be shown for it. The recording is read at start + from, the render at from.
        if (to - from > maxSpan || stopped()
            || ! readChannelSpan (x, ch, channels, start + from, to - from, xs)
            || ! readChannelSpan (y, ch, channels, from, to - from, ys))
        {
            anyMoved = true;
            continue;
        }

        const auto span = analyseChangedSpan (xs, ys, x.sampleRate);
        // The channels are merged to the worst case: any move, the largest shift and the lowest
        // likeness. Parts are added up, so one edit heard on two channels counts as two.
        anyMoved = anyMoved || span.verdict == moved;
        result.shifted = result.shifted || span.shifted;
        result.shiftSeconds = std::max (result.shiftSeconds, span.shiftSeconds);
        result.likeness = std::min (result.likeness, span.likeness);
        result.parts += span.parts;
    }

    if (anyMoved)
        result.verdict = moved;

    return result;
}
} // namespace orvantide::edit
