/*
 * Answers a plug-in's questions about the transport, and decides when Live's reported position may
 * replace the one an editor asked for. getPosition picks the render or the live position by a
 * per-thread flag, then turns frames into beats through the tempo map, or through one fixed tempo
 * when the map is empty. A render thread must call setRenderPosition before it renders, as
 * getPosition reads the position from there. EditorSeekHold is separate from that path and works
 * only on the values passed to it.
 */
#include "ara/HostPlayHead.h"

#include <cmath>
#include <cstdlib>

using namespace orvantide::records;
using namespace orvantide::shared;

namespace orvantide::ara::edit_ara
{
namespace
{
    // One flag per thread, so a render thread and the message thread can ask at the same moment
    // and get different positions. A bool has no destructor to run when a thread ends.
    thread_local bool renderingThread = false;

    constexpr std::int64_t jumpThresholdFrames = 4096;
    constexpr std::uint32_t holdWhilePlayingMs = 300;
    constexpr std::uint32_t newPositionConfirmationMs = 250;
    // Absorbs rounding just below a bar line: in 4/4, beat 7.9999999999 counts as bar start 8 and
    // not 4.
    constexpr double barRounding = 1e-9;

    /** The tempo at a beat, the way the editor is told it: the ramp of the segment the beat
        falls in, held at the segment's start tempo before its start. */
    double bpmAtBeat (const orvedit::TempoMap& map, double beat)
    {
        const auto& segments = map.segments;
        std::size_t low = 0;
        std::size_t high = segments.size();

        // Leaves low at the last segment starting at or before the beat, or at 0 when none does.
        // With starts 0, 8 and 16, beat 9 ends at the segment starting at 8. The map must have at
        // least one segment.
        while (high - low > 1)
        {
            const auto middle = (low + high) / 2;

            if (segments[middle].startBeat <= beat)
                low = middle;
            else
                high = middle;
        }

        const auto& segment = segments[low];
        // The last segment has no end, so its length is 0 and its start tempo holds from there on.
        const auto length = low + 1 < segments.size() ? segments[low + 1].startBeat - segment.startBeat : 0.0;
        const auto into = beat - segment.startBeat;

        if (into <= 0.0 || length <= 0.0)
            return segment.startBpm;

        return rampSlope (segment, length) * std::min (length, into) + segment.startBpm;
    }

    double lastBarStartInMap (const orvedit::TempoMap& map, double beat)
    {
        orvedit::TimeSignature entry;
        entry.beat = 0.0;

        if (! map.signatures.empty())
        {
            entry = map.signatures.front();

            for (const auto& signature : map.signatures)
                if (signature.beat <= beat)
                    entry = signature;
        }

        if (entry.denominator == 0)
            return entry.beat;

        // Bar length in quarter notes: 6/8 gives 3. From a signature at beat 0, beat 7.5 is 2.5
        // bars in, so its bar starts at beat 6.
        const auto barLength = entry.numerator * 4.0 / entry.denominator;

        if (barLength <= 0.0)
            return entry.beat;

        return entry.beat + std::floor ((beat - entry.beat) / barLength + barRounding) * barLength;
    }
} // namespace

HostPlayHead::HostPlayHead (double rate, const LiveTransportFields* source, SharedTempoMap& map)
    : sampleRate (rate)
    , tempoSource (source)
    , tempoMap (map)
{
}

// The earlier value is restored at the end, so nested scopes leave the thread marked until the
// outermost one ends.
HostPlayHead::ScopedRendering::ScopedRendering()
    : previous (renderingThread)
{
    renderingThread = true;
}

HostPlayHead::ScopedRendering::~ScopedRendering() { renderingThread = previous; }

bool HostPlayHead::isRenderingThread() noexcept { return renderingThread; }

const SharedTempoMap::MapPointer& HostPlayHead::currentMap() const
{
    auto& cache = cachedMaps.get();

    if (cache.version != tempoMap.getVersion() || cache.map == nullptr)
    {
        // The map and its version are taken together, so the cache cannot pair an old map with a
        // newer version. The returned reference is the calling thread's own copy and may change at
        // that thread's next call.
        auto [map, version] = tempoMap.getWithVersion();
        cache.map = std::move (map);
        cache.version = version;
    }

    return cache.map;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    const bool rendering = renderingThread;
    const auto position = rendering ? renderPosition.load() : livePosition.load();
    const auto rate = sampleRate;

    PositionInfo info;
    info.setTimeInSamples (position);
    info.setTimeInSeconds (rate > 0.0 ? static_cast<double> (position) / rate : 0.0);
    // A rendering thread is told it is playing even when Live is stopped. Other threads need both
    // flags set.
    info.setIsPlaying (rendering || (playStateOverride.load() && livePlaying.load()));
    const bool loopOn = looping.load();
    info.setIsLooping (loopOn);

    auto bpm = 120.0;
    auto numerator = 4;
    auto denominator = 4;

    if (tempoSource != nullptr)
    {
        bpm = tempoSource->tempoOrDefault();
        numerator = tempoSource->numeratorOrDefault();
        denominator = tempoSource->denominatorOrDefault();
    }

    const auto& map = currentMap();

    if (! map->segments.empty() && rate > 0.0)
    {
        const auto beat = map->secondsToBeats (static_cast<double> (position) / rate);
        const auto& signature = map->timeSignatureAt (beat);
        info.setPpqPosition (beat);
        info.setPpqPositionOfLastBarStart (lastBarStartInMap (*map, beat));
        info.setBpm (bpmAtBeat (*map, beat));
        info.setTimeSignature (
            juce::AudioPlayHead::TimeSignature{ signature.numerator, signature.denominator });

        if (loopOn)
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints{
                map->secondsToBeats (static_cast<double> (loopStart.load()) / rate),
                map->secondsToBeats (static_cast<double> (loopEnd.load()) / rate) });

        return info;
    }

    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature{ numerator, denominator });

    if (rate > 0.0)
    {
        // At 120 bpm and 48000 Hz a beat is 24000 frames, so frame 108000 is beat 4.5 and in 4/4
        // its bar starts at beat 4.
        const auto framesPerBeat = 60.0 / bpm * rate;
        const auto beat = static_cast<double> (position) / framesPerBeat;
        const auto bar = numerator * 4.0 / denominator;
        info.setPpqPosition (beat);
        info.setPpqPositionOfLastBarStart (std::floor (beat / bar) * bar);

        if (loopOn)
            info.setLoopPoints (
                juce::AudioPlayHead::LoopPoints{ static_cast<double> (loopStart.load()) / framesPerBeat,
                                                 static_cast<double> (loopEnd.load()) / framesPerBeat });
    }

    return info;
}

void HostPlayHead::setRenderPosition (std::int64_t position)
{
    const auto old = renderPosition.exchange (position);

    // From 100000, a block at 95000 is a jump, being more than 4096 frames back, while one at
    // 99000 counts as a step back of 1000.
    if (position < old - jumpThresholdFrames)
    {
        if (jumpFrom.load() < 0)
        {
            // jumpTo is stored first, so a thread that sees jumpFrom at 0 or above also finds its
            // target. A recorded jump is kept until jumpFrom is negative again.
            jumpTo = position;
            jumpFrom = old;
        }
    }
    else if (position < old)
    {
        ++stepBackCount;
        auto largest = maxStepBack.load();

        // Raises the maximum without a lock; a failed exchange reloads largest, and the loop ends
        // once another thread has stored as much or more.
        while (old - position > largest && ! maxStepBack.compare_exchange_weak (largest, old - position))
        {
        }
    }
}

bool EditorSeekHold::shouldHold (std::int64_t live, bool playing, std::uint32_t nowMs, double rate)
{
    // 50 ms in frames, 2400 at 48000 Hz: positions this close count as the same.
    const auto tolerance = static_cast<std::int64_t> ((rate > 0.0 ? rate : 48000.0) * 0.05);
    const auto near = [tolerance] (std::int64_t a, std::int64_t b)
    { return std::llabs (a - b) <= tolerance; };

    if (! active)
        return false;

    // A playing position keeps moving and cannot be matched to a known one, so only time since the
    // request decides.
    if (playing)
    {
        if (static_cast<std::uint32_t> (nowMs - requestMs) < holdWhilePlayingMs)
            return true;

        active = false;
        return false;
    }

    if (near (live, requestedPosition))
    {
        active = false;
        return false;
    }

    // The first report that differs from the request is taken as the place Live was at before it.
    if (! staleSeen)
    {
        stalePosition = live;
        staleSeen = true;
        return true;
    }

    // Old positions are the start, the stale report and recent requests. Seeing one drops any
    // candidate, and the hold goes on without a time limit while stopped.
    bool knownOld = near (live, 0) || near (live, stalePosition);

    for (int i = 0; i < std::min (requestCount, 8) && ! knownOld; ++i)
        knownOld = near (live, recentRequests[static_cast<std::size_t> (i)]);

    if (knownOld)
    {
        candidateSeen = false;
        return true;
    }

    // An unknown position must stay put for 250 ms before it is believed. With 480000 requested, a
    // first report of 240000 at 1000 ms becomes the candidate, and the same report at 1250 ms ends
    // the hold.
    if (candidateSeen && near (live, candidatePosition))
    {
        if (static_cast<std::uint32_t> (nowMs - candidateMs) < newPositionConfirmationMs)
            return true;

        active = false;
        return false;
    }

    candidatePosition = live;
    candidateMs = nowMs;
    candidateSeen = true;
    return true;
}
} // namespace orvantide::ara::edit_ara
