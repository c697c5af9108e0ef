#include "app/ApplicationFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

void takeApplicationFocus()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || ! window->isShowing())
            continue;

        if (auto* peer = window->getPeer())
        {
            juce::Process::makeForegroundProcess();
            if (peer->isMinimised())
                peer->setMinimised (false);
            window->toFront (true);
            return;
        }
    }
}

void takeApplicationFocusDeferred()
{
    juce::MessageManager::callAsync ([] { takeApplicationFocus(); });
}
