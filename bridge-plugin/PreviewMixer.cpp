/*
 * Adds frames from a lane's ring in shared memory to the output while another program goes on
 * writing there. mix checks the header and the stream, picks or keeps a read position, adds what
 * is ready and then looks at the writer's counter again. Stream id, position and the following
 * flag persist between calls, so consecutive blocks continue without a gap until a check fails or
 * the position no longer fits the counter.
 */
#include "bridge-plugin/PreviewMixer.h"

#include <algorithm>
#include <atomic>

namespace orvantide::bridge
{
namespace
{
    template <typename T>
    T loadAt (const void* base, std::size_t offset) noexcept
    {
        auto* field = reinterpret_cast<T*> (const_cast<char*> (static_cast<const char*> (base) + offset));
        return std::atomic_ref<T> (*field).load (std::memory_order_acquire);
    }
} // namespace

void PreviewMixer::reset() noexcept
{
    stream = 0;
    readPos = 0;
    isFollowing = false;
}

void PreviewMixer::mix (const void* previewView,
                        int lane,
                        double hostRate,
                        float* const* out,
                        int channels,
                        int samples) noexcept
{
    using namespace preview;

    // A missing region leaves the read position alone; the failed checks below reset it.
    if (previewView == nullptr)
        return;

    // The lane is checked before its number goes into an offset, so the reads stay within the
    // eight lane blocks.
    if (lane < 0 || static_cast<std::uint32_t> (lane) >= laneCount
        || loadAt<std::uint32_t> (previewView, 0) != magic
        || loadAt<std::uint32_t> (previewView, 4) != version
        || loadAt<std::uint32_t> (previewView, 8) != laneCount)
    {
        reset();
        return;
    }

    const auto block = laneBlockOffset + static_cast<std::size_t> (lane) * laneBlockBytes;
    const auto streamId = loadAt<std::uint64_t> (previewView, block);
    const auto written = loadAt<std::uint64_t> (previewView, block + 8);
    const auto rate = loadAt<double> (previewView, block + 16);
    const auto sourceChannels = loadAt<std::uint32_t> (previewView, block + 24);

    // Frames are added one for one without resampling, so the rates must be equal.
    if (streamId == 0 || rate != hostRate || sourceChannels == 0)
    {
        reset();
        return;
    }

    if (streamId != stream || ! isFollowing || written < readPos || written - readPos > maxLag)
    {
        stream = streamId;
        // With 5000 frames written, reading starts at 3976; with 600 it starts at 0, as the
        // unsigned subtraction would wrap.
        readPos = written > resyncBehind ? written - resyncBehind : 0;
        isFollowing = true;
    }

    const auto startPos = readPos;
    // Takes no more than the writer has finished. With 300 frames ready for a block of 512, the
    // last 212 output samples get nothing added.
    const auto count =
        static_cast<int> (std::min<std::uint64_t> (written - readPos, static_cast<std::uint64_t> (samples)));
    const auto lastSource = std::min<std::uint32_t> (sourceChannels, 2u) - 1;

    for (int l = 0; l < count; ++l)
    {
        // A frame takes two floats even for a one-channel source. Position 32770 wraps to slot 2,
        // 16 bytes into the ring.
        const auto frame = block + framesOffset
                           + ((readPos + static_cast<std::uint64_t> (l)) % ringFrames) * 2 * sizeof (float);

        // A one-channel source has lastSource 0, so both outputs get its only channel.
        for (int c = 0; c < std::min (channels, 2); ++c)
            out[c][l] += loadAt<float> (
                previewView,
                frame
                    + std::min<std::uint32_t> (static_cast<std::uint32_t> (c), lastSource) * sizeof (float));
    }

    readPos += static_cast<std::uint64_t> (count);

    // The writer lapped the frames just mixed: start over behind it on the next block.
    if (loadAt<std::uint64_t> (previewView, block + 8) > startPos + ringFrames)
        isFollowing = false;
}
} // namespace orvantide::bridge
