#include "panel/PanelHost.h"

namespace orvantide::panel
{
    PanelHost::PanelHost() = default;
    PanelHost::~PanelHost() = default;

    void PanelHost::handlePanelEvent (const juce::var& panel)
    {
        ++panelEvents;
        lastEvent = panel.clone();
    }

    void PanelHost::setAlignProgress (const AlignProgressView& progress) { progressShown = progress; }

    void PanelHost::setLiveScriptState (const juce::String& stateWord, int slot)
    {
        liveScriptState = stateWord;
        liveScriptSlot = slot;
    }

    void PanelHost::showBridgesExplanationOnce() { bridgesExplanationShown = true; }

    void PanelHost::refreshReduceMotion() { ++reduceMotionReads; }
}
