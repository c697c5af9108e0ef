#include "align/engine/EngineFile.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

namespace orvantide::align::engine
{
    int open_file_descriptor (const NativePath& path, bool forWriting)
    {
        const int flags = forWriting ? (_O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT)
                                     : (_O_RDONLY | _O_BINARY | _O_NOINHERIT);
        int fd = -1;
        if (::_wsopen_s (&fd, path.c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0)
            return -1;
        return fd;
    }
}
