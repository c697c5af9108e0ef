#include "ara/AudioAccessController.h"

#include "records/AudioFileHelpers.h"

#include <limits>

namespace orvantide::ara::edit_ara
{
AudioAccessController::AudioAccessController (SessionReferences& referencesIn,
                                              juce::AudioFormatManager& formatsIn)
    : references (referencesIn)
    , formats (formatsIn)
{
}

AudioAccessController::~AudioAccessController() = default;

araport::AudioReaderHostRef
AudioAccessController::createAudioReaderForSource (araport::AudioSourceHostRef source, bool use64BitSamples)
{
    auto* sourceRecord = references.sources.find (source);

    if (sourceRecord == nullptr)
        return nullptr;

    auto record = std::make_shared<ReaderRecord>();
    record->source = sourceRecord;
    record->wideSamples = use64BitSamples;

    if (! use64BitSamples && sourceRecord->file.existsAsFile())
        record->formatReader = records::openCheckedReader (formats, sourceRecord->file);

    const std::scoped_lock guard (lock);
    const auto* address = record.get();
    readers.emplace (address, std::move (record));
    return reinterpret_cast<araport::AudioReaderHostRef> (const_cast<ReaderRecord*> (address));
}

std::shared_ptr<AudioAccessController::ReaderRecord>
AudioAccessController::findReader (araport::AudioReaderHostRef reader) const
{
    const std::scoped_lock guard (lock);
    const auto found = readers.find (reader);
    return found != readers.end() ? found->second : nullptr;
}

bool AudioAccessController::readAudioSamples (araport::AudioReaderHostRef reader,
                                              std::int64_t samplePosition,
                                              std::int64_t samplesPerChannel,
                                              void* const* buffers)
{
    const auto record = findReader (reader);

    if (record == nullptr || record->wideSamples || buffers == nullptr || samplesPerChannel < 0
        || samplesPerChannel > std::numeric_limits<int>::max())
        return false;

    auto* const* destinations = reinterpret_cast<float* const*> (buffers);
    const auto count = static_cast<int> (samplesPerChannel);

    if (record->formatReader != nullptr)
        return record->formatReader->read (
            destinations, static_cast<int> (record->formatReader->numChannels), samplePosition, count);

    // The source record may have gone since the reader was made: look it up again.
    auto* source = references.sources.find (record->source);

    if (source == nullptr)
        return false;

    const std::scoped_lock sourceGuard (source->readerLock);

    if (source->reader == nullptr)
        return false;

    return source->reader->read (
        destinations, static_cast<int> (source->reader->numChannels), samplePosition, count);
}

void AudioAccessController::destroyAudioReader (araport::AudioReaderHostRef reader)
{
    std::shared_ptr<ReaderRecord> released;
    {
        const std::scoped_lock guard (lock);
        const auto found = readers.find (reader);

        if (found == readers.end())
            return;

        released = std::move (found->second);
        readers.erase (found);
    }
}

int AudioAccessController::openReaderCount() const
{
    const std::scoped_lock guard (lock);
    return static_cast<int> (readers.size());
}
} // namespace orvantide::ara::edit_ara
