/*
 * Widens the UTF-8 path, has std::filesystem create the missing folders, and answers by what
 * exists afterwards.
 */
#include "platform/NewFolder.h"

#include "platform/WideText_windows.h"

#include <filesystem>
#include <system_error>

namespace orvantide::platform
{
bool createFoldersWritableByOwnerOnly (const std::string& utf8Path)
{
    const auto widePath = widenUtf8 (utf8Path);

    if (widePath.empty())
        return false;

    const std::filesystem::path folder (widePath);
    std::error_code error;
    std::filesystem::create_directories (folder, error);
    // The error of the creation is not consulted: this check overwrites it and alone decides.
    return std::filesystem::is_directory (folder, error);
}
} // namespace orvantide::platform
