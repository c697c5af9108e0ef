// The bridge's TCP requests as its "Live bridge TCP" thread reads them: the pieces of the input
// are what one connection's reads return, in order; the first line end completes the request
// line (up to the line limit), which is decoded and served.

#include "BridgeServing.h"
#include "FuzzInput.h"

#include "live/BridgeTransport.h"

#include <string>

using namespace orvantide;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const live::BridgeLimits limits;
    std::string bytes;

    for (const auto chunk : fuzz::splitPieces (fuzz::bytesOf (data, size)))
    {
        const auto scannedBefore = bytes.size();
        bytes.append (chunk.data(), chunk.size());

        if (const auto newline = bytes.find ('\n', scannedBefore); newline != std::string::npos)
        {
            if (newline > (std::size_t) limits.maxTcpLineBytes)
                return 0;

            const auto line = live::decodeUtf8Text (bytes.data(), newline).trim();

            if (line.isNotEmpty())
                fuzz::serveRequestText (line);

            return 0;
        }

        if (bytes.size() > (std::size_t) limits.maxTcpLineBytes)
            return 0;
    }

    return 0;
}
