#pragma once

#include "ara/port/AraHostControllers.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace orvantide::ara
{
/** A transport change the editor asked for, with the meaning of its two values. */
enum class TransportRequest : std::int32_t
{
    startPlayback = 0, // -
    stopPlayback = 1,  // -
    setPosition = 2,   // position in seconds
    setCycleRange = 3, // cycle start and duration in seconds
    enableCycle = 4    // 1.0 on, 0.0 off
};

/** How often the editor asked for each transport change, and its last values. Atomic: the
    plug-in's threads raise them, the host reads them. */
struct PlaybackRequestCounters
{
    std::atomic<std::int64_t> startCount{ 0 };
    std::atomic<std::int64_t> stopCount{ 0 };
    std::atomic<std::int64_t> positionCount{ 0 };
    std::atomic<std::int64_t> cycleRangeCount{ 0 };
    std::atomic<std::int64_t> cycleEnableCount{ 0 };
    std::atomic<double> requestedPosition{ 0.0 };
    std::atomic<double> requestedCycleStart{ 0.0 };
    std::atomic<double> requestedCycleDuration{ 0.0 };
    std::atomic<std::int32_t> cycleEnabled{ 0 };
};

using TransportRequestHandler = std::function<void (TransportRequest, double, double)>;
} // namespace orvantide::ara

namespace orvantide::ara::edit_ara
{
/** Takes the editor's transport requests: counts each, then hands it to the host's own
    request function and to the engine's handler (read when the request comes, so a handler
    set later is used). A stop that follows a position request within 400 ms goes through the
    stop filter first, which may drop it. Requests arrive on the plug-in's threads and the
    functions run there. */
class EditPlaybackController final : public araport::IPlaybackController
{
public:
    using StopFilter = std::function<bool (TransportRequest)>;
    using Clock = std::function<std::uint32_t()>;

    EditPlaybackController (PlaybackRequestCounters&,
                            const TransportRequestHandler& engineHandler,
                            TransportRequestHandler hostRequest,
                            StopFilter stopFilter,
                            Clock clock = {});

    void requestStartPlayback() override;
    void requestStopPlayback() override;
    void requestSetPlaybackPosition (double timePosition) override;
    void requestSetCycleRange (double startTime, double duration) override;
    void requestEnableCycle (bool enable) override;

private:
    void forward (TransportRequest, double a, double b);

    PlaybackRequestCounters& counters;
    const TransportRequestHandler& engineHandler;
    TransportRequestHandler hostRequest;
    StopFilter stopFilter;
    Clock clock;
    std::atomic<std::uint32_t> lastPositionRequestMs{ 0 };
};
} // namespace orvantide::ara::edit_ara
