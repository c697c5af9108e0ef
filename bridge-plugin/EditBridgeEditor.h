#pragma once

#include "bridge-plugin/BridgeChainPoll.h"
#include "bridge-plugin/EditBridgeView.h"
#include "bridge-plugin/MainProgramWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvantide::bridge
{
class EditBridgeProcessor;

/** The window the host opens for a Bridge: one view filling it, and a timer that several times
    a second gathers what the view shows (the processor's statistics, whether the main program
    runs, whether the host stretches the window, where the module was loaded from, the track's
    device chain from Live's script) and hands the view a fresh model.

    It only reads what the processor publishes (relaxed atomic words and message-thread
    fields); it never takes the processor's lock, so the audio thread never waits for it.
    [message thread] */
class EditBridgeEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int minimumWidth = 480, maximumWidth = 1600;
    static constexpr int minimumHeight = 240, maximumHeight = 1600;
    static constexpr int slowTickMs = 250, fastTickMs = 50;

    explicit EditBridgeEditor (EditBridgeProcessor& processor);
    ~EditBridgeEditor() override;

    void resized() override;

    EditBridgeView& bridgeView() noexcept { return view; }
    bool isTickingFast() const noexcept { return timerFast; }
    int tickIntervalMs() const { return getTimerInterval(); }

    /** What the view is shown now, built from the processor and the watchers. */
    EditBridgeViewModel gatherViewInputs();

    /** One tick, as the timer runs it. */
    void tick() { timerCallback(); }

private:
    void timerCallback() override;
    void fitHeightToView();
    void watchWindowScaling();

    EditBridgeProcessor& processor;
    EditBridgeView view;
    bool timerFast = false;
    MainProgramWatch mainWatch;
    bool windowStretched = false;
    int dpiCheckCountdown = 0;
    BridgeChainPoll chainPoll;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditBridgeEditor)
};
} // namespace orvantide::bridge
