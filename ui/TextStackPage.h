#pragma once

#include "ui/widgets/AbletonButton.h"
#include "ui/widgets/Banner.h"
#include "ui/widgets/PageScaffold.h"

#include <memory>
#include <vector>

namespace ui
{
/** A page that shows a banner, then lines of text and rows of buttons, stacked from the top;
    its owner rebuilds the lines and buttons from a model. [message thread] */
class TextStackPage : public PageScaffold
{
public:
    TextStackPage (const juce::String& title, const juce::String& subtitle);

    Banner& getBanner() { return banner; }
    int getNumLines() const { return (int) lines.size(); }
    juce::Label& getLine (int index) { return *lines[(size_t) index]; }
    int getNumButtons() const { return (int) buttons.size(); }
    AbletonButton& getButton (int index) { return *buttons[(size_t) index]; }
    /** The button with this text, or nullptr. */
    AbletonButton* findButton (const juce::String& text);

    void refreshAppearance();

protected:
    /** A component of fixed height placed after the lines, kept across clearStack. */
    void addFixedRow (juce::Component& component, int height, bool visible = true);
    void clearStack();
    juce::Label& addLine (const juce::String& text, bool strong = false);
    AbletonButton& addButton (const juce::String& text, ButtonVariant variant, std::function<void()> action);
    /** Shows the banner (an empty title hides it). */
    void showBanner (Tone tone, const juce::String& title, const juce::String& body);
    int layoutContent (juce::Rectangle<int> area, bool apply) override;

private:
    Banner banner;
    std::vector<std::unique_ptr<juce::Label>> lines;
    std::vector<std::unique_ptr<AbletonButton>> buttons;
    std::vector<std::pair<juce::Component*, int>> fixedRows;
    std::vector<juce::Component*> order; ///< lines and buttons as added; adjacent buttons share a row
};
} // namespace ui
