#pragma once

#include "bridge-plugin/EditBridgeViewModel.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace orvantide::bridge
{
/** The colours of the Bridge's window: slots 1 to 25 of the panels' colour set, for the light
    or the dark appearance (slot 0 is unused). */
struct BridgeViewPalette
{
    std::array<juce::Colour, 26> slots{};

    juce::Colour operator[] (int slot) const { return slots[(std::size_t) slot]; }
};

BridgeViewPalette bridgeViewPalette (bool light);

/** The one component of the Bridge's window: lays the model's blocks out for the window's
    width, tells the editor the height it needs, paints in the program's light or dark look and
    owns the "Technical details" disclosure and the "Copy support report" button.
    [message thread] */
class EditBridgeView final : public juce::Component, private ui::AppearanceListener
{
public:
    struct SectionBox
    {
        juce::Rectangle<int> box;
        int titleHeight = 0;
    };

    /** Every block's rectangle for one width, and the height it all needs. */
    struct Layout
    {
        int width = 0;
        juce::Rectangle<int> logo, title, status;
        bool hasBanner = false;
        juce::Rectangle<int> banner, icon, headline, body, clipLine;
        bool hasChain = false;
        juce::Rectangle<int> chain, chainHeading, chainBody;
        std::vector<juce::Rectangle<int>> chips;
        juce::Rectangle<int> note, stretchNote, chainTip;
        juce::Rectangle<int> disclosure;
        bool detailsShown = false;
        int columns = 1;
        juce::Rectangle<int> details;
        std::vector<SectionBox> sections;
        juce::Rectangle<int> copyButton, copiedMark;
        int height = 0;
    };

    /** The "Technical details" toggle: text only, with an open or closed mark. */
    class Disclosure final : public juce::Button
    {
    public:
        Disclosure();
        void setOpenMark (bool open);
        bool isOpenMark() const noexcept { return openMark; }

    private:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        bool openMark = false;
    };

    /** A flat button with a thin outline. */
    class QuietButton final : public juce::Button
    {
    public:
        explicit QuietButton (const juce::String& label);

    private:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    EditBridgeView();
    ~EditBridgeView() override;

    /** Takes a new model: nothing is laid out or painted again when it draws the same. */
    void setModel (EditBridgeViewModel newModel);
    const EditBridgeViewModel& currentModel() const noexcept { return model; }

    Layout layoutFor (int width) const;
    int preferredHeight (int width) const;
    const Layout& currentLayout() const noexcept { return layout; }

    void setDetailsOpen (bool open);
    bool isDetailsOpen() const noexcept { return detailsOpen; }

    /** The support report, privacy-sanitised, on the clipboard; marks "Copied". */
    void copySupportReport();
    bool isCopied() const noexcept { return copied; }

    /** The text copySupportReport puts on the clipboard. */
    juce::String sanitizedSupportReport() const;

    /** How many layouts the view has computed for itself (resizes and model changes). */
    int layoutPasses() const noexcept { return passes; }

    std::function<void()> onPreferredHeightChanged;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void appearanceChanged() override;
    void relayout();
    bool heightMayChange (const EditBridgeViewModel& next) const;

    void paintHeader (juce::Graphics&, const BridgeViewPalette&) const;
    void paintBanner (juce::Graphics&, const BridgeViewPalette&) const;
    void paintChain (juce::Graphics&, const BridgeViewPalette&) const;
    void paintDetails (juce::Graphics&, const BridgeViewPalette&) const;

    // Declared first: the buttons draw with it until they are gone. Each view has its own theme,
    // since a host may load many instances of the plug-in into one process.
    ui::Theme theme;
    ui::AbletonLookAndFeel lookAndFeel{ theme };

    EditBridgeViewModel model;
    bool detailsOpen = false;
    bool copied = false;
    Layout layout;
    int passes = 0;
    Disclosure disclosure;
    QuietButton copyButton;
    juce::TooltipWindow tooltips{ this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditBridgeView)
};
} // namespace orvantide::bridge
