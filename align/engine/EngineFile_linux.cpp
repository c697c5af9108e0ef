#include "align/engine/EngineFile.h"

#include <fcntl.h>

namespace orvantide::align::engine
{
    int open_file_descriptor (const NativePath& path, bool forWriting)
    {
        const int flags = forWriting ? (O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC);
        return ::open (path.c_str(), flags, 0666);
    }
}
