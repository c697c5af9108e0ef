#pragma once

#include <cstddef>
#include <cstdint>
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

/** Who may write a new file from the moment it exists. */
enum class NewFileAccess
{
    asUmaskAllows,      ///< what the umask lets through (Linux: 0666 less the umask)
    writableByOwnerOnly ///< as keepWritableByOwnerOnly leaves a file (Linux: 0644 less the umask)
};

/** Creates the file at the UTF-8 path for writing; never opens or truncates one that exists.
    Windows files have no such access bits: a new file is never read-only there. [any thread] */
NewFile createNewFile (const std::string& utf8Path, NewFileAccess access = NewFileAccess::asUmaskAllows);

/** Creates the file and closes it at once, for writers that open the path themselves: they then
    open the empty file this call made. [any thread] */
NewFileOutcome claimNewFile (const std::string& utf8Path,
                             NewFileAccess access = NewFileAccess::asUmaskAllows);

/** Gives a file the program hands to another program (Live plays it) the user's normal access:
    writable by its owner alone. Linux keeps the read bits the umask gave it, adds the owner's
    read and write and takes write from the group and others (0644 under the usual umask,
    whatever the umask lets through); Windows takes a read-only attribute off. A link at the
    path is never followed and nothing but a regular file is opened for the change (a FIFO or a
    device at the path is refused at once, without waiting). False when the file's access could
    not be set. [any thread] */
bool keepWritableByOwnerOnly (const std::string& utf8Path);

/** The plain words for an outcome that is not `created`, naming the path. */
std::string describeNewFileFailure (NewFileOutcome outcome, const std::string& utf8Path);

/** The steps of writing a file through the descriptor createNewFile gave, so that what is
    written never goes through the path again (a link put at the name afterwards is never
    followed). Each is false when the system refused it. [the writer's thread] */
bool writeToNewFile (int descriptor, const void* data, std::size_t bytes);
bool seekInNewFile (int descriptor, std::int64_t position);
/** Every byte written so far reaches the disk itself, not only the system's cache. */
bool syncNewFileToDisk (int descriptor);
bool closeNewFile (int descriptor);
/** True when the path still names the regular file that the descriptor writes: nothing (a
    link, another file) has been put at the name since it was created. */
bool newFileIsStillAt (int descriptor, const std::string& utf8Path);

/** For tests: a function called with the path of each file createNewFile has just made,
    before it returns, so that a test can put something else at the name the way another
    program could. Null (the default) for none. [set while no file is being created] */
using NewFileCreatedHook = void (*) (const std::string& utf8Path);
void setNewFileCreatedHookForTesting (NewFileCreatedHook hook);

/** Calls the hook, when one is set; the implementations call it after each creation. */
void noteNewFileCreated (const std::string& utf8Path);
} // namespace orvantide::platform
