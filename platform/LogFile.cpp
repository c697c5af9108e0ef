/*
 * Drops the possibly partial first line of a text cut at any byte.
 */
#include "platform/LogFile.h"

namespace orvantide::platform
{
std::string linesAfterFirstBreak (const std::string& tail)
{
    const auto lineEnd = tail.find ('\n');
    return lineEnd == std::string::npos ? std::string() : tail.substr (lineEnd + 1);
}
} // namespace orvantide::platform
