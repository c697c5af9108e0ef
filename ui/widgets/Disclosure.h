#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvantide::ui
{
/** A collapsible section: a flat header button with an arrow before the title and, while
    expanded, a body below it (its own monospaced label, or content the owner places itself
    when a fixed body height is set). [message thread] */
class Disclosure : public juce::Component
{
public:
    /** The header: its text is the title behind the arrow, but it draws the arrow as a small
        triangle, so that a font without the arrow characters still shows it. */
    class Header final : public juce::TextButton
    {
    public:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    explicit Disclosure (const juce::String& title);

    /** 28 while collapsed; expanded, the fixed body height plus 40, or the body text's lines
        (at least one) times the line height plus 3, plus 44. */
    int preferredHeight() const;

    bool isExpanded() const { return expanded; }
    /** Expands or collapses as a click would, without calling onToggle. */
    void setExpanded (bool shouldBeExpanded);

    /** -1 (the default) lets the body label size itself to its text. */
    void setFixedBodyHeight (int height);
    int getFixedBodyHeight() const { return fixedBodyHeight; }

    void setBodyText (const juce::String& text);
    juce::Label& getBodyLabel() { return body; }
    juce::TextButton& getHeaderButton() { return header; }
    const juce::String& getHeading() const { return heading; }

    /** Re-colours the header and the body after an appearance change. */
    void refreshAppearance();

    /** Called after each toggle by a click; empty until set. */
    std::function<void()> onToggle;

    void resized() override;

private:
    void toggle();
    void applyState();

    const juce::String heading;
    Header header;
    juce::Label body;
    bool expanded = false;
    int fixedBodyHeight = -1;
};
} // namespace orvantide::ui
