/*
 * Each request first updates the shared counters and then runs the host's function and the
 * engine's handler on the calling thread. Position requests also leave a time stamp, which a later
 * stop request reads to decide whether the stop filter is consulted.
 */
#include "ara/EditPlaybackController.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace orvantide::ara::edit_ara
{
namespace
{
    constexpr std::uint32_t stopFilterWindowMs = 400;
}

// The counters and the engine handler are held by reference, so both must outlive this object; the
// other functions are owned. An empty clock falls back to JUCE's millisecond counter.
EditPlaybackController::EditPlaybackController (PlaybackRequestCounters& countersIn,
                                                const TransportRequestHandler& engineHandlerIn,
                                                TransportRequestHandler hostRequestIn,
                                                StopFilter stopFilterIn,
                                                Clock clockIn)
    : counters (countersIn)
    , engineHandler (engineHandlerIn)
    , hostRequest (std::move (hostRequestIn))
    , stopFilter (std::move (stopFilterIn))
    , clock (clockIn ? std::move (clockIn) : Clock ([] { return juce::Time::getMillisecondCounter(); }))
{
}

void EditPlaybackController::forward (TransportRequest request, double a, double b)
{
    // The host's function returns before the engine's handler starts; either may be empty and is
    // then skipped.
    if (hostRequest)
        hostRequest (request, a, b);

    if (engineHandler)
        engineHandler (request, a, b);
}

void EditPlaybackController::requestStartPlayback()
{
    ++counters.startCount;
    forward (TransportRequest::startPlayback, 0.0, 0.0);
}

void EditPlaybackController::requestStopPlayback()
{
    ++counters.stopCount;
    const auto lastPosition = lastPositionRequestMs.load();
    // Unsigned subtraction survives the counter's wrap: a stamp of 4294967196 and a clock of 100
    // give 200 ms.
    const auto sincePosition = static_cast<std::uint32_t> (clock() - lastPosition);

    // The filter runs only inside the window: 399 ms asks it, 400 ms does not. A dropped stop has
    // already been counted.
    if (lastPosition != 0 && sincePosition < stopFilterWindowMs && stopFilter
        && stopFilter (TransportRequest::stopPlayback))
        return;

    forward (TransportRequest::stopPlayback, 0.0, 0.0);
}

void EditPlaybackController::requestSetPlaybackPosition (double timePosition)
{
    ++counters.positionCount;
    counters.requestedPosition = timePosition;
    // 0 stands for "no position request yet".
    lastPositionRequestMs = std::max<std::uint32_t> (clock(), 1);
    // Forwarded last, so handlers that read the counters find this request's position.
    forward (TransportRequest::setPosition, timePosition, 0.0);
}

void EditPlaybackController::requestSetCycleRange (double startTime, double duration)
{
    ++counters.cycleRangeCount;
    counters.requestedCycleStart = startTime;
    counters.requestedCycleDuration = duration;
    forward (TransportRequest::setCycleRange, startTime, duration);
}

void EditPlaybackController::requestEnableCycle (bool enable)
{
    ++counters.cycleEnableCount;
    counters.cycleEnabled = enable ? 1 : 0;
    forward (TransportRequest::enableCycle, enable ? 1.0 : 0.0, 0.0);
}
} // namespace orvantide::ara::edit_ara
