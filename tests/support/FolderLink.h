#pragma once

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace orvtest
{
/** Makes `link` a symbolic link to the folder `target` (a path as the link holds it: absolute,
    or relative to the link's folder, like ".."). False where the system makes none: wine takes
    the call and makes nothing, so a test of links has nothing to show there. */
inline bool makeFolderLink (const juce::File& link, const juce::String& target)
{
#if JUCE_WINDOWS
    const auto made =
        ::CreateSymbolicLinkW (link.getFullPathName().toWideCharPointer(),
                               target.replaceCharacter ('/', '\\').toWideCharPointer(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    return made != 0 && link.isDirectory();
#else
    return juce::File::createSymbolicLink (link, target, false) && link.isDirectory();
#endif
}
} // namespace orvtest
