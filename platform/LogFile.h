#pragma once

#include <cstdint>
#include <string>

/** Appending lines to a diagnostics log in the user's own folder, safely against a file that
    another user prepared: the final path element is never followed when it is a link, only a
    regular file owned by this user is written, a new file is readable by this user alone, and
    the handle is not inherited by child processes.
    Linux: LogFile_linux.cpp; a Windows implementation goes beside it. */
namespace orvantide::platform
{
/** Appends the bytes to the file, creating its folder (for this user only) and the file when
    missing. When the file already holds more than `maxBytes`, it is emptied first, so that it
    never grows without bound. False when the file could not be written (a link, not a regular
    file, another owner, no room); the caller decides whether that matters. [any thread] */
bool appendToLogFile (const std::string& path, const std::string& bytes, std::int64_t maxBytes);

/** The same, except that a file holding more than `maxBytes` keeps its newer half: the lines
    that start after its middle. A run of junk written to a capped log then costs its older
    lines, never the whole history. [any thread] */
bool appendToLogFileKeepingNewerHalf (const std::string& path,
                                      const std::string& bytes,
                                      std::int64_t maxBytes);

/** Of the text that follows a log's middle, the part that starts a line: after its first
    line end, or nothing when it holds none. Used by both systems' implementations. */
std::string linesAfterFirstBreak (const std::string& tail);
} // namespace orvantide::platform
