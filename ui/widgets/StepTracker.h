#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace orvantide::ui
{
/** Up to four numbered steps in a strip, with a headline and a footnote below; the current
    step shows a bar, or a warning frame when it needs attention. [message thread] */
class StepTracker : public juce::Component
{
public:
    enum class StepState : int
    {
        done = 0,
        current = 1,
        upcoming = 2,
    };

    struct Step
    {
        juce::String title, detail, tooltip;
        StepState state = StepState::upcoming;
    };

    StepTracker();

    /** Shows the first four steps. */
    void setSteps (std::vector<Step> steps);
    void setHeadline (const juce::String& text, bool attention);
    /** An empty footnote is hidden; a positive one gets the success colours. */
    void setFootnote (const juce::String& text, bool positive);

    int preferredHeight (int width) const;

    const std::vector<Step>& getSteps() const { return steps; }
    juce::Label& getTitleLabel (int slot) { return titles[(std::size_t) slot]; }
    juce::Label& getDetailLabel (int slot) { return details[(std::size_t) slot]; }
    juce::Label& getHeadlineLabel() { return headline; }
    juce::Label& getFootnoteLabel() { return footnote; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void applySteps();

    static constexpr int maxSteps = 4;
    static constexpr int stripHeight = 60;

    std::vector<Step> steps;
    bool attention = false;
    bool footnotePositive = false;
    std::array<juce::Label, maxSteps> titles, details;
    juce::Label headline, footnote;
};
} // namespace orvantide::ui
