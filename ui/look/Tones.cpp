/*
 * Picks a tone's text, fill and outline from the given palette as copies, to be fetched again when
 * the palette changes.
 */
#include "ui/look/Tones.h"

namespace orvantide::ui
{
ToneColours toneColours (const Palette& p, Tone tone)
{
    switch (tone)
    {
        case Tone::success:
            return { p.successText, p.successFill, p.successOutline };
        case Tone::warning:
            return { p.warningText, p.warningFill, p.warningOutline };
        case Tone::error:
            return { p.errorText, p.errorFill, p.errorOutline };
        default:
            // The transparent fill lets the background show through.
            return { p.textSecondary, juce::Colours::transparentBlack, p.borderStrong };
    }
}
} // namespace orvantide::ui
