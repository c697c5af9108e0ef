#include "shared/LogLineText.h"

namespace orvantide::shared
{
namespace
{
    // Control characters and the Unicode line separators could start a line of their own in a
    // viewer, or hide the rest of a line in a terminal.
    bool breaksALogLine (juce::juce_wchar c)
    {
        return c < 0x20 || c == 0x7f || c == 0x85 || c == 0x2028 || c == 0x2029;
    }
} // namespace

juce::String singleLineForLog (const juce::String& outsideText)
{
    const auto joined = outsideText.replace ("\r\n", " ");

    juce::String result;
    result.preallocateBytes (joined.getNumBytesAsUTF8());
    for (auto p = joined.getCharPointer(); ! p.isEmpty(); ++p)
        result += breaksALogLine (*p) ? juce::juce_wchar (' ') : *p;
    return result;
}
} // namespace orvantide::shared
