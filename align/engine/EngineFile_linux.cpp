/*
 * Linux system calls behind the engine's file opening, no-replace rename and heap trimming, with a
 * hard link plus unlink standing in where renameat2 cannot do the job.
 */
#include "align/engine/EngineFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace orvantide::align::engine
{
int open_file_descriptor (const NativePath& path) { return ::open (path.c_str(), O_RDONLY | O_CLOEXEC); }

MoveOutcome rename_without_replacing (const NativePath& from, const NativePath& to)
{
    if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveOutcome::moved;
    if (errno == EEXIST)
        return MoveOutcome::targetExists;
    // EINVAL comes from a file system that does not know the flag, ENOSYS from a kernel without
    // the call; other errors are final.
    if (errno != EINVAL && errno != ENOSYS)
        return MoveOutcome::failed;

    // A file system without the no-replace rename: a hard link also refuses an existing name.
    if (::link (from.c_str(), to.c_str()) != 0)
        return errno == EEXIST ? MoveOutcome::targetExists : MoveOutcome::failed;
    ::unlink (from.c_str());
    return MoveOutcome::moved;
}

void release_free_heap() { ::malloc_trim (0); }
} // namespace orvantide::align::engine
