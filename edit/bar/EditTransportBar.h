#pragma once

#include "edit/bar/TransportBarState.h"
#include "panel/PanelTheme.h"
#include "ui/look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace orvantide::edit
{
/** The bar above a KIVO editor: back to the clip's start, play or stop and Live's loop, the
    Edited/Original switch, Apply, and what Live and the Apply are doing. The editor window's
    holder owns it, sets the five handlers and gives it a new state whenever something changes.
    Neither the bar nor its controls take the keyboard focus, so the editor keeps it.
    [message thread] */
class EditTransportBar final : public juce::Component, private juce::Timer, private ui::AppearanceListener
{
public:
    enum class ControlType : int
    {
        backToStart = 0,
        play = 1,
        loop = 2,
        edited = 3,
        original = 4,
        apply = 5
    };

    static constexpr int height = 44;
    static constexpr int spinnerIntervalMs = 30;

    /** Listens to the program's theme, which a change of the panel theme refreshes. */
    explicit EditTransportBar (ui::Theme& programTheme);
    ~EditTransportBar() override;

    std::function<void()> onBackToStart;
    std::function<void()> onPlayOrStop;
    std::function<void()> onLoop;
    std::function<void()> onApply;
    /** True to hear the original, false to hear the edit. */
    std::function<void (bool)> onChooseOriginal;

    /** Shows a new state; one that shows like the current one changes nothing. */
    void setState (const TransportBarState& state);
    const TransportBarState& state() const { return current; }

    /** The colours every bar follows; an absent theme means the program's appearance decides.
        A change re-selects the program's palette and tells its appearance listeners. */
    static void setPanelTheme (std::optional<panel::PanelTheme> theme, ui::Theme& programTheme);
    /** The colours a bar draws with now. */
    static panel::PanelTheme currentTheme();
    /** The bar draws with the light palette (the editor's holder paints its background so). */
    static bool isLightTheme();

    /** What a click on a control does: nothing while it is hidden or disabled, and nothing for
        the side of the switch that is already chosen. */
    void handleControlClick (ControlType control);

    juce::Button& control (ControlType type) const;
    double spinnerAngle() const { return spinnerRadians; }
    bool showsProductLabel() const { return showProduct; }
    bool showsClipLabel() const { return showClip; }
    bool showsPlayStateText() const { return showPlayState; }
    bool showsSegment() const { return showSegmentBox; }
    juce::Rectangle<int> progressBox() const { return progressArea; }

    void paint (juce::Graphics&) override;
    void resized() override;

    class Control;

private:
    ui::Theme& theme;

    class Tips;
    class ShowWatcher;

    void timerCallback() override;
    void appearanceChanged() override;
    void refreshControls();
    void layOut();
    void paintSpinner (juce::Graphics&, const panel::PanelTheme&) const;
    friend class Control;
    void paintControl (juce::Graphics&, const Control&) const;
    void showingChanged();

    TransportBarState current;
    std::array<std::unique_ptr<Control>, 6> controls;
    std::unique_ptr<juce::Drawable> darkLogo;
    std::unique_ptr<juce::Drawable> lightLogo;
    std::unique_ptr<Tips> tips;
    std::unique_ptr<ShowWatcher> showWatcher;

    juce::Rectangle<int> logoArea, productArea, clipArea, dividerArea, playDotArea, playStateArea,
        segmentArea, progressArea;
    bool showProduct = false;
    bool showClip = false;
    bool showPlayState = false;
    bool showSegmentBox = false;
    double spinnerRadians = 0.0;
};
} // namespace orvantide::edit
