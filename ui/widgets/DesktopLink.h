#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvantide::ui
{
/** A hyperlink whose address opens through the desktop's opener as one argument
    (platform/DesktopOpen.h). The framework's own link hands its address to a shell on Linux,
    where a "$(...)" or a quote in it would be run or mangled. [message thread] */
class DesktopLink final : public juce::HyperlinkButton
{
public:
    using juce::HyperlinkButton::HyperlinkButton;

protected:
    void clicked() override;
};
} // namespace orvantide::ui
