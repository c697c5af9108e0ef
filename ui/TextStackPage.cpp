/*
 * Builds a page as a vertical stack: an optional banner, then lines and buttons in the order they
 * were added, then rows of fixed height. The page owns its lines and buttons, while order holds
 * plain pointers to them and drives the layout. Refilling means calling clearStack and adding the
 * items again.
 */
#include "ui/TextStackPage.h"

#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"

namespace ui
{
TextStackPage::TextStackPage (const juce::String& title, const juce::String& subtitle)
{
    setTitle (title);
    setSubtitle (subtitle);
    addContent (banner, false);
}

// Returns the first match in order of adding, or null when no button has this text.
AbletonButton* TextStackPage::findButton (const juce::String& text)
{
    for (auto& button : buttons)
        if (button->getButtonText() == text)
            return button.get();
    return nullptr;
}

void TextStackPage::refreshAppearance()
{
    restyle();
    banner.repaint();
}

// Keeps only a pointer, so the component must outlive its use here; clearStack leaves these rows
// in place.
void TextStackPage::addFixedRow (juce::Component& component, int height, bool visible)
{
    fixedRows.emplace_back (&component, height);
    addContent (component, visible);
}

void TextStackPage::clearStack()
{
    // Cleared with the owners, since its pointers would otherwise dangle. References returned by
    // addLine and addButton end here too.
    order.clear();
    lines.clear();
    buttons.clear();
}

juce::Label& TextStackPage::addLine (const juce::String& text, bool strong)
{
    auto& label = *lines.emplace_back (std::make_unique<juce::Label>());
    styleLabel (
        label, strong ? uiStrongFont() : uiBodyFont(), strong ? TextRole::primary : TextRole::secondary);
    label.setJustificationType (juce::Justification::topLeft);
    label.setText (text, juce::dontSendNotification);
    addContent (label);
    order.push_back (&label);
    return label;
}

AbletonButton&
TextStackPage::addButton (const juce::String& text, ButtonVariant variant, std::function<void()> action)
{
    auto& button = *buttons.emplace_back (std::make_unique<AbletonButton> (text, variant));
    button.setCompact (true);
    button.onClick = std::move (action);
    addContent (button);
    order.push_back (&button);
    return button;
}

void TextStackPage::showBanner (Tone tone, const juce::String& title, const juce::String& body)
{
    if (title.isNotEmpty())
        banner.setMessage (tone, title, body, {});
    // An empty title hides the banner, even if a body is given.
    banner.setVisible (title.isNotEmpty());
}

// Measuring and placing share this walk, so the returned bottom edge matches the bounds set when
// apply is true.
int TextStackPage::layoutContent (juce::Rectangle<int> area, bool apply)
{
    const auto x = area.getX();
    const auto w = area.getWidth();
    auto y = area.getY();
    if (banner.isVisible())
    {
        const auto h = banner.preferredHeight (w);
        if (apply)
            banner.setBounds (x, y, w, h);
        y += h + 16;
    }
    // A value of -1 means that no button row is open.
    int buttonX = -1;
    int buttonRowHeight = 0;
    auto endButtonRow = [&]
    {
        if (buttonX >= 0)
            y += buttonRowHeight + 8;
        buttonX = -1;
    };
    for (auto* item : order)
    {
        if (auto* button = dynamic_cast<AbletonButton*> (item))
        {
            if (buttonX < 0)
            {
                y += 4;
                buttonX = x;
                buttonRowHeight = 0;
            }
            if (apply)
                button->setBounds (buttonX, y, button->preferredWidth(), button->preferredHeight());
            buttonX += button->preferredWidth() + 8;
            buttonRowHeight = juce::jmax (buttonRowHeight, button->preferredHeight());
            continue;
        }
        endButtonRow();
        // Valid because addLine and addButton alone fill order, and buttons were handled above.
        auto* line = static_cast<juce::Label*> (item);
        const auto font = line->getFont();
        const auto textWidth = font.getStringWidthFloat (line->getText());
        // Estimates wrapping from the unwrapped width: 450 wide text with w 208 gives 450 / 200,
        // rounded up to 3 rows. The lower bounds prevent a division by zero and give empty text
        // one row.
        const auto rows = juce::jmax (1, (int) std::ceil (textWidth / (float) juce::jmax (1, w - 8)));
        const auto h = rows * lineHeight (font) + 6;
        if (apply)
            line->setBounds (x, y, w, h);
        y += h + 4;
    }
    endButtonRow();
    for (auto& [component, height] : fixedRows)
    {
        // A hidden row takes up no space.
        if (! component->isVisible())
            continue;
        if (apply)
            component->setBounds (x, y, w, height);
        y += height + 8;
    }
    return y;
}
} // namespace ui
