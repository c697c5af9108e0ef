#pragma once

#include <string>

namespace orvantide::platform
{
/** The User Library named in the text of Live's "Library.cfg": of the first element
    "UserLibrary" (any case, the root first, then depth-first), the last "ProjectPath" and
    "ProjectName" values of its children, joined, when both are given, the path is absolute
    and names an existing folder. Empty otherwise.

    A path or name that holds "..", and a name that is itself an absolute path, are refused
    (empty), so that a crafted file cannot point the installer, which deletes old script
    folders in the User Library, somewhere else.
    Absolute means beginning with a backslash or a drive colon as Live on Windows writes it,
    and on this system also beginning with "/". Keeps no state. [any thread] */
std::string userLibraryFromLibraryCfg (const std::string& libraryCfgText);
} // namespace orvantide::platform
