#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace orvantide::records
{
/** The basic facts of an audio file; all zero when it is missing or no reader opens it. */
struct AudioFileInfo
{
    double sampleRate = 0.0;
    int32_t bitDepth = 0;
    int32_t channels = 0;
    int64_t lengthInSamples = 0;
};

/** What a walk over a WAV file's chunks found, with the sizes a reader can trust. */
struct WavHeaderInfo
{
    bool valid = false;          ///< RIFF/WAVE with both a "fmt " and a "data" chunk
    juce::MemoryBlock fmtChunk;  ///< the whole content of the "fmt " chunk
    int64_t dataOffset = 0;      ///< file offset of the first byte of audio data
    int64_t dataSize = 0;        ///< usable data bytes, after the corrections
    bool missingPadByte = false; ///< a chunk of odd size is not followed by its pad byte
    bool sizeFixed = false;      ///< the data size had to be corrected
    bool rf64 = false;           ///< an RF64 file, whose sizes its first chunk ("ds64") holds

    bool needsRepair() const { return valid && (missingPadByte || sizeFixed); }
};

/** The process-wide audio format manager with the framework's basic formats, made on first use
    (safe for concurrent first callers). */
juce::AudioFormatManager& sharedAudioFormatManager();

/** Empty when the file can be handed to an audio reader; otherwise why not, in plain words. A WAV
    (RIFF or RF64) file's header is checked before any reader sees it: 1 to 64 channels, 8 to 64
    bits in whole bytes, a frame size that matches them, a sample rate from 1 Hz to 384 kHz, and
    "fmt " and "data" chunks the file really holds. (The framework's WAV reader loops forever on
    frames wider than a few kilobytes and fails to allocate on a channel count of 65,535.) An
    AIFF file may not hold a chunk the framework's AIFF reader would allocate past the file's
    end, nor name more comments or markers than their chunk holds. [any thread] */
juce::String unsupportedAudioReason (const juce::File& file);

/** A reader for the file when unsupportedAudioReason passes it and the formats open it, else
    nullptr with the reason in whyNot when given. Never throws. Every reader of audio the program
    did not just write itself opens through one of these checked opens. A WAV file whose header
    the framework's reader cannot be trusted with (a chunk beside the audio that claims more than
    the file holds, which it would allocate at that size or walk for ever; an RF64 file whose
    sizes do not match it) is read as its repaired copy would read, through the corrected header
    held in memory: the same audio, without the metadata. [any thread] */
std::unique_ptr<juce::AudioFormatReader>
openCheckedReader (juce::AudioFormatManager& formats, const juce::File& file, juce::String* whyNot = nullptr);

/** The same check, then a reader of this one format only. [any thread] */
std::unique_ptr<juce::AudioFormatReader>
openCheckedReader (juce::AudioFormat& format, const juce::File& file, juce::String* whyNot = nullptr);

/** The same check, then a memory-mapped reader of a WAV file (nothing is mapped yet). A file the
    other opens read through its corrected header is not mapped: nullptr, with the reason.
    [any thread] */
std::unique_ptr<juce::MemoryMappedAudioFormatReader>
openCheckedMappedWavReader (const juce::File& file, juce::String* whyNot = nullptr);

/** A reader of a WAV file whose header needs repair (a recording still being written, a file cut
    short, chunks that claim more than the file holds), reading it as its repaired copy would
    read: the canonical header is held in memory and the audio comes from the original, bounded
    by the corrected data size. Nothing is written anywhere. The same check applies first; nullptr
    with the reason in whyNot when it refuses the file. [any thread] */
std::unique_ptr<juce::AudioFormatReader> openRepairedWavReader (const juce::File& file,
                                                                juce::String* whyNot = nullptr);

/** True when both files decode to the same channels and length and every sample differs by at
    most 2^-22; the sample rates are not compared. */
bool audioFilesIdentical (const juce::File& a, const juce::File& b);

/** Rate, bit depth, channels and length of a file, read through a repaired temporary copy when
    its WAV header needs repair. */
AudioFileInfo readAudioFileInfo (const juce::File& file);

/** Walks the chunks of a WAV file and corrects the data size a reader may trust. */
WavHeaderInfo inspectWavHeader (const juce::File& file);

/** Writes a canonical two-chunk copy of a damaged WAV to the destination (never over the source,
    which is only read); true when the whole copy was written. */
bool repairWavHeader (const juce::File& source, const juce::File& destination);

/** The spare file's path when the source needed repair and its repaired copy went there, else the
    source's path. The caller owns the spare file and deletes it. */
juce::String readableAudioPath (const juce::File& source, const juce::File& spare);

/** Both rates above 0 and equal after rounding each to a whole number. */
bool sampleRatesMatch (double a, double b);

/** 32 for 32 and above, 16 below 24, else 24. */
int32_t clampBitDepth (int32_t bitDepth);

/** "Selected files have different sample rates. Please convert them before alignment." */
juce::String sampleRateMismatchText();
} // namespace orvantide::records
