#include "align/ClipSource.h"

#include "platform/FileLinks.h"
#include "records/AudioFileHelpers.h"

using namespace orvantide::records;

namespace orvantide::align
{
juce::File ClipSource::canonicalFile (const juce::String& pathText)
{
    const auto text = pathText.trim();

    if (text.isEmpty() || ! juce::File::isAbsolutePath (text))
        return {};

    for (const auto character : text)
        if (character < 0x20 || character == 0x7f)
            return {};

    // The framework's file value folds "." and ".." elements and doubled separators.
    return juce::File (text);
}

juce::String ClipSource::whyNotUsable (const juce::File& file)
{
    if (file == juce::File())
        return "no absolute path";

    if (! file.existsAsFile())
        return file.isDirectory() ? "a folder, not a file" : "no such file";

    if (platform::pathHasForeignLink (file.getFullPathName().toStdString()))
        return "reached through a link that another user made";

    juce::String whyNot;

    if (openCheckedReader (sharedAudioFormatManager(), file, &whyNot) == nullptr)
        return whyNot.isNotEmpty() ? whyNot : juce::String ("not an audio file");

    return {};
}

juce::File ClipSource::sourceFileOf (const bridge::LiveClip& clip)
{
    const auto played = canonicalFile (clip.liveFilePath);

    if (clip.liveFilePath.isNotEmpty() && whyNotUsable (played).isEmpty())
        return played;

    return canonicalFile (clip.filePath);
}
} // namespace orvantide::align
