#include "records/AudioFileHelpers.h"

#include "records/FileReplacement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace orvantide::records
{
namespace
{
    constexpr int comparisonBlockFrames = 65536;

    // A "fmt " chunk holds a few dozen bytes; a larger one is damage and is not loaded into memory.
    constexpr uint32_t largestFmtChunk = 1 << 20;
    const float identicalTolerance = std::ldexp (1.0f, -22);

    uint32_t readLittleEndian32 (const uint8_t* bytes)
    {
        return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16)
               | ((uint32_t) bytes[3] << 24);
    }

    uint16_t readLittleEndian16 (const uint8_t* bytes) { return (uint16_t) (bytes[0] | (bytes[1] << 8)); }

    bool arePrintable (const uint8_t* bytes, int count)
    {
        for (int i = 0; i < count; ++i)
            if (bytes[i] < 32 || bytes[i] > 126)
                return false;

        return true;
    }

    void writeLittleEndian32 (juce::OutputStream& out, uint32_t value)
    {
        out.writeInt ((int) value); // OutputStream writes little-endian
    }

    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
    {
        return openCheckedReader (sharedAudioFormatManager(), file);
    }

    constexpr uint16_t mostChannels = 64;
    constexpr uint32_t highestSampleRate = 384000;

    juce::int64 readLittleEndian64 (const uint8_t* bytes)
    {
        return (juce::int64) ((uint64_t) readLittleEndian32 (bytes)
                              | ((uint64_t) readLittleEndian32 (bytes + 4) << 32));
    }

    /** What an RF64 file's "ds64" chunk says, which the framework's reader takes only as the
        file's first chunk and only when it holds at least 28 bytes. */
    struct Rf64Sizes
    {
        bool found = false;
        juce::int64 riffSize = 0; ///< the whole file's size after its first 8 bytes
        juce::int64 dataSize = 0; ///< the size of the "data" chunk's audio
        juce::int64 chunksAt = 0; ///< where the chunks after it begin
    };

    Rf64Sizes readRf64Sizes (juce::InputStream& in)
    {
        Rf64Sizes sizes;
        uint8_t chunk[24] = {};

        if (! in.setPosition (12) || in.read (chunk, 24) != 24 || std::memcmp (chunk, "ds64", 4) != 0)
            return sizes;

        const auto size = readLittleEndian32 (chunk + 4);

        if (size < 28)
            return sizes;

        sizes.found = true;
        sizes.riffSize = readLittleEndian64 (chunk + 8);
        sizes.dataSize = readLittleEndian64 (chunk + 16);
        sizes.chunksAt = 20 + (juce::int64) size + (size & 1u);
        return sizes;
    }

    /** "RIFF" or "RF64", then "WAVE": what the framework's WAV reader takes. */
    bool isWavHead (const uint8_t* head)
    {
        return (std::memcmp (head, "RIFF", 4) == 0 || std::memcmp (head, "RF64", 4) == 0)
               && std::memcmp (head + 8, "WAVE", 4) == 0;
    }

    bool startsAsWav (const juce::File& file)
    {
        juce::FileInputStream in (file);
        uint8_t head[12] = {};
        return in.openedOk() && in.read (head, 12) == 12 && isWavHead (head);
    }

    juce::String unsupportedWavFormat (const juce::File& file);
    juce::String headerHiddenFromTheReader (const juce::File& file);

    uint32_t readBigEndian32 (const uint8_t* bytes)
    {
        return ((uint32_t) bytes[0] << 24) | ((uint32_t) bytes[1] << 16) | ((uint32_t) bytes[2] << 8)
               | (uint32_t) bytes[3];
    }

    /** The fewest bytes one entry of a "COMT" (comment) or "MARK" (marker) chunk takes: its time
        or position, its identifier and its text's length, the text empty. */
    constexpr juce::int64 smallestAiffListEntry = 8;

    /** Why an AIFF "COMT" or "MARK" chunk names more entries than the file holds of it, or empty.
        The framework's AIFF reader takes the count the chunk opens with (up to 65,535) and reads
        that many entries whatever the chunk holds, several strings each. */
    juce::String unsupportedAiffEntryCount (juce::InputStream& in,
                                            const uint8_t* header,
                                            juce::int64 position,
                                            juce::int64 fileSize)
    {
        const auto comments = std::memcmp (header, "COMT", 4) == 0;

        if (! comments && std::memcmp (header, "MARK", 4) != 0)
            return {};

        uint8_t count[2] = {};

        if (in.read (count, 2) != 2)
            return {};

        const auto entries = (juce::int64) ((count[0] << 8) | count[1]);
        const auto held = std::min ((juce::int64) readBigEndian32 (header + 4), fileSize - position - 8);

        if (2 + entries * smallestAiffListEntry <= held)
            return {};

        return "this AIFF file names " + juce::String (entries) + (comments ? " comments" : " markers")
               + " in a chunk that holds " + juce::String (std::max ((juce::int64) 0, held))
               + " bytes, which is not supported";
    }

    /** Why the framework's AIFF reader would allocate more than the file holds or read more
        entries than it holds, or empty. That reader (which takes any file that opens as "FORM")
        walks the chunks up to the end the FORM chunk claims, each at an even address, and
        allocates an "INST" chunk at the size it claims, up to 4 GiB. */
    juce::String unsupportedAiffChunks (const juce::File& file)
    {
        juce::FileInputStream in (file);
        uint8_t head[12] = {};

        if (! in.openedOk() || in.read (head, 12) != 12 || std::memcmp (head, "FORM", 4) != 0)
            return {};

        const auto fileSize = in.getTotalLength();
        const auto formEnd = 8 + (juce::int64) readBigEndian32 (head + 4);
        juce::int64 position = 12;

        while (position < formEnd && in.setPosition (position))
        {
            uint8_t header[8] = {};

            if (in.read (header, 8) != 8)
                break;

            const auto size = readBigEndian32 (header + 4);
            const auto chunkEnd = position + 8 + (juce::int64) size;

            if (std::memcmp (header, "INST", 4) == 0 && chunkEnd > fileSize)
                return "this AIFF file has a chunk of " + juce::String (size)
                       + " bytes that ends past the file's end, which is not supported";

            if (auto reason = unsupportedAiffEntryCount (in, header, position, fileSize); reason.isNotEmpty())
                return reason;

            position = chunkEnd + (chunkEnd & 1);
        }

        return {};
    }

    /** Empty when a reader the framework opened holds what the header check promises; otherwise
        why not. No check reads an AIFF header before the open, and the framework's AIFF reader,
        like its WAV one, loops for ever on frames wider than its few-kilobyte block and on
        frames of no whole byte; a WAV reader is held to the rules of its header once more. */
    juce::String unsupportedReaderFormat (const juce::AudioFormatReader& reader)
    {
        const auto& format = reader.getFormatName();

        if (format != "AIFF file" && format != "WAV file")
            return {};

        const juce::String prefix = format == "WAV file" ? "this WAV file has " : "this AIFF file has ";
        const auto channels = reader.numChannels;
        const auto bits = reader.bitsPerSample;
        const auto sampleRate = reader.sampleRate;

        if (channels < 1 || channels > mostChannels)
            return prefix + juce::String (channels) + " channels, which is not supported (1 to "
                   + juce::String (mostChannels) + ")";
        if (bits < 8 || bits > 64 || bits % 8 != 0)
            return prefix + juce::String (bits)
                   + "-bit samples, which is not supported (8 to 64 bits in whole bytes)";
        if (! (sampleRate >= 1.0 && sampleRate <= (double) highestSampleRate))
        {
            const auto rate = std::isfinite (sampleRate) && std::abs (sampleRate) < 1.0e15
                                  ? juce::String ((juce::int64) sampleRate)
                                  : juce::String (sampleRate);
            return prefix + "a sample rate of " + rate + " Hz, which is not supported (up to "
                   + juce::String (highestSampleRate) + " Hz)";
        }

        return {};
    }

    /** Runs the header check, then the open (which may give a reason of its own for opening
        nothing); any refusal ends as nullptr with its reason. */
    template <typename Reader, typename Open>
    std::unique_ptr<Reader> openAfterCheck (const juce::File& file, juce::String* whyNot, Open&& open)
    {
        auto reason = unsupportedAudioReason (file);

        if (reason.isEmpty())
        {
            try
            {
                if (auto reader = open (reason))
                {
                    reason = unsupportedReaderFormat (*reader);

                    if (reason.isEmpty())
                        return reader;
                }
            }
            catch (const std::exception&)
            {
            }

            if (reason.isEmpty())
                reason = "no reader for this audio format";
        }

        if (whyNot != nullptr)
            *whyNot = reason;

        return nullptr;
    }

    /** The "RIFF", "fmt " and "data" headers of a canonical two-chunk copy of the file the
        header walk describes; empty when that copy could not be a RIFF file (4 GiB or more). */
    juce::MemoryBlock canonicalWavHeader (const WavHeaderInfo& info)
    {
        const auto f = (juce::int64) info.fmtChunk.getSize();
        const auto d = info.dataSize;
        const auto riffSize = d + f + (d & 1) + (f & 1) + 20;

        if (riffSize > 0xFFFFFFFFll)
            return {};

        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        writeLittleEndian32 (out, (uint32_t) riffSize);
        out.write ("WAVEfmt ", 8);
        writeLittleEndian32 (out, (uint32_t) f);
        out.write (info.fmtChunk.getData(), info.fmtChunk.getSize());

        if ((f & 1) != 0)
            out.writeByte (0);

        out.write ("data", 4);
        writeLittleEndian32 (out, (uint32_t) d);
        return out.getMemoryBlock();
    }

    /** A WAV file as its repaired copy would read: the canonical header from memory, then the
        original's audio bytes, never more than the corrected data size (and its pad byte). */
    class RepairedWavStream final : public juce::InputStream
    {
    public:
        RepairedWavStream (juce::MemoryBlock headerIn,
                           std::unique_ptr<juce::FileInputStream> originalIn,
                           juce::int64 dataOffsetIn,
                           juce::int64 dataSizeIn)
            : header (std::move (headerIn))
            , original (std::move (originalIn))
            , dataOffset (dataOffsetIn)
            , dataSize (dataSizeIn)
        {
        }

        juce::int64 getTotalLength() override { return headerSize() + dataSize + (dataSize & 1); }
        bool isExhausted() override { return position >= getTotalLength(); }
        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition);
            return true;
        }

        int read (void* destination, int bytes) override
        {
            auto* out = static_cast<char*> (destination);
            int done = 0;

            if (bytes > 0 && position < headerSize())
            {
                const auto count = (int) std::min<juce::int64> (bytes, headerSize() - position);
                std::memcpy (out, static_cast<const char*> (header.getData()) + position, (size_t) count);
                done += count;
                position += count;
            }

            const auto intoData = position - headerSize();

            if (done < bytes && intoData < dataSize)
            {
                const auto wanted = (int) std::min<juce::int64> (bytes - done, dataSize - intoData);
                const auto got =
                    original->setPosition (dataOffset + intoData) ? original->read (out + done, wanted) : 0;

                // The file shrank since its header was read: what is gone reads as nothing.
                if (got <= 0)
                    return done;

                done += got;
                position += got;

                if (got < wanted)
                    return done;
            }

            if (done < bytes && position < getTotalLength())
            {
                out[done++] = 0; // the pad byte after odd-sized audio data
                ++position;
            }

            return done;
        }

    private:
        juce::int64 headerSize() const { return (juce::int64) header.getSize(); }

        const juce::MemoryBlock header;
        const std::unique_ptr<juce::FileInputStream> original;
        const juce::int64 dataOffset, dataSize;
        juce::int64 position = 0;
    };

    /** A reader of the WAV format over the file as its repaired copy would read (the corrected
        header from memory, the audio from the file), or nullptr when there is no audio to read
        or the copy could not be a RIFF file. */
    std::unique_ptr<juce::AudioFormatReader> readThroughCorrectedHeader (juce::AudioFormat& wav,
                                                                         const juce::File& file)
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        const auto info = inspectWavHeader (file);
        auto header = canonicalWavHeader (info);
        auto original = std::make_unique<juce::FileInputStream> (file);

        if (! info.valid || info.dataSize <= 0 || header.isEmpty() || ! original->openedOk())
            return reader;

        reader.reset (wav.createReaderFor (
            new RepairedWavStream (std::move (header), std::move (original), info.dataOffset, info.dataSize),
            true));
        return reader;
    }

    /** The file read through its corrected header when the framework's reader may not see the
        header itself, else the open given. */
    template <typename Open>
    std::unique_ptr<juce::AudioFormatReader> openAsTheHeaderAllows (const juce::File& file, Open&& open)
    {
        if (startsAsWav (file) && headerHiddenFromTheReader (file).isNotEmpty())
        {
            juce::WavAudioFormat wav;
            return readThroughCorrectedHeader (wav, file);
        }

        return open();
    }
} // namespace

static bool compareDecodedSamples (const juce::File& a, const juce::File& b);

juce::String unsupportedAudioReason (const juce::File& file)
{
    if (! file.existsAsFile())
        return "the file is missing";

    return startsAsWav (file) ? unsupportedWavFormat (file) : unsupportedAiffChunks (file);
}

std::unique_ptr<juce::AudioFormatReader>
openCheckedReader (juce::AudioFormatManager& formats, const juce::File& file, juce::String* whyNot)
{
    return openAfterCheck<juce::AudioFormatReader> (
        file,
        whyNot,
        [&] (juce::String&)
        {
            return openAsTheHeaderAllows (
                file,
                [&] { return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file)); });
        });
}

std::unique_ptr<juce::AudioFormatReader>
openCheckedReader (juce::AudioFormat& format, const juce::File& file, juce::String* whyNot)
{
    return openAfterCheck<juce::AudioFormatReader> (
        file,
        whyNot,
        [&] (juce::String&)
        {
            const auto open = [&]
            {
                auto stream = std::make_unique<juce::FileInputStream> (file);
                std::unique_ptr<juce::AudioFormatReader> reader;

                if (stream->openedOk())
                    reader.reset (format.createReaderFor (stream.release(), true));

                return reader;
            };

            // Only a WAV reader reads the corrected header; another format's reader opens the file.
            if (format.getFormatName() != juce::WavAudioFormat().getFormatName())
                return open();

            return openAsTheHeaderAllows (file, open);
        });
}

std::unique_ptr<juce::MemoryMappedAudioFormatReader> openCheckedMappedWavReader (const juce::File& file,
                                                                                 juce::String* whyNot)
{
    return openAfterCheck<juce::MemoryMappedAudioFormatReader> (
        file,
        whyNot,
        [&] (juce::String& reason)
        {
            // A mapped reader reads the header from the file itself: one the framework's reader
            // may not see is read through its corrected header by the other opens instead.
            if (startsAsWav (file))
            {
                if (const auto hidden = headerHiddenFromTheReader (file); hidden.isNotEmpty())
                {
                    reason = hidden + ", so it is not mapped";
                    return std::unique_ptr<juce::MemoryMappedAudioFormatReader>();
                }
            }

            juce::WavAudioFormat wav;
            return std::unique_ptr<juce::MemoryMappedAudioFormatReader> (wav.createMemoryMappedReader (file));
        });
}

std::unique_ptr<juce::AudioFormatReader> openRepairedWavReader (const juce::File& file, juce::String* whyNot)
{
    return openAfterCheck<juce::AudioFormatReader> (file,
                                                    whyNot,
                                                    [&] (juce::String&)
                                                    {
                                                        juce::WavAudioFormat wav;
                                                        return readThroughCorrectedHeader (wav, file);
                                                    });
}

juce::AudioFormatManager& sharedAudioFormatManager()
{
    static const std::unique_ptr<juce::AudioFormatManager> manager = []
    {
        auto formats = std::make_unique<juce::AudioFormatManager>();
        formats->registerBasicFormats();
        return formats;
    }();

    return *manager;
}

bool audioFilesIdentical (const juce::File& a, const juce::File& b)
{
    try
    {
        return compareDecodedSamples (a, b);
    }
    catch (const std::exception&)
    {
        return false; // a reader that fails inside (no memory for its blocks): not shown to be equal
    }
}

static bool compareDecodedSamples (const juce::File& a, const juce::File& b)
{
    const auto readerA = openReader (a);
    const auto readerB = openReader (b);

    if (readerA == nullptr || readerB == nullptr || readerA->numChannels != readerB->numChannels
        || readerA->lengthInSamples != readerB->lengthInSamples)
        return false;

    const auto channels = (int) readerA->numChannels;
    juce::AudioBuffer<float> blockA (channels, comparisonBlockFrames);
    juce::AudioBuffer<float> blockB (channels, comparisonBlockFrames);

    for (juce::int64 position = 0; position < readerA->lengthInSamples; position += comparisonBlockFrames)
    {
        const auto frames =
            (int) std::min<juce::int64> (comparisonBlockFrames, readerA->lengthInSamples - position);

        if (! readerA->read (&blockA, 0, frames, position, true, true)
            || ! readerB->read (&blockB, 0, frames, position, true, true))
            return false;

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* samplesA = blockA.getReadPointer (channel);
            const auto* samplesB = blockB.getReadPointer (channel);

            for (int i = 0; i < frames; ++i)
                if (std::abs (samplesA[i] - samplesB[i]) > identicalTolerance)
                    return false;
        }
    }

    return true;
}

AudioFileInfo readAudioFileInfo (const juce::File& file)
{
    AudioFileInfo info;

    if (! file.existsAsFile())
        return info;

    const juce::TemporaryFile repaired (".wav");
    auto fileToRead = file;

    if (inspectWavHeader (file).needsRepair() && repairWavHeader (file, repaired.getFile()))
        fileToRead = repaired.getFile();

    if (const auto reader = openReader (fileToRead))
    {
        info.sampleRate = reader->sampleRate;
        info.bitDepth = (int32_t) reader->bitsPerSample;
        info.channels = (int32_t) reader->numChannels;
        info.lengthInSamples = reader->lengthInSamples;
    }

    return info;
}

WavHeaderInfo inspectWavHeader (const juce::File& file)
{
    WavHeaderInfo info;
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return info;

    const auto fileSize = in.getTotalLength();
    uint8_t head[12] = {};

    if (fileSize < 20 || in.read (head, 12) != 12 || ! isWavHead (head))
        return info;

    // An RF64 file gives its audio's size in its "ds64" chunk, which must come first.
    info.rf64 = std::memcmp (head, "RF64", 4) == 0;
    const auto rf64 = info.rf64 ? readRf64Sizes (in) : Rf64Sizes{};

    if (info.rf64 && ! rf64.found)
        return info;

    auto foundFmt = false;
    auto foundData = false;
    juce::int64 position = 12;

    while (fileSize - position >= 8)
    {
        uint8_t header[8] = {};

        if (! in.setPosition (position) || in.read (header, 8) != 8 || ! arePrintable (header, 4))
            break;

        const auto isData = std::memcmp (header, "data", 4) == 0;
        const auto sizeFromDs64 = isData && info.rf64 && rf64.dataSize > 0;
        const auto size = sizeFromDs64 ? rf64.dataSize : (juce::int64) readLittleEndian32 (header + 4);
        const auto chunkEnd = position + 8 + size;

        if (std::memcmp (header, "fmt ", 4) == 0 && size >= 16 && size <= (juce::int64) largestFmtChunk
            && chunkEnd <= fileSize)
        {
            juce::MemoryBlock content ((size_t) size);

            if (in.read (content.getData(), (int) size) == (int) size)
            {
                info.fmtChunk = std::move (content);
                foundFmt = true;
            }
        }
        else if (isData)
        {
            foundData = true;
            info.dataOffset = position + 8;
            info.dataSize = size;

            // A writer that never finished leaves 0 or 0xFFFFFFFF; a cut file leaves too large a size.
            if (size == 0 || (! sizeFromDs64 && size == 0xFFFFFFFFll) || chunkEnd > fileSize)
            {
                info.dataSize = fileSize - info.dataOffset;
                info.sizeFixed = true;
            }
        }

        if (chunkEnd >= fileSize)
            break;

        auto next = chunkEnd;

        if ((size & 1) != 0)
        {
            uint8_t following[5] = {};
            in.setPosition (chunkEnd);
            const auto got = in.read (following, 5);

            if (got == 5 && arePrintable (following + 1, 4))
                next = chunkEnd + 1;
            else if (got >= 4 && arePrintable (following, 4))
                info.missingPadByte = true;
            else
                next = chunkEnd + 1;
        }

        position = next;
    }

    if (foundData && (info.dataSize & 1) != 0 && info.dataOffset + info.dataSize == fileSize)
        info.missingPadByte = true;

    if (foundFmt && foundData)
    {
        const auto blockAlign =
            readLittleEndian16 (static_cast<const uint8_t*> (info.fmtChunk.getData()) + 12);

        if (blockAlign != 0 && info.dataSize % blockAlign != 0)
        {
            info.dataSize -= info.dataSize % blockAlign;
            info.sizeFixed = true;
        }

        info.valid = true;
    }

    return info;
}

bool repairWavHeader (const juce::File& source, const juce::File& destination)
{
    // The user's original is only ever read: a repaired copy never goes over its source.
    if (refersToSameFile (source, destination))
        return false;

    const auto info = inspectWavHeader (source);

    if (! info.valid || info.dataSize <= 0)
        return false;

    const auto header = canonicalWavHeader (info);
    const auto d = info.dataSize;

    if (header.isEmpty())
        return false;

    juce::FileInputStream in (source);

    if (! in.openedOk() || ! in.setPosition (info.dataOffset))
        return false;

    FileReplacement replacement (destination);

    {
        auto out = replacement.createStream();

        if (out == nullptr)
            return false;

        if (! out->write (header.getData(), header.getSize()) || out->writeFromInputStream (in, d) != d)
            return false;

        if ((d & 1) != 0)
            out->writeByte (0);

        if (! finishStream (*out))
            return false;
    }

    return replacement.commit();
}

juce::String readableAudioPath (const juce::File& source, const juce::File& spare)
{
    if (inspectWavHeader (source).needsRepair() && repairWavHeader (source, spare))
        return spare.getFullPathName();

    return source.getFullPathName();
}

bool sampleRatesMatch (double a, double b) { return a > 0.0 && b > 0.0 && std::round (a) == std::round (b); }

int32_t clampBitDepth (int32_t bitDepth)
{
    if (bitDepth >= 32)
        return 32;

    return bitDepth < 24 ? 16 : 24;
}

juce::String sampleRateMismatchText()
{
    return "Selected files have different sample rates. Please convert them before alignment.";
}

namespace
{
    /** Why the fields of a "fmt " chunk (its first 16 bytes) describe no audio the program
        reads, or empty. */
    juce::String unsupportedFmtFields (const uint8_t* fmt)
    {
        const auto channels = readLittleEndian16 (fmt + 2);
        const auto sampleRate = readLittleEndian32 (fmt + 4);
        const auto blockAlign = readLittleEndian16 (fmt + 12);
        const auto bits = readLittleEndian16 (fmt + 14);
        const juce::String prefix = "this WAV file has ";

        if (channels < 1 || channels > mostChannels)
            return prefix + juce::String (channels) + " channels, which is not supported (1 to "
                   + juce::String (mostChannels) + ")";
        if (bits < 8 || bits > 64 || bits % 8 != 0)
            return prefix + juce::String (bits)
                   + "-bit samples, which is not supported (8 to 64 bits in whole bytes)";
        if (blockAlign != channels * (bits / 8))
            return prefix + "frames of " + juce::String (blockAlign) + " bytes for " + juce::String (channels)
                   + " channels of " + juce::String (bits) + " bits, which is not supported";
        if (sampleRate < 1 || sampleRate > highestSampleRate)
            return prefix + "a sample rate of " + juce::String (sampleRate)
                   + " Hz, which is not supported (up to " + juce::String (highestSampleRate) + " Hz)";

        return {};
    }

    /** What the framework's WAV reader meets on its own walk over a file's chunks. */
    struct ReadersWalk
    {
        juce::String unsupportedFormat; ///< why a "fmt " chunk it takes describes no audio we read
        juce::String chunkPastTheEnd;   ///< a chunk beside the audio that claims more than the file holds
    };

    /** Follows the framework's WAV reader over the chunks. That reader walks them up to the end
        the RIFF chunk (or an RF64 file's "ds64" chunk) claims, each padded to an even size
        whatever its name, and reads 16 bytes of every "fmt " chunk it meets whatever its size
        (and builds its channel layout from them before any check of ours could see the
        reader): a file may show the header walk one "fmt " chunk and the reader another. It
        also allocates some metadata chunks ("bext", "smpl", "inst", "cue ") at the size they
        claim, up to 4 GiB, and steps through a "LIST" chunk's entries up to the end it claims,
        for ever where that end lies past the file's: no chunk but the audio may claim more than
        the file holds. */
    ReadersWalk walkAsTheReaderDoes (const juce::File& file)
    {
        ReadersWalk walk;
        juce::FileInputStream in (file);
        uint8_t head[12] = {};

        if (! in.openedOk() || in.read (head, 12) != 12 || ! isWavHead (head))
            return walk;

        const auto fileSize = in.getTotalLength();
        const auto rf64 = std::memcmp (head, "RF64", 4) == 0 ? readRf64Sizes (in) : Rf64Sizes{};

        if (std::memcmp (head, "RF64", 4) == 0 && ! rf64.found)
            return walk; // the reader reads no chunk then

        const auto riffEnd = rf64.found ? 8 + rf64.riffSize : 8 + (juce::int64) readLittleEndian32 (head + 4);
        auto position = rf64.found ? rf64.chunksAt : (juce::int64) 12;

        while (position < riffEnd && in.setPosition (position))
        {
            uint8_t header[8] = {};

            if (in.read (header, 8) != 8)
                break;

            const auto isData = std::memcmp (header, "data", 4) == 0;
            auto size = (juce::int64) readLittleEndian32 (header + 4);

            if (std::memcmp (header, "fmt ", 4) == 0)
            {
                uint8_t fmt[16] = {};
                in.read (fmt, 16);

                if (auto reason = unsupportedFmtFields (fmt); reason.isNotEmpty())
                {
                    walk.unsupportedFormat = reason;
                    return walk;
                }
            }
            else if (isData && rf64.found && rf64.dataSize > 0)
            {
                size = rf64.dataSize;
            }
            else if (! isData && position + 8 + size > fileSize && walk.chunkPastTheEnd.isEmpty())
            {
                walk.chunkPastTheEnd = "this WAV file has a \"" + juce::String ((const char*) header, 4)
                                       + "\" chunk of " + juce::String (size)
                                       + " bytes that ends past the file's end";
            }

            position += 8 + size + (size & 1);
        }

        return walk;
    }

    juce::String unsupportedWavFormat (const juce::File& file)
    {
        const auto header = inspectWavHeader (file);

        if (! header.valid)
            return "this WAV file has no readable \"fmt \" and \"data\" chunks, which is not supported";

        if (auto reason = unsupportedFmtFields (static_cast<const uint8_t*> (header.fmtChunk.getData()));
            reason.isNotEmpty())
            return reason;

        const auto walk = walkAsTheReaderDoes (file);

        if (walk.unsupportedFormat.isNotEmpty())
            return walk.unsupportedFormat;

        // A header the reader may not see is read through its corrected copy, a RIFF header.
        const auto hidden = walk.chunkPastTheEnd.isNotEmpty() || (header.rf64 && header.needsRepair());

        if (hidden && canonicalWavHeader (header).isEmpty())
            return "this WAV file's header does not match the file and its audio takes 4 GiB or more, "
                   "which is not supported";

        return {};
    }

    /** Why the framework's WAV reader may read the file only through its corrected header, or
        empty: a chunk on its walk beside the audio claims more than the file holds, or an RF64
        file's sizes do not match it (that reader trusts its 64-bit sizes without a bound). */
    juce::String headerHiddenFromTheReader (const juce::File& file)
    {
        if (auto pastTheEnd = walkAsTheReaderDoes (file).chunkPastTheEnd; pastTheEnd.isNotEmpty())
            return pastTheEnd;

        if (const auto header = inspectWavHeader (file); header.rf64 && header.needsRepair())
            return "this RF64 file's sizes do not match the file";

        return {};
    }
} // namespace
} // namespace orvantide::records
