/*
 * Lays a page out in passes: resized measures with layoutPage at the full width, measures again at
 * a narrower one if it must scroll, then places at the final width. layoutPage stacks title,
 * subtitle and buttons, and leaves the rest to the derived page's layoutContent. That method must
 * return the same bottom for the same width whether it measures or places, or the scrolled height
 * will not match what is shown. Viewport movement triggers a repaint, which keeps the edge lines
 * of paintOverChildren current.
 */
#include "ui/widgets/PageScaffold.h"

#include "ui/look/TextRoles.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"

#include <utility>

namespace orvantide::ui
{
namespace
{
    constexpr int margin = 40;
    constexpr int titleTop = 32;
    constexpr int gap = 8;
    constexpr int scrollbarWidth = 10;
} // namespace

void PageScaffold::Content::paint (juce::Graphics& g) { g.fillAll (paletteOf (*this).windowBackground); }

void PageScaffold::EdgeViewport::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    if (onVisibleAreaChanged)
        onVisibleAreaChanged (newVisibleArea);
}

PageScaffold::PageScaffold()
{
    titleLabel.setFont (uiTitleFont());
    titleLabel.setMinimumHorizontalScale (1.0f);
    setTextRole (titleLabel, TextRole::primary);
    styleLabel (subtitleLabel, uiLabelFont(), TextRole::secondary);
    content.addAndMakeVisible (titleLabel);
    content.addChildComponent (subtitleLabel);

    // The false keeps ownership here: content is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollbarWidth);
    viewport.onVisibleAreaChanged = [this] (const juce::Rectangle<int>&) { repaint(); };
    addAndMakeVisible (viewport);
}

PageScaffold::~PageScaffold() { viewport.setViewedComponent (nullptr, false); }

void PageScaffold::setTitle (const juce::String& text)
{
    titleLabel.setText (text, juce::dontSendNotification);
    // Qualified because this class's setTitle hides the base one; a plain call would recurse
    // without end.
    juce::Component::setTitle (text);
}

void PageScaffold::setSubtitle (const juce::String& text)
{
    subtitleLabel.setText (text, juce::dontSendNotification);
    subtitleLabel.setVisible (text.isNotEmpty());
}

void PageScaffold::setHeaderActions (std::vector<AbletonButton*> buttons)
{
    // Only pointers are kept, so the buttons must outlive their use in layoutPage. Null entries
    // are allowed and skipped there.
    headerActions = std::move (buttons);
    for (auto* button : headerActions)
        if (button != nullptr && button->getParentComponent() != &content)
            content.addAndMakeVisible (*button);
}

void PageScaffold::addContent (juce::Component& component, bool visible)
{
    content.addChildComponent (component);
    component.setVisible (visible);
}

void PageScaffold::restyle()
{
    setTextRole (titleLabel, TextRole::primary);
    setTextRole (subtitleLabel, TextRole::secondary);
    reapplyTextRoles (content);
    repaint();
}

int PageScaffold::layoutPage (int width, bool apply)
{
    std::vector<AbletonButton*> visibleActions;
    int actionsWidth = 0;
    for (auto* button : headerActions)
    {
        if (button == nullptr || ! button->isVisible())
            continue;
        actionsWidth += (visibleActions.empty() ? 0 : gap) + button->preferredWidth();
        visibleActions.push_back (button);
    }

    const auto contentWidth = juce::jmax (0, width - 2 * margin);
    auto beside = ! visibleActions.empty();
    auto titleWidth = contentWidth;
    if (beside)
    {
        // With 200 px of buttons, a width of 800 leaves 720 - 200 - 24 = 496 for the title and
        // they sit beside it; a width of 500 leaves 196, under 300, so they go below and the title
        // gets all 420.
        titleWidth = contentWidth - actionsWidth - 24;
        if (titleWidth < 300)
        {
            beside = false;
            titleWidth = contentWidth;
        }
    }
    titleWidth = juce::jmin (titleWidth, 640);

    const auto titleHeight = lineHeight (titleLabel.getFont()) + 2;
    if (apply)
        titleLabel.setBounds (margin, titleTop, titleWidth, titleHeight);
    auto blockEnd = titleTop + titleHeight;

    if (subtitleLabel.isVisible() && subtitleLabel.getText().isNotEmpty())
    {
        const auto subtitleHeight = measureLabelHeight (subtitleLabel, titleWidth);
        if (apply)
            subtitleLabel.setBounds (margin, blockEnd + 6, titleWidth, subtitleHeight);
        blockEnd += 6 + subtitleHeight;
    }

    if (! visibleActions.empty())
    {
        int x = margin;
        int y = blockEnd + gap;
        if (beside)
        {
            x = margin + contentWidth - actionsWidth;
            y = titleTop;
            // Buttons beside the title start at 32, so this reserves 36 px for them even when the
            // text ends sooner.
            blockEnd = juce::jmax (blockEnd, 68);
        }
        else
        {
            // The 8 px gap above the row plus 36 px for the buttons, whose real height is not
            // asked for here.
            blockEnd += 44;
        }

        for (auto* button : visibleActions)
        {
            if (apply)
                button->setBounds (x, y, button->preferredWidth(), button->preferredHeight());
            x += button->preferredWidth() + gap;
        }
    }

    // The area always ends at y 100032, in effect without limit; the page uses what it needs and
    // reports where it stopped.
    const auto bottom = layoutContent ({ margin, blockEnd + 24, contentWidth, 100008 - blockEnd }, apply);
    return bottom + 32;
}

void PageScaffold::resized()
{
    auto contentHeight = layoutPage (getWidth(), false);
    // The 32 px bottom margin does not count: a content height of 630 in a page 600 high needs 598
    // and does not scroll.
    scrolling = contentHeight - 32 > getHeight();

    if (scrolling)
    {
        // The scrollbar takes width, which can wrap text onto more lines, so the first height no
        // longer holds.
        contentHeight = layoutPage (getWidth() - scrollbarWidth, false);
        content.setSize (juce::jmax (0, getWidth() - scrollbarWidth), contentHeight);
    }
    else
    {
        content.setSize (getWidth(), getHeight());
    }

    layoutPage (content.getWidth(), true);
    viewport.setBounds (getLocalBounds());
    viewport.setScrollBarsShown (scrolling, false, scrolling, false);
    repaint();
}

void PageScaffold::paint (juce::Graphics& g) { g.fillAll (paletteOf (*this).windowBackground); }

void PageScaffold::paintOverChildren (juce::Graphics& g)
{
    g.setColour (paletteOf (*this).border);
    // A line marks each edge behind which content is hidden; a page that does not scroll is as
    // tall as its view and shows neither.
    const auto top = viewport.getViewPositionY();
    if (top > 0)
        g.fillRect (0, 0, getWidth(), 1);
    if (top + viewport.getViewHeight() < content.getHeight())
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
}
} // namespace orvantide::ui
