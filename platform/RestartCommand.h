#pragma once

#include <cstdint>
#include <string>

/** The Windows restart command, built as text so that both builds can check it. */
namespace orvantide::platform
{
/** The PowerShell script of the restart: waits up to 60 s for the process to end (ignoring
    the error when it has already ended), then starts the program with no arguments.
    The program's path travels inside the script as Base64 of its UTF-8 bytes and is decoded
    there, so that no character of it (quotes of any kind, PowerShell's typographic ones
    included) can end a string or become part of the script; it is started as a literal
    file name (no wildcards). */
std::string restartScript (std::uint32_t processId, const std::string& programPathUtf8);

/** The whole command line (ASCII): a hidden, non-interactive PowerShell that runs
    restartScript through -EncodedCommand (Base64 of the script's UTF-16LE form). */
std::string restartCommandLine (std::uint32_t processId, const std::string& programPathUtf8);

/** Base64 (standard alphabet, with padding) of the bytes. */
std::string toBase64 (const std::string& bytes);

/** The UTF-16LE bytes of a UTF-8 text (characters beyond U+FFFF as surrogate pairs). */
std::string utf8ToUtf16LittleEndianBytes (const std::string& utf8);
} // namespace orvantide::platform
