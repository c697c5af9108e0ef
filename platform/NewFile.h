#pragma once

#include <string>

/** Creating the files the program writes: only a name that is free is taken, a link already at
    the name is never followed, and the handle is not inherited by child processes. A file or
    link planted at an output path therefore makes the write fail instead of redirecting it.
    Linux: NewFile_linux.cpp (O_CREAT | O_EXCL | O_NOFOLLOW); Windows: NewFile_windows.cpp
    (CREATE_NEW, the link opened as itself). */
namespace orvantide::platform
{
enum class NewFileOutcome
{
    created,
    pathTaken, ///< something (a file, a folder, a link) is already at the path; it was left as it was
    failed     ///< no such folder, no right to write there, no room
};

struct NewFile
{
    NewFileOutcome outcome = NewFileOutcome::failed;
    /** An open, write-only C runtime descriptor when created, else -1; the caller closes it. */
    int descriptor = -1;
};

/** Creates the file at the UTF-8 path for writing; never opens or truncates one that exists.
    [any thread] */
NewFile createNewFile (const std::string& utf8Path);

/** Creates the file and closes it at once, for writers that open the path themselves: they then
    open the empty file this call made. [any thread] */
NewFileOutcome claimNewFile (const std::string& utf8Path);

/** Gives a file the program hands to another program (Live plays it) the user's normal access:
    writable by its owner alone. Linux keeps the read bits the umask gave it, adds the owner's
    read and write and takes write from the group and others (0644 under the usual umask,
    whatever the umask lets through); Windows takes a read-only attribute off. A link at the
    path is never followed. False when the file's access could not be set. [any thread] */
bool keepWritableByOwnerOnly (const std::string& utf8Path);

/** The plain words for an outcome that is not `created`, naming the path. */
std::string describeNewFileFailure (NewFileOutcome outcome, const std::string& utf8Path);
} // namespace orvantide::platform
