#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::edit
{
/** Appends one line to "transport.log" in the "diagnostics" folder of the program's data
    folder (made when missing): local time "HH:MM:SS.mmm", a blank, the text, "\r\n". A log that
    grew past maxBytes is emptied first. False when the line could not be written.
    [message thread] */
bool appendTransportLog (const juce::File& dataFolder, const juce::String& text);

constexpr juce::int64 transportLogMaxBytes = 524288;
} // namespace orvantide::edit
