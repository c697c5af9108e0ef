#pragma once

#include <string>
#include <vector>

namespace orvantide::platform
{
/** The program's command-line arguments in UTF-8, the program name first. Linux hands them
    over as they are; Windows rebuilds them from the wide command line, since the narrow argv
    there is in the ANSI code page and loses characters beyond it. */
std::vector<std::string> utf8Arguments (int argc, char** argv);
} // namespace orvantide::platform
