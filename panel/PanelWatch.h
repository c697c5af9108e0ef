#pragma once

#include "panel/PanelState.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvantide::panel
{
/** Watches the message thread while a panel is on screen: a background thread ("Orvantide
    panel watch") posts one ping at a time every 50 ms and writes to "responsiveness.log" in
    the "diagnostics" folder when the answer comes late or not at all. The panel host adds its
    own timing notes to the same log. Idle (no pings) while no panel shows. */
class PanelWatch final : private juce::Thread
{
public:
    using Clock = std::function<double()>;

    /** Starts the thread at once. The clock gives milliseconds; the default is the
        high-resolution counter. */
    explicit PanelWatch (const juce::File& dataFolder, Clock clock = {});
    ~PanelWatch() override;

    /** Some panel shows; waking the thread when this turns on. [message thread] */
    void setActive (bool active);
    bool isActive() const { return active.load(); }

    /** Appends one line. [any thread] */
    void log (const juce::String& text);

    /** An action went to Live from a product's panel. [message thread] */
    void noteAction (Product product, const juce::String& action);
    /** Live showed a screen: times the answer to the last action and a long "finding" wait.
        [message thread] */
    void noteScreen (Product product, const juce::String& screen);
    /** The front application; logged when it changed. [message thread] */
    void noteFront (const juce::String& name);

    const juce::File& logFile() const { return file; }

private:
    struct PendingAction
    {
        juce::String word;
        double timeMs = 0.0;
    };

    struct ScreenTiming
    {
        juce::String word;
        double findingSinceMs = 0.0;
    };

    void run() override;
    void postPing();
    void answerPing (double postedAtMs);
    double now() const;

    const juce::File file;
    const Clock clock;
    juce::CriticalSection logLock;
    std::atomic<bool> active{ false };
    std::atomic<bool> pingPending{ false };
    std::atomic<double> pingTime{ 0.0 };
    std::atomic<int> stuckSecondsLogged{ 0 };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    juce::WaitableEvent wake;
    PendingAction lastAction[2];
    ScreenTiming screen[2];
    juce::String front, last;
};

/** The front window belongs to Live. */
bool isLiveWindow (const juce::String& bundleId, const juce::String& processName);

/** The front window belongs to a screenshot tool, which must not hide the panels. */
bool isScreenshotTool (const juce::String& bundleId, const juce::String& processName);
} // namespace orvantide::panel
