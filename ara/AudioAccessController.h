#pragma once

#include "ara/SessionRecords.h"
#include "ara/port/AraHostControllers.h"

#include <map>
#include <memory>
#include <mutex>

namespace orvantide::ara
{
/** What the plug-in read of one source, for a session's read report. [any thread, statsLock] */
struct ReadCounters
{
    mutable std::mutex statsLock;
    std::int64_t reads = 0;
    std::int64_t doubleReads = 0;
    std::int64_t failures = 0;
    std::int64_t furthestReadEnd = 0;

    void count (std::int64_t position, std::int64_t length, bool wide, bool failed);
};

/** Hands the plug-in readers of a session's audio files, for both ARA hosts. A reader names a
    source record the session still holds; any other source reference is refused, and every
    reader reference is looked up before it is used. Each reader opens the file for itself
    when it can (reads then take no shared lock), else reads through the source record's
    shared reader under its lock. 64-bit samples are not offered: such reads fail. A session
    that registers counters for a source has each of its reads counted, the 64-bit ones as
    failures. [plug-in threads] */
class AudioAccessController final : public araport::IAudioAccessController
{
public:
    AudioAccessController (SessionReferences&, juce::AudioFormatManager&);
    ~AudioAccessController() override;

    /** The counters of a source's reads; registered before the plug-in may read, unregistered
        when the source goes. [message thread] */
    void registerSource (const SourceRecord&, std::shared_ptr<ReadCounters>);
    void unregisterSource (const SourceRecord&);

    araport::AudioReaderHostRef createAudioReaderForSource (araport::AudioSourceHostRef source,
                                                            bool use64BitSamples) override;
    bool readAudioSamples (araport::AudioReaderHostRef reader,
                           std::int64_t samplePosition,
                           std::int64_t samplesPerChannel,
                           void* const* buffers) override;
    void destroyAudioReader (araport::AudioReaderHostRef reader) override;

    /** Readers handed out and not yet destroyed. */
    int openReaderCount() const;

private:
    struct AudioReader
    {
        const SourceRecord* source = nullptr;
        bool wants64Bit = false;
        std::unique_ptr<juce::AudioFormatReader> fileReader;
    };

    std::shared_ptr<AudioReader> findReader (araport::AudioReaderHostRef reader) const;
    std::shared_ptr<ReadCounters> countersOf (const AudioReader& reader) const;
    bool readThroughSource (const AudioReader&, std::int64_t position, int count, float* const* buffers);

    SessionReferences& references;
    juce::AudioFormatManager& formats;
    mutable std::mutex lock;
    std::map<const void*, std::shared_ptr<AudioReader>> readers;
    std::map<const SourceRecord*, std::shared_ptr<ReadCounters>> counters;
};
} // namespace orvantide::ara
