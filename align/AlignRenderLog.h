#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::align
{
/** align-render.log in the data root's "diagnostics" folder: one entry per render or Apply
    timing, each the local time (ISO 8601, milliseconds) on a line of its own and the text's
    lines below it, written with "\r\n". A log grown beyond 131,072 bytes keeps only its last
    32,768 characters, from the first whole line in them, before the entry is added. It is
    written through the diagnostics logs' safe append: a link at its name is never followed.
    [message thread] */
class AlignRenderLog
{
public:
    static constexpr juce::int64 maximumBytes = 131072;
    static constexpr int keptCharacters = 32768;

    static juce::File fileIn (const juce::File& dataRoot);

    /** False when the log could not be written (a diagnostic only: the caller goes on). */
    static bool append (const juce::File& dataRoot, const juce::String& text);
};
} // namespace orvantide::align
