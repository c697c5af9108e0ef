#pragma once

#include <string>

/** Whether a path reaches its file through a link that another user made. Files the program
    only reads (the clips' audio that Live's side names) are opened through their links only
    when the user or the system made them, so that a link planted by someone else cannot point
    the program at a file it would not otherwise read.
    Linux: FileLinks_linux.cpp (lstat of every element: the owner of each symbolic link);
    Windows: FileLinks_windows.cpp (every symbolic link or junction: the owner of the link). */
namespace orvantide::platform
{
/** True when some element of the absolute UTF-8 path is a link owned neither by the user nor
    by the system; false for a path without such a link (also when an element does not exist).
    [any thread] */
bool pathHasForeignLink (const std::string& utf8Path);
} // namespace orvantide::platform
