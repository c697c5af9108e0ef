#pragma once

#include "ui/BuildSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvantide::ui
{
/** The About window: the program's name and version and the way to help and support.
    Its close button only hides it; the application object keeps it while the program runs.
    Without a help page address there is no help link. [message thread] */
class AboutWindow final : public juce::DocumentWindow
{
public:
    explicit AboutWindow (const LinkAddresses& addresses = LinkAddresses::ofThisBuild());
    ~AboutWindow() override;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
} // namespace orvantide::ui
