#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace orvantide::bridge
{
/** The threads now applying a parameter change of the host, by id: the VST3 wrapper's mark that
    keeps such a change from going back to the host as the plug-in's own. It takes the place of
    a thread_local flag: in a module loaded at run time a thread's first touch of a thread-local
    allocates (glibc's __tls_get_addr, mingw-w64's emulated thread-locals), and the wrapper reads
    the mark on any thread that tells it of a parameter change. Lock-free, no allocation, no
    system call. [any thread] */
class HostChangeThreads
{
public:
    /** More threads than a host applies changes on at once. */
    static constexpr int capacity = 64;

    /** Marks the calling thread for as long as it lives. A thread that finds every slot taken
        stays unmarked: its change still applies, and the host hears it back. */
    class Mark
    {
    public:
        explicit Mark (HostChangeThreads& threads) noexcept;
        ~Mark();

        Mark (const Mark&) = delete;
        Mark& operator= (const Mark&) = delete;

        bool isHeld() const noexcept { return slot != nullptr; }

    private:
        std::atomic<juce::Thread::ThreadID>* slot;
    };

    /** True while the calling thread holds a mark. */
    bool includesThisThread() const noexcept;

private:
    std::atomic<juce::Thread::ThreadID>* claim() noexcept;

    std::array<std::atomic<juce::Thread::ThreadID>, capacity> slots{};
};
} // namespace orvantide::bridge
