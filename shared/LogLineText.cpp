#include "shared/LogLineText.h"

juce::String singleLineForLog (const juce::String& outsideText)
{
    return outsideText.replace ("\r\n", " ").replaceCharacters ("\r\n", "  ");
}
