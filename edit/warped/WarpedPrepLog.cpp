/*
 * Appends each preparation step to a size-limited diagnostics file, then passes a fuller line to
 * an optional runtime callback. The file work, trimming first and appending after, runs under one
 * mutex, and the callback runs once that mutex is released. If the diagnostics file cannot be
 * opened its line is dropped, but the callback still gets the step.
 */
#include "edit/warped/WarpedPrepLog.h"

namespace orvantide::edit
{
WarpedPrepLog::WarpedPrepLog (juce::File file)
    : logFile (std::move (file))
{
}

juce::String WarpedPrepLog::withCrLf (const juce::String& text)
{
    // Every break is reduced to a bare LF first, so an existing CR LF is not doubled: "a\r\nb\rc"
    // becomes "a\nb\nc" and then gets one CR LF per break.
    return text.replace ("\r\n", "\n").replace ("\r", "\n").replace ("\n", "\r\n");
}

juce::String WarpedPrepLog::lineBody (const WarpedLogContext& request,
                                      const juce::String& step,
                                      const juce::String& detail)
{
    return step + " gen=" + juce::String (request.warpedGeneration) + " op=" + request.operationId
           + " clip=" + request.clipId + " " + detail;
}

void WarpedPrepLog::trimIfLarge()
{
    if (logFile.getSize() <= trimAboveBytes)
        return;

    const auto text = logFile.loadFileAsString();
    // The limit counts bytes but the cut counts characters, so the first kept line may begin
    // partway through.
    const auto kept = withCrLf (text.substring (juce::jmax (0, text.length() - keptCharacters)));
    const auto temporary = logFile.getSiblingFile (logFile.getFileName() + ".tmp");

    // The shortened text goes to a sibling file first, so a failed write leaves the log itself
    // untouched.
    if (temporary.replaceWithText (kept, false, false, nullptr))
        temporary.moveFileTo (logFile);
    else
        temporary.deleteFile();
}

void WarpedPrepLog::logWarpedPreparation (const WarpedLogContext& request,
                                          const juce::String& step,
                                          const juce::String& detail)
{
    {
        std::lock_guard<std::mutex> guard (writeLock);
        logFile.getParentDirectory().createDirectory();
        trimIfLarge();

        juce::FileOutputStream out (logFile, 16384);

        if (out.openedOk())
        {
            out.setPosition (out.getPosition()); // opened at the end of the file
            const auto stamp = juce::Time::getCurrentTime().toISO8601 (true);
            out.writeText (stamp + " " + lineBody (request, step, detail) + "\r\n", false, false, nullptr);
        }
    }

    if (! appendRuntimeLog)
        return;

    juce::String line = "[warped-prep " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S")
                        + "] session=" + request.sessionId + " gen=" + juce::String (request.warpedGeneration)
                        + " op=" + request.operationId + " platform=windows" + " clip=" + request.clipId
                        + " src=" + request.filePath + " warping=" + (request.warping ? "1" : "0")
                        + " step=" + step;

    if (detail.isNotEmpty())
        line += " " + detail;

    appendRuntimeLog (line);
}
} // namespace orvantide::edit
