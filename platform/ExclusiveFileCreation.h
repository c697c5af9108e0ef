#pragma once

#include <string>

namespace orvantide::platform
{
    /** Creates an empty file at the path (UTF-8) only when nothing is there yet: false when a file
        or folder of that name exists or the file cannot be made. Two writers racing for one name
        thus never write into the same file. [any thread] */
    bool createFileExclusively (const std::string& path);
} // namespace orvantide::platform
