/*
 * Serves the sample reads that a plug-in requests through opaque reader references. Creating a
 * reader resolves the source, opens its file where possible and keeps the reader in a map under
 * its own address; reads and destruction look that address up again. A read goes to the reader's
 * own file reader or, without one, to the source record's shared reader. One mutex guards both the
 * reader map and the counter map, and it is not held while samples are read.
 */
#include "ara/AudioAccessController.h"

#include "records/AudioFileHelpers.h"

#include <limits>

namespace orvantide::ara
{
void ReadCounters::count (std::int64_t position, std::int64_t length, bool wide, bool failed)
{
    const std::scoped_lock guard (statsLock);
    ++reads;

    if (wide)
        ++doubleReads;

    if (failed)
        ++failures;

    // Failed reads move this mark too. Reads of 512 samples at 1024 and then at 0 leave it at
    // 1536.
    furthestReadEnd = std::max (furthestReadEnd, position + length);
}

AudioAccessController::AudioAccessController (SessionReferences& referencesIn,
                                              juce::AudioFormatManager& formatsIn)
    : references (referencesIn)
    , formats (formatsIn)
{
}

AudioAccessController::~AudioAccessController() = default;

void AudioAccessController::registerSource (const SourceRecord& source, std::shared_ptr<ReadCounters> stats)
{
    const std::scoped_lock guard (lock);
    counters[&source] = std::move (stats);
}

void AudioAccessController::unregisterSource (const SourceRecord& source)
{
    const std::scoped_lock guard (lock);
    // A read that has already fetched its counters holds a shared_ptr to them, so they outlive
    // this erase until that read has counted.
    counters.erase (&source);
}

araport::AudioReaderHostRef
AudioAccessController::createAudioReaderForSource (araport::AudioSourceHostRef source, bool use64BitSamples)
{
    auto* sourceRecord = references.sources.find (source);

    if (sourceRecord == nullptr)
        return nullptr;

    auto reader = std::make_shared<AudioReader>();
    reader->source = sourceRecord;
    reader->wants64Bit = use64BitSamples;

    // A 64-bit reader gets no file, as readAudioSamples refuses its reads anyway.
    if (! use64BitSamples && sourceRecord->file.existsAsFile())
        reader->fileReader = records::openCheckedReader (formats, sourceRecord->file);

    const std::scoped_lock guard (lock);
    const auto* address = reader.get();
    readers.emplace (address, std::move (reader));
    return reinterpret_cast<araport::AudioReaderHostRef> (const_cast<AudioReader*> (address));
}

std::shared_ptr<ReadCounters> AudioAccessController::countersOf (const AudioReader& reader) const
{
    // Looked up per read: the plug-in may make its readers while the source is being made,
    // before the session registered its counters.
    const std::scoped_lock guard (lock);
    const auto found = counters.find (reader.source);
    return found != counters.end() ? found->second : nullptr;
}

// The reference is compared as a key and not dereferenced, so an unknown one gives null. The
// returned shared_ptr keeps the reader alive if another thread destroys it during a read.
std::shared_ptr<AudioAccessController::AudioReader>
AudioAccessController::findReader (araport::AudioReaderHostRef reader) const
{
    const std::scoped_lock guard (lock);
    const auto found = readers.find (reader);
    return found != readers.end() ? found->second : nullptr;
}

bool AudioAccessController::readAudioSamples (araport::AudioReaderHostRef readerRef,
                                              std::int64_t samplePosition,
                                              std::int64_t samplesPerChannel,
                                              void* const* buffers)
{
    const auto reader = findReader (readerRef);

    if (reader == nullptr)
        return false;

    if (reader->wants64Bit)
    {
        if (const auto stats = countersOf (*reader))
            stats->count (samplePosition, samplesPerChannel, true, true);

        return false;
    }

    // JUCE readers take the sample count as an int, so the 64-bit count is checked before the
    // cast; 3,000,000,000 samples would not fit.
    if (samplesPerChannel < 0 || samplesPerChannel > std::numeric_limits<int>::max() || buffers == nullptr)
        return false;

    auto* const* destinations = reinterpret_cast<float* const*> (buffers);
    const auto count = static_cast<int> (samplesPerChannel);
    bool ok = false;

    // Either reader is told its own channel count, so buffers must hold at least that many
    // pointers.
    if (reader->fileReader != nullptr)
        ok = reader->fileReader->read (
            destinations, static_cast<int> (reader->fileReader->numChannels), samplePosition, count);
    else
        ok = readThroughSource (*reader, samplePosition, count, destinations);

    if (const auto stats = countersOf (*reader))
        stats->count (samplePosition, samplesPerChannel, false, ! ok);

    return ok;
}

bool AudioAccessController::readThroughSource (const AudioReader& reader,
                                               std::int64_t position,
                                               int count,
                                               float* const* destinations)
{
    // The source record may have gone since the reader was made: look it up again.
    auto* source = references.sources.find (reader.source);

    if (source == nullptr)
        return false;

    // Readers without a file of their own share this one, and a read can move its file position,
    // so reads must take turns.
    const std::scoped_lock sourceGuard (source->readerLock);

    if (source->reader == nullptr)
        return false;

    return source->reader->read (
        destinations, static_cast<int> (source->reader->numChannels), position, count);
}

void AudioAccessController::destroyAudioReader (araport::AudioReaderHostRef readerRef)
{
    // Declared outside the inner block so that the file closes after the mutex is free; if a read
    // still holds the reader, it closes when that read ends.
    std::shared_ptr<AudioReader> released;
    {
        const std::scoped_lock guard (lock);
        const auto found = readers.find (readerRef);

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
} // namespace orvantide::ara
