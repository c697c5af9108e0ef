#pragma once

#include <string>

namespace orvantide::platform
{
/** The full path (UTF-8) of the program the system opens files of this extension (".als")
    with, for the verb "open"; empty when none is registered. Windows asks the shell's
    association (FileAssociation_windows.cpp); Linux keeps no such association and answers
    empty (FileAssociation_linux.cpp). */
std::string programForFileType (const std::string& extension);
} // namespace orvantide::platform
