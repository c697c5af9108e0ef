#pragma once

#include <string>

/** Creating the folders that hold the files the program hands to another program (Live plays
    them). Linux: NewFolder_linux.cpp; Windows: NewFolder_windows.cpp. */
namespace orvantide::platform
{
/** Creates the folder at the UTF-8 path and every missing folder above it, each writable by its
    owner alone: Linux makes each with mode 0755, which a umask can only narrow, so neither the
    group nor others may ever write into it (0755 under the usual umask, 0700 under 077). A
    folder already there keeps its access; a link to a folder counts as the folder. Windows has
    no umask: the folders take the access their parent hands down. True when the path names a
    folder afterwards. [any thread] */
bool createFoldersWritableByOwnerOnly (const std::string& utf8Path);
} // namespace orvantide::platform
