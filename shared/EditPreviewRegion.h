#pragma once

#include <cstddef>
#include <cstdint>

namespace orvantide::shared
{
/** The shared preview region: the audio the KIVO editor plays while Live is stopped, one
    stream per lane, which the bridge plug-in on that lane mixes into its output. One named
    mapping for all lanes, its object name taken literally (no hex encoding, no prefix).

    Each lane block has one writer, its lane's renderer, which never waits for readers: a
    reader trusts only the stream id and the monotonic frames-written counter and starts over
    when it falls a ring behind. Every field is one naturally aligned word read and stored
    whole. Nothing here allocates, locks or calls the system. */
struct EditPreviewRegion
{
    static constexpr const char* objectName = "Local\\ovedit.v1.as2";
    static constexpr std::size_t regionBytes = 2097728;

    /** "OVSS", most significant byte first. */
    static constexpr std::uint32_t magic = 0x4F565353u;
    static constexpr std::uint32_t version = 2;
    static constexpr std::uint32_t laneCount = 8;
    static constexpr std::size_t headerBytes = 64;
    static constexpr std::size_t laneBlockBytes = 262208;
    static constexpr std::size_t framesOffset = 64;
    static constexpr std::uint64_t ringFrames = 32768;

    static_assert (headerBytes + laneCount * laneBlockBytes == regionBytes);
    static_assert (framesOffset + ringFrames * 2 * sizeof (float) == laneBlockBytes);

    /** A lane block's counters as a reader saw them (each read whole). */
    struct LaneState
    {
        std::uint64_t streamId = 0;
        std::uint64_t framesWritten = 0;
        double sampleRate = 0.0;
        std::uint32_t channels = 0;
    };

    /** Starts a stream on the lane (below 8): frames written 0, channels (1 for 0, at most 2),
        the rate, then the header, then the stream id, so a reader that sees the id sees the
        rest. Nothing for another lane. */
    static void beginStream (void* view,
                             std::uint32_t lane,
                             std::uint32_t channels,
                             double sampleRate,
                             std::uint64_t streamId) noexcept;

    /** Appends frames of channelCount channels (only the block's own channel count is
        written; a mono stream fills the first float of each pair). */
    static void appendFrames (void* view,
                              std::uint32_t lane,
                              const float* const* channels,
                              int channelCount,
                              int frames) noexcept;

    /** Ends the lane's stream: its stream id becomes 0. */
    static void endStream (void* view, std::uint32_t lane) noexcept;

    static bool hasValidHeader (const void* view) noexcept;
    static LaneState readLane (const void* view, std::uint32_t lane) noexcept;

    /** Frame f of the lane's ring, channel 0 or 1. */
    static float
    frameSample (const void* view, std::uint32_t lane, std::uint64_t frame, int channel) noexcept;
};
} // namespace orvantide::shared
