#pragma once

#include <string>

/** Handing files, folders, addresses and programs to the desktop. What is handed over travels
    as one argument and never through a shell, so that no character of a path or address (a
    "$(...)", a backtick, a quote, a space) is read as anything but itself. Each call returns
    once the opener or program is started and does not wait for it; what it starts lives on by
    itself, after this program too.
    Linux: DesktopOpen_linux.cpp (xdg-open found on PATH, started detached with an argument
    vector); Windows: DesktopOpen_windows.cpp (ShellExecuteW, SHOpenFolderAndSelectItems). */
namespace orvantide::platform
{
/** Opens an absolute file or folder path (UTF-8), or a web or mail address, in the program the
    desktop has for it. False when nothing could be started. [message thread] */
bool openWithDesktop (const std::string& pathOrAddress);

/** Shows an absolute path in the file manager: a folder opened, a file's folder opened (on
    Windows with the item selected). False when nothing could be started. [message thread] */
bool revealInFileManager (const std::string& utf8Path);

/** Starts the program file at the absolute UTF-8 path with no arguments, on its own (Live).
    False when it could not be started. [message thread] */
bool startProgram (const std::string& utf8ProgramPath);
} // namespace orvantide::platform
