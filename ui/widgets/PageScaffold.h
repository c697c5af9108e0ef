#pragma once

#include "ui/widgets/AbletonButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace orvantide::ui
{
/** The scrolling frame every page derives from: a title, a subtitle and header buttons over
    the page's own content, scrolled only when it does not fit. A page implements
    layoutContent, which either measures or places. [message thread] */
class PageScaffold : public juce::Component
{
public:
    /** The scrolled component; it paints the window background. */
    class Content : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    /** A viewport that reports every change of its visible area. */
    class EdgeViewport : public juce::Viewport
    {
    public:
        std::function<void (const juce::Rectangle<int>&)> onVisibleAreaChanged;
        void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
    };

    PageScaffold();
    ~PageScaffold() override;

    void setTitle (const juce::String& text);
    /** An empty subtitle is hidden. */
    void setSubtitle (const juce::String& text);
    /** The page owns the buttons; each becomes a visible child of the content. */
    void setHeaderActions (std::vector<AbletonButton*> buttons);
    void addContent (juce::Component& component, bool visible = true);
    /** Re-colours the labels after an appearance change. */
    void restyle();

    /** Lays the page out at `width` (placing only when `apply`) and returns its content height. */
    int layoutPage (int width, bool apply);

    /** Whether the content is taller than the page, so that it scrolls. */
    bool isScrolling() const { return scrolling; }

    Content& getContent() { return content; }
    EdgeViewport& getViewport() { return viewport; }
    juce::Label& getTitleLabel() { return titleLabel; }
    juce::Label& getSubtitleLabel() { return subtitleLabel; }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

protected:
    /** Places the page's components inside `area` (content coordinates) when `apply`, else
        only measures; returns the y just below the last piece. */
    virtual int layoutContent (juce::Rectangle<int> area, bool apply) = 0;

private:
    Content content;
    EdgeViewport viewport;
    juce::Label titleLabel, subtitleLabel;
    std::vector<AbletonButton*> headerActions;
    bool scrolling = false;
};
} // namespace orvantide::ui
