#pragma once

#include "ara/LiveTransportFields.h"
#include "records/SharedTempoMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace orvantide::ara::edit_ara
{
/** Keeps the editor's own position on screen while Live is slow to follow it: after the editor
    asked for a position, Live's older or stale reports are not believed for a while.
    [message thread] */
struct EditorSeekHold
{
    bool active = false;
    bool staleSeen = false;
    std::int64_t requestedPosition = 0;
    std::int64_t stalePosition = 0;
    bool candidateSeen = false;
    std::int64_t candidatePosition = 0;
    std::uint32_t candidateMs = 0;
    std::int32_t requestCount = 0;
    std::uint32_t requestMs = 0;
    std::array<std::int64_t, 8> recentRequests{};

    /** Whether Live's reported position (frames) should be ignored now. */
    bool shouldHold (std::int64_t livePosition, bool playing, std::uint32_t nowMs, double sampleRate);
};

/** The play head of every KIVO editor instance: Live's transport as the host follows it, with
    musical positions from the shared tempo map (or Live's tempo without one). A thread that
    renders a positioned block (ScopedRendering) sees that block's position, playing.

    getPosition runs on any of the plug-in's threads and takes no lock of its own (the tempo
    map is copied under the map's lock); every field it reads is atomic. */
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    HostPlayHead (double sampleRate,
                  const LiveTransportFields* tempoSource,
                  records::SharedTempoMap& tempoMap);

    juce::Optional<PositionInfo> getPosition() const override;

    /** The start of the positioned block being rendered; notes large and small backward steps. */
    void setRenderPosition (std::int64_t position);

    /** Marks the calling thread as rendering for the object's life. */
    class ScopedRendering
    {
    public:
        ScopedRendering();
        ~ScopedRendering();

        ScopedRendering (const ScopedRendering&) = delete;
        ScopedRendering& operator= (const ScopedRendering&) = delete;

    private:
        bool previous;
    };

    static bool isRenderingThread() noexcept;

    const double sampleRate;
    const LiveTransportFields* const tempoSource;

    std::atomic<std::int64_t> livePosition{ 0 };
    std::atomic<bool> livePlaying{ false };
    std::atomic<bool> playStateOverride{ false };
    std::atomic<std::int64_t> renderPosition{ 0 };
    std::atomic<std::int64_t> jumpFrom{ -1 };
    std::atomic<std::int64_t> jumpTo{ -1 };
    std::atomic<std::int32_t> stepBackCount{ 0 };
    std::atomic<std::int64_t> maxStepBack{ 0 };
    std::atomic<bool> looping{ false };
    std::atomic<std::int64_t> loopStart{ 0 };
    std::atomic<std::int64_t> loopEnd{ 0 };
    EditorSeekHold seekHold;
    std::atomic<bool> loopRangePending{ false };
    std::atomic<bool> loopFlagPending{ false };
    std::atomic<bool> moved{ false };

private:
    /** The published map as the calling thread last took it; the map's lock is taken again
        only after a publish, so a render thread normally takes no lock here. */
    const records::SharedTempoMap::MapPointer& currentMap() const;

    struct CachedMap
    {
        std::int32_t version = -1;
        records::SharedTempoMap::MapPointer map;
    };

    records::SharedTempoMap& tempoMap;

    /** Each calling thread's copy, owned by the play head and freed with it. Not a language
        thread_local: the Windows build's runtime crashes when a thread that holds such a value
        with a destructor ends. */
    mutable juce::ThreadLocalValue<CachedMap> cachedMaps;
};
} // namespace orvantide::ara::edit_ara
