/*
 * Builds a font of a given size from the embedded Inter face of its weight, or from an installed
 * font asked for by name when that face could not be made. One index picks from the array of faces
 * and from the list of style names, so both must keep the order Regular, Medium, SemiBold, Bold.
 */
#include "panel/PanelFont.h"

#include "InterFontData.h"

#include <array>

namespace orvantide::panel
{
namespace
{
    // Anything outside 1 to 3 becomes 0, so -1 and 7 both give Regular and the result stays within
    // both four-entry tables.
    int faceIndex (int weight) { return weight >= 1 && weight <= 3 ? weight : 0; }

    std::array<juce::Typeface::Ptr, 4> makeInterFaces()
    {
        return { juce::Typeface::createSystemTypefaceFor (InterFontData::InterRegular_otf,
                                                          (size_t) InterFontData::InterRegular_otfSize),
                 juce::Typeface::createSystemTypefaceFor (InterFontData::InterMedium_otf,
                                                          (size_t) InterFontData::InterMedium_otfSize),
                 juce::Typeface::createSystemTypefaceFor (InterFontData::InterSemiBold_otf,
                                                          (size_t) InterFontData::InterSemiBold_otfSize),
                 juce::Typeface::createSystemTypefaceFor (InterFontData::InterBold_otf,
                                                          (size_t) InterFontData::InterBold_otfSize) };
    }

    const juce::Typeface::Ptr& interFace (int weight)
    {
        // The faces are immutable; they are parsed once, on first use, from any thread.
        static const auto faces = makeInterFaces();
        return faces[(size_t) faceIndex (weight)];
    }
} // namespace

juce::Font panelFont (float size, int weight)
{
    if (const auto& face = interFace (weight); face != nullptr)
    {
        juce::Font font (face);
        font.setHeight (size);
        return font;
    }

    static const char* const styles[] = { "Regular", "Medium", "SemiBold", "Bold" };
    return juce::Font ("Inter", styles[faceIndex (weight)], size);
}
} // namespace orvantide::panel
