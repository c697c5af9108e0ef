/*
 * Keeps a busy flag raised while the aligner plug-in works and lowers it from a polling timer. A
 * start, moved to the message thread if needed, raises the flag, tells the panel and replaces the
 * Watch. Each tick feeds the process's CPU time to a detector and, for Sync Vx, also judges the
 * window's text until that proves unreadable. Both ways end in vocAlignWentQuiet, which frees
 * Apply and posts the Watch's deletion. The Watch works on its owner's sources and reports by
 * reference, while posted calls reach the owner through a weak pointer.
 */
#include "app/telva/AlignerQuietWatch.h"

#include "platform/ProcessControl.h"

using namespace orvantide::messages;

namespace orvantide::app
{
namespace
{
    constexpr double readEverySeconds = 0.25;
    constexpr double limitSeconds = 120.0;
    constexpr double inSyncHoldSeconds = 1.0;
    constexpr double unreadableSeconds = 10.0;
    const juce::String unreadable = "window could not be read; the CPU check decides";
    const juce::String stillWorkingOutcome = "still working; Apply is free anyway";

    juce::String oneDecimal (double seconds) { return juce::String (seconds, 1); }
} // namespace

/** One watch: a timer (100 ms in the product) over the CPU-quiet detector and the window's
    text. */
class AlignerQuietWatch::Watch final : public juce::Timer
{
public:
    Watch (AlignerQuietWatch& ownerToUse)
        : owner (ownerToUse)
        , started (owner.sources.nowSeconds())
    {
        // A tick of 0 ms or less becomes 1 ms.
        startTimer (juce::jmax (1, owner.sources.tickMs));
    }

    void timerCallback() override
    {
        const auto t = owner.sources.nowSeconds() - started;
        const auto cpu = owner.sources.cpuSeconds();
        // A negative reading means that no CPU time is available and counts as giving up, so a
        // watch that relies on the CPU ends at once. The detector is fed while the Sync Vx text
        // still decides too, so its samples reach back to the start if the CPU takes over.
        const auto verdict = cpu < 0.0 ? CpuQuietDetector::giveUp : detector.addSample (t, cpu);

        if (! owner.syncVxActive || cpuDecides)
        {
            if (verdict == CpuQuietDetector::keepWatching)
                return;

            stopTimer();

            if (owner.syncVxActive)
                owner.reports.captureLog ("Apply guard: CPU check freed Apply after " + oneDecimal (t)
                                          + " s");

            // Any verdict but quiet is passed on as still working; Apply is freed either way.
            owner.vocAlignWentQuiet (t, verdict != CpuQuietDetector::quiet);
            return;
        }

        // The text is read less often than the timer ticks. lastTextRead starts at -1, so the
        // first tick reads; after a read at 0.1 s, the ticks at 0.2 and 0.3 s return here and the
        // one at 0.4 s reads again.
        if (t - lastTextRead < readEverySeconds)
            return;

        lastTextRead = t;
        const auto text = owner.sources.windowText().trim();
        juce::String outcome;

        // The limit is tested first, so it ends the watch whatever the window shows. Below it,
        // blank text is tolerated for 10 s after the last readable one, or from the start when
        // there was none: text last seen at 40 s makes the window unreadable from 50 s.
        if (t >= limitSeconds)
            outcome = stillWorkingOutcome;
        else if (text.isNotEmpty() || t - std::max (0.0, textLastSeen) < unreadableSeconds)
        {
            if (text.isNotEmpty())
                textLastSeen = t;

            const auto upper = text.toUpperCase();

            // Blanks are taken out before the match, so "In Sync" and "INSYNC" both count. Text
            // that also holds CANCEL or ADD SYNC does not, and neither does a blank reading; both
            // restart the hold.
            if (upper.removeCharacters (" \t").contains ("INSYNC") && ! upper.contains ("CANCEL")
                && ! upper.contains ("ADD SYNC") && ! upper.contains ("ADDSYNC"))
            {
                if (inSyncSince < 0.0)
                    inSyncSince = t;

                // The text has to last: first seen at 5.1 s, it frees Apply at the first reading
                // from 6.1 s on, provided the readings between showed it too.
                if (t - inSyncSince >= inSyncHoldSeconds)
                    outcome = "shows IN SYNC";
            }
            else
            {
                inSyncSince = -1.0;
            }
        }
        else
        {
            outcome = unreadable;
        }

        if (outcome.isEmpty())
            return;

        owner.reports.captureLog ("Apply guard: Sync Vx " + outcome + " after " + oneDecimal (t) + " s");
        owner.reports.runtimeLog ("\nTELVA: Sync Vx " + outcome + " after " + juce::String (t) + " s.");

        if (outcome == unreadable)
        {
            // The timer keeps running; from the next tick the first branch decides by the CPU
            // verdict alone.
            cpuDecides = true;
            return;
        }

        stopTimer();
        owner.vocAlignWentQuiet (t, outcome == stillWorkingOutcome);
    }

private:
    AlignerQuietWatch& owner;
    CpuQuietDetector detector;
    const double started;
    double textLastSeen = -1.0;
    double inSyncSince = -1.0;
    double lastTextRead = -1.0;
    bool cpuDecides = false;
};

AlignerQuietWatch::AlignerQuietWatch (Reports reportsToUse)
    : AlignerQuietWatch (std::move (reportsToUse), Sources{})
{
}

AlignerQuietWatch::AlignerQuietWatch (Reports reportsToUse, Sources sourcesToUse)
    : reports (std::move (reportsToUse))
    , sources (std::move (sourcesToUse))
    , self (std::make_shared<AlignerQuietWatch*> (this))
{
    // Empty functions are filled in here, so the watch and the reports are called without null
    // checks.
    if (sources.nowSeconds == nullptr)
        sources.nowSeconds = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };
    if (sources.cpuSeconds == nullptr)
        sources.cpuSeconds = [] { return platform::processCpuSeconds(); };
    // With this default a Sync Vx watch reads nothing but blank text and passes to the CPU check
    // after 10 s.
    if (sources.windowText == nullptr)
        sources.windowText = [] { return juce::String(); }; // this system reads no window text
    if (reports.runtimeLog == nullptr)
        reports.runtimeLog = [] (const juce::String&) {};
    if (reports.captureLog == nullptr)
        reports.captureLog = [] (const juce::String&) {};
    if (reports.setAlignNote == nullptr)
        reports.setAlignNote = [] (const juce::String&) {};
    if (reports.setAlignerBusy == nullptr)
        reports.setAlignerBusy = [] (bool) {};
}

AlignerQuietWatch::~AlignerQuietWatch()
{
    // Posted starts and deletions find no owner from here on.
    *self = nullptr;
    watch.reset();
}

void AlignerQuietWatch::watchVocAlignUntilQuiet()
{
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        std::weak_ptr<AlignerQuietWatch*> weak = self;
        // Off the message thread the start is posted, not waited for; the weak owner drops it
        // once the watch's owner has gone.
        juce::MessageManager::callAsync (
            [weak]
            {
                if (const auto owner = weak.lock(); owner != nullptr && *owner != nullptr)
                    (*owner)->watchVocAlignUntilQuiet();
            });
        return;
    }

    alignerBusy = true;
    reports.setAlignNote ({});
    reports.setAlignerBusy (true);
    // Replacing the watch destroys a running one and its timer, so the elapsed time and the
    // detector start afresh.
    watch = std::make_unique<Watch> (*this);
}

void AlignerQuietWatch::vocAlignWentQuiet (double seconds, bool stillWorking)
{
    alignerBusy = false;
    reports.setAlignerBusy (false);
    reports.runtimeLog ("\nTELVA: VocAlign " + juce::String (stillWorking ? "still working" : "quiet")
                        + " after " + oneDecimal (seconds) + " s; Apply is free.");

    // The message thread is the caller, inside the watch's own callback: the watch goes in a later
    // turn, and only while the owner lives and it is still the current one.
    std::weak_ptr<AlignerQuietWatch*> weak = self;
    // The address is kept for comparison only and is not dereferenced, since a new start may have
    // deleted that watch before the posted turn runs.
    auto* finished = watch.get();
    juce::MessageManager::callAsync (
        [weak, finished]
        {
            if (const auto owner = weak.lock();
                owner != nullptr && *owner != nullptr && (*owner)->watch.get() == finished)
                (*owner)->watch.reset();
        });
}
} // namespace orvantide::app
