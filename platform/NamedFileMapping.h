#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvantide::platform
{
/** One read/write view of a named region of shared memory that other processes of the same
    user open under the same name: the KIVO lane and preview regions between the main program
    and the bridge plug-in.

    Opening creates the region when nobody has it and opens it otherwise; the two are not told
    apart. A region nobody else maps comes up zero-filled, and it lives while any process maps
    it, so one side can close and open again without losing what the other still holds.

    The name is the Windows object name ("Local\..."). On Windows it is a pagefile-backed file
    mapping of that name. On Linux it is a POSIX shared-memory object private to the user: the
    name with its slashes and backslashes dropped, then "-" and the user id ("/<name>-<uid>"),
    created with mode 0600 and refused when another user owns it. Every process holds a shared
    lock on the object while it maps it; the last one to close removes the name, and one that
    finds the object unlocked (its last user ended without closing) clears it first.

    Open and close make system calls and may wait briefly for another process inside its own
    open or close: never call them on an audio thread. Reading and writing through data() is
    free of calls and locks. One object is used by one thread at a time. This code carries no
    JUCE, so that the bridge plug-in can link it. */
class NamedFileMapping
{
public:
    NamedFileMapping() = default;

    /** Unmaps the view and closes the region. */
    ~NamedFileMapping();

    NamedFileMapping (const NamedFileMapping&) = delete;
    NamedFileMapping& operator= (const NamedFileMapping&) = delete;

    /** Closes whatever was open, clears the last error, then creates or opens the region of
        this name and maps its first byteCount bytes for reading and writing. False with the
        last error set when that fails: "invalid shared region name" for a name that gives no
        object name, else the failing system call's name, " failed (", its error code in
        decimal and ")". */
    bool open (const std::string& name, std::size_t byteCount);

    /** Unmaps the view, then closes the region; nothing when it is not open. */
    void close();

    bool isOpen() const noexcept { return view != nullptr; }

    /** The mapped bytes, or nullptr when not open. */
    void* data() const noexcept { return view; }

    /** The number of mapped bytes; 0 when not open. */
    std::size_t size() const noexcept { return viewSize; }

    /** Why the last open failed; empty after a successful one. */
    const std::string& lastError() const noexcept { return error; }

    /** The name the system knows the region by: on Linux the shared-memory object name built
        from the given name ("/<name>-<uid>"), on Windows the name itself. Empty when the name
        gives none (then open refuses it). */
    static std::string systemObjectName (const std::string& name);

private:
    bool openSystemObject (const std::string& objectName, std::size_t byteCount);
    void setError (const char* function, unsigned long code);

    void* view = nullptr;
    std::size_t viewSize = 0;

    /** The system's handle of the region: the file descriptor on Linux, the mapping handle on
        Windows; -1 when closed. */
    std::intptr_t handle = -1;

    std::string objectName;
    std::string error;
};
} // namespace orvantide::platform
