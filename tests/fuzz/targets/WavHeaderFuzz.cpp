// An audio file's header as every reader of the program checks it: the input is written as a
// ".wav" and as an ".aif" file, then read by the checked open of records/ (the check, the
// framework's reader it lets through, reading the first blocks), the chunk walk and its repair
// copy, the facts the records store, KIVO's header for writing in place and the alignment
// engine's own reader. A WAV reader the check lets through keeps to the limits it promises.

#include "FuzzInput.h"

#include "align/engine/EngineFailure.h"
#include "align/engine/WavReader.h"
#include "edit/recording/AudioFileHeader.h"
#include "records/AudioFileFacts.h"
#include "records/AudioFileHelpers.h"

using namespace orvantide;

namespace
{
constexpr int framesRead = 4096;

void readThroughTheCheckedOpen (const juce::File& file)
{
    auto reader = records::openCheckedReader (records::sharedAudioFormatManager(), file);

    if (reader == nullptr)
        return;

    if (reader->getFormatName() == "WAV file")
    {
        fuzz::require (reader->numChannels >= 1 && reader->numChannels <= 64,
                       "a checked WAV reader has 1 to 64 channels");
        fuzz::require (reader->sampleRate >= 1.0 && reader->sampleRate <= 384000.0,
                       "a checked WAV reader's rate lies in 1 Hz to 384 kHz");
    }

    juce::AudioBuffer<float> block ((int) reader->numChannels, framesRead);
    const auto frames =
        (int) juce::jlimit ((juce::int64) 0, (juce::int64) framesRead, reader->lengthInSamples);
    reader->read (&block, 0, frames, 0, true, true);
}

void readThroughTheRepair (const juce::File& file)
{
    const auto spare = file.getSiblingFile ("repaired-" + file.getFileName());
    spare.deleteFile();

    if (records::readableAudioPath (file, spare) == spare.getFullPathName())
        readThroughTheCheckedOpen (spare);

    spare.deleteFile();
}

void readThroughTheEngine (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();

    try
    {
        juce::ignoreUnused (align::engine::read_wav_info (path));
        juce::ignoreUnused (align::engine::read_mono_wav (path));
        juce::ignoreUnused (align::engine::read_wav (path));
    }
    catch (const align::engine::Fail&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::silenceLog();
    const auto bytes = fuzz::bytesOf (data, size);

    for (const auto* name : { "take.wav", "take.aif" })
    {
        const auto file = fuzz::writeScratchFile (name, bytes);
        juce::ignoreUnused (records::unsupportedAudioReason (file));
        readThroughTheCheckedOpen (file);
        juce::ignoreUnused (records::inspectWavHeader (file),
                            records::readAudioFileInfo (file),
                            records::AudioFileFacts::capture (file),
                            edit::AudioFileHeader::read (file));
        readThroughTheRepair (file);
        readThroughTheEngine (file);
    }

    return 0;
}
