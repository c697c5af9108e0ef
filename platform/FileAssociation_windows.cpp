/*
 * Asks the Windows shell which executable handles an extension and returns its path as UTF-8.
 */
#include "platform/FileAssociation.h"

#include "platform/WideText_windows.h"

#include <shlwapi.h>

namespace orvantide::platform
{
std::string programForFileType (const std::string& extension)
{
    wchar_t program[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    const auto wideExtension = widenUtf8 (extension);

    // ASSOCF_INIT_IGNOREUNKNOWN keeps the shell from falling back to its entry for unknown file
    // types.
    const auto result = ::AssocQueryStringW (
        ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_EXECUTABLE, wideExtension.c_str(), L"open", program, &length);

    if (result != S_OK)
        return {};

    return narrowToUtf8 (program);
}
} // namespace orvantide::platform
