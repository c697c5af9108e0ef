/*
 * Parses SVG documents held as byte arrays, anew on each call; the caller owns the resulting
 * drawable, which is null if parsing fails.
 */
#include "ui/ProgramArt.h"

#include <cstddef>

namespace orvantide::ui::art
{
// Without extern, const objects at namespace scope would be local to this source.
extern const unsigned char markSvgData[];
extern const std::size_t markSvgSize;
extern const unsigned char wordmarkSvgData[];
extern const std::size_t wordmarkSvgSize;
extern const unsigned char iconSvgData[];
extern const std::size_t iconSvgSize;
} // namespace orvantide::ui::art

namespace orvantide::ui
{
std::unique_ptr<juce::Drawable> ProgramArt::makeMark()
{
    return juce::Drawable::createFromImageData (art::markSvgData, art::markSvgSize);
}

std::unique_ptr<juce::Drawable> ProgramArt::makeWordmark()
{
    return juce::Drawable::createFromImageData (art::wordmarkSvgData, art::wordmarkSvgSize);
}

juce::Image ProgramArt::makeIconImage()
{
    // Cleared to transparent first, so a failed parse still returns a valid, empty image.
    juce::Image image (juce::Image::ARGB, 1024, 1024, true);
    if (auto icon = juce::Drawable::createFromImageData (art::iconSvgData, art::iconSvgSize))
    {
        juce::Graphics g (image);
        icon->drawWithin (g, { 0.0f, 0.0f, 1024.0f, 1024.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    return image;
}
} // namespace orvantide::ui
