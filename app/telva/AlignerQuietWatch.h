#pragma once

#include "messages/CpuQuietDetector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvantide::app
{
/** Keeps Apply waiting while the aligner plug-in, which runs in this process, is still at
    work on the Guide and the Dubs: the aligner is busy from the start of a watch until the
    process's CPU time says it went quiet (or 120 s passed). For Sync Vx the window's text is
    read first ("IN SYNC"); when it cannot be read for 10 s, the CPU check decides.
    [message thread] unless said otherwise. */
class AlignerQuietWatch final
{
public:
    struct Reports
    {
        std::function<void (const juce::String&)> runtimeLog;
        std::function<void (const juce::String&)> captureLog;
        /** The TELVA panel's aligner note (empty clears it) and busy mark. */
        std::function<void (const juce::String&)> setAlignNote;
        std::function<void (bool)> setAlignerBusy;
    };

    /** The product's time between two looks of a watch. */
    static constexpr int defaultTickMs = 100;

    /** Where the watch reads the time, the process's CPU seconds (-1 when unavailable) and
        the aligner window's text, and how often it looks; the defaults are the system's. A
        test with a clock of its own may look more often: the verdicts follow `nowSeconds`. */
    struct Sources
    {
        std::function<double()> nowSeconds;
        std::function<double()> cpuSeconds;
        std::function<juce::String()> windowText;
        int tickMs = defaultTickMs;
    };

    explicit AlignerQuietWatch (Reports reports);
    AlignerQuietWatch (Reports reports, Sources sources);
    ~AlignerQuietWatch();

    /** Marks the aligner busy and starts a new watch in place of a running one. [any thread] */
    void watchVocAlignUntilQuiet();

    /** [any thread] */
    bool isAlignerBusy() const { return alignerBusy.load(); }
    void setSyncVxActive (bool active) { syncVxActive = active; }
    bool isWatching() const { return watch != nullptr; }

private:
    class Watch;

    void vocAlignWentQuiet (double seconds, bool stillWorking);

    Reports reports;
    Sources sources;
    std::atomic<bool> alignerBusy{ false };
    bool syncVxActive = false;
    std::unique_ptr<Watch> watch;
    std::shared_ptr<AlignerQuietWatch*> self;
};
} // namespace orvantide::app
