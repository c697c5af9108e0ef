/*
 * Windows calls behind the engine's file opening, no-replace rename and heap release, with system
 * errors reduced to -1 or a MoveOutcome.
 */
#include "align/engine/EngineFile.h"

#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace orvantide::align::engine
{
int open_file_descriptor (const NativePath& path)
{
    int fd = -1;
    // Without _O_BINARY the C runtime would turn CR LF into LF and stop at a Ctrl-Z byte, which
    // would corrupt raw sample data.
    if (::_wsopen_s (
            &fd, path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD | _S_IWRITE)
        != 0)
        return -1;
    return fd;
}

MoveOutcome rename_without_replacing (const NativePath& from, const NativePath& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (::MoveFileExW (from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0)
        return MoveOutcome::moved;
    const auto error = ::GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? MoveOutcome::targetExists
                                                                       : MoveOutcome::failed;
}

void release_free_heap() { ::_heapmin(); }
} // namespace orvantide::align::engine
