#include "align/engine/WsolaRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace orvantide::align::engine
{
namespace
{
    using Settings = WsolaRenderer::Settings;

    constexpr double pi = 3.14159265358979323846;
    constexpr double windowSeconds = 0.035;
    constexpr double toleranceSeconds = 0.010;
    constexpr double attackSeconds = 0.010;

    // A candidate pays this much of its similarity for lying the whole tolerance away from its
    // nominal start: among near-equal matches the one that keeps the timing wins, and a map of
    // ratio 1 leaves every grain where it is.
    constexpr double timingBias = 0.02;

    // Onsets: 5 ms frames every 2.5 ms, each compared with the mean power of the 40 ms before.
    constexpr double onsetHopSeconds = 0.0025;
    constexpr double onsetHistorySeconds = 0.04;
    constexpr double onsetRise = 10.0;         // power ratio, 10 dB
    constexpr double onsetFloor = 1.0e-5;      // of the loudest frame's power, -50 dB
    constexpr double onsetLeadSeconds = 0.001; // other grains keep clear from this much before a rise
    constexpr std::int64_t checkpointFrames = 4096;

    constexpr double silentPower = 1.0e-14;  // per sample, about -140 dBFS
    constexpr double positionLimit = 4.0e15; // far outside any recording, still exact in int64

    constexpr auto noLowerBound = std::numeric_limits<std::int64_t>::min();
    constexpr auto noUpperBound = std::numeric_limits<std::int64_t>::max();

    std::int64_t samplesOf (double seconds, double rate)
    {
        return std::max<std::int64_t> (1, std::llround (seconds * rate));
    }

    /** A map position as a whole sample; positions that are not finite count as 0. */
    std::int64_t wholeSample (double position)
    {
        if (! std::isfinite (position))
            return 0;
        return std::llround (std::clamp (position, -positionLimit, positionLimit));
    }

    /** Copies `count` samples of a channel from `start` on; positions outside it give silence. */
    void copyChannel (const std::vector<float>& channel, std::int64_t start, std::int64_t count, float* out)
    {
        const auto frames = (std::int64_t) channel.size();
        const auto first = std::clamp<std::int64_t> (-start, 0, count);
        const auto last = std::clamp<std::int64_t> (frames - start, first, count);
        std::fill (out, out + first, 0.0f);
        if (last > first)
            std::copy (channel.data() + start + first, channel.data() + start + last, out + first);
        std::fill (out + last, out + count, 0.0f);
    }

    /** Eight running sums let the compiler keep the products in vector registers. */
    double dotProduct (const float* a, const float* b, std::int64_t count)
    {
        float sums[8] = {};
        std::int64_t i = 0;
        for (; i + 8 <= count; i += 8)
            for (int k = 0; k < 8; ++k)
                sums[k] += a[i + k] * b[i + k];
        double total = 0.0;
        for (; i < count; ++i)
            total += (double) a[i] * (double) b[i];
        for (float sum : sums)
            total += (double) sum;
        return total;
    }

    double powerOfSample (const SourceAudio& source, std::int64_t n)
    {
        double sum = 0.0;
        for (const auto& channel : source.samples)
            sum += (double) channel[(std::size_t) n] * (double) channel[(std::size_t) n];
        return sum / (double) source.samples.size();
    }

    /** Dub positions in [begin, end) where a sound starts: a 5 ms frame whose power rises 10 dB
        above the mean of the 40 ms before it and lies within 50 dB of the loudest frame. The
        position is the first sample above that level; onsets closer than `spacing` to the
        previous one are left out. All channels count together. */
    std::vector<std::int64_t> findOnsets (const SourceAudio& source,
                                          std::int64_t begin,
                                          std::int64_t end,
                                          std::int64_t spacing,
                                          std::vector<double>& power)
    {
        const double rate = (double) source.sampleRate;
        const auto hop = samplesOf (onsetHopSeconds, rate);
        const auto frame = 2 * hop;
        const auto history =
            std::max<std::int64_t> (1, std::llround (onsetHistorySeconds * rate / (double) hop));
        const auto channels = (double) source.samples.size();

        begin = std::max<std::int64_t> (begin, 0);
        auto frames = (std::int64_t) source.samples.front().size();
        for (const auto& channel : source.samples)
            frames = std::min (frames, (std::int64_t) channel.size());
        end = std::min (end, frames);
        if (end - begin < frame)
            return {};

        const auto count = (end - begin - frame) / hop + 1;
        power.assign ((std::size_t) count, 0.0);
        double loudest = 0.0;
        for (std::int64_t m = 0; m < count; ++m)
        {
            if (m % checkpointFrames == 0)
                runCheckpoint();
            double sum = 0.0;
            for (const auto& channel : source.samples)
                for (auto n = begin + m * hop; n < begin + m * hop + frame; ++n)
                    sum += (double) channel[(std::size_t) n] * (double) channel[(std::size_t) n];
            power[(std::size_t) m] = sum / ((double) frame * channels);
            loudest = std::max (loudest, power[(std::size_t) m]);
        }

        const double floor = std::max (loudest * onsetFloor, silentPower);
        std::vector<std::int64_t> onsets;
        auto nextAllowed = noLowerBound;
        double historySum = 0.0; // power of frames m - 1 - history .. m - 2, which end where m starts
        for (std::int64_t m = 2; m < count; ++m)
        {
            historySum += power[(std::size_t) (m - 2)];
            if (m - 2 - history >= 0)
                historySum -= power[(std::size_t) (m - 2 - history)];
            const double background = std::max (0.0, historySum / (double) std::min (history, m - 1));
            const auto start = begin + m * hop;
            const double level = power[(std::size_t) m];
            if (level < floor || level <= onsetRise * background || start < nextAllowed)
                continue;

            const double threshold = std::max (onsetRise * background, floor);
            auto rise = start;
            for (auto n = std::max (begin, start - hop); n < start + frame; ++n)
                if (powerOfSample (source, n) > threshold)
                {
                    rise = n;
                    break;
                }
            onsets.push_back (rise);
            nextAllowed = rise + spacing;
        }
        return onsets;
    }

    /** An onset held in place: grains `grain` - 1 and `grain` take their input at output
        position + shift, which plays the onset's rise at the output sample the map gives for
        it. Other grains keep clear of the Dub from `onset`, a little before the rise. */
    struct Lock
    {
        std::int64_t grain = 0;
        std::int64_t shift = 0;
        std::int64_t onset = 0; // Dub sample
    };

    /** The output sample whose input position lies nearest the Dub position, or -1 when the
        output does not reach it. */
    std::int64_t outputSampleOf (double position, const WarpMap& map, double rate, std::int64_t frames)
    {
        auto at = [&] (std::int64_t k) { return input_position (map, rate, k); };
        if (! (at (0) <= position && position <= at (frames - 1)))
            return -1;
        if (at (0) == position)
            return 0;
        std::int64_t lo = 0, hi = frames - 1; // at(lo) < position <= at(hi)
        while (hi - lo > 1)
        {
            const auto mid = lo + (hi - lo) / 2;
            if (at (mid) >= position)
                hi = mid;
            else
                lo = mid;
        }
        return position - at (lo) < at (hi) - position ? lo : hi;
    }

    /** Locks for the onsets the output plays. Two locks keep at least one free grain between
        them, so that the stretch can move from one shift to the next. */
    std::vector<Lock> planLocks (const std::vector<std::int64_t>& rises,
                                 const WarpMap& map,
                                 double rate,
                                 std::int64_t frames,
                                 std::int64_t hop)
    {
        const auto lead = std::llround (onsetLeadSeconds * rate);
        std::vector<Lock> locks;
        for (const auto rise : rises)
        {
            const auto k = outputSampleOf ((double) rise, map, rate, frames);
            if (k < 0)
                continue;
            const auto grain = k / hop;
            if (! locks.empty() && grain < locks.back().grain + 3)
                continue;
            locks.push_back ({ grain, rise - k, rise - lead });
        }
        return locks;
    }

    /** Finds where a grain best continues the previous one: the start in [lo, hi] whose first
        half is most like the Dub just after the previous grain's first half (normalised
        cross-correlation over all channels), less the timing bias. Before a locked grain the
        candidate's second half is also compared with the locked grain's first half, so that
        the grain fits both neighbours. Its buffers are sized once. */
    class GrainSearch
    {
    public:
        GrainSearch (std::size_t channels, const Settings& settings)
            : hop (settings.hop)
            , tolerance (settings.tolerance)
            , reference (channels, std::vector<float> ((std::size_t) hop))
            , following (channels, std::vector<float> ((std::size_t) hop))
            , candidates (channels, std::vector<float> ((std::size_t) (2 * tolerance + 2 * hop)))
            , runningPower ((std::size_t) (2 * tolerance + 2 * hop + 1))
        {
        }

        /** `continuation` is where the previous grain's input goes on, `next` the start of a
            locked grain that follows (or none); lo..hi span at most twice the tolerance. */
        std::int64_t best (const SourceAudio& source,
                           std::int64_t continuation,
                           const std::int64_t* next,
                           std::int64_t lo,
                           std::int64_t hi,
                           std::int64_t nominal)
        {
            const double referencePower = load (source, continuation, reference);
            const double followingPower = next != nullptr ? load (source, *next, following) : 0.0;
            const double silence = silentPower * (double) hop * (double) reference.size();
            const bool forward = referencePower > silence, backward = followingPower > silence;
            if (! forward && ! backward)
                return std::clamp (nominal, lo, hi);

            const auto span = hi - lo + 1;
            const auto length = span - 1 + 2 * hop;
            for (std::size_t c = 0; c < reference.size(); ++c)
                copyChannel (source.samples[c], lo, length, candidates[c].data());
            runningPower[0] = 0.0;
            for (std::int64_t n = 0; n < length; ++n)
            {
                double sum = 0.0;
                for (const auto& channel : candidates)
                    sum += (double) channel[(std::size_t) n] * (double) channel[(std::size_t) n];
                runningPower[(std::size_t) n + 1] = runningPower[(std::size_t) n] + sum;
            }

            auto bestStart = std::clamp (nominal, lo, hi);
            double bestScore = -std::numeric_limits<double>::infinity();
            for (std::int64_t d = 0; d < span; ++d)
            {
                double similarity = 0.0;
                if (forward)
                    similarity += correlation (reference, referencePower, d);
                if (backward)
                    similarity += correlation (following, followingPower, d + hop);
                if (forward && backward)
                    similarity *= 0.5;
                const auto start = lo + d;
                const auto distance = std::abs (start - nominal);
                const double score = similarity - timingBias * (double) distance / (double) tolerance;
                if (score > bestScore || (score == bestScore && distance < std::abs (bestStart - nominal)))
                {
                    bestScore = score;
                    bestStart = start;
                }
            }
            return bestStart;
        }

    private:
        /** Copies one hop of every channel from `start` on and returns its power. */
        double load (const SourceAudio& source, std::int64_t start, std::vector<std::vector<float>>& into)
        {
            double power = 0.0;
            for (std::size_t c = 0; c < into.size(); ++c)
            {
                copyChannel (source.samples[c], start, hop, into[c].data());
                power += dotProduct (into[c].data(), into[c].data(), hop);
            }
            return power;
        }

        /** The normalised cross-correlation of a loaded hop with the candidates from `offset`. */
        double
        correlation (const std::vector<std::vector<float>>& with, double withPower, std::int64_t offset) const
        {
            const double power =
                runningPower[(std::size_t) (offset + hop)] - runningPower[(std::size_t) offset];
            if (power <= silentPower * (double) hop * (double) with.size())
                return 0.0;
            double dot = 0.0;
            for (std::size_t c = 0; c < with.size(); ++c)
                dot += dotProduct (with[c].data(), candidates[c].data() + offset, hop);
            return dot / std::sqrt (power * withPower);
        }

        std::int64_t hop;
        std::int64_t tolerance;
        std::vector<std::vector<float>> reference;
        std::vector<std::vector<float>> following;
        std::vector<std::vector<float>> candidates;
        std::vector<double> runningPower;
    };

    /** A periodic Hann window whose halves add up to one where they overlap. */
    std::vector<float> grainWindow (std::int64_t hop)
    {
        std::vector<float> shape ((std::size_t) (2 * hop));
        for (std::int64_t n = 0; n < hop; ++n)
        {
            const auto rising = (float) (0.5 - 0.5 * std::cos (pi * (double) n / (double) hop));
            shape[(std::size_t) n] = rising;
            shape[(std::size_t) (n + hop)] = 1.0f - rising;
        }
        return shape;
    }

    /** Adds the windowed grain of the Dub from `start` on into the output accumulators. */
    void addGrain (const SourceAudio& source,
                   std::int64_t start,
                   const std::vector<float>& shape,
                   std::vector<std::vector<float>>& output)
    {
        const auto length = (std::int64_t) shape.size();
        for (std::size_t c = 0; c < output.size(); ++c)
        {
            const auto& channel = source.samples[c];
            auto& out = output[c];
            const auto first = std::clamp<std::int64_t> (-start, 0, length);
            const auto last = std::clamp<std::int64_t> ((std::int64_t) channel.size() - start, first, length);
            for (auto n = first; n < last; ++n)
                out[(std::size_t) n] += shape[(std::size_t) n] * channel[(std::size_t) (start + n)];
        }
    }

    /** Moves the second half of the accumulators to the front and clears the rest. */
    void advance (std::vector<std::vector<float>>& output, std::int64_t hop)
    {
        for (auto& out : output)
        {
            std::copy (out.begin() + hop, out.end(), out.begin());
            std::fill (out.begin() + hop, out.end(), 0.0f);
        }
    }
} // namespace

WsolaRenderer::Settings WsolaRenderer::settings_for (double sampleRate)
{
    Settings settings;
    settings.hop = samplesOf (windowSeconds / 2.0, sampleRate);
    settings.window = 2 * settings.hop;
    settings.tolerance = samplesOf (toleranceSeconds, sampleRate);
    settings.attack = samplesOf (attackSeconds, sampleRate);
    return settings;
}

WsolaRenderer::WsolaRenderer (std::int32_t renderSeedToUse)
    : seed (renderSeedToUse)
{
}

std::string WsolaRenderer::name() const { return "orvantide-wsola"; }

std::string WsolaRenderer::version() const { return "1.0.0"; }

std::string WsolaRenderer::licence() const { return "LicenseRef-Orvantide"; }

std::string WsolaRenderer::description() const
{
    std::string text = "\"method\": \"wsola\"";
    auto number = [&text] (const char* key, std::int64_t value)
    { text.append (", \"").append (key).append ("\": ").append (std::to_string (value)); };
    // The seed is kept for the record: the method draws no random numbers.
    number ("seed", seed);
    number ("window_samples", used.window);
    number ("hop_samples", used.hop);
    number ("tolerance_samples", used.tolerance);
    number ("attack_samples", used.attack);
    number ("output_samples", outputSamples);
    number ("grains", grains);
    number ("onsets", onsetsFound);
    number ("locked_onsets", onsetsLocked);
    text.append (", \"licence\": \"").append (licence()).append ("\"");
    return text;
}

void WsolaRenderer::render (const SourceAudio& source,
                            const WarpMap& map,
                            std::int64_t outputFrames,
                            BlockSink& firstSink)
{
    const auto channels = source.samples.size();
    const double rate = (double) source.sampleRate;
    outputSamples = outputFrames;
    grains = onsetsFound = onsetsLocked = 0;
    if (outputFrames <= 0 || channels == 0 || rate <= 0.0)
        return;

    used = settings_for (rate);
    const auto hop = used.hop;
    const auto margin = used.window + used.tolerance;

    std::vector<double> framePower;
    const auto onsets = findOnsets (source,
                                    wholeSample (input_position (map, rate, 0)) - margin,
                                    wholeSample (input_position (map, rate, outputFrames)) + margin,
                                    used.window + used.attack,
                                    framePower);
    const auto locks = planLocks (onsets, map, rate, outputFrames, hop);
    onsetsFound = (std::int64_t) onsets.size();
    onsetsLocked = (std::int64_t) locks.size();

    const auto shape = grainWindow (hop);
    std::vector<std::vector<float>> output (channels, std::vector<float> ((std::size_t) used.window, 0.0f));
    GrainSearch search (channels, used);

    std::size_t nextLock = 0;
    const Lock* previousLock = nullptr;
    std::int64_t previousStart = 0;
    // Grain j covers output samples j * hop .. j * hop + window - 1; grain -1 supplies the
    // falling half under the first hop, so that every output sample lies under two grains.
    for (std::int64_t j = -1;; ++j)
    {
        const auto outputStart = j * hop;
        while (nextLock < locks.size() && locks[nextLock].grain < j)
            previousLock = &locks[nextLock++];
        const Lock* upcoming = nextLock < locks.size() ? &locks[nextLock] : nullptr;

        std::int64_t start = 0;
        if (upcoming != nullptr && j >= upcoming->grain - 1)
        {
            start = outputStart + upcoming->shift;
        }
        else
        {
            const auto nominal = wholeSample (input_position (map, rate, outputStart + hop)) - hop;
            // After an onset no grain goes back into its attack unless it simply continues the
            // grain before it; before an onset every grain ends ahead of it. Where a bound cuts
            // into the tolerance, the search range slides along it, and the later onset gives way.
            auto lower = noLowerBound, upper = noUpperBound;
            if (previousLock != nullptr)
                lower = std::min (previousStart + hop, previousLock->onset + used.attack);
            if (upcoming != nullptr)
                upper = upcoming->onset - used.window;
            auto lo = nominal - used.tolerance, hi = nominal + used.tolerance;
            if (hi > upper)
            {
                lo -= hi - upper;
                hi = upper;
            }
            if (lo < lower)
            {
                hi = std::min (hi + (lower - lo), upper);
                lo = lower;
            }
            hi = std::max (hi, lo);

            // The grain just before a lock is fitted to the locked grain as well.
            std::int64_t lockedNext = 0;
            const bool beforeLock = upcoming != nullptr && j + 2 == upcoming->grain;
            if (beforeLock)
                lockedNext = outputStart + hop + upcoming->shift;
            if (j < 0)
                start = std::clamp (nominal, lo, hi);
            else
                start = search.best (
                    source, previousStart + hop, beforeLock ? &lockedNext : nullptr, lo, hi, nominal);
        }

        addGrain (source, start, shape, output);
        previousStart = start;
        ++grains;

        // Everything before the next grain's start is final now.
        const auto ready =
            std::min (outputStart + hop, outputFrames) - std::max<std::int64_t> (outputStart, 0);
        if (ready > 0)
            firstSink.write (output, ready);
        if (outputStart + hop >= outputFrames)
            break;
        advance (output, hop);
    }
}
} // namespace orvantide::align::engine
