#pragma once

#include <string>

/** The path a file or folder really has, every link on the way resolved. Walks of folders that
    others fill (the VST3 folders) compare real paths, so that a link back into the walk, or out
    of it, is seen for what it is.
    Linux: RealPath_linux.cpp (realpath: symbolic links, "." and "..");
    Windows: RealPath_windows.cpp (the final path of the opened file: symbolic links and junctions). */
namespace orvantide::platform
{
/** The real UTF-8 path of an existing absolute path; empty when nothing is there (a link that
    leads nowhere included) or it cannot be resolved. Opens nothing it would read, so a FIFO or a
    device at the path never blocks it. [any thread] */
std::string realPathOf (const std::string& utf8Path);
} // namespace orvantide::platform
