#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::edit
{
/** The KIVO Apply log: "edit-apply.log" in the diagnostics folder, its lines ending "\r\n".
    Every append keeps its size rule: a file larger than 262,144 bytes is emptied before the new
    line goes in. Written through the platform's safe append (no link followed, this user's file
    only); a line that cannot be written is lost and nothing else. [any thread] */
bool appendApplyLogLine (const juce::File& diagnosticsFolder, const juce::String& line);

/** The log's file in a diagnostics folder. */
juce::File applyLogFile (const juce::File& diagnosticsFolder);

constexpr std::int64_t applyLogLimitBytes = 262144;
} // namespace orvantide::edit
