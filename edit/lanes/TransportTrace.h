#pragma once

#include "shared/EditLaneRegion.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

namespace orvantide::edit
{
/** A trace of Live's transport as the Bridge published it, one line per reading, for finding
    out how a lane's play position moved. On when "ORVANTIDE_MT_TRANSPORT_LOG" names a file:
    the trace goes to that path followed by "." and the lane.

    The renderer thread only hands readings over through a fixed ring (no allocation, no
    lock, no call); a thread of the trace's own writes and flushes the lines. Readings that
    find the ring full are dropped. */
class TransportTrace : private juce::Thread
{
public:
    static constexpr const char* variableName = "ORVANTIDE_MT_TRANSPORT_LOG";
    static constexpr const char* headerLine = "# wallMs seq playing liveReported beat real tempo "
                                              "timeBase mapVersion generation anchor rate livePpq\n";

    /** The trace the environment asks for, open with its header written; null when the
        variable is not set or the file cannot be opened. [message thread] */
    static std::unique_ptr<TransportTrace> fromEnvironment (int lane);

    /** Writes what is left, then closes the file. */
    ~TransportTrace() override;

    /** Notes one good reading unless its publish counter was traced already, or less than
        10 ms passed since the last line while Live plays. [renderer thread] */
    void note (const shared::BridgeTransportSnapshot& transport) noexcept;

private:
    explicit TransportTrace (std::unique_ptr<juce::FileOutputStream> stream);

    struct Reading
    {
        double stampMs = 0.0;
        shared::BridgeTransportSnapshot transport;
    };

    void run() override;
    void writePending();

    std::unique_ptr<juce::FileOutputStream> output;
    std::array<Reading, 256> readings;
    juce::AbstractFifo fifo{ 256 };
    std::uint64_t lastPublishCounter = 0;
    bool tracedAny = false;
    double lastLineMs = 0.0;
};
} // namespace orvantide::edit
