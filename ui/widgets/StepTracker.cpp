/*
 * Shows a strip of numbered steps above a headline and an optional footnote. Labels for maxSteps
 * steps are made once; setSteps fills those in use and hides the rest, and setHeadline also
 * decides whether the current step is coloured as a warning. The labels hold the text, while paint
 * draws the numbers, ticks, frames and footnote dot around them. resized and paint work out the
 * same columns separately, so their offsets must be changed together. The setters do not change
 * the component's height; its owner has to ask preferredHeight again.
 */
#include "ui/widgets/StepTracker.h"

#include "ui/look/TextRoles.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"

#include <utility>

namespace orvantide::ui
{
namespace
{
    void prepare (juce::Label& label, const juce::Font& font)
    {
        label.setFont (font);
        // A scale of 1 stops the label from squeezing its text sideways when it is too long.
        label.setMinimumHorizontalScale (1.0f);
    }
} // namespace

StepTracker::StepTracker()
{
    for (int i = 0; i < maxSteps; ++i)
    {
        prepare (titles[(std::size_t) i], uiStrongFont());
        prepare (details[(std::size_t) i], uiSmallStrongFont());
        // Added without being shown; applySteps makes a pair visible once a step exists for it.
        addChildComponent (titles[(std::size_t) i]);
        addChildComponent (details[(std::size_t) i]);
    }

    prepare (headline, uiLabelFont());
    headline.setJustificationType (juce::Justification::topLeft);
    setTextRole (headline, TextRole::primary);
    addAndMakeVisible (headline);

    prepare (footnote, uiBodyFont());
    addChildComponent (footnote);
}

void StepTracker::setSteps (std::vector<Step> newSteps)
{
    // Steps beyond maxSteps are dropped from the end. The layout indexes the label arrays by step,
    // so a longer list would run past them.
    if (newSteps.size() > (std::size_t) maxSteps)
        newSteps.resize ((std::size_t) maxSteps);
    steps = std::move (newSteps);
    applySteps();
    resized();
    repaint();
}

// Depends on both the steps and the attention flag, so setSteps and setHeadline each call it when
// they change their part.
void StepTracker::applySteps()
{
    for (std::size_t i = 0; i < (std::size_t) maxSteps; ++i)
    {
        auto& title = titles[i];
        auto& detail = details[i];
        const auto exists = i < steps.size();
        title.setVisible (exists);
        detail.setVisible (exists);
        // An unused label keeps its old text, which does not matter while it is hidden.
        if (! exists)
            continue;

        const auto& step = steps[i];
        title.setText (step.title, juce::dontSendNotification);
        detail.setText (step.detail, juce::dontSendNotification);
        title.setTooltip (step.tooltip);

        switch (step.state)
        {
            case StepState::done:
                setTextRole (title, TextRole::success);
                setTextRole (detail, TextRole::muted);
                break;
            case StepState::current:
                setTextRole (title, attention ? TextRole::warning : TextRole::primary);
                setTextRole (detail, attention ? TextRole::warning : TextRole::primary);
                break;
            default:
                setTextRole (title, TextRole::muted);
                setTextRole (detail, TextRole::muted);
                break;
        }
    }
}

void StepTracker::setHeadline (const juce::String& text, bool needsAttention)
{
    headline.setText (text, juce::dontSendNotification);
    setTextRole (headline, needsAttention ? TextRole::warning : TextRole::primary);
    // exchange stores the new flag and returns the old one, so the steps are recoloured only when
    // the flag flips.
    if (std::exchange (attention, needsAttention) != needsAttention)
    {
        applySteps();
        repaint();
    }
    // A new text may wrap to another number of lines, which also moves the footnote.
    resized();
}

void StepTracker::setFootnote (const juce::String& text, bool positive)
{
    footnote.setText (text, juce::dontSendNotification);
    footnotePositive = positive;
    setTextRole (footnote, positive ? TextRole::success : TextRole::muted);
    // Must come before resized, which places the footnote only while it is visible.
    footnote.setVisible (text.isNotEmpty());
    resized();
    repaint();
}

int StepTracker::preferredHeight (int width) const
{
    // The 93 is 61 for the strip and its divider plus 16 px above and below the text. A 20 px
    // headline with a footnote line height of 14 gives 20 + 93 + 20 = 133, or 72 without steps.
    // The 61 must stay equal to the stripHeight + 1 that resized trims.
    auto height = measureLabelHeight (headline, juce::jmin (width - 32, 640)) + 93;
    if (footnote.isVisible())
        height += lineHeight (footnote.getFont()) + 6;
    if (steps.empty())
        height -= 61;
    return height;
}

void StepTracker::resized()
{
    const auto width = getWidth();
    const auto hasSteps = ! steps.empty();

    if (hasSteps)
    {
        // Whole pixels: a width of 500 with three steps gives columns of 166 and leaves 2 px
        // unused at the right. paint divides the same way, so numbers and labels stay aligned.
        const auto column = width / (int) steps.size();
        for (std::size_t i = 0; i < steps.size(); ++i)
        {
            // The first 48 px of a column are left for the number that paint draws; 8 px stay free
            // at its right end.
            const auto x = (int) i * column + 48;
            const auto labelWidth = juce::jmax (0, column - 48 - 8);
            const auto titleHeight = lineHeight (titles[i].getFont());
            const auto detailHeight = lineHeight (details[i].getFont());
            // Centres the two lines as one block in the strip.
            const auto top = (stripHeight - (titleHeight + detailHeight)) / 2;
            titles[i].setBounds (x, top, labelWidth, titleHeight);
            details[i].setBounds (x, top + titleHeight, labelWidth, detailHeight);
        }
    }

    auto area = getLocalBounds().withTrimmedTop (hasSteps ? stripHeight + 1 : 0).reduced (16);
    const auto headlineWidth = juce::jmin (area.getWidth(), 640);
    headline.setBounds (
        area.getX(), area.getY(), headlineWidth, measureLabelHeight (headline, headlineWidth));

    // The 14 px indent leaves room for the dot, which paint draws from x 16 to 22.
    if (footnote.isVisible())
        footnote.setBounds (area.getX() + 14,
                            headline.getBottom() + 4,
                            juce::jmax (0, headlineWidth - 14),
                            lineHeight (footnote.getFont()) + 2);
}

void StepTracker::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (p.panelBackground);
    g.fillRoundedRectangle (bounds, 2.0f);

    if (! steps.empty())
    {
        g.setColour (p.stripBackground);
        // Inset by 1 px at the sides and top, so the strip stays clear of the outline.
        g.fillRect (1, 1, getWidth() - 2, stripHeight - 1);

        const auto column = (float) (getWidth() / (int) steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i)
        {
            const auto left = (float) i * column;
            // Ends at 38 px into the column, 10 px before the labels start; its centre is at y 30.
            const juce::Rectangle<float> numberBox (left + 16.0f, 19.0f, 22.0f, 22.0f);
            const auto number = juce::String ((int) i + 1);

            switch (steps[i].state)
            {
                case StepState::done:
                {
                    juce::Path tick;
                    // The tick takes the number's place and is drawn around the centre of the same
                    // box.
                    tick.startNewSubPath (left + 21.0f, 30.4f);
                    tick.lineTo (left + 25.0f, 34.4f);
                    tick.lineTo (left + 33.4f, 25.6f);
                    g.setColour (p.successText);
                    g.strokePath (tick,
                                  { 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
                    break;
                }
                case StepState::current:
                    if (attention)
                    {
                        // Painted before the number, which would otherwise be covered by the fill.
                        // The frame ends at y 56, the same as the bar that marks a current step
                        // without attention.
                        const juce::Rectangle<float> frame (left + 4.0f, 4.0f, column - 8.0f, 52.0f);
                        g.setColour (p.warningFill);
                        g.fillRoundedRectangle (frame, 2.0f);
                        g.setColour (p.warningOutline);
                        g.drawRoundedRectangle (frame.reduced (0.5f), 2.0f, 1.0f);
                        g.setColour (p.warningText);
                    }
                    else
                    {
                        g.setColour (p.focusRing);
                        g.fillRect (juce::Rectangle<float> (left + 4.0f, 53.0f, column - 8.0f, 3.0f));
                        g.setColour (p.textPrimary);
                    }
                    g.setFont (uiSubheadingFont());
                    g.drawText (number, numberBox, juce::Justification::centred, false);
                    break;
                default:
                    g.setFont (uiSubheadingFont().withStyle (juce::Font::plain));
                    g.setColour (p.textMuted);
                    g.drawText (number, numberBox, juce::Justification::centred, false);
                    break;
            }
        }

        g.setColour (p.border);
        g.fillRect (0, stripHeight, getWidth(), 1);
    }

    if (footnote.isVisible())
    {
        g.setColour (footnotePositive ? p.successAccent : p.textMuted);
        // Follows the footnote's bounds, so resized must have placed the label first.
        g.fillEllipse (16.0f, (float) footnote.getBounds().getCentreY() - 3.0f, 6.0f, 6.0f);
    }

    g.setColour (p.border);
    // Drawn last, so the outline stays unbroken where the divider meets the sides.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 2.0f, 1.0f);
}
} // namespace orvantide::ui
