#pragma once

#include "ara/SessionRecords.h"
#include "ara/port/AraHostControllers.h"

#include <map>
#include <memory>
#include <mutex>

namespace orvantide::ara::edit_ara
{
/** Hands the plug-in readers of a session's audio files. A reader names a source record the
    session still holds; any other source reference is refused, and every reader reference is
    looked up before it is used. Each reader opens the file for itself when it can (reads then
    take no shared lock), else reads through the source record's shared reader under its
    lock. [plug-in threads] */
class AudioAccessController final : public araport::IAudioAccessController
{
public:
    AudioAccessController (SessionReferences&, juce::AudioFormatManager&);
    ~AudioAccessController() override;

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
    struct ReaderRecord
    {
        const SourceRecord* source = nullptr;
        bool wideSamples = false;
        std::unique_ptr<juce::AudioFormatReader> formatReader;
    };

    std::shared_ptr<ReaderRecord> findReader (araport::AudioReaderHostRef reader) const;

    SessionReferences& references;
    juce::AudioFormatManager& formats;
    mutable std::mutex lock;
    std::map<const void*, std::shared_ptr<ReaderRecord>> readers;
};
} // namespace orvantide::ara::edit_ara
