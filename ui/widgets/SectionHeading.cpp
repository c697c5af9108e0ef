/*
 * Stacks a section's heading pieces with one calculation for measuring and placing, so a page can
 * call it in both passes of its layout and get the same result.
 */
#include "ui/widgets/SectionHeading.h"

#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"

namespace orvantide::ui
{
int layoutSectionHeading (juce::Rectangle<int>& area,
                          juce::Label& title,
                          juce::Label* description,
                          const std::vector<AbletonButton*>& actions,
                          bool apply)
{
    constexpr int gap = 8;

    std::vector<AbletonButton*> visible;
    int actionsWidth = 0;
    for (auto* button : actions)
    {
        if (button == nullptr || ! button->isVisible())
            continue;
        actionsWidth += (visible.empty() ? 0 : gap) + button->preferredWidth();
        visible.push_back (button);
    }

    // With 200 px of buttons, a width of 600 leaves 384 for the title and they go beside it; a
    // width of 450 leaves 234, under 260, so they go below.
    const auto beside = ! visible.empty() && area.getWidth() - actionsWidth - 16 >= 260;
    const auto titleWidth = beside ? area.getWidth() - actionsWidth - 16 : area.getWidth();
    const auto textWidth = juce::jmin (titleWidth, 640);

    const auto titleHeight = lineHeight (title.getFont()) + 2;
    if (apply)
        title.setBounds (area.getX(), area.getY(), textWidth, titleHeight);
    auto textBottom = area.getY() + titleHeight;

    if (description != nullptr && description->isVisible() && description->getText().isNotEmpty())
    {
        const auto height = measureLabelHeight (*description, textWidth);
        if (apply)
            description->setBounds (area.getX(), textBottom + 4, textWidth, height);
        textBottom += 4 + height;
    }

    auto bottom = textBottom;
    if (! visible.empty())
    {
        auto x = beside ? area.getRight() - actionsWidth : area.getX();
        // Beside the title, a button 32 px high ends level with the text, but it does not start
        // above the area: text from 100 to 120 gives 100, not 88.
        const auto top = beside ? juce::jmax (area.getY(), textBottom - 32) : textBottom + gap;
        for (auto* button : visible)
        {
            if (apply)
                button->setBounds (x, top, button->preferredWidth(), button->preferredHeight());
            x += button->preferredWidth() + gap;
            bottom = juce::jmax (bottom, top + button->preferredHeight());
        }
    }

    // The area's bottom stays put, so its height shrinks. This happens when only measuring too, so
    // later pieces start at the same y in both passes.
    area = area.withTop (bottom);
    return bottom;
}

void restyleTree (juce::Component& component)
{
    reapplyTextRoles (component);
    component.repaint();
}
} // namespace orvantide::ui
