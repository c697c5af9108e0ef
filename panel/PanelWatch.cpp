/*
 * Logs when the message thread is slow and when a panel waits long for an answer. A low-priority
 * thread keeps at most one ping open on the message thread and looks at it about every 50 ms; a
 * ping open for a second or more is logged as stuck, a late answer as a stall. The note methods
 * time answers and waits, and supply the front window and last action for the stall lines. Both
 * threads write through log, whose lock keeps their lines apart.
 */
#include "panel/PanelWatch.h"

#include "platform/PanelWindow.h"

#include <cmath>

namespace orvantide::panel
{
namespace
{
    constexpr int pingIntervalMs = 50;
    constexpr double lateAnswerMs = 150.0;
    constexpr double slowLiveAnswerMs = 300.0;
    constexpr double longFindingMs = 1000.0;
    constexpr juce::int64 largestLog = 1048576;

    juce::String lineStamp()
    {
        const auto time = juce::Time::getCurrentTime();
        return time.formatted ("%Y-%m-%d %H:%M:%S.")
               + juce::String (time.getMilliseconds()).paddedLeft ('0', 3);
    }

    juce::String wholeMs (double ms) { return juce::String ((juce::int64) std::llround (ms)) + "ms"; }
} // namespace

PanelWatch::PanelWatch (const juce::File& dataFolder, Clock clockToUse)
    : juce::Thread ("Orvantide panel watch")
    , file (dataFolder.getChildFile ("diagnostics").getChildFile ("responsiveness.log"))
    , clock (clockToUse ? std::move (clockToUse)
                        : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
    // Started in the body, once file and clock are set, because run uses both. The clock is called
    // from this thread and from the message thread, so one passed in has to allow that.
    startThread (juce::Thread::Priority::low);
}

PanelWatch::~PanelWatch()
{
    // The exit flag must be set before the signal: an idle thread waits without a limit and looks
    // at the flag when it wakes.
    signalThreadShouldExit();
    wake.signal();
    stopThread (-1);
}

double PanelWatch::now() const { return clock(); }

void PanelWatch::setActive (bool shouldBeActive)
{
    if (! active.exchange (shouldBeActive) && shouldBeActive)
        wake.signal();
}

void PanelWatch::run()
{
    while (! threadShouldExit())
    {
        // Going inactive does not abandon an open ping; the thread keeps checking it and sleeps
        // once it is answered.
        if (! active.load() && ! pingPending.load())
        {
            wake.wait (-1);
            continue;
        }

        if (pingPending.load())
        {
            const auto elapsed = now() - pingTime.load();
            // 2340 ms gives 2, so a long silence adds about one line per full second, not one per
            // pass.
            const auto seconds = (int) (elapsed / 1000.0);

            if (seconds > 0 && stuckSecondsLogged.load() < seconds)
            {
                stuckSecondsLogged = seconds;
                log ("stuck " + wholeMs (elapsed) + " (the app is not answering)");
            }
        }
        else
        {
            postPing();
        }

        wake.wait (pingIntervalMs);
    }

    alive->store (false);
}

void PanelWatch::postPing()
{
    const auto postedAt = now();
    // Set before the post, because the message thread may answer at once; set afterwards, it could
    // overwrite the answer's false, and no further ping would go out.
    pingPending = true;
    pingTime = postedAt;
    stuckSecondsLogged = 0;

    // The watch thread measures how long the message thread takes to answer, so it never
    // waits for it; the shared alive flag drops a ping answered after the watch.
    juce::MessageManager::callAsync (
        [this, postedAt, aliveShare = alive]
        {
            if (aliveShare->load())
                answerPing (postedAt);
        });
}

// [message thread]
void PanelWatch::answerPing (double postedAtMs)
{
    const auto delay = now() - postedAtMs;

    if (delay > lateAnswerMs)
        log ("stall " + wholeMs (delay) + " front=" + front + " last=" + last);

    pingPending = false;
}

void PanelWatch::log (const juce::String& text)
{
    const juce::ScopedLock lock (logLock);
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory())
        return;

    // Past 1 MiB the whole log is deleted and starts again with this line.
    if (file.getSize() > largestLog)
        file.deleteFile();

    juce::FileOutputStream stream (file);

    if (stream.openedOk())
        stream.writeText (lineStamp() + " " + text + "\r\n", false, false, nullptr);
}

void PanelWatch::noteAction (Product product, const juce::String& action)
{
    lastAction[(int) product] = { action, now() };
    last = action;
}

void PanelWatch::noteScreen (Product product, const juce::String& screenWord)
{
    auto& pending = lastAction[(int) product];
    auto& timing = screen[(int) product];
    const auto at = now();

    // The time is cleared at the first screen report, so an action is measured once: taken at 5000
    // and answered at 5420 it logs 420ms, answered at 5250 it logs nothing.
    if (pending.timeMs > 0.0)
    {
        if (at - pending.timeMs > slowLiveAnswerMs)
            log (juce::String ("answer ") + productWord (product) + " " + pending.word + " -> " + screenWord
                 + " " + wholeMs (at - pending.timeMs));
        pending.timeMs = 0.0;
    }

    if (screenWord != timing.word)
    {
        if (timing.findingSinceMs > 0.0 && at - timing.findingSinceMs > longFindingMs)
            log (juce::String ("wait ") + productWord (product) + " " + timing.word + " "
                 + wholeMs (at - timing.findingSinceMs) + " -> " + screenWord);

        timing.word = screenWord;
        // Repeated "finding" reports do not get here, so the wait counts from the first one.
        timing.findingSinceMs = screenWord == "finding" ? at : 0.0;
    }
}

void PanelWatch::noteFront (const juce::String& name)
{
    if (name == front)
        return;

    front = name;
    log ("front " + name);
}

bool isLiveWindow (const juce::String& bundleId, const juce::String& processName)
{
    return platform::isLiveApp (bundleId.toStdString(), processName.toStdString());
}

bool isScreenshotTool (const juce::String& bundleId, const juce::String& processName)
{
    static const juce::StringArray tools{
        "screenclippinghost.exe", "snippingtool.exe", "screensketch.exe", "sharex.exe", "greenshot.exe"
    };
    return bundleId == "com.apple.screencaptureui" || bundleId == "com.apple.Screenshot"
           || tools.contains (processName.toLowerCase());
}
} // namespace orvantide::panel
