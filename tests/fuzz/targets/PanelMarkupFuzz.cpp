// The panels' markup: any text as panel markup ("**" bold, "{{...}}" accent, "[[id|words]]"
// links), parsed, wrapped to the widths a panel takes and drawn; and any text shown literally
// (a name from Live or from a file), which marks nothing whatever it holds.

#include "FuzzInput.h"

#include "panel/PanelText.h"
#include "shared/Utf8Text.h"

using namespace orvantide;

namespace
{
void layOutAndDraw (panel::PanelText text)
{
    juce::Image image (juce::Image::ARGB, 200, 120, true);
    juce::Graphics g (image);

    for (const float width : { 1.0f, 120.0f, 480.0f })
    {
        const auto extent = text.layout (width);
        fuzz::require (std::isfinite (extent.width) && std::isfinite (extent.height) && extent.height >= 0.0f,
                       "a text lays out to a finite size");
        text.draw (g, { 4.0f, 4.0f }, juce::Colours::orange, true);
        juce::ignoreUnused (text.linkAreas());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto bytes = fuzz::bytesOf (data, size);
    const auto text = shared::decodeUtf8Text (bytes.data(), bytes.size());

    panel::TextStyle style;
    style.size = 13.5f;
    style.weight = 2;
    style.underline = true;
    layOutAndDraw (panel::panelMarkupParse (style, text));
    juce::ignoreUnused (panel::firstSentence (text));

    const auto literal = panel::panelMarkupParse ({}, panel::literalMarkup (text));

    for (const auto& word : literal.words)
        fuzz::require (! word.bold && ! word.accent && word.link.isEmpty(),
                       "a text shown literally marks nothing");

    layOutAndDraw (literal);
    return 0;
}
