/*
 * Runs a plug-in window from one timer: each tick updates the watchers, builds a fresh model from
 * the processor's published state and hands it to the view. The view's busy flag then sets the
 * pace of the ticks, and its height callback resizes the window within the limits.
 */
#include "bridge-plugin/EditBridgeEditor.h"

#include "bridge-plugin/BridgeModuleLocation.h"
#include "bridge-plugin/EditBridgeProcessor.h"
#include "platform/WindowScaling.h"

namespace orvantide::bridge
{
EditBridgeEditor::EditBridgeEditor (EditBridgeProcessor& owner)
    : juce::AudioProcessorEditor (owner)
    , processor (owner)
    , chainPoll (BridgeChainPoll::scriptPortFromEnvironment())
{
    addAndMakeVisible (view);
    view.onPreferredHeightChanged = [this] { fitHeightToView(); };
    // Gives the view a model before its preferred height is measured below.
    timerCallback();

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setSize (minimumWidth, 400);
    setSize (minimumWidth, juce::jlimit (minimumHeight, maximumHeight, view.preferredHeight (minimumWidth)));
    startTimer (slowTickMs);
}

EditBridgeEditor::~EditBridgeEditor()
{
    // Stopped first, so no tick reaches the members while they are destroyed; the view's callback
    // is cleared because it captures this.
    stopTimer();
    view.onPreferredHeightChanged = nullptr;
}

void EditBridgeEditor::resized() { view.setBounds (getLocalBounds()); }

void EditBridgeEditor::fitHeightToView()
{
    // A view not laid out yet has width 0 and is measured at 480.
    const int width = juce::jmax (minimumWidth, view.getWidth());
    const int height = juce::jlimit (minimumHeight, maximumHeight, view.preferredHeight (width));
    setSize (juce::jmax (minimumWidth, getWidth()), height);
}

void EditBridgeEditor::watchWindowScaling()
{
    // The check runs on the first tick and then on every fourth: the countdown passes 3, 2 and 1
    // before it reaches 0 again. That is once a second at the slow pace.
    if (dpiCheckCountdown-- > 0)
        return;

    // Without a native window there is no peer, and the window counts as not stretched.
    auto* peer = getPeer();
    windowStretched = peer != nullptr && platform::isHostStretchingWindow (peer->getNativeHandle());
    dpiCheckCountdown = 3;
}

void EditBridgeEditor::timerCallback()
{
    const bool fresh = processor.statistics().fresh.load (std::memory_order_relaxed) != 0;
    mainWatch.tick (fresh);
    watchWindowScaling();
    chainPoll.pollBridgeChains (juce::Time::getMillisecondCounterHiRes());

    view.setModel (gatherViewInputs());

    const bool busy = view.currentModel().busy;

    if (busy)
        view.repaint();

    // The timer is restarted only when the pace changes, not on each tick.
    if (busy != timerFast)
    {
        timerFast = busy;
        startTimer (busy ? fastTickMs : slowTickMs);
    }
}

EditBridgeViewModel EditBridgeEditor::gatherViewInputs()
{
    BridgeViewInputs inputs;
    inputs.active = processor.isActive();
    inputs.regionMapped = processor.isRegionMapped();
    inputs.versionMismatch = processor.regionHasOtherVersion();
    inputs.layoutVersion = processor.regionLayoutVersion();
    inputs.regionError = processor.regionError();
    inputs.mainRunning = mainWatch.mainRunning();
    inputs.windowStretched = windowStretched;
    inputs.modulePath = BridgeModuleLocation::modulePath();
    inputs.loadedFromUserFolder = BridgeModuleLocation::loadedFromUserFolder();

    // The advice is applied to the finished model, so it must follow buildViewModel. An empty
    // chain is passed on as it is.
    auto model = buildViewModel (BridgeStatsSnapshot::of (processor.statistics()), inputs);
    model.applyChainAdvice (chainPoll.chain());
    return model;
}
} // namespace orvantide::bridge
