/*
 * Brings a clip's prepared file to Live's sample rate, settles which file holds the clip's own
 * audio, and turns its beats into samples. The order matters: the editable file, its offset and
 * the length must be final before the last step, which may cut the clip's own audio out of that
 * file. A failure part way leaves the result partly filled and the files already written in place,
 * so callers should use the result only after true.
 */
#include "edit/opening/ClipPreparation.h"

#include "edit/opening/BeatSampleConversion.h"
#include "records/SessionStore.h"

#include <cmath>

using namespace orvantide::records;
using namespace orvantide::shared;

namespace orvantide::edit
{
// Every fact must be above zero, so a file that exists but gives no usable header or holds no
// samples counts as unreadable.
bool ClipPreparation::isWhole (const AudioFileInfo& facts)
{
    return facts.sampleRate > 0.0 && facts.channels > 0 && facts.lengthInSamples > 0 && facts.bitDepth > 0;
}

// The name is only looked up, not reserved, so the file must be written before the next call with
// the same stem. With "a.wav" and "a-2.wav" present it gives "a-3.wav".
juce::File ClipPreparation::firstFreeName (const juce::File& folder, const juce::String& stem)
{
    auto candidate = folder.getChildFile (stem + ".wav");

    for (int n = 2; candidate.exists(); ++n)
        candidate = folder.getChildFile (stem + "-" + juce::String (n) + ".wav");

    return candidate;
}

bool ClipPreparation::convertClipToRate (const juce::File& source,
                                         const juce::File& target,
                                         double rate,
                                         AudioFileInfo& facts)
{
    if (! SessionStore::makeWorkingCopy (source, target, 0, -1, rate))
        return false;

    // The facts are read back from the written file, so the caller gets the copy's real channel
    // count and a copy at another rate is refused.
    facts = readAudioFileInfo (target);
    return isWhole (facts) && sampleRatesMatch (facts.sampleRate, rate);
}

bool ClipPreparation::prepareClipAtLiveRate (const Clip& clip,
                                             const Place& place,
                                             double liveRate,
                                             double tempo,
                                             const orvedit::TempoMap* tempoMap,
                                             Result& result,
                                             juce::String& errorText)
{
    if (! clip.preparedFile.existsAsFile())
    {
        errorText = "The prepared KIVO clip " + clip.clipName + " is missing.";
        return false;
    }

    const auto facts = readAudioFileInfo (clip.preparedFile);

    if (! isWhole (facts))
    {
        errorText = "KIVO could not read the prepared clip " + clip.clipName + ".";
        return false;
    }

    const auto tag = SessionStore::safeFolderName (place.tag);
    const auto id = SessionStore::safeFolderName (clip.clipId);
    const auto folderFor = [&place] (const juce::File& beside)
    { return place.sessionFolder != juce::File() ? place.sessionFolder : beside.getParentDirectory(); };

    // With matching rates the prepared file itself is the editable file and no copy is made.
    result.editableFile = clip.preparedFile;
    result.offset = clip.offsetSamples;
    result.channels = facts.channels;

    if (! sampleRatesMatch (facts.sampleRate, liveRate))
    {
        const auto folder = folderFor (clip.preparedFile);
        folder.createDirectory();
        const auto target = firstFreeName (folder, "session-host-rate-" + tag + "-" + id);
        AudioFileInfo converted;

        if (! convertClipToRate (clip.preparedFile, target, liveRate, converted))
        {
            errorText = "KIVO could not convert " + clip.clipName + " to Live's "
                        + juce::String (juce::roundToInt (liveRate)) + " Hz sample rate.";
            return false;
        }

        result.editableFile = target;
        result.channels = converted.channels;
        // The offset counts samples at the file's rate, so it must be scaled along with the audio:
        // 4410 samples at 44100 Hz become 4800 at 48000 Hz.
        result.offset = static_cast<std::int64_t> (
            std::llrint (static_cast<double> (clip.offsetSamples) * liveRate / facts.sampleRate));
    }

    // This may name a file that does not exist; the last step then replaces it with a cut.
    result.clipAudio = clip.recordingFile;

    // A warped clip's recording is passed on at its own rate; only an unwarped one is converted
    // here.
    if (clip.recordingFile.existsAsFile() && ! clip.warped)
    {
        const auto recording = readAudioFileInfo (clip.recordingFile);

        if (isWhole (recording) && ! sampleRatesMatch (recording.sampleRate, liveRate))
        {
            const auto folder = folderFor (clip.recordingFile);
            folder.createDirectory();
            const auto target = folder.getChildFile ("session-host-rate-" + tag + "-" + id + "-original.wav");
            AudioFileInfo converted;

            if (! convertClipToRate (clip.recordingFile, target, liveRate, converted))
            {
                errorText =
                    "KIVO could not convert the original of " + clip.clipName + " to Live's sample rate.";
                return false;
            }

            result.clipAudio = target;
        }
    }

    // The negated comparisons also refuse NaN. The tempo must be above zero even when a tempo map
    // will give the positions.
    if (! (tempo > 0.0) || ! (clip.lengthBeats > 0.0))
    {
        errorText = "KIVO could not establish the Arrangement range of " + clip.clipName + ".";
        return false;
    }

    // A tempo map with segments wins over the fixed tempo. Without one, beat 8 at 120 BPM and
    // 48000 Hz is 48000 * 60 / 120 * 8 = sample 192000.
    if (tempoMap != nullptr && ! tempoMap->segments.empty() && liveRate > 0.0)
        result.start =
            static_cast<std::int64_t> (std::llrint (liveRate * tempoMap->beatsToSeconds (clip.startBeats)));
    else if (liveRate > 0.0)
        result.start = static_cast<std::int64_t> (std::llrint (liveRate * 60.0 / tempo * clip.startBeats));
    else
        result.start = 0;

    // The start goes in as well, because under a tempo map the same number of beats lasts longer
    // or shorter depending on where it lies.
    result.length = beatSpanToSamples (tempoMap, clip.startBeats, clip.lengthBeats, tempo, liveRate);

    if (result.length < 1)
        return false;

    // Without a recording the clip's own audio comes from the editable file. That file is already
    // at Live's rate, the rate in which the offset and length count.
    if (! result.clipAudio.existsAsFile())
    {
        const auto folder = folderFor (clip.preparedFile);
        folder.createDirectory();
        const auto target = firstFreeName (folder, "session-original-" + tag + "-" + id);
        const bool cut =
            SessionStore::makeWorkingCopy (result.editableFile, target, result.offset, result.length, 0.0);

        if (! cut || ! isWhole (readAudioFileInfo (target)))
        {
            errorText = "KIVO could not keep a copy of " + clip.clipName + " to put back.";
            return false;
        }

        result.clipAudio = target;
    }

    return true;
}
} // namespace orvantide::edit
