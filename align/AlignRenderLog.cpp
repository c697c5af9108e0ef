/*
 * Adds render and Apply entries to one log file under the data root. Each append builds its own
 * DiagnosticsTextLog, so nothing is kept between calls and the root may differ from call to call.
 */
#include "align/AlignRenderLog.h"

#include "messages/DiagnosticsTextLog.h"

namespace orvantide::align
{
using messages::DiagnosticsTextLog;

juce::File AlignRenderLog::fileIn (const juce::File& dataRoot)
{
    return dataRoot.getChildFile ("diagnostics").getChildFile ("align-render.log");
}

bool AlignRenderLog::append (const juce::File& dataRoot, const juce::String& text)
{
    // The braces hold the size limits in order: the byte count that triggers trimming, then the
    // characters kept.
    DiagnosticsTextLog log (fileIn (dataRoot),
                            DiagnosticsTextLog::LineEnd::crlf,
                            DiagnosticsTextLog::EntryForm::timeAbove,
                            { maximumBytes, keptCharacters });
    return log.append (text);
}
} // namespace orvantide::align
