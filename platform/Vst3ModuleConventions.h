#pragma once

#include "platform/DynamicLibrary.h"

#include <string>

namespace orvantide::platform
{
/** The folder inside a VST3 bundle's "Contents" that holds this platform's module
    ("x86_64-linux" on Linux, "x86_64-win" on Windows). */
std::string vst3ArchitectureFolderName();

/** The module file's name inside that folder for a bundle folder of the given name: on Linux
    the name without ".vst3" plus ".so", on Windows the bundle's own name. */
std::string vst3ModuleFileName (const std::string& bundleFolderName);

/** The folder of VST3 plug-ins installed for this user alone (UTF-8): the local application
    data's "Programs/Common/VST3" on Windows, "~/.vst3" on Linux; empty when the user's folders
    cannot be found. */
std::string perUserVst3Folder();

/** The folder of VST3 plug-ins installed for every user (UTF-8): the Program Files folder's
    "Common Files/VST3" on Windows, "/usr/lib/vst3" on Linux; empty when it cannot be found. */
std::string sharedVst3Folder();

/** Runs the module's start-up export when it has one (Linux "ModuleEntry", called with the
    library handle; Windows "InitDll"). False when the module refused to start: it must then not
    be used, and its exit export is not called. */
bool enterVst3Module (DynamicLibrary& library);

/** Runs the module's shut-down export when it has one (Linux "ModuleExit", Windows "ExitDll"). */
void exitVst3Module (DynamicLibrary& library);
} // namespace orvantide::platform
