/*
 * Carries preview audio across a mapped view as one ring of interleaved float pairs per lane,
 * addressed by byte offsets. A writer calls beginStream, then appendFrames as audio arrives, then
 * endStream. A reader checks hasValidHeader, takes the stream id and counter with readLane and
 * fetches samples with frameSample. The order of the stores is what keeps the two sides in step:
 * the id is released after the stream's details and the counter after a frame's samples, and the
 * acquiring loads rely on that.
 */
#include "shared/EditPreviewRegion.h"

#include <algorithm>
#include <atomic>

namespace orvantide::shared
{
namespace
{
    using Region = EditPreviewRegion;

    template <typename T>
    T* fieldAt (const void* base, std::size_t offset) noexcept
    {
        // The const is cast away because std::atomic_ref<T> needs a non-const object even for a
        // load. The view must be writable for storeAt, and view plus offset must be aligned for T.
        return reinterpret_cast<T*> (const_cast<char*> (static_cast<const char*> (base)) + offset);
    }

    template <typename T>
    T loadAt (const void* base, std::size_t offset) noexcept
    {
        return std::atomic_ref<T> (*fieldAt<T> (base, offset)).load (std::memory_order_acquire);
    }

    template <typename T>
    void storeAt (void* base, std::size_t offset, T value) noexcept
    {
        std::atomic_ref<T> (*fieldAt<T> (base, offset)).store (value, std::memory_order_release);
    }

    std::size_t laneBlock (std::uint32_t lane) noexcept
    {
        return Region::headerBytes + static_cast<std::size_t> (lane) * Region::laneBlockBytes;
    }

    std::size_t frameOffset (std::uint32_t lane, std::uint64_t frame, int channel) noexcept
    {
        // Only the slot wraps, the frame number keeps counting. Lane 1, frame 32769, channel 1
        // gives 262272 + 64 + 1 * 8 + 4 = 262348.
        return laneBlock (lane) + Region::framesOffset
               + static_cast<std::size_t> (frame % Region::ringFrames) * 2 * sizeof (float)
               + static_cast<std::size_t> (channel) * sizeof (float);
    }

    constexpr std::size_t streamIdAt = 0;
    constexpr std::size_t framesWrittenAt = 8;
    constexpr std::size_t sampleRateAt = 16;
    constexpr std::size_t channelsAt = 24;
} // namespace

void EditPreviewRegion::beginStream (void* view,
                                     std::uint32_t lane,
                                     std::uint32_t channels,
                                     double sampleRate,
                                     std::uint64_t streamId) noexcept
{
    if (view == nullptr || lane >= laneCount)
        return;

    const auto block = laneBlock (lane);
    storeAt<std::uint64_t> (view, block + framesWrittenAt, 0);
    storeAt<std::uint32_t> (view, block + channelsAt, channels == 0 ? 1u : std::min (channels, 2u));
    storeAt<double> (view, block + sampleRateAt, sampleRate);
    // The header is written again with the same values by each stream start, so the lanes may
    // start in any order. The magic follows the version and lane count, so a reader that sees it
    // sees those too.
    storeAt<std::uint32_t> (view, 8, laneCount);
    storeAt<std::uint32_t> (view, 4, version);
    storeAt<std::uint32_t> (view, 0, magic);
    storeAt<std::uint64_t> (view, block + streamIdAt, streamId);
}

void EditPreviewRegion::appendFrames (void* view,
                                      std::uint32_t lane,
                                      const float* const* channels,
                                      int channelCount,
                                      int frames) noexcept
{
    if (view == nullptr || lane >= laneCount || channels == nullptr)
        return;

    const auto block = laneBlock (lane);
    const auto blockChannels = std::min<std::uint32_t> (loadAt<std::uint32_t> (view, block + channelsAt), 2u);
    const auto written = std::min<int> (channelCount, static_cast<int> (blockChannels));
    auto framesWritten = loadAt<std::uint64_t> (view, block + framesWrittenAt);

    for (int f = 0; f < frames; ++f)
    {
        for (int c = 0; c < written; ++c)
            storeAt<float> (view, frameOffset (lane, framesWritten, c), channels[c][f]);

        ++framesWritten;
        // Stored once per frame and after its samples, so a reader never counts a frame whose
        // samples are still being written. Moving it before the inner loop would break that.
        storeAt<std::uint64_t> (view, block + framesWrittenAt, framesWritten);
    }
}

void EditPreviewRegion::endStream (void* view, std::uint32_t lane) noexcept
{
    if (view != nullptr && lane < laneCount)
        storeAt<std::uint64_t> (view, laneBlock (lane) + streamIdAt, 0);
}

bool EditPreviewRegion::hasValidHeader (const void* view) noexcept
{
    return view != nullptr && loadAt<std::uint32_t> (view, 0) == magic
           && loadAt<std::uint32_t> (view, 4) == version && loadAt<std::uint32_t> (view, 8) == laneCount;
}

EditPreviewRegion::LaneState EditPreviewRegion::readLane (const void* view, std::uint32_t lane) noexcept
{
    if (view == nullptr || lane >= laneCount)
        return {};

    const auto block = laneBlock (lane);
    // Braced initialisers run left to right, so the id is loaded before the values that
    // beginStream stored ahead of it.
    return { loadAt<std::uint64_t> (view, block + streamIdAt),
             loadAt<std::uint64_t> (view, block + framesWrittenAt),
             loadAt<double> (view, block + sampleRateAt),
             loadAt<std::uint32_t> (view, block + channelsAt) };
}

float EditPreviewRegion::frameSample (const void* view,
                                      std::uint32_t lane,
                                      std::uint64_t frame,
                                      int channel) noexcept
{
    if (view == nullptr || lane >= laneCount || channel < 0 || channel > 1)
        return 0.0f;

    // The frame's age is not checked here. After 40000 frames the oldest one still held is 7232;
    // asking for 7231 returns the sample of frame 39999, which shares its slot.
    return loadAt<float> (view, frameOffset (lane, frame, channel));
}
} // namespace orvantide::shared
