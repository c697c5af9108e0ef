#pragma once

#include "panel/AlignView.h"
#include "panel/BlockLayout.h"
#include "panel/BlockPainter.h"
#include "panel/EditView.h"
#include "panel/PageInput.h"
#include "panel/PanelContentView.h"
#include "panel/PanelDrawKit.h"
#include "panel/PanelPage.h"
#include "panel/PanelPeaks.h"
#include "panel/PanelPrefs.h"
#include "panel/PanelState.h"
#include "panel/PanelTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace orvantide::panel
{
/** What one floating panel shows and how it reacts: it builds its product's page from the
    copies it is given (state, view, preferences, its own choices), lays the page out in a
    column 400 wide inside a panel 440 wide, squeezing it level by level until it fits, paints
    it in the panel theme with its animations on a 60 ms timer, and turns the pointer into
    actions: some change only the panel, the others leave through onAction. It never talks to
    Live or to the main window itself. All sizes are logical units; the host scales the whole
    component. [message thread] */
class PanelContent final : public PanelContentView,
                           public juce::Component,
                           private juce::Timer,
                           private juce::ChangeListener
{
public:
    explicit PanelContent (Product productShown);
    ~PanelContent() override;

    juce::Component& component() override { return *this; }

    //==============================================================================
    // Inputs from the panel host.
    void setState (const PanelState& newState) override;
    void setPrefs (const PanelPrefs& newPrefs) override;
    void setScriptSlot (int slot) override;
    void setAlignView (const AlignView& view) override;
    const AlignView& alignView() const override { return alignShown; }
    void setEditView (const EditView& view) override;
    const EditView& editView() const override { return editShown; }
    void setAlignerBusy (bool busy) override;
    void setAlignNote (const juce::String& note) override;
    void setAlignProgress (const align::AlignProgressView& progress) override;
    void showBridgesExplanation() override;
    void showSplitNote() override;
    int preferredHeight() const override;
    void setMaxHeight (int height) override;
    void setScale (double scale) override;
    void setActive (bool isActive) override;
    void setConfirmAboutGuide (bool aboutGuide) override { ui.confirmAboutGuide = aboutGuide; }
    void setPeaks (PanelPeaks* reader) override;
    void setAddresses (const juce::String& help, const juce::String& support) override;

    /** Builds the page again from the copies and lays it out. */
    void rebuild();

    /** A click on an action (also what Live asks the panel to do). */
    void localClick (const juce::String& action, const juce::String& argument) override;
    /** Live took (started) or refused an action. */
    void ack (const juce::String& action, bool started) override;

    //==============================================================================
    // What the panel shows now (tests, the host's snapshots).
    Product getProduct() const { return product; }
    const PanelState& state() const { return shownState; }
    const PanelPrefs& prefs() const { return shownPrefs; }
    const PanelTheme& theme() const { return currentTheme; }
    const PanelUiState& uiState() const { return ui; }
    PanelUiState& uiState() { return ui; }
    const PanelPage& page() const { return currentPage; }
    int getDensityLevel() const { return densityLevel; }
    bool overflows() const { return overflow; }
    float getContentHeight() const { return contentHeight; }
    float getScrollOffset() const { return scrollOffset; }
    float getFooterHeight() const { return footerHeight; }
    float getMenuBottom() const { return menuBottom; }
    int getMaxHeight() const { return maxHeight; }
    const Block* getPinnedBlock() const { return pinnedBlock; }
    const std::vector<ButtonRegion>& pageRegions() const { return buttons; }
    const std::vector<HoverRegion>& hoverRegions() const { return hovers; }
    /** The page regions, the header's and the compact bar's pill, later ones on top. */
    std::vector<ButtonRegion> pointerRegions() const;
    /** The enabled region a point hits, as the pointer sees it. */
    std::optional<ButtonRegion> hitTestRegions (float x, float y) const;
    bool isCompactForm() const;
    bool isAnimating() const { return isTimerRunning(); }
    bool isTooltipShown() const { return tooltipShown; }
    const juce::String& markedHoverRegion() const { return hoverRegionId; }
    const juce::String& pendingSpinner() const { return spinnerId; }
    /** How often the panel asked to be repainted, and the last area (whole panel: its bounds). */
    int repaintRequests() const { return repaints; }
    juce::Rectangle<int> lastRepaintArea() const { return lastRepaint; }

    /** Seconds on the high-resolution clock; tests may set their own clock. */
    std::function<double()> clock;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    /** The header's regions: close, settings and compact in full form, expand in compact form. */
    static constexpr float headerHeight = 46.0f;
    static constexpr float panelWidth = 440.0f;
    static constexpr int compactHeight = 58;

private:
    // Page building and layout.
    void chooseTheme();
    PageInput makePageInput() const;
    void layoutAll();
    void placeMenu (const LayoutContext& context);
    void applyPlayheads (bool repaintStrips);
    float bodyTop() const;
    float bodyBottom() const;
    bool inPinnedBlock (const Block* block) const;

    // Painting and animation.
    double now() const;
    PaintContext makePaintContext() const;
    void paintHeader (juce::Graphics& g);
    void paintCompactBar (juce::Graphics& g);
    void paintTooltip (juce::Graphics& g);
    void paintGrip (juce::Graphics& g);
    void paintMenu (juce::Graphics& g, const PaintContext& context);
    void paintHeaderButton (juce::Graphics& g, const ButtonRegion& region);
    float pillWidth() const;
    bool pulseRuns() const;
    void updateAnimationTimer();
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void requestRepaint();
    void requestRepaint (juce::Rectangle<int> area);

    // Input.
    std::vector<ButtonRegion> headerRegions() const;
    void clearSpinner();
    void startSpinner (const juce::String& action, const juce::String& argument);
    void otherAction (const juce::String& action, const juce::String& argument);
    void applyPreference (const juce::String& argument);
    void applyLocalTick (const juce::String& action, const juce::String& argument);
    void unmarkHoverRegion();
    bool gripContains (juce::Point<float> at) const;

    const Product product;
    PanelPeaks* peaks = nullptr;
    PanelState shownState;
    PanelTheme currentTheme;
    EditView editShown;
    AlignView alignShown;
    PanelPrefs shownPrefs;
    PanelUiState ui;
    PanelPage currentPage;
    int maxHeight = 2000;
    bool active = false;
    juce::String helpAddress, supportAddress;

    // Layout results.
    int densityLevel = 0;
    bool overflow = false;
    float contentHeight = 0.0f, scrollOffset = 0.0f, footerHeight = 0.0f, menuBottom = 0.0f;
    Block* pinnedBlock = nullptr;
    std::vector<ButtonRegion> buttons;
    /** Where the open menu's regions ("closeMenu" first) begin in buttons; they are drawn
        above everything, unclipped, so a click on them always counts. */
    size_t menuRegionsFrom = 0;
    std::vector<HoverRegion> hovers;

    // Pointer.
    juce::String hoveredId, hoveredArg;
    juce::Rectangle<float> hoveredArea;
    juce::String pressedId, pressedArg;
    juce::Rectangle<float> pressedArea;
    juce::String hoverRegionId;
    juce::Rectangle<float> hoverRegionArea;
    bool dragging = false, resizing = false, gripHovered = false;
    juce::String spinnerId, spinnerArg;
    juce::Rectangle<float> spinnerArea;

    // Clocks.
    double pageChangedAt = 0.0, menuOpenedAt = -10.0, bridgeCheckAt = 0.0, hoverSince = 0.0,
           spinnerSince = 0.0;
    bool tooltipShown = false;
    juce::Rectangle<float> statusDotArea;
    juce::String pageSignature;

    drawkit::LetterHeights letterHeights;
    int repaints = 0;
    juce::Rectangle<int> lastRepaint;

    JUCE_DECLARE_NON_COPYABLE (PanelContent)
};
} // namespace orvantide::panel
