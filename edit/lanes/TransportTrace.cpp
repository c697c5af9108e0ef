/*
 * Writes Live's transport readings to a text file without making the renderer wait for the disk.
 * Readings are filtered and stored in a ring on the renderer thread, and the trace's own thread
 * empties it about every 50 ms. The ring takes one writer and one reader, so writePending must not
 * run on two threads at once. The file is open and has its header before that thread starts.
 */
#include "edit/lanes/TransportTrace.h"

namespace orvantide::edit
{
std::unique_ptr<TransportTrace> TransportTrace::fromEnvironment (int lane)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variableName, {});

    if (value.isEmpty() || ! juce::File::isAbsolutePath (value))
        return nullptr;

    const juce::File file (value + "." + juce::String (lane));
    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);

    if (! stream->openedOk())
        return nullptr;

    // FileOutputStream opens an existing file at its end; going back to 0 and truncating drops an
    // earlier trace.
    stream->setPosition (0);
    stream->truncate();
    stream->writeText (headerLine, false, false, nullptr);
    stream->flush();

    auto trace = std::unique_ptr<TransportTrace> (new TransportTrace (std::move (stream)));
    trace->startThread (juce::Thread::Priority::low);
    return trace;
}

TransportTrace::TransportTrace (std::unique_ptr<juce::FileOutputStream> stream)
    : juce::Thread ("Orvantide KIVO transport trace")
    , output (std::move (stream))
{
}

TransportTrace::~TransportTrace()
{
    // The notify cuts short the wait in run. The last writePending has to follow stopThread, since
    // it takes over as the ring's single reader.
    signalThreadShouldExit();
    notify();
    stopThread (5000);
    writePending();
}

void TransportTrace::note (const shared::BridgeTransportSnapshot& transport) noexcept
{
    if (tracedAny && transport.publishCounter == lastPublishCounter)
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();

    // A stopped transport passes this limit, so a stop 3 ms after the last line is still traced.
    if (tracedAny && now - lastLineMs < 10.0 && transport.playing)
        return;

    tracedAny = true;
    lastPublishCounter = transport.publishCounter;
    lastLineMs = now;

    // The slot reaches the reader when this scope ends, after the reading is stored.
    const auto scope = fifo.write (1);

    if (scope.blockSize1 > 0)
        readings[std::size_t (scope.startIndex1)] = { now, transport };
}

void TransportTrace::run()
{
    while (! threadShouldExit())
    {
        writePending();
        wait (50);
    }
}

void TransportTrace::writePending()
{
    const auto nowWall = double (juce::Time::currentTimeMillis());
    const auto nowStamp = juce::Time::getMillisecondCounterHiRes();
    const auto scope = fifo.read (fifo.getNumReady());
    bool wrote = false;

    auto writeLine = [&] (const Reading& reading)
    {
        const auto& t = reading.transport;
        juce::String line;
        // The stamp is turned into wall time by its age: stamped at 1000 and written at 1040 with
        // the wall clock at 500040, it is logged as 500000.
        line << juce::String (juce::int64 (nowWall - (nowStamp - reading.stampMs))) << ' '
             << juce::String (t.publishCounter) << ' ' << (t.playing ? 1 : 0) << ' '
             << juce::String (t.hostSampleTime) << ' ' << juce::String (t.beatPosition, 6) << ' '
             << juce::String (t.projectSamplePosition) << ' ' << juce::String (t.tempo, 4) << ' '
             << juce::String (t.tempoMapUsed) << ' ' << juce::String (t.tempoMapVersionUsed) << ' '
             << juce::String (t.discontinuityCounter) << ' ' << juce::String (t.discontinuityPosition) << ' '
             << juce::String (t.projectSampleRate, 1) << ' ' << juce::String (t.hostBeatPosition, 6) << '\n';
        output->writeText (line, false, false, nullptr);
        wrote = true;
    };

    for (int i = 0; i < scope.blockSize1; ++i)
        writeLine (readings[std::size_t (scope.startIndex1 + i)]);

    for (int i = 0; i < scope.blockSize2; ++i)
        writeLine (readings[std::size_t (scope.startIndex2 + i)]);

    if (wrote)
        output->flush();
}
} // namespace orvantide::edit
