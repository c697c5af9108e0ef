#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::ara
{
/** Hands a writer a stream without handing over the stream itself, so that the stream can be
    finished and checked after the writer has completed the file (a writer that owns its stream
    flushes it last in its destructor, where a failed write goes unseen). [the writer's thread] */
class BorrowedOutputStream final : public juce::OutputStream
{
public:
    explicit BorrowedOutputStream (juce::OutputStream& streamIn)
        : stream (streamIn)
    {
    }

    void flush() override { stream.flush(); }
    bool setPosition (juce::int64 position) override { return stream.setPosition (position); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, std::size_t bytes) override { return stream.write (data, bytes); }

private:
    juce::OutputStream& stream;
};
} // namespace orvantide::ara
