/*
 * Counts the calls that one thread makes from a loaded module into others, by replacing the
 * addresses in the module's import slots with routes that count and then pass the call on. The
 * constructor collects the slots, from the import table on Windows and the linkage table's
 * relocations on Linux, and reroutes them; the destructor puts the originals back. Stubs, targets
 * and counts are shared by the whole process, so one counter can be installed at a time. Counting
 * runs between countCallsOfThisThread and stopCounting, and the reports are all drawn from
 * calls().
 */
#include "support/ModuleCallCounter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <sstream>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if ! defined(__x86_64__)
#error "the call stubs are written for x86-64"
#endif

// The stubs, one per import slot, 32 bytes each. A stub compares the calling thread's own
// address (glibc's thread control block at %fs:0x10, which pthread_self returns; Windows'
// thread environment block at %gs:0x30) with the counted thread's, adds 1 to its count when
// they match, and jumps to the function its slot held. It changes only r11 and the flags,
// which no call passes anything in on either system, and leaves the stack as the caller made
// it, so the called function sees the caller's own frame.
#define ORV_CALL_STUB_COUNT 2048
// Two steps are needed so that the argument is expanded before it is quoted: the assembler then
// gets "2048" and not the macro's name.
#define ORV_STRINGIFY_VALUE(x) #x
#define ORV_STRINGIFY(x) ORV_STRINGIFY_VALUE (x)

#if defined(_WIN32)
#define ORV_STUB_THREAD_SELF "movq %gs:0x30, %r11\n"
#define ORV_STUB_SECTION ".section .text$orvstubs,\"xr\"\n"
#define ORV_STUB_END_SECTION ".text\n"
#define ORV_STUB_HIDDEN(symbol) ""
#define ORV_STUB_DATA __attribute__ ((used))
#else
#define ORV_STUB_THREAD_SELF "movq %fs:0x10, %r11\n"
#define ORV_STUB_SECTION ".pushsection .text.orvstubs,\"ax\",@progbits\n"
#define ORV_STUB_END_SECTION ".popsection\n"
#define ORV_STUB_HIDDEN(symbol) ".hidden " symbol "\n"
// Hidden symbols are resolved inside this binary, as the stubs' addressing relative to the
// instruction pointer requires. The used attribute keeps the data even where the compiler sees no
// use of it.
#define ORV_STUB_DATA __attribute__ ((used, visibility ("hidden")))
#endif

// C linkage keeps these names unmangled, so that the assembler text below can refer to them.
extern "C"
{
    /** The counted thread's address as the stubs read it; 0 while nothing is counted. */
    ORV_STUB_DATA std::uintptr_t orv_module_call_thread = 0;
    ORV_STUB_DATA std::uint64_t orv_module_call_counts[ORV_CALL_STUB_COUNT] = {};
    ORV_STUB_DATA const void* orv_module_call_targets[ORV_CALL_STUB_COUNT] = {};
    extern const unsigned char orv_module_call_stubs[];
    extern const unsigned char orv_module_call_stubs_end[];
}

// clang-format off
asm (ORV_STUB_SECTION
     ".balign 32\n"
     ".globl orv_module_call_stubs\n"
     ORV_STUB_HIDDEN ("orv_module_call_stubs")
     "orv_module_call_stubs:\n"
     ".set orv_stub_index, 0\n"
     ".rept " ORV_STRINGIFY (ORV_CALL_STUB_COUNT) "\n"
         ORV_STUB_THREAD_SELF
         "cmpq orv_module_call_thread(%rip), %r11\n"
         "jne 1f\n"
         "lock incq orv_module_call_counts + 8 * orv_stub_index(%rip)\n"
     "1:  jmp *orv_module_call_targets + 8 * orv_stub_index(%rip)\n"
         ".balign 32, 0xcc\n"
         ".set orv_stub_index, orv_stub_index + 1\n"
     ".endr\n"
     ".globl orv_module_call_stubs_end\n"
     ORV_STUB_HIDDEN ("orv_module_call_stubs_end")
     "orv_module_call_stubs_end:\n"
     ORV_STUB_END_SECTION);
// clang-format on

namespace orvtest
{
namespace
{
    constexpr int stubCount = ORV_CALL_STUB_COUNT;
    // This has to equal the alignment in the assembler text, since stubAt finds a stub by
    // multiplying: stub 3 starts at byte 96.
    constexpr std::size_t stubBytes = 32;

    std::atomic<bool> counterInstalled{ false };

    const void* stubAt (std::size_t index) noexcept { return orv_module_call_stubs + index * stubBytes; }

    std::uintptr_t thisThreadsAddress() noexcept;

    // Releases of memory go through hooks of their own instead of stubs, so that a release of a
    // null pointer (a framework's empty heap block going out of scope), which releases
    // nothing and returns at once, is told from one that gives memory back.
    constexpr int releaseHookCount = 16;
    std::atomic<const void*> releaseOriginals[releaseHookCount];
    std::atomic<std::uint64_t> releaseCounts[releaseHookCount];
    std::atomic<std::uint64_t> nullReleaseCounts[releaseHookCount];

    /** Every release function takes the block first; the arguments after it (a size, an
        alignment) are handed on as they came, in the registers both systems pass them in. */
    using ReleaseFunction = void (*) (void*, std::uintptr_t, std::uintptr_t);

    // Each hook number makes a function with an address of its own. That is how a call tells which
    // import it came through, as the arguments say nothing about it.
    template <int hook>
    void releaseHook (void* block, std::uintptr_t second, std::uintptr_t third)
    {
        if (std::atomic_ref<std::uintptr_t> (orv_module_call_thread).load (std::memory_order_relaxed)
            == thisThreadsAddress())
            (block == nullptr ? nullReleaseCounts : releaseCounts)[hook].fetch_add (
                1, std::memory_order_relaxed);

        // The original is called for a null pointer as well, so the module behaves as it would
        // without the hook.
        reinterpret_cast<ReleaseFunction> (releaseOriginals[hook].load()) (block, second, third);
    }

    template <int... hooks>
    constexpr std::array<ReleaseFunction, sizeof...(hooks)>
    makeReleaseHooks (std::integer_sequence<int, hooks...>)
    {
        return { &releaseHook<hooks>... };
    }

    const auto releaseHooks = makeReleaseHooks (std::make_integer_sequence<int, releaseHookCount>());

    std::uintptr_t thisThreadsAddress() noexcept
    {
#if defined(_WIN32)
        std::uintptr_t block = 0; // the thread environment block's own address, as NtCurrentTeb reads it
        asm("movq %%gs:0x30, %0" : "=r"(block));
        return block;
#else
        return static_cast<std::uintptr_t> (pthread_self());
#endif
    }

    // The pointer is stored in one atomic step, so a thread calling through the slot at that
    // moment reads either the old address or the new one, not a mixture.
    void writeSlot (void** slot, const void* value) noexcept
    {
        std::atomic_ref<void*> (*slot).store (const_cast<void*> (value));
    }

    /** Writes a slot of a page that may be read-only, leaving the page as it was. */
    bool writeProtectedSlot (void** slot, const void* value, bool readOnly) noexcept
    {
#if defined(_WIN32)
        // The system reports the protection it replaces, and that value is put back afterwards, so
        // readOnly is not consulted here.
        DWORD previous = 0;

        if (! VirtualProtect (slot, sizeof (void*), PAGE_READWRITE, &previous))
            return false;

        writeSlot (slot, value);
        VirtualProtect (slot, sizeof (void*), previous, &previous);
        return true;
#else
        if (! readOnly)
        {
            writeSlot (slot, value);
            return true;
        }

        const auto pageSize = static_cast<std::uintptr_t> (sysconf (_SC_PAGESIZE));
        // mprotect takes the start of a page. With pages of 4,096 bytes, a slot at 0x7f1234567fd8
        // gives the page 0x7f1234567000.
        auto* page = reinterpret_cast<void*> (reinterpret_cast<std::uintptr_t> (slot) & ~(pageSize - 1));

        if (mprotect (page, pageSize, PROT_READ | PROT_WRITE) != 0)
            return false;

        writeSlot (slot, value);
        mprotect (page, pageSize, PROT_READ);
        return true;
#endif
    }
} // namespace

ModuleCallCounter::ModuleCallCounter (const std::string& modulePath)
{
    // A stub that outgrew its 32 bytes would be padded to 64 and shift all that follow it. The
    // whole block has to measure 2,048 x 32 = 65,536 bytes, or stubAt would point into the middle
    // of a stub.
    if (orv_module_call_stubs_end - orv_module_call_stubs
        != static_cast<std::ptrdiff_t> (stubCount * stubBytes))
    {
        installProblem = "the call stubs are not laid out 32 bytes apart";
        return;
    }

    // The exchange tests and takes the flag in one step, so of two counters made at the same time
    // just one goes on.
    if (counterInstalled.exchange (true))
    {
        installProblem = "another call counter is installed in this process";
        return;
    }

    if (! collectImports (modulePath))
    {
        // The flag is given back, because nothing has been rerouted yet and a later counter may
        // still be installed.
        counterInstalled = false;
        return;
    }

    routeThroughStubs();
}

ModuleCallCounter::~ModuleCallCounter()
{
    // A counter that failed to install leaves the flag alone, as it may belong to another counter
    // that is at work.
    if (! installed)
        return;

    stopCounting();
    restoreSlots();
    // The flag is cleared last. A new counter that started earlier could find stub addresses in
    // the slots and take them for the originals.
    counterInstalled = false;
}

void ModuleCallCounter::countCallsOfThisThread() noexcept
{
    // There is room for one thread: a call from a second thread replaces the first as the counted
    // one.
    std::atomic_ref<std::uintptr_t> (orv_module_call_thread).store (thisThreadsAddress());
}

void ModuleCallCounter::stopCounting() noexcept
{
    std::atomic_ref<std::uintptr_t> (orv_module_call_thread).store (0);
}

void ModuleCallCounter::routeThroughStubs()
{
    // The target first, so that a call of another thread that meets the stub already jumps on
    // to the right function. Targets stay as they are once set.
    int hooksUsed = 0;

    for (std::size_t i = 0; i < imports.size(); ++i)
    {
        std::atomic_ref<const void*> (orv_module_call_targets[i]).store (imports[i].original);

        // There are 16 hooks, so a 17th release import is given none.
        if (imports[i].kind == ModuleCallKind::release && hooksUsed < releaseHookCount)
        {
            imports[i].releaseHook = hooksUsed++;
            releaseOriginals[imports[i].releaseHook].store (imports[i].original);
        }
    }

    // Counts left by an earlier counter under the same indices are cleared before a slot leads to
    // a stub or a hook.
    reset();

    for (std::size_t i = 0; i < imports.size(); ++i)
    {
        // A hook number below 0 stands for an import without a hook, which takes the stub of its
        // own index.
        const auto hook = imports[i].releaseHook;
        const void* route =
            hook >= 0 ? reinterpret_cast<const void*> (releaseHooks[static_cast<std::size_t> (hook)])
                      : stubAt (i);

        if (! writeProtectedSlot (imports[i].slot, route, imports[i].readOnly))
        {
            installProblem = "an import slot of the module could not be written (" + imports[i].name + ")";
            // Only the slots written so far are put back. If the write fails at index 3, imports 0
            // to 2 are kept for restoreSlots and the rest are dropped. The message is built before
            // this, while the failed import's name still exists.
            imports.resize (i);
            restoreSlots();
            imports.clear();
            counterInstalled = false;
            return;
        }
    }

    installed = true;
}

void ModuleCallCounter::restoreSlots() noexcept
{
    // The targets are left as they are, so a thread that is inside a stub at this moment still
    // jumps to the right function.
    for (auto& import : imports)
        writeProtectedSlot (import.slot, import.original, import.readOnly);
}

std::vector<ModuleCallCounter::Call> ModuleCallCounter::calls() const
{
    std::vector<Call> called;

    for (std::size_t i = 0; i < imports.size(); ++i)
    {
        const auto& import = imports[i];

        // One release import can give two entries. Five calls of free, two of them with a null
        // pointer, are reported as "free" with 3 and as "free of a null pointer" with 2, the
        // second one harmless.
        if (import.releaseHook >= 0)
        {
            const auto hook = static_cast<std::size_t> (import.releaseHook);

            if (const auto count = releaseCounts[hook].load(); count != 0)
                called.push_back ({ import.name, import.library, ModuleCallKind::release, count });

            if (const auto count = nullReleaseCounts[hook].load(); count != 0)
                called.push_back (
                    { import.name + " of a null pointer", import.library, ModuleCallKind::harmless, count });
        }
        else if (const auto count = std::atomic_ref<std::uint64_t> (orv_module_call_counts[i]).load();
                 count != 0)
            called.push_back ({ import.name, import.library, import.kind, count });
    }

    // The most frequent calls come first, and those with equal counts stay in the order of the
    // imports.
    std::stable_sort (
        called.begin(), called.end(), [] (const Call& a, const Call& b) { return a.count > b.count; });
    return called;
}

std::uint64_t ModuleCallCounter::total (ModuleCallKind kind) const
{
    std::uint64_t sum = 0;

    // Summing the entries of calls() keeps releases of null pointers out of the release total;
    // they are added under harmless.
    for (const auto& call : calls())
        if (call.kind == kind)
            sum += call.count;

    return sum;
}

std::string ModuleCallCounter::describeUnsafeCalls() const
{
    std::ostringstream text;

    // Harmless and sanitizer calls are left out, so an empty text means that no call of another
    // kind was counted.
    for (const auto& call : calls())
        if (call.kind != ModuleCallKind::harmless && call.kind != ModuleCallKind::sanitizer)
            text << call.name << " (" << moduleCallKindText (call.kind) << ", " << call.library << ") x "
                 << call.count << "\n";

    return text.str();
}

void ModuleCallCounter::reset() noexcept
{
    // All the stubs' counts are cleared, not just those of the imports in use.
    for (auto& count : orv_module_call_counts)
        std::atomic_ref<std::uint64_t> (count).store (0);

    for (int hook = 0; hook < releaseHookCount; ++hook)
    {
        releaseCounts[hook] = 0;
        nullReleaseCounts[hook] = 0;
    }
}

//==============================================================================
#if defined(_WIN32)
namespace
{
    std::wstring wideText (const std::string& utf8)
    {
        // The length of -1 makes the system count the terminating null too: "abc" gives 4, and the
        // resize below brings the text back to 3. A failed conversion gives 0, which the max
        // raises to 1, and the result is empty.
        const int length = MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
        std::wstring wide (static_cast<std::size_t> (std::max (length, 1)), L'\0');
        MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
        wide.resize (wide.size() - 1);
        return wide;
    }

    /** Code, not data: a module's data imports go through the same table. */
    bool isCode (const void* address)
    {
        MEMORY_BASIC_INFORMATION memory{};

        if (VirtualQuery (address, &memory, sizeof (memory)) == 0)
            return false;

        return (memory.Protect
                & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY))
               != 0;
    }
} // namespace

bool ModuleCallCounter::collectImports (const std::string& modulePath)
{
    HMODULE module = nullptr;
    const auto fullPath = wideText (modulePath);
    const auto fileName = wideText (std::filesystem::path (modulePath).filename().string());

    // The full path is tried first, then the bare file name. The lookup adds no reference to the
    // module, so the module has to stay loaded for as long as the counter may write to its slots.
    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, fullPath.c_str(), &module)
        && ! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, fileName.c_str(), &module))
    {
        installProblem = "the module is not loaded: " + modulePath;
        return false;
    }

    auto* base = reinterpret_cast<const unsigned char*> (module);
    const auto& dos = *reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto& headers = *reinterpret_cast<const IMAGE_NT_HEADERS64*> (base + dos.e_lfanew);
    const auto& directory = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];

    if (directory.VirtualAddress == 0)
    {
        installProblem = "the module imports nothing";
        return false;
    }

    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (base + directory.VirtualAddress);
         library->Name != 0;
         ++library)
    {
        const std::string libraryName = reinterpret_cast<const char*> (base + library->Name);
        // The loader overwrites the entries at FirstThunk with the functions' addresses, while
        // those at OriginalFirstThunk still lead to the names.
        const auto namesAt =
            library->OriginalFirstThunk != 0 ? library->OriginalFirstThunk : library->FirstThunk;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA64*> (base + namesAt);
        auto* slots =
            reinterpret_cast<IMAGE_THUNK_DATA64*> (const_cast<unsigned char*> (base) + library->FirstThunk);

        // Both tables run in step, entry for entry, and a zero entry among the names ends them.
        for (; names->u1.AddressOfData != 0; ++names, ++slots)
        {
            auto** slot = reinterpret_cast<void**> (&slots->u1.Function);
            const void* original = *slot;

            // A slot for imported data holds the address of a variable. With a stub's address in
            // its place, the module would read the stub's code as that variable's value.
            if (! isCode (original))
                continue;

            std::string name;

            // An import by number has no name in the table, so number 17 is listed as "#17".
            if (IMAGE_SNAP_BY_ORDINAL64 (names->u1.Ordinal))
            {
                name.assign (1, '#');
                name += std::to_string (IMAGE_ORDINAL64 (names->u1.Ordinal));
            }
            else
                name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*> (base + names->u1.AddressOfData)->Name;

            imports.push_back ({ slot, original, name, libraryName, kindOfModuleCall (name, libraryName) });
        }
    }

    // Each import needs the stub of its own index, so 2,048 imports still fit and 2,049 are
    // refused before any slot is changed.
    if (imports.size() > static_cast<std::size_t> (stubCount))
    {
        installProblem = "the module has more imports than there are stubs";
        imports.clear();
        return false;
    }

    return true;
}
#else
namespace
{
    struct ModuleSearch
    {
        std::filesystem::path path;
        ElfW (Addr) base = 0;
        const ElfW (Phdr) * headers = nullptr;
        int headerCount = 0;
        bool found = false;

        // Tells whether an address lies in one of the module's loaded segments. The end is
        // exclusive: a segment at offset 0x1000 with 0x200 bytes reaches up to offset 0x11ff.
        bool contains (const void* address) const noexcept
        {
            const auto at = reinterpret_cast<ElfW (Addr)> (address);

            for (int i = 0; i < headerCount; ++i)
                if (headers[i].p_type == PT_LOAD && at >= base + headers[i].p_vaddr
                    && at < base + headers[i].p_vaddr + headers[i].p_memsz)
                    return true;

            return false;
        }
    };

    int visitModule (dl_phdr_info* info, std::size_t, void* data)
    {
        auto& search = *static_cast<ModuleSearch*> (data);
        std::error_code error;

        // Files are compared by identity and not by spelling, so a link or a relative path to the
        // same library matches. Entries without a name are passed over.
        if (info->dlpi_name == nullptr || *info->dlpi_name == 0
            || ! std::filesystem::equivalent (info->dlpi_name, search.path, error))
            return 0;

        search.base = info->dlpi_addr;
        search.headers = info->dlpi_phdr;
        search.headerCount = info->dlpi_phnum;
        search.found = true;
        // A value other than 0 ends the walk through the loaded modules.
        return 1;
    }
} // namespace

bool ModuleCallCounter::collectImports (const std::string& modulePath)
{
    ModuleSearch search;
    search.path = modulePath;
    dl_iterate_phdr (visitModule, &search);

    if (! search.found)
    {
        installProblem = "the module is not loaded: " + modulePath;
        return false;
    }

    const ElfW (Dyn)* dynamic = nullptr;
    // Without such a segment both ends stay 0, so no slot falls into the range and none is treated
    // as read-only.
    ElfW (Addr) relroStart = 0, relroEnd = 0;

    for (int i = 0; i < search.headerCount; ++i)
    {
        const auto& header = search.headers[i];

        if (header.p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW (Dyn)*> (search.base + header.p_vaddr);
        else if (header.p_type == PT_GNU_RELRO)
        {
            relroStart = search.base + header.p_vaddr;
            relroEnd = relroStart + header.p_memsz;
        }
    }

    if (dynamic == nullptr)
    {
        installProblem = "the module has no dynamic section";
        return false;
    }

    // The loader has moved most of these addresses to where the module lies; those it left
    // are offsets from the module's base.
    const auto at = [&search] (ElfW (Addr) address)
    { return address < search.base ? address + search.base : address; };
    ElfW (Addr) relocations = 0, symbols = 0, strings = 0;
    std::size_t relocationBytes = 0;
    bool relocationsWithAddend = false;

    for (auto* entry = dynamic; entry->d_tag != DT_NULL; ++entry)
    {
        switch (entry->d_tag)
        {
            case DT_JMPREL:
                relocations = at (entry->d_un.d_ptr);
                break;
            case DT_PLTRELSZ:
                relocationBytes = entry->d_un.d_val;
                break;
            case DT_PLTREL:
                relocationsWithAddend = entry->d_un.d_val == DT_RELA;
                break;
            case DT_SYMTAB:
                symbols = at (entry->d_un.d_ptr);
                break;
            case DT_STRTAB:
                strings = at (entry->d_un.d_ptr);
                break;
            default:
                break;
        }
    }

    // The loop below reads relocations in the form with an addend, so a table of the other form is
    // refused and not misread.
    if (relocations == 0 || symbols == 0 || strings == 0 || ! relocationsWithAddend)
    {
        installProblem = "the module has no procedure linkage table of the expected form";
        return false;
    }

    const auto* relocation = reinterpret_cast<const ElfW (Rela)*> (relocations);
    const auto* symbolTable = reinterpret_cast<const ElfW (Sym)*> (symbols);
    const auto* stringTable = reinterpret_cast<const char*> (strings);

    // The table's size is given in bytes. An entry takes 24 of them, so 240 bytes make 10
    // relocations.
    for (std::size_t i = 0; i < relocationBytes / sizeof (ElfW (Rela)); ++i)
    {
        if (ELF64_R_TYPE (relocation[i].r_info) != R_X86_64_JUMP_SLOT)
            continue;

        // The relocation holds the slot's offset from the module's base, not its address.
        auto** slot = reinterpret_cast<void**> (search.base + relocation[i].r_offset);
        const auto slotAddress = reinterpret_cast<ElfW (Addr)> (slot);
        const std::string name = stringTable + symbolTable[ELF64_R_SYM (relocation[i].r_info)].st_name;
        const void* original = *slot;

        // The module's own exported functions that it calls through its table: not a call
        // to another module.
        if (search.contains (original))
            continue;

        Dl_info where{};
        // The library is named after the file the function was found in, without its folders, or
        // "?" when the loader can't place the address.
        std::string library = dladdr (original, &where) != 0 && where.dli_fname != nullptr
                                  ? std::filesystem::path (where.dli_fname).filename().string()
                                  : std::string ("?");

        // A module linked to bind at load keeps its slots read-only: they are opened one at a
        // time while they are written.
        const bool readOnly = slotAddress >= relroStart && slotAddress < relroEnd;
        imports.push_back ({ slot, original, name, library, kindOfModuleCall (name, library), readOnly });
    }

    if (imports.size() > static_cast<std::size_t> (stubCount))
    {
        installProblem = "the module has more imports than there are stubs";
        imports.clear();
        return false;
    }

    return true;
}
#endif
} // namespace orvtest
