#pragma once

#include "records/EditRecoveryStore.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>

// What the kill tests check after a restart: what Live plays and was handed (as the child, in
// Live's place, wrote it down), how those files sound next to the clip's original, and which
// files the program left that nothing accounts for.

namespace orvtest
{
/** Live's side of a kill test's child, kept in a file of the test's folder: each line names a
    file Live was handed for a clip and now plays. Written whole line by line, so that the
    parent reads it after the child ended wherever it ended. */
class LiveSideLog
{
public:
    explicit LiveSideLog (const juce::File& testFolder)
        : file (testFolder.getChildFile ("live-side.txt"))
    {
    }

    /** Live took the file for the clip and plays it from now on. [the child] */
    void handed (const juce::String& clip, const juce::String& path) const
    {
        file.appendText (clip + "\t" + path + "\n", false, false, "\n");
    }

    /** The file Live plays for the clip: the last one handed, else its original. */
    juce::File plays (const juce::String& clip, const juce::File& original) const
    {
        auto playing = original;

        for (const auto& [name, path] : lines())
            if (name == clip)
                playing = juce::File (path);

        return playing;
    }

    /** Every file Live was handed, or only those for the clip. */
    juce::Array<juce::File> handedFiles (const juce::String& clip = {}) const
    {
        juce::Array<juce::File> files;

        for (const auto& [name, path] : lines())
            if (clip.isEmpty() || name == clip)
                files.addIfNotAlreadyThere (juce::File (path));

        return files;
    }

private:
    std::vector<std::pair<juce::String, juce::String>> lines() const
    {
        std::vector<std::pair<juce::String, juce::String>> found;
        juce::StringArray text;
        text.addLines (file.loadFileAsString());

        for (const auto& line : text)
            if (line.contains ("\t"))
                found.emplace_back (line.upToFirstOccurrenceOf ("\t", false, false),
                                    line.fromFirstOccurrenceOf ("\t", false, false));

        return found;
    }

    juce::File file;
};

/** How a file sounds next to the clip's original. */
enum class Sounds
{
    original, ///< the original, sample for sample
    edit,     ///< the whole edit: every sample the original's times the edit's gain
    neither   ///< missing, cut short, or other audio
};

inline const char* describe (Sounds sounds)
{
    return sounds == Sounds::original ? "the original"
           : sounds == Sounds::edit   ? "the whole edit"
                                      : "neither";
}

/** Whether the file is the original or the whole edit of it (the test editor's known edit:
    every sample times editGain). */
inline Sounds compareToOriginal (const juce::File& file, const juce::File& original, float editGain)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (! file.existsAsFile() || file.getSize() == 0)
        return Sounds::neither;

    const std::unique_ptr<juce::AudioFormatReader> heard (formats.createReaderFor (file));
    const std::unique_ptr<juce::AudioFormatReader> source (formats.createReaderFor (original));

    if (heard == nullptr || source == nullptr || heard->lengthInSamples != source->lengthInSamples
        || heard->numChannels != source->numChannels || heard->sampleRate != source->sampleRate)
        return Sounds::neither;

    const auto channels = static_cast<int> (source->numChannels);
    const auto length = static_cast<int> (source->lengthInSamples);
    juce::AudioBuffer<float> a (channels, length), b (channels, length);

    if (! heard->read (&a, 0, length, 0, true, true) || ! source->read (&b, 0, length, 0, true, true))
        return Sounds::neither;

    const auto matches = [&] (float gain)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                if (std::abs (a.getSample (c, i) - gain * b.getSample (c, i)) > 1.0e-5f)
                    return false;

        return true;
    };

    return matches (1.0f) ? Sounds::original : matches (editGain) ? Sounds::edit : Sounds::neither;
}

/** The files under the folder that neither a record of the KIVO journal names (the journal's
    own hidden temporaries are not records) nor Live was handed. */
inline juce::Array<juce::File>
unaccountedFiles (const juce::File& folder, const juce::File& journal, const juce::Array<juce::File>& handed)
{
    juce::Array<juce::File> named;

    for (const auto& recordFile : journal.findChildFiles (juce::File::findFiles, true, "*.json"))
    {
        orvantide::records::RecoveryRecord record;
        juce::String error;

        if (! recordFile.getFileName().startsWith (".")
            && orvantide::records::EditRecoveryStore::readRecord (recordFile, record, error)
                   == orvantide::records::RecoveryRecord::valid)
            for (const auto* path : { &record.preparedPath, &record.pendingPath })
                if (juce::File::isAbsolutePath (*path))
                    named.add (juce::File (*path));
    }

    juce::Array<juce::File> unaccounted;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
        if (! handed.contains (file) && ! named.contains (file))
            unaccounted.add (file);

    return unaccounted;
}
} // namespace orvtest
