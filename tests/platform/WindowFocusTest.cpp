/*
 * Runs forceToForeground against a fake desktop that logs each call that would change something,
 * and compares the log with the exact order expected. The fake models the foreground lock: a
 * request is refused unless plain requests take or our input is joined to the other thread. A
 * table sets up the desktop for each case and states whether our window ends in front. Two short
 * tests cover a zero window and the absence of system calls outside Windows.
 */
#include "platform/WindowFocus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orvantide::platform::forceToForeground;
using orvantide::platform::IForegroundCalls;

namespace
{
// The values are arbitrary but distinct, so the log and the final front window show which side was
// meant.
constexpr std::uintptr_t ours = 0x100, theirs = 0x200;
constexpr std::uint32_t ourThread = 7, theirThread = 9;

/** A desktop with one of our windows and perhaps a foreground window of another thread; the
    calls that change something are written down in order. */
class RecordingCalls final : public IForegroundCalls
{
public:
    bool windowExists = true;
    bool minimised = false;
    /** Whether a plain foreground request takes: while it does not, the window only comes to
        the front while our input is joined to the foreground window's thread. */
    bool plainRequestTakes = true;
    // At the start another thread's window is in front, the usual state when a raise is needed.
    std::uintptr_t front = theirs;
    std::uint32_t frontThread = theirThread;
    bool joinTakes = true;
    std::vector<std::string> calls;

    // Zero and foreign handles are never windows here, whatever windowExists says.
    bool isWindow (std::uintptr_t window) override { return window == ours && windowExists; }
    bool isMinimised (std::uintptr_t) override { return minimised; }
    void restore (std::uintptr_t) override { calls.push_back ("restore"); }

    bool setForeground (std::uintptr_t window) override
    {
        calls.push_back ("setForeground");
        // The request is logged before it is refused, so failed attempts appear in the expected
        // lists as well.
        if (! plainRequestTakes && ! joined)
            return false;
        front = window;
        // The front thread changes along with the front window, so a later windowThread call for
        // our window gives 7, no longer 9.
        frontThread = ourThread;
        return true;
    }

    std::uintptr_t foregroundWindow() override { return front; }
    // Only the front window has a known thread; with nothing in front, the table sets both values
    // to 0.
    std::uint32_t windowThread (std::uintptr_t window) override { return window == front ? frontThread : 0; }
    std::uint32_t currentThread() override { return ourThread; }

    bool attachThreadInput (std::uint32_t thread, std::uint32_t toThread, bool attach) override
    {
        calls.push_back ((attach ? "attach " : "detach ") + std::to_string (thread) + ">"
                         + std::to_string (toThread));
        // A refused join leaves joined as it was, so the raise that follows is refused too.
        if (! joinTakes)
            return false;
        joined = attach;
        return true;
    }

    void bringToTop (std::uintptr_t) override { calls.push_back ("bringToTop"); }
    void setActive (std::uintptr_t) override { calls.push_back ("setActive"); }

    bool joined = false;
};
} // namespace

TEST (WindowFocus, AWindowComesToTheFrontPastTheForegroundLock)
{
    struct Case
    {
        const char* what;
        bool exists, minimised, plainTakes;
        std::uintptr_t front;
        std::uint32_t frontThread;
        bool joinTakes;
        std::vector<std::string> calls;
        bool inFront;
    };

    // The first request is refused, 7 is joined to 9, and the second request then takes. The
    // detach still names 9 although thread 7 is in front by then, so the thread has to be
    // remembered from before the raise.
    const std::vector<std::string> joinedRaise = { "setForeground", "attach 7>9", "bringToTop",
                                                   "setForeground", "setActive",  "detach 7>9" };
    // A join is tried only if another thread owns the front window: with nothing in front, or our
    // own thread there, the remaining steps run without it. A refused join is not followed by a
    // detach. The last row is minimised as well, yet a window that no longer exists is not even
    // restored.
    const Case cases[] = {
        { "granted at once", true, false, true, theirs, theirThread, true, { "setForeground" }, true },
        { "minimised, restored first",
          true,
          true,
          true,
          theirs,
          theirThread,
          true,
          { "restore", "setForeground" },
          true },
        { "locked, another thread in front",
          true,
          false,
          false,
          theirs,
          theirThread,
          true,
          joinedRaise,
          true },
        { "locked, nothing in front",
          true,
          false,
          false,
          0,
          0,
          true,
          { "setForeground", "bringToTop", "setForeground", "setActive" },
          false },
        { "locked, our own thread in front",
          true,
          false,
          false,
          theirs,
          ourThread,
          true,
          { "setForeground", "bringToTop", "setForeground", "setActive" },
          false },
        { "locked, the join refused: nothing to part",
          true,
          false,
          false,
          theirs,
          theirThread,
          false,
          { "setForeground", "attach 7>9", "bringToTop", "setForeground", "setActive" },
          false },
        { "no longer a window", false, true, true, theirs, theirThread, true, {}, false },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh fake, so neither the log nor a join carries over.
        RecordingCalls calls;
        calls.windowExists = c.exists;
        calls.minimised = c.minimised;
        calls.plainRequestTakes = c.plainTakes;
        calls.front = c.front;
        calls.frontThread = c.frontThread;
        calls.joinTakes = c.joinTakes;

        forceToForeground (ours, calls);

        EXPECT_EQ (calls.calls, c.calls) << c.what;
        // This follows from the fake's rules: without a join, a locked desktop refuses the second
        // request as it did the first.
        EXPECT_EQ (calls.front == ours, c.inFront) << c.what;
        EXPECT_FALSE (calls.joined) << c.what << ": our input is never left joined";
    }
}

TEST (WindowFocus, NoWindowGivenDoesNothing)
{
    RecordingCalls calls;
    forceToForeground (0, calls);
    EXPECT_TRUE (calls.calls.empty());
}

#if ! defined(_WIN32)
TEST (WindowFocus, LinuxRaisesItsOwnWindowsThroughJuce)
{
    // A null result tells callers that there is no such set of calls on this platform.
    EXPECT_EQ (orvantide::platform::systemForegroundCalls(), nullptr);
}
#endif
