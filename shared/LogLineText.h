#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::shared
{
/** Outside text (a clip, track or file name from Live, a plug-in's message) made fit for one log
    line: every line break (CR LF, CR or LF) and every other control character or Unicode line
    separator becomes a blank. Log readers such as the privacy sanitizer trust the program's own
    line formats, so a name must never start a line of its own.
    Any thread. */
juce::String singleLineForLog (const juce::String& outsideText);
} // namespace orvantide::shared
