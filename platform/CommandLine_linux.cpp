/*
 * Copies the argc entries of argv unchanged, program name first.
 */
#include "platform/CommandLine.h"

namespace orvantide::platform
{
std::vector<std::string> utf8Arguments (int argc, char** argv)
{
    return std::vector<std::string> (argv, argv + argc);
}
} // namespace orvantide::platform
