#pragma once

#include <cstddef>
#include <cstdint>

namespace orvantide::bridge
{
/** The preview region's layout: the audio the KIVO editor plays while Live is stopped, one
    stream per lane, written by the main program without a lock. */
namespace preview
{
    constexpr const char* regionName = "Local\\ovedit.v1.as2";
    constexpr std::size_t regionBytes = 2097728;
    constexpr std::uint32_t magic = 0x4F565353u; // "OVSS"
    constexpr std::uint32_t version = 2;
    constexpr std::uint32_t laneCount = 8;
    constexpr std::size_t laneBlockOffset = 64;
    constexpr std::size_t laneBlockBytes = 262208;
    constexpr std::size_t framesOffset = 64;
    constexpr std::uint64_t ringFrames = 32768;
    constexpr std::uint64_t resyncBehind = 1024;
    constexpr std::uint64_t maxLag = 16384;
} // namespace preview

/** Follows one lane's preview stream about 1,024 frames behind its writer and adds it to the
    block. It trusts only the writer's monotonic frame counter: a jump, a new stream or a
    reader left too far behind starts over behind the writer. Audio thread only. */
class PreviewMixer
{
public:
    void reset() noexcept;

    /** Adds up to one block of the lane's stream to out (at most two channels). Nothing for a
        missing region, a wrong header, another rate, or no stream. */
    void mix (const void* previewView,
              int lane,
              double hostRate,
              float* const* out,
              int channels,
              int samples) noexcept;

    bool following() const noexcept { return isFollowing; }
    std::uint64_t readPosition() const noexcept { return readPos; }

private:
    std::uint64_t stream = 0;
    std::uint64_t readPos = 0;
    bool isFollowing = false;
};
} // namespace orvantide::bridge
