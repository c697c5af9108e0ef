/*
 * Builds the command line of a hidden PowerShell that waits for a process to end and then starts a
 * program. The path is Base64 text inside the script, and the script itself is turned into UTF-16
 * and Base64 again, so quotes, blanks or non-English letters need no escaping at either level.
 * These functions only produce text; running the command is left to the caller.
 */
#include "platform/RestartCommand.h"

namespace orvantide::platform
{
// Writes standard Base64 with padding, four characters for every three bytes or part of them.
std::string toBase64 (const std::string& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve ((bytes.size() + 2) / 3 * 4);

    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3)
    {
        // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over its
        // neighbours.
        const auto b = (std::uint32_t (std::uint8_t (bytes[i])) << 16)
                       | (std::uint32_t (std::uint8_t (bytes[i + 1])) << 8)
                       | std::uint32_t (std::uint8_t (bytes[i + 2]));
        out += alphabet[(b >> 18) & 63];
        out += alphabet[(b >> 12) & 63];
        out += alphabet[(b >> 6) & 63];
        out += alphabet[b & 63];
    }

    // One or two bytes remain, with zero bits filling the gap. "Ma" becomes 0x4D6100, whose first
    // three groups are 19, 22 and 4, so the result is "TWE="; a single byte ends in "==".
    if (const auto left = bytes.size() - i; left > 0)
    {
        auto b = std::uint32_t (std::uint8_t (bytes[i])) << 16;
        if (left == 2)
            b |= std::uint32_t (std::uint8_t (bytes[i + 1])) << 8;
        out += alphabet[(b >> 18) & 63];
        out += alphabet[(b >> 12) & 63];
        out += left == 2 ? alphabet[(b >> 6) & 63] : '=';
        out += '=';
    }

    return out;
}

// Decodes one character at a time and writes each 16-bit unit low byte first, with no byte order
// mark.
std::string utf8ToUtf16LittleEndianBytes (const std::string& utf8)
{
    std::string out;
    out.reserve (utf8.size() * 2);

    const auto put = [&out] (std::uint32_t unit)
    {
        out += char (unit & 0xff);
        out += char ((unit >> 8) & 0xff);
    };

    for (std::size_t i = 0; i < utf8.size();)
    {
        const auto lead = std::uint8_t (utf8[i]);
        // The leading bits give the sequence length; 0 stands for a byte that cannot start one,
        // such as a stray continuation byte.
        const int length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;

        std::uint32_t code = 0xfffd;
        bool whole = length > 0 && i + std::size_t (length) <= utf8.size();
        if (whole)
        {
            code = length == 1   ? lead
                   : length == 2 ? (lead & 0x1f)
                   : length == 3 ? (lead & 0x0f)
                                 : (lead & 0x07);
            // Each further byte must begin with the bits 10 and adds six bits to the code.
            for (int k = 1; k < length; ++k)
            {
                const auto next = std::uint8_t (utf8[i + std::size_t (k)]);
                whole = whole && (next & 0xc0) == 0x80;
                code = (code << 6) | (next & 0x3f);
            }
        }

        if (! whole || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        {
            // A broken sequence becomes one replacement character and the scan goes on.
            put (0xfffd);
            // Moves by one byte only, so a valid character right after the broken start is still
            // found. E2 82 at the end of the text gives two replacement characters.
            ++i;
            continue;
        }

        if (code >= 0x10000)
        {
            // Codes beyond 16 bits need a surrogate pair: 0x1F600 leaves 0xF600, which gives
            // 0xD83D and 0xDE00.
            code -= 0x10000;
            put (0xd800 + (code >> 10));
            put (0xdc00 + (code & 0x3ff));
        }
        else
        {
            put (code);
        }
        i += std::size_t (length);
    }

    return out;
}

// The wait ends after 60 seconds at the latest, and an id that is already gone raises no error, so
// the start follows in either case. Base64 contains no single quote, so the path cannot end the
// quoted string around it.
std::string restartScript (std::uint32_t processId, const std::string& programPathUtf8)
{
    // The program is started through .NET rather than Start-Process, which reads '[' and ']'
    // in its paths (the current folder's included) as wildcards.
    return "Wait-Process -Id " + std::to_string (processId)
           + " -Timeout 60 -ErrorAction SilentlyContinue; "
             "$path = [System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String('"
           + toBase64 (programPathUtf8)
           + "')); "
             "$start = New-Object System.Diagnostics.ProcessStartInfo; "
             "$start.FileName = $path; "
             "$start.UseShellExecute = $true; "
             "$start.WorkingDirectory = [System.IO.Path]::GetDirectoryName($path); "
             "[void][System.Diagnostics.Process]::Start($start)";
}

std::string restartCommandLine (std::uint32_t processId, const std::string& programPathUtf8)
{
    // EncodedCommand expects Base64 of UTF-16 little-endian text, so the script's UTF-8 bytes
    // cannot be encoded directly.
    return "powershell.exe -NoProfile -NonInteractive -WindowStyle Hidden -EncodedCommand "
           + toBase64 (utf8ToUtf16LittleEndianBytes (restartScript (processId, programPathUtf8)));
}
} // namespace orvantide::platform
