/*
 * Shows a TransportBarState as a row of buttons, labels and a spinner, and passes clicks on to its
 * owner. setState stores a new state, and refreshControls carries it to the buttons, the spinner's
 * timer and the layout. layOut decides what fits and leaves areas and show flags behind, which
 * paint only reads. Clicks run the other way, through handleControlClick to the owner's callbacks;
 * they don't change the state, so the bar looks different only once the owner sends a new one.
 * Colours come from one theme shared by all bars, or from the program's appearance while none is
 * set.
 */
#include "edit/bar/EditTransportBar.h"

#include "panel/PanelFont.h"
#include "ui/ProgramArt.h"

#include <cmath>

namespace orvantide::edit
{
namespace
{
    constexpr float labelSize = 13.5f;
    constexpr float segmentSize = 13.0f;
    constexpr int regular = 0;
    constexpr int medium = 1;
    constexpr int semiBold = 2;
    constexpr int bold = 3;
    constexpr int transportButtonWidth = 32;
    // The right edge of the play dot when the product name is hidden: the transport starts at 37,
    // its dot lies 133 further on and is 8 wide, 37 + 133 + 8 = 178.
    constexpr int segmentMinimum = 178;
    // Divider, gap, three buttons of 32 with gaps of 2 between them, gap: 133 in all, the distance
    // from the divider to the play dot. It has to match the fixed offsets at the end of layOut.
    constexpr int transportCluster = 1 + 16 + 100 + 16;

    const juce::String productText{ "KIVO" };
    const juce::String playingText{ "Playing in Live" };
    const juce::String stoppedText{ "Live stopped" };
    const juce::String editedText{ "Edited" };
    const juce::String originalText{ "Original" };
    const juce::String appliedText{ "Applied" };

    // The ellipsis is given as UTF-8 bytes, and juce::String's plain char constructor takes ASCII
    // only.
    juce::String applyingText() { return juce::String (juce::CharPointer_UTF8 ("Applying\xe2\x80\xa6")); }
    juce::String revertingText() { return juce::String (juce::CharPointer_UTF8 ("Reverting\xe2\x80\xa6")); }

    // Rounds up so that a text drawn into an area of this width isn't cut. Zero for an empty text
    // lets layOut treat an empty label as no label.
    int textWidth (const juce::String& text, float size, int weight)
    {
        if (text.isEmpty())
            return 0;
        return (int) std::ceil (panel::panelFont (size, weight).getStringWidthFloat (text));
    }

    bool isBusy (std::int32_t applyState)
    {
        return applyState == TransportBarState::applying || applyState == TransportBarState::reverting;
    }

    // The order of the checks matters: an applied state reads "Applied" for any number of clips,
    // and severalClips wins over the count. A count of 3 without severalClips gives "Apply 3
    // clips".
    juce::String applyButtonText (const TransportBarState& state)
    {
        if (state.applyState == TransportBarState::applied)
            return appliedText;
        if (state.severalClips)
            return "Apply edited clips";
        if (state.applyCount > 1)
            return "Apply " + juce::String (state.applyCount) + " clips";
        return "Apply to Live";
    }

    juce::String applyTooltip (const TransportBarState& state)
    {
        if (state.applyState == TransportBarState::applied)
            return "Live has your edit. Change something here to apply again. To put the original "
                   + juce::String (state.applyCount > 1 ? "clips" : "clip")
                   + " back, use Revert on the KIVO panel.";
        return "Puts the edited audio on the same tracks in Live.";
    }

    // Empty means that currentTheme follows the program's appearance. No lock guards the value, so
    // it belongs to the message thread.
    std::optional<panel::PanelTheme>& storedTheme()
    {
        // Shared by every bar, as all editor windows follow the panels' one theme.
        static std::optional<panel::PanelTheme> theme;
        return theme;
    }

    juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

    // Turns both white and black into the palette's text colour, so the mark comes out in one
    // tone. The result is null when makeMark gives null, and paint then leaves the logo out.
    std::unique_ptr<juce::Drawable> makeLogo (const panel::PanelTheme& palette)
    {
        auto logo = ui::ProgramArt::makeMark();
        if (logo != nullptr)
        {
            logo->replaceColour (juce::Colours::white, colour (palette.text));
            logo->replaceColour (juce::Colours::black, colour (palette.text));
        }
        return logo;
    }

    // The paths are drawn in a 14 by 14 box, which paintControl centres in the button. The loop
    // icon is open line work and has to be stroked; the other two are closed shapes to fill.
    // Controls that show text get an empty path.
    juce::Path iconPath (EditTransportBar::ControlType type)
    {
        switch (type)
        {
            case EditTransportBar::ControlType::play:
                return juce::Drawable::parseSVGPath ("M3 1.5v11l9-5.5z");
            case EditTransportBar::ControlType::backToStart:
                return juce::Drawable::parseSVGPath ("M2 2h2v10h-2z M12 2v10L5 7z");
            case EditTransportBar::ControlType::loop:
                return juce::Drawable::parseSVGPath ("M3 6V5a2 2 0 012-2h7l-2-2M13 8v1a2 2 0 01-2 2H4l2 2");
            default:
                return {};
        }
    }
} // namespace

/** One of the bar's six controls; the bar paints it. */
class EditTransportBar::Control final : public juce::Button
{
public:
    Control (EditTransportBar& barIn, const juce::String& name, ControlType typeIn)
        : juce::Button (name)
        , bar (barIn)
        , type (typeIn)
    {
        // A click on the bar leaves the keyboard with the component that had it.
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
    }

    void paintButton (juce::Graphics& g, bool, bool) override { bar.paintControl (g, *this); }

    EditTransportBar& bar;
    const ControlType type;
};

/** The tips of the bar's controls, after 600 ms; no tip for any component outside the bar. */
class EditTransportBar::Tips final : public juce::TooltipWindow
{
public:
    explicit Tips (EditTransportBar& barIn)
        : juce::TooltipWindow (nullptr, 600)
        , bar (barIn)
    {
    }

    // A tooltip window without a parent follows the mouse over the whole program, so without this
    // filter it would also show the tips of other components.
    juce::String getTipFor (juce::Component& component) override
    {
        if (&component == &bar || bar.isParentOf (&component))
            return juce::TooltipWindow::getTipFor (component);
        return {};
    }

private:
    EditTransportBar& bar;
};

/** Keeps the tooltip window only while the bar is on the screen. */
class EditTransportBar::ShowWatcher final : public juce::ComponentMovementWatcher
{
public:
    explicit ShowWatcher (EditTransportBar& barIn)
        : juce::ComponentMovementWatcher (&barIn)
        , bar (barIn)
    {
    }

    // The base class demands this method, but a move or a new size doesn't change whether the bar
    // is showing.
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { bar.showingChanged(); }
    void componentVisibilityChanged() override { bar.showingChanged(); }

private:
    EditTransportBar& bar;
};

EditTransportBar::EditTransportBar (ui::Theme& programTheme)
    : theme (programTheme)
{
    // These must stand in the numeric order of ControlType, because the loop below turns each
    // index into a type and control() looks buttons up by that same number.
    const std::array<juce::String, 6> names{ "Back to start", "Play",     "Loop",
                                             "Edited",        "Original", "Apply to Live" };

    for (int index = 0; index < (int) controls.size(); ++index)
    {
        const auto type = (ControlType) index;
        auto& made = controls[(size_t) index];
        made = std::make_unique<Control> (*this, names[(size_t) index], type);
        made->setButtonText (names[(size_t) index]);
        addAndMakeVisible (*made);
        made->onClick = [this, type] { handleControlClick (type); };
    }

    // Both logos are made once, as recolouring changes the drawable itself; a change of theme then
    // only makes paint pick the other one.
    darkLogo = makeLogo (panel::darkPanelPalette());
    lightLogo = makeLogo (panel::lightPanelPalette());

    // An opaque component must cover its whole area, since JUCE doesn't draw what lies behind it.
    // The fillAll at the start of paint keeps that promise.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    refreshControls();
    showWatcher = std::make_unique<ShowWatcher> (*this);
    theme.addAppearanceListener (this);
}

// The sources of callbacks go first: the appearance listener, the timer, then the watcher, which
// could otherwise call showingChanged and make new tips. The tips and the controls hold references
// to the bar, so they are cleared while it is still whole.
EditTransportBar::~EditTransportBar()
{
    theme.removeAppearanceListener (this);
    stopTimer();
    showWatcher.reset();
    tips.reset();
    darkLogo.reset();
    lightLogo.reset();
    for (auto& made : controls)
        made.reset();
}

juce::Button& EditTransportBar::control (ControlType type) const { return *controls[(size_t) type]; }

// A state that showsLike finds equal to the current one costs neither layout nor repaint, so the
// owner can send states often.
void EditTransportBar::setState (const TransportBarState& state)
{
    if (state.showsLike (current))
        return;

    current = state;
    // A count of 0 or less becomes 1, so the texts that depend on it use the singular.
    current.applyCount = std::max (1, current.applyCount);
    refreshControls();
}

// Changes the theme for all bars at once; an empty theme goes back to the program's appearance.
// The value is stored before refreshAppearance, so that whatever repaints in answer already reads
// the new colours.
void EditTransportBar::setPanelTheme (std::optional<panel::PanelTheme> panelTheme, ui::Theme& programTheme)
{
    auto& stored = storedTheme();
    if (stored == panelTheme)
        return;

    stored = panelTheme;
    programTheme.refreshAppearance();
}

panel::PanelTheme EditTransportBar::currentTheme()
{
    if (const auto& stored = storedTheme(); stored.has_value())
        return *stored;
    return ui::isLightAppearance() ? panel::lightPanelPalette() : panel::darkPanelPalette();
}

bool EditTransportBar::isLightTheme() { return currentTheme().light; }

void EditTransportBar::handleControlClick (ControlType type)
{
    const auto& pressed = control (type);
    // A click sent with triggerClick arrives later, when a new state may already have hidden or
    // disabled the button.
    if (! pressed.isVisible() || ! pressed.isEnabled())
        return;

    const auto call = [] (const std::function<void()>& handler)
    {
        if (handler)
            handler();
    };

    switch (type)
    {
        case ControlType::backToStart:
            call (onBackToStart);
            break;
        case ControlType::play:
            call (onPlayOrStop);
            break;
        case ControlType::loop:
            call (onLoop);
            break;
        // The choice is reported only when it differs from the current one, so pressing the
        // selected segment does nothing. The argument is true for the original, false for the
        // edit.
        case ControlType::edited:
            if (current.listeningToOriginal && onChooseOriginal)
                onChooseOriginal (false);
            break;
        case ControlType::original:
            if (! current.listeningToOriginal && onChooseOriginal)
                onChooseOriginal (true);
            break;
        case ControlType::apply:
            call (onApply);
            break;
    }
}

// Brings the buttons in line with the current state. The constructor calls it too, so they have
// texts, tips and visibility before the first setState.
void EditTransportBar::refreshControls()
{
    auto& play = control (ControlType::play);
    play.setButtonText (current.playing ? "Stop" : "Play");
    play.setTooltip (current.playing ? "Stop Live." : "Play Live from here.");

    control (ControlType::backToStart).setTooltip ("Back to the start of the clip in Live.");

    auto& loop = control (ControlType::loop);
    // With a notification, setting the toggle would run onClick and ask Live to change its loop,
    // as if the user had pressed the button.
    loop.setToggleState (current.looping, juce::dontSendNotification);
    loop.setTooltip (current.looping ? "Loop is on in Live. Click to turn it off." : "Turn Live's loop on.");

    auto& edited = control (ControlType::edited);
    edited.setToggleState (! current.listeningToOriginal, juce::dontSendNotification);
    edited.setTooltip ("Hear your edit.");

    auto& original = control (ControlType::original);
    original.setToggleState (current.listeningToOriginal, juce::dontSendNotification);
    original.setTooltip (current.applyCount > 1 ? "Hear the original clips." : "Hear the original clip.");

    auto& apply = control (ControlType::apply);
    apply.setButtonText (applyButtonText (current));
    apply.setTooltip (applyTooltip (current));
    // While applying or reverting, the progress text takes the button's place, and with nothing to
    // apply the space goes to the rest of the bar. An applied state keeps the button visible but
    // disabled, as a mark that can't be pressed.
    apply.setVisible (! isBusy (current.applyState)
                      && current.applyState != TransportBarState::nothingToApply);
    apply.setEnabled (current.applyState == TransportBarState::readyToApply);

    if (isBusy (current.applyState))
    {
        // Starting a running timer again resets its countdown, so states arriving in quick
        // succession could hold the spinner still.
        if (! isTimerRunning())
            startTimer (spinnerIntervalMs);
    }
    else
    {
        stopTimer();
    }

    // Has to follow the texts set above, because layOut measures the apply button by its current
    // text.
    layOut();
    repaint();
}

void EditTransportBar::resized() { layOut(); }

// Places everything from both ends: r is the right limit of the free space and moves left past the
// apply or progress area and the segment box, while a moves right past the product name and the
// clip label. An item that doesn't fit is left out whole, not shortened.
void EditTransportBar::layOut()
{
    auto r = getWidth() - 12;
    progressArea = {};

    if (isBusy (current.applyState))
    {
        const auto t =
            textWidth (current.applyState == TransportBarState::applying ? applyingText() : revertingText(),
                       labelSize,
                       regular);
        // The 22 pixels before the text hold the 12 pixel spinner and a gap, as paintSpinner draws
        // them. At a bar width of 800 and a text of 60, r starts at 788, the area begins at 706
        // and r goes on as 690.
        progressArea = { r - (t + 22), 12, t + 22, 20 };
        r -= t + 22 + 16;
    }
    else if (current.applyState != TransportBarState::nothingToApply)
    {
        const auto g = textWidth (control (ControlType::apply).getButtonText(), labelSize, bold) + 32;
        control (ControlType::apply).setBounds (r - g, 7, g, 30);
        r -= g + 16;
    }

    // Measured in semi-bold, the weight of the selected segment, though the other is drawn in
    // medium. The widths so stay the same when the choice changes, and the segments don't shift.
    const auto e = textWidth (editedText, segmentSize, semiBold) + 20;
    const auto o = textWidth (originalText, segmentSize, semiBold) + 20;
    // The 6 pixels are a rim of 3 on either side, which is why the first segment starts at r - h +
    // 3.
    const auto h = e + o + 6;
    const auto m = r - h - 16;
    const auto productWidth = textWidth (productText, labelSize, semiBold);
    // m is where the space left of the segment box ends. The product name pushes the transport
    // right by its own width and 16, so it needs that much more than the box does. As the bar
    // narrows, the name goes first and the box after it.
    showProduct = m >= productWidth + segmentMinimum + 16;
    showSegmentBox = m >= segmentMinimum;

    auto& edited = control (ControlType::edited);
    auto& original = control (ControlType::original);
    if (showSegmentBox)
    {
        segmentArea = { r - h, 7, h, 30 };
        edited.setBounds (r - h + 3, 10, e, 24);
        original.setBounds (r - h + 3 + e, 10, o, 24);
        // Only a box that is shown takes space; without it the label and the play state may use
        // the room up to the old r.
        r = m;
    }
    else
    {
        segmentArea = {};
    }
    edited.setVisible (showSegmentBox);
    original.setVisible (showSegmentBox);

    logoArea = { 16, 13, 13, 18 };

    auto a = 37;
    productArea = {};
    if (showProduct)
    {
        productArea = { 37, 0, productWidth, height };
        a = 37 + productWidth + 16;
    }

    const auto labelWidth = textWidth (current.label, labelSize, regular);
    // Takes the wider of the two texts, so that starting or stopping Live doesn't make other items
    // appear or vanish. The 14 pixels are the dot's 8 and a gap of 6.
    const auto p =
        std::max (textWidth (playingText, labelSize, regular), textWidth (stoppedText, labelSize, regular))
        + 14;
    const auto aBefore = a;
    // The label is shown only if the play state fits beside it, so the label is given up first.
    // With a = 37, p = 100 and a label of 200, both need r to be at least 486; at r = 400 the
    // label goes and the play state, which needs 270, stays.
    showClip = labelWidth > 0 && r >= labelWidth + 16 + a + transportCluster + p;
    clipArea = {};
    if (showClip)
    {
        clipArea = { a, 0, labelWidth, height };
        a += labelWidth + 16;
    }
    // Uses a as it was before the label, whose width is added here on its own; the moved a would
    // count it twice.
    showPlayState = r >= (showClip ? labelWidth + 16 : 0) + aBefore + transportCluster + p;

    // With a = 37 the divider is at 37, the buttons start at 54, 88 and 122, and the dot spans 170
    // to 178. These offsets must change together with transportCluster and segmentMinimum.
    dividerArea = { a, 12, 1, 20 };
    control (ControlType::backToStart).setBounds (a + 17, 7, transportButtonWidth, 30);
    control (ControlType::play).setBounds (a + 51, 7, transportButtonWidth, 30);
    control (ControlType::loop).setBounds (a + 85, 7, transportButtonWidth, 30);
    playDotArea = { a + 133, 18, 8, 8 };
    playStateArea = {};
    if (showPlayState)
        playStateArea = {
            a + 147, 0, textWidth (current.playing ? playingText : stoppedText, labelSize, regular), height
        };
}

void EditTransportBar::timerCallback()
{
    // Each tick turns the arc by 15 degrees, so 24 ticks make a full turn. The remainder keeps the
    // angle below one turn however long the spinner runs.
    spinnerRadians = std::fmod (spinnerRadians + juce::MathConstants<double>::pi / 12.0,
                                juce::MathConstants<double>::twoPi);
    // The ring's 2 pixel line reaches 1 pixel outside the area, so the repaint is a little larger;
    // otherwise traces of the old arc could stay.
    repaint (progressArea.expanded (2));
}

// A repaint is enough, since colours are looked up at each paint and no size depends on the theme.
void EditTransportBar::appearanceChanged() { repaint(); }

// isShowing also looks at the parents and the window, so hiding any of them drops the tips.
// Repeated calls while showing keep the existing window.
void EditTransportBar::showingChanged()
{
    if (isShowing())
    {
        if (tips == nullptr)
            tips = std::make_unique<Tips> (*this);
    }
    else
    {
        tips.reset();
    }
}

void EditTransportBar::paint (juce::Graphics& g)
{
    // Hides the member of the same name: from here on theme is the palette for this pass, not the
    // program's ui::Theme.
    const auto theme = currentTheme();
    const auto muted = colour (theme.secondaryText);

    g.fillAll (colour (theme.background));
    g.setColour (colour (theme.outline));
    g.fillRect (0, 43, getWidth(), 1);

    if (auto* logo = theme.light ? lightLogo.get() : darkLogo.get())
        logo->drawWithin (g, logoArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);

    if (showProduct)
    {
        g.setColour (colour (theme.text));
        g.setFont (panel::panelFont (labelSize, semiBold));
        g.drawText (productText, productArea, juce::Justification::centredLeft, false);
    }

    if (showClip)
    {
        g.setColour (muted);
        g.setFont (panel::panelFont (labelSize, regular));
        g.drawText (current.label, clipArea, juce::Justification::centredLeft, false);
    }

    g.setColour (colour (theme.outline));
    g.fillRect (dividerArea);

    const auto positive = colour (theme.successMark);
    g.setColour (current.playing ? positive : muted);
    g.fillEllipse (playDotArea.toFloat());

    if (showPlayState)
    {
        g.setColour (current.playing ? colour (theme.successText) : muted);
        g.setFont (panel::panelFont (labelSize, regular));
        g.drawText (current.playing ? playingText : stoppedText,
                    playStateArea,
                    juce::Justification::centredLeft,
                    false);
    }

    // Only the frame behind the two segments. The buttons are child components and so paint over
    // it afterwards.
    if (showSegmentBox)
    {
        // Half a pixel inwards, the 1 pixel border falls on whole pixels and stays sharp.
        const auto box = segmentArea.toFloat().reduced (0.5f);
        g.setColour (colour (theme.inset));
        g.fillRoundedRectangle (box, 7.0f);
        g.setColour (colour (theme.boxBorder));
        g.drawRoundedRectangle (box, 7.0f, 1.0f);
    }

    if (isBusy (current.applyState))
        paintSpinner (g, theme);
}

void EditTransportBar::paintSpinner (juce::Graphics& g, const panel::PanelTheme& theme) const
{
    const auto box = progressArea.toFloat();
    const auto circle = juce::Rectangle<float> (box.getX(), box.getCentreY() - 6.0f, 12.0f, 12.0f);

    g.setColour (colour (theme.inset));
    g.drawEllipse (circle, 2.0f);

    juce::Path arc;
    // The arc runs from 45 degrees before the top to 45 degrees after it, a quarter of the ring,
    // and the rotation argument turns it to the spinner's current angle.
    arc.addCentredArc (circle.getCentreX(),
                       circle.getCentreY(),
                       6.0f,
                       6.0f,
                       (float) spinnerRadians,
                       -juce::MathConstants<float>::pi / 4.0f,
                       juce::MathConstants<float>::pi / 4.0f,
                       true);
    g.setColour (colour (theme.text));
    g.strokePath (arc,
                  juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (colour (theme.bodyText));
    g.setFont (panel::panelFont (labelSize, regular));
    g.drawText (current.applyState == TransportBarState::applying ? applyingText() : revertingText(),
                box.withTrimmedLeft (22.0f),
                juce::Justification::centredLeft,
                false);
}

// Called from each button's paintButton, so the origin is the button's own corner. The look comes
// from the button's type, the mouse and the bar's current state.
void EditTransportBar::paintControl (juce::Graphics& g, const Control& button) const
{
    const auto theme = currentTheme();
    const auto bounds = button.getLocalBounds().toFloat();
    const auto hovered = button.isOver();
    const auto pressed = button.isDown();

    switch (button.type)
    {
        case ControlType::backToStart:
        case ControlType::play:
        case ControlType::loop:
        {
            const auto box = bounds.reduced (1.0f);
            // A loop that is on keeps its box whether or not the mouse is over it, so the hover
            // look applies only to the other cases.
            if (button.type == ControlType::loop && current.looping)
            {
                g.setColour (colour (theme.control));
                g.fillRoundedRectangle (box, 6.0f);
                g.setColour (colour (theme.boxBorder));
                g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 1.0f);
            }
            else if (hovered || pressed)
            {
                g.setColour (colour (pressed ? theme.control : theme.inset));
                g.fillRoundedRectangle (box, 6.0f);
            }

            const auto iconBox = juce::Rectangle<float> (14.0f, 14.0f).withCentre (bounds.getCentre());
            g.setColour (colour (theme.controlText));
            // While playing, a square stands for stop in place of the play icon, and the break
            // skips the icon drawing below.
            if (button.type == ControlType::play && current.playing)
            {
                g.fillRect (juce::Rectangle<float> (10.0f, 10.0f).withCentre (bounds.getCentre()));
                break;
            }
            auto icon = iconPath (button.type);
            // Moves the icon without scaling it: in a button of 32 by 30 its 14 pixel box starts
            // at 9, 8.
            icon.applyTransform (juce::AffineTransform::translation (iconBox.getX(), iconBox.getY()));
            if (button.type == ControlType::loop)
                g.strokePath (
                    icon,
                    juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            else
                g.fillPath (icon);
            break;
        }
        case ControlType::edited:
        case ControlType::original:
        {
            const auto box = bounds.reduced (0.5f);
            // refreshControls sets the toggle from the state, so the highlight moves when the
            // owner confirms the choice, not at the click.
            if (button.getToggleState())
            {
                g.setColour (colour (theme.surface));
                g.fillRoundedRectangle (box, 5.0f);
                g.setColour (colour (theme.boxBorder));
                g.drawRoundedRectangle (box, 5.0f, 1.0f);
                g.setColour (colour (theme.text));
                g.setFont (panel::panelFont (segmentSize, semiBold));
            }
            else
            {
                if (hovered || pressed)
                {
                    g.setColour (colour (theme.control).withMultipliedAlpha (pressed ? 0.7f : 0.4f));
                    g.fillRoundedRectangle (box, 5.0f);
                }
                g.setColour (colour (theme.secondaryText));
                g.setFont (panel::panelFont (segmentSize, medium));
            }
            g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
            break;
        }
        case ControlType::apply:
        {
            if (current.applyState == TransportBarState::applied)
            {
                const auto font = panel::panelFont (labelSize, medium);
                // Centres the check mark and the text as one group, the text starting 21 after the
                // mark's left edge. With a text of 50 in a button of 100, the group is 71 wide,
                // the mark starts at 14.5 and the text at 35.5.
                const auto groupWidth = 21.0f + font.getStringWidthFloat (appliedText);
                const auto left = bounds.getCentreX() - groupWidth / 2.0f;
                auto check = juce::Drawable::parseSVGPath ("M2.5 7.5l3 3 6-7");
                check.applyTransform (juce::AffineTransform::translation (left, bounds.getCentreY() - 7.0f));
                g.setColour (colour (theme.successMark));
                g.strokePath (
                    check,
                    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                g.setColour (colour (theme.text));
                g.setFont (font);
                g.drawText (
                    appliedText,
                    juce::Rectangle<float> (left + 21.0f, bounds.getY(), groupWidth, bounds.getHeight()),
                    juce::Justification::centredLeft,
                    false);
                break;
            }

            auto fill = colour (theme.primaryFill);
            // Pressed is tested first, because the mouse is normally over a button that is held
            // down.
            if (pressed)
                fill = fill.darker (0.12f);
            else if (hovered)
                fill = fill.brighter (theme.light ? 0.12f : 0.06f);
            g.setColour (fill);
            g.fillRoundedRectangle (bounds.reduced (0.5f), 7.0f);
            // A theme without a border here gives a fully transparent colour, and the outline is
            // then skipped.
            if (juce::Colour (theme.primaryBorder).getAlpha() != 0)
            {
                g.setColour (colour (theme.primaryBorder));
                g.drawRoundedRectangle (bounds.reduced (0.5f), 7.0f, 1.0f);
            }
            g.setColour (colour (theme.primaryText));
            g.setFont (panel::panelFont (labelSize, bold));
            g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
            break;
        }
    }
}
} // namespace orvantide::edit
