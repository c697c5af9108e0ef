#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvantide::ui
{
/** The program's artwork, carried in the program as SVG documents: the sidebar's mark and
    wordmark (drawn in black and white, so that their owner can recolour them) and the icon.
    [message thread] */
struct ProgramArt
{
    static std::unique_ptr<juce::Drawable> makeMark();
    static std::unique_ptr<juce::Drawable> makeWordmark();
    /** The icon drawn into a 1024 x 1024 image. */
    static juce::Image makeIconImage();
};
} // namespace orvantide::ui
