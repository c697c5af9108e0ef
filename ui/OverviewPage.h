#pragma once

#include "ui/OverviewModel.h"
#include "ui/widgets/AbletonButton.h"
#include "ui/widgets/Badge.h"
#include "ui/widgets/Banner.h"
#include "ui/widgets/PageScaffold.h"
#include "ui/widgets/PanelFrame.h"

#include <array>
#include <functional>

namespace orvantide::ui
{
/** The products and whether they are ready, the connections and, while setup is unfinished,
    the checklist in their place. [message thread] */
class OverviewPage final : public PageScaffold
{
public:
    static constexpr int maxSteps = 5;

    /** A product's line mark in a 36 x 36 tile; it takes no clicks. */
    class ProductMark final : public juce::Component
    {
    public:
        explicit ProductMark (bool forAlign);
        void paint (juce::Graphics&) override;
        /** The mark's strokes in an 18-unit box. */
        static juce::Path markPath (bool forAlign);

        const bool forAlign;
    };

    struct ProductRow
    {
        explicit ProductRow (bool forAlign)
            : mark (forAlign)
        {
        }
        ProductMark mark;
        juce::Label name, tagline;
        Badge badge;
        AbletonButton action{ {}, ButtonVariant::secondary };
    };

    struct ConnectionRow
    {
        juce::Label name;
        Badge badge;
    };

    struct StepRow
    {
        juce::Label title, detail;
        Badge badge;
        AbletonButton action{ {}, ButtonVariant::secondary };
    };

    OverviewPage();

    std::function<void (int page)> onShowPage;
    std::function<void()> onRevealEditBridge;
    std::function<void (const juce::String& address)> onOpenLink;
    std::function<void()> onOpenLive;

    void setModel (const OverviewModel& model);
    const OverviewModel& getModel() const { return model; }
    void refreshAppearance();

    Banner& getBanner() { return banner; }
    ProductRow& getProductRow (int index) { return index == 0 ? alignRow : editRow; }
    ConnectionRow& getConnectionRow (int index) { return connections[(size_t) index]; }
    StepRow& getStepRow (int index) { return steps[(size_t) index]; }
    PanelFrame& getProductsFrame() { return productsFrame; }
    PanelFrame& getChecklistFrame() { return checklistFrame; }

    /** The status column: the widest candidate in the badge font plus 28, plus 16. */
    static int statusColumnWidth (const juce::StringArray& candidates);
    /** The widest compact secondary button over the texts. */
    static int widestCompactButton (const juce::StringArray& texts);

protected:
    int layoutContent (juce::Rectangle<int> area, bool apply) override;

private:
    void runStep (int index);
    void runBannerAction();
    void runProductAction (const ProductRowModel& product);
    int layoutProducts (int x, int y, int w, bool apply);
    int layoutChecklist (int x, int y, int w, bool apply);

    Banner banner;
    juce::Label productsHeading, productsSubtitle, productHeader, statusHeader;
    PanelFrame productsFrame;
    ProductRow alignRow{ true }, editRow{ false };
    juce::Label connectionHeading;
    PanelFrame connectionFrame;
    std::array<ConnectionRow, 3> connections;
    PanelFrame checklistFrame;
    std::array<StepRow, maxSteps> steps;
    OverviewModel model;
};
} // namespace orvantide::ui
