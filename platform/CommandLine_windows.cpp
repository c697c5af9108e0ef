/*
 * Splits the process's wide command line and converts each piece to UTF-8, using argv only if the
 * split fails.
 */
#include "platform/CommandLine.h"

#include "platform/WideText_windows.h"

#include <shellapi.h>

namespace orvantide::platform
{
std::vector<std::string> utf8Arguments (int argc, char** argv)
{
    int count = 0;

    if (auto* wide = ::CommandLineToArgvW (::GetCommandLineW(), &count))
    {
        std::vector<std::string> arguments;

        // Converted before LocalFree, which releases the array and its strings together.
        for (int i = 0; i < count; ++i)
            arguments.push_back (narrowToUtf8 (wide[i]));

        ::LocalFree (wide);
        return arguments;
    }

    return std::vector<std::string> (argv, argv + argc);
}
} // namespace orvantide::platform
