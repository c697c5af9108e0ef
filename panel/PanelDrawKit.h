#pragma once

#include "panel/PanelPeaks.h"
#include "panel/PanelText.h"
#include "panel/PanelTheme.h"
#include "panel/PanelWave.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace orvantide::panel
{
/** The small drawing kit of the panels: text measuring and shortening, icons, spinners, the
    tick box, the mini waveforms. Every panel colour comes from the theme; outlines are 1 unit
    wide on the rectangle inset by 0.5 and shapes have corners of 2. [message thread] */
namespace drawkit
{
    constexpr float cornerRadius = 2.0f;

    /** round (size x 1.366). */
    float lineHeight (float size);

    /** The width of a text on one line in the panel font. */
    float textWidth (const juce::String& text, float size, int weight);

    /** The longest prefix that, followed by "…", fits the width (trailing blanks dropped before
        the "…"); at least the first character. A text that fits is returned whole. */
    juce::String shortenWithEllipsis (const juce::String& text, float width, float size, int weight);

    /** The larger of the text's width and the width of "00:00" in its own size and weight. */
    float timeWidth (const PanelText& time);

    /** A text in a style made of the plain words of a text, without reading markup. */
    PanelText plainPanelText (const TextStyle& style, const juce::String& text);

    /** ease-out cubic: 1 - (1 - clamp (x, 0, 1))^3. */
    double easeOutCubic (double x);

    /** Single line, no ellipsis. */
    void drawText (juce::Graphics& g,
                   const juce::String& text,
                   juce::Rectangle<float> area,
                   float size,
                   int weight,
                   juce::Colour colour,
                   juce::Justification justification);

    /** Capital-letter heights of the panel font, measured from the letters' outlines once per
        font, size and letter. Owned by whoever paints; kept for its life. */
    class LetterHeights
    {
    public:
        float heightOf (const juce::Font& font, juce::juce_wchar letter, float fallbackShare);

    private:
        std::map<juce::String, float> cache;
    };

    /** One line at x (rounded), with its baseline at centreY + h/2 (rounded); h is the height of
        "H", or with lowerCaseAware the mean of that and the height of "x". */
    void drawOpticallyCentred (juce::Graphics& g,
                               LetterHeights& heights,
                               const juce::String& text,
                               float x,
                               float centreY,
                               float size,
                               int weight,
                               juce::Colour colour,
                               bool lowerCaseAware);

    /** A filled circle on the rectangle inset 1 and a quarter arc turned by angle (radians). */
    void drawSpinner (juce::Graphics& g,
                      juce::Rectangle<float> area,
                      juce::Colour track,
                      juce::Colour arc,
                      float angle);

    /** The tick box or, with round, the radio button. */
    void drawTickBox (juce::Graphics& g,
                      juce::Rectangle<float> area,
                      const PanelTheme& theme,
                      bool checked,
                      bool round,
                      bool faded);

    void drawGear (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);
    void drawCompactMark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);
    void drawExpandMark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);
    void drawRevertArrows (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);
    /** progress 0..1: the circle draws itself first, then the tick. */
    void drawDoneMark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float progress);
    void drawWarningTriangle (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);
    /** The program's mark, fitted into the rectangle keeping its proportions. */
    void drawLogo (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

    /** The clips' mini waveforms: count segments 4 design units apart in a design 440 wide,
        each in its clip's colour (fallback when it has none) at opacity, with the peaks the
        reader has ready (a flat line while they are read). */
    void drawMiniWaveforms (juce::Graphics& g,
                            juce::Rectangle<float> area,
                            int count,
                            const std::vector<PanelWave>& clips,
                            juce::uint32 fallbackColour,
                            float opacity,
                            PanelPeaks* peaks);

    /** The filled outline of a rounded rectangle, 1 wide, inset by 0.5. */
    void outline (juce::Graphics& g,
                  juce::Rectangle<float> area,
                  juce::Colour colour,
                  float radius = cornerRadius);
} // namespace drawkit
} // namespace orvantide::panel
