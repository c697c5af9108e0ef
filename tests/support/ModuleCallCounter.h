#pragma once

#include "support/ModuleCallKind.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvtest
{
/** Counts the calls a loaded module (a plug-in's .so or DLL) makes to other modules on one
    thread: every slot of its import table (the PLT's slots on Linux, the import address table
    on Windows) is pointed at a small stub that counts the call when it comes from the counted
    thread and jumps on to the function the slot held. The calls of the test program itself,
    and of the module on other threads, are not counted.

    What it sees is the module's boundary: allocations, locks and system calls of code compiled
    into the module itself (the Windows module's static C++ runtime and its winpthreads, whose
    uncontended mutexes never leave the module) are seen only where they call out.

    One counter at a time in a process; it puts the slots back when it goes. Install it, and
    mark the thread, from the same thread that loaded the module. */
class ModuleCallCounter
{
public:
    /** Installs the stubs in the loaded module of this file (UTF-8 path as it was loaded). */
    explicit ModuleCallCounter (const std::string& modulePath);
    ~ModuleCallCounter();

    ModuleCallCounter (const ModuleCallCounter&) = delete;
    ModuleCallCounter& operator= (const ModuleCallCounter&) = delete;

    bool isInstalled() const noexcept { return installed; }
    /** Why the stubs could not be installed; empty once they are. */
    const std::string& problem() const noexcept { return installProblem; }
    /** How many import slots the module has (all of them go through a stub). */
    int importCount() const noexcept { return static_cast<int> (imports.size()); }

    /** From now on, the module's calls on the calling thread are counted; on any other thread
        they are not. Cheap enough to call around every block. */
    static void countCallsOfThisThread() noexcept;
    /** No thread's calls are counted until the next countCallsOfThisThread. */
    static void stopCounting() noexcept;

    /** One imported function the module called on the counted thread, with how often. */
    struct Call
    {
        std::string name;
        std::string library;
        ModuleCallKind kind = ModuleCallKind::unknown;
        std::uint64_t count = 0;
    };

    /** The functions called so far, the most called first. */
    std::vector<Call> calls() const;
    /** The calls so far of one kind. */
    std::uint64_t total (ModuleCallKind kind) const;
    /** "name x count" of every call of a kind that must not happen in real-time code, one
        a line; empty when there is none. */
    std::string describeUnsafeCalls() const;
    /** Forgets the counts so far. */
    void reset() noexcept;

private:
    struct Import
    {
        void** slot = nullptr;
        const void* original = nullptr;
        std::string name;
        std::string library;
        ModuleCallKind kind = ModuleCallKind::unknown;
        bool readOnly = false;
        /** The release hook the slot goes through instead of its stub; -1 for none. */
        int releaseHook = -1;
    };

    bool collectImports (const std::string& modulePath);
    void routeThroughStubs();
    void restoreSlots() noexcept;

    std::vector<Import> imports;
    bool installed = false;
    std::string installProblem;
};
} // namespace orvtest
