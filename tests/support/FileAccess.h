#pragma once

#include <juce_core/juce_core.h>

#if ! defined(_WIN32)
#include <sys/stat.h>
#endif

namespace orvtest
{
/** Whether the file can be written by its owner alone: on Linux its owner may read and write it
    and neither its group nor others may write it; on Windows it is not read-only. */
inline bool isWritableByOwnerOnly (const juce::File& file)
{
#if defined(_WIN32)
    return file.existsAsFile() && file.hasWriteAccess();
#else
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)
           && (info.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR)
           && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
#endif
}

/** Whether the folder can be written into by its owner alone: on Linux neither its group nor
    others may write into it; on Windows it is a folder. */
inline bool isFolderWritableByOwnerOnly (const juce::File& folder)
{
#if defined(_WIN32)
    return folder.isDirectory();
#else
    struct stat info
    {
    };
    return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
           && (info.st_mode & S_IRWXU) == S_IRWXU && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
#endif
}

/** For the life of the object the process creates files with a umask that lets the group's
    write through (002), so that a test sees a file the program did not make private. Nothing
    on Windows. */
class ScopedGroupWritableUmask
{
public:
#if defined(_WIN32)
    ScopedGroupWritableUmask() {}
    ~ScopedGroupWritableUmask() {}
#else
    ScopedGroupWritableUmask()
        : previous (::umask (002))
    {
    }

    ~ScopedGroupWritableUmask() { ::umask (previous); }

private:
    mode_t previous;
#endif

    JUCE_DECLARE_NON_COPYABLE (ScopedGroupWritableUmask)
};

/** For the life of the object the process creates files with the given umask (0 lets every
    bit of a new file's mode through). Nothing on Windows, which has no umask. */
class ScopedUmask
{
public:
#if defined(_WIN32)
    explicit ScopedUmask (int) {}
    ~ScopedUmask() {}
#else
    explicit ScopedUmask (int mask)
        : previous (::umask (static_cast<mode_t> (mask)))
    {
    }

    ~ScopedUmask() { ::umask (previous); }

private:
    mode_t previous;
#endif

    JUCE_DECLARE_NON_COPYABLE (ScopedUmask)
};
} // namespace orvtest
