#pragma once

#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace orvantide::align::engine
{
/** The platform's own form of a file path: UTF-16 on Windows, the UTF-8 bytes elsewhere. */
using NativePath = std::filesystem::path::string_type;

/** Converts an engine path (UTF-8) into the platform's form used for every open, remove and rename. */
NativePath utf8_to_wide (const std::string& utf8Path);

/** Removes the file, ignoring whether that worked. */
void remove_file (const std::string& utf8Path);

/** The text after the last "/", or the whole path when it has none. */
std::string base_name (const std::string& utf8Path);

/** True when anything is at the path: a file, a folder, or a link (even one that leads nowhere). */
bool path_exists (const std::string& utf8Path);

enum class MoveOutcome
{
    moved,
    targetExists,
    failed
};

/** Renames a file to a new name in the same folder, never replacing a file already at the target
    (the check and the rename are one step of the operating system). */
MoveOutcome move_file_without_replacing (const std::string& fromUtf8, const std::string& toUtf8);

enum class CopyOutcome
{
    copied,
    targetExists, ///< a file or a link is already at the target; it was left as it was
    failed        ///< the source could not be read or the copy not written; nothing is left at the target
};

/** Copies a file byte for byte into a new file at the target, which is created exclusively. */
CopyOutcome copy_to_new_file (const std::string& fromUtf8, const std::string& toUtf8);

/** Gives freed heap memory back to the operating system where the allocator can do that. */
void release_free_heap();

/** Opens a file for reading through a descriptor that child processes do not inherit, sharing
    it with other readers and writers; -1 on failure.
    (One implementation per platform: EngineFile_linux.cpp, EngineFile_windows.cpp.)
*/
int open_file_descriptor (const NativePath& path);

/** The platform's no-replace rename (EngineFile_linux.cpp, EngineFile_windows.cpp). */
MoveOutcome rename_without_replacing (const NativePath& from, const NativePath& to);

/** A file opened for reading raw bytes through a standard input stream. */
class InputFile
{
public:
    explicit InputFile (const std::string& utf8Path);

    bool isOpen() const { return buffer != nullptr; }
    std::istream& stream() { return in; }

private:
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer;
    std::istream in{ nullptr };
};

/** A new file for writing raw bytes through a standard output stream. Only a free name is
    taken: a file or a link already at the path is neither followed nor truncated, and the
    output stays closed with pathTaken() true. */
class OutputFile
{
public:
    explicit OutputFile (const std::string& utf8Path);

    bool isOpen() const { return buffer != nullptr; }
    bool pathTaken() const { return taken; }
    std::ostream& stream() { return out; }

    /** Flushes and closes the file; false when the operating system reported a failure. */
    bool close();

private:
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer;
    std::ostream out{ nullptr };
    bool taken = false;
};
} // namespace orvantide::align::engine
