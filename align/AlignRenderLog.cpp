#include "align/AlignRenderLog.h"

namespace orvantide::align
{
juce::File AlignRenderLog::fileIn (const juce::File& dataRoot)
{
    return dataRoot.getChildFile ("diagnostics").getChildFile ("align-render.log");
}

bool AlignRenderLog::append (const juce::File& dataRoot, const juce::String& text)
{
    const auto file = fileIn (dataRoot);

    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    if (file.getSize() > maximumBytes)
    {
        const auto content = file.loadFileAsString();
        file.replaceWithText (content.substring (content.length() - keptCharacters), false, false, nullptr);
    }

    const auto entry = juce::Time::getCurrentTime().toISO8601 (true) + "\n" + text + "\n";
    return file.appendText (entry, false, false, "\r\n");
}
} // namespace orvantide::align
