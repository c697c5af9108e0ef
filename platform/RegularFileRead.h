#pragma once

#include <cstddef>
#include <string>

/** Reading a small file that others put on the disk (the files inside a plug-in bundle): only a
    regular file is read, the one a link leads to included, so a FIFO, a device or a socket at
    the path is refused without being waited on, and never more than a given number of bytes.
    Linux: RegularFileRead_linux.cpp (stat, open with O_NONBLOCK, then fstat of the descriptor);
    Windows: RegularFileRead_windows.cpp (the attributes, then the opened handle's type and size). */
namespace orvantide::platform
{
enum class RegularFileReadOutcome
{
    read,       ///< the whole file is in `bytes`
    missing,    ///< nothing is at the path, or a link there leads nowhere
    notRegular, ///< a folder, FIFO, device or socket (or a link to one): it was not read
    tooLarge,   ///< more bytes than the limit: it was not read
    failed      ///< no right to read it, or reading failed
};

struct RegularFileRead
{
    RegularFileReadOutcome outcome = RegularFileReadOutcome::failed;
    std::string bytes;
};

/** Reads the whole file at the UTF-8 path when it is a regular file of at most maximumBytes.
    Never blocks on what lies at the path. [any thread] */
RegularFileRead readRegularFile (const std::string& utf8Path, std::size_t maximumBytes);

/** The plain words for an outcome other than `read`, naming the path and the limit. */
std::string describeRegularFileRefusal (RegularFileReadOutcome outcome,
                                        const std::string& utf8Path,
                                        std::size_t maximumBytes);
} // namespace orvantide::platform
