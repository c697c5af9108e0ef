/*
 * Builds the Overview page's widgets once and fills them from the latest OverviewModel, showing
 * either the setup checklist or the products and connections beneath the banner. setModel keeps a
 * copy of the model, pushes its texts, tones and visibility into the widgets, then asks for a new
 * layout. The layout functions share one pass for measuring and placing: with apply false they
 * move nothing, and either way they return the bottom edge. Clicks read the stored model at that
 * moment and leave through the page's callbacks, which are skipped when unset. The setupIncomplete
 * flag steers both visibility and layout, so the two must keep agreeing on it.
 */
#include "ui/OverviewPage.h"

#include "ui/SetupChecklist.h"
#include "ui/look/TextRoles.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"
#include "ui/widgets/SectionHeading.h"

#include <cmath>

namespace orvantide::ui
{
namespace
{
    // The order is fixed: setModel writes the Live state to badge 0, the device state to badge 1
    // and the Bridge state to badge 2. The constructor indexes this array up to
    // connections.size(), so both need the same length.
    const char* const connectionNames[] = { "Ableton Live", "Orvantide device", "KIVO Bridge" };

    // Height for a label that does not wrap: one line of its font plus its own top and bottom
    // border, without which the text would be squeezed.
    int oneLine (const juce::Label& label)
    {
        return lineHeight (label.getFont()) + label.getBorderSize().getTopAndBottom();
    }

    int textWidth (const juce::Font& font, const juce::String& text)
    {
        // Rounds up because bounds are whole pixels: a text 41.2 wide gets 42, where plain
        // truncation would give 41 and could cut the last letter.
        return (int) std::ceil (font.getStringWidthFloat (text));
    }

    // Places the button by its right edge, so buttons of different widths line up on the right. In
    // a row 64 high, a button 24 high starts 20 below the row's top.
    void centreButton (AbletonButton& button, int right, int rowTop, int rowHeight)
    {
        const auto w = button.preferredWidth(), h = button.preferredHeight();
        button.setBounds (right - w, rowTop + (rowHeight - h) / 2, w, h);
    }
} // namespace

//==============================================================================
OverviewPage::ProductMark::ProductMark (bool align)
    : forAlign (align)
{
    // Neither the mark nor any child of it takes the mouse, so clicks and hovering go to what lies
    // behind it.
    setInterceptsMouseClicks (false, false);
}

juce::Path OverviewPage::ProductMark::markPath (bool align)
{
    juce::Path p;
    auto line = [&p] (float x1, float y1, float x2, float y2)
    {
        p.startNewSubPath (x1, y1);
        p.lineTo (x2, y2);
    };
    if (align)
    {
        // Each entry is x, top and bottom of one upright bar. The lowest bar ends at 10, which
        // leaves a gap above the horizontal line at 12.5.
        const float bars[][3] = { { 2, 5, 7 }, { 5, 3, 9 }, { 8, 4, 8 }, { 11, 2, 10 }, { 14, 5, 7 } };
        for (const auto& b : bars)
            line (b[0], b[1], b[0], b[2]);
        line (2, 12.5f, 14, 12.5f);
    }
    else
    {
        const float bars[][3] = { { 2, 6, 10 }, { 5, 3, 13 }, { 8, 5, 11 } };
        for (const auto& b : bars)
            line (b[0], b[1], b[0], b[2]);
        // Closing this five-point outline joins its last corner to the first, so the stroke gets a
        // proper corner there instead of two loose ends.
        p.startNewSubPath (10.5f, 12.5f);
        p.lineTo (14, 9);
        p.lineTo (15, 10);
        p.lineTo (11.5f, 13.5f);
        p.lineTo (10.5f, 13.5f);
        p.closeSubPath();
    }
    return p;
}

void OverviewPage::ProductMark::paint (juce::Graphics& g)
{
    const auto& palette = paletteOf (*this);
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette.borderStrong);
    g.fillRoundedRectangle (bounds.getX() + 0.5f,
                            bounds.getY() + 0.5f,
                            bounds.getWidth() - 1.0f,
                            bounds.getHeight() - 1.0f,
                            2.0f);

    auto path = markPath (forAlign);
    const auto box = bounds.withSizeKeepingCentre (18.0f, 18.0f);
    path.applyTransform (juce::AffineTransform::scale (1.125f).translated (box.getX(), box.getY()));
    g.setColour (palette.textPrimary);
    g.strokePath (path,
                  juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

//==============================================================================
OverviewPage::OverviewPage()
{
    setTitle ("Overview");
    setSubtitle ("Your Orvantide products and whether they are ready to use in Live.");

    styleLabel (productsHeading, uiSectionFont(), TextRole::primary);
    productsHeading.setText ("Products", juce::dontSendNotification);
    styleLabel (productsSubtitle, uiBodyFont(), TextRole::secondary);
    productsSubtitle.setText ("Each product works from its own panel in Live.", juce::dontSendNotification);
    for (auto [label, text] : { std::pair (&productHeader, "Product"), std::pair (&statusHeader, "Status") })
    {
        styleLabel (*label, uiSmallStrongFont(), TextRole::muted);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setText (text, juce::dontSendNotification);
    }
    // Must match the 36-pixel header labels in layoutProducts and the 48 there, which is the
    // 12-pixel gap plus this header.
    productsFrame.setHeaderHeight (36);
    styleLabel (connectionHeading, uiSectionFont(), TextRole::primary);
    connectionHeading.setText ("Connection", juce::dontSendNotification);

    banner.onAction = [this] { runBannerAction(); };

    addContent (banner);
    addContent (productsFrame);
    addContent (productsHeading);
    addContent (productsSubtitle);
    addContent (productHeader);
    addContent (statusHeader);
    for (auto* row : { &alignRow, &editRow })
    {
        styleEllipsizingLabel (row->name, uiSubheadingFont(), TextRole::primary);
        styleLabel (row->tagline, uiBodyFont(), TextRole::secondary);
        row->action.setCompact (true);
        // The lambda holds a pointer to a row that is a member of the page, and picks the product
        // when clicked. A later setModel therefore changes what the button does without binding it
        // again.
        row->action.onClick = [this, row]
        { runProductAction (row == &alignRow ? model.alignProduct : model.editProduct); };
        addContent (row->mark);
        addContent (row->name);
        addContent (row->tagline);
        addContent (row->badge);
        addContent (row->action, false);
    }

    addContent (connectionFrame);
    addContent (connectionHeading);
    for (size_t i = 0; i < connections.size(); ++i)
    {
        styleLabel (connections[i].name, uiStrongFont(), TextRole::primary);
        connections[i].name.setJustificationType (juce::Justification::centredLeft);
        connections[i].name.setText (connectionNames[i], juce::dontSendNotification);
        addContent (connections[i].name);
        addContent (connections[i].badge);
    }

    addContent (checklistFrame, false);
    for (int i = 0; i < maxSteps; ++i)
    {
        auto& row = steps[(size_t) i];
        styleEllipsizingLabel (row.title, uiStrongFont(), TextRole::primary);
        styleLabel (row.detail, uiBodyFont(), TextRole::secondary);
        row.action.setCompact (true);
        // The row number is captured by value, and runStep looks up the step in the current model,
        // so the binding stays right when the steps change.
        row.action.onClick = [this, i] { runStep (i); };
        addContent (row.title, false);
        addContent (row.detail, false);
        addContent (row.badge, false);
        addContent (row.action, false);
    }
    // Starts from an empty model, so visibility and layout are consistent before any real state
    // arrives: setup counts as complete, and the empty action labels keep the row buttons hidden.
    setModel ({});
}

// Measures a fixed list of status texts instead of the current ones, so the column does not shift
// when a status changes. If the widest text takes 90 pixels, the result is 90 + 28 + 16 = 134. A
// new, longer status text belongs in the caller's list too, since badges are placed at their own
// preferred width.
int OverviewPage::statusColumnWidth (const juce::StringArray& candidates)
{
    int widest = 0;
    for (const auto& text : candidates)
        widest = juce::jmax (widest, textWidth (uiSmallStrongFont(), text) + 28);
    return widest + 16;
}

// Measures temporary buttons that are not added to the page. They are set compact like the real
// row buttons, because the width has to come from the same form. An empty list gives 0.
int OverviewPage::widestCompactButton (const juce::StringArray& texts)
{
    int widest = 0;
    for (const auto& text : texts)
    {
        AbletonButton probe (text, ButtonVariant::secondary);
        probe.setCompact (true);
        widest = juce::jmax (widest, probe.preferredWidth());
    }
    return widest;
}

void OverviewPage::runStep (int index)
{
    // Covers an index of -1, meaning no next step, and rows beyond the end of a shorter step list.
    if (index < 0 || index >= (int) model.setupSteps.size())
        return;
    const auto& step = model.setupSteps[(size_t) index];
    switch (step.actionKind)
    {
        case SetupStepModel::openPage:
            if (onShowPage)
                onShowPage (step.actionPage);
            break;
        case SetupStepModel::openLink:
            if (onOpenLink)
                onOpenLink (step.link);
            break;
        case SetupStepModel::showBridgeFile:
            if (onRevealEditBridge)
                onRevealEditBridge();
            break;
        case SetupStepModel::startLive:
            if (onOpenLive)
                onOpenLive();
            break;
        default:
            break;
    }
}

void OverviewPage::runBannerAction()
{
    // Unfinished setup outranks the other actions: with nextStepIndex 2 the banner does what the
    // third step's own button does. If setup is unfinished but the index is -1, the choice falls
    // through to the flags and then to the page.
    if (model.setupIncomplete && model.nextStepIndex >= 0)
        runStep (model.nextStepIndex);
    else if (model.actionStartsLive)
    {
        // The callback is tested inside the branch, so an unset one means nothing happens, rather
        // than falling through to opening a page.
        if (onOpenLive)
            onOpenLive();
    }
    else if (model.actionRevealsBridge)
    {
        if (onRevealEditBridge)
            onRevealEditBridge();
    }
    else if (onShowPage)
        onShowPage (model.actionPage);
}

void OverviewPage::runProductAction (const ProductRowModel& product)
{
    if (product.actionRevealsBridge)
    {
        if (onRevealEditBridge)
            onRevealEditBridge();
    }
    else if (onShowPage)
        onShowPage (product.actionPage);
}

void OverviewPage::setModel (const OverviewModel& newModel)
{
    model = newModel;
    const bool setup = model.setupIncomplete;

    for (auto* c : std::initializer_list<juce::Component*>{ &productsHeading,
                                                            &productsSubtitle,
                                                            &productsFrame,
                                                            &productHeader,
                                                            &statusHeader,
                                                            &connectionHeading,
                                                            &connectionFrame })
        c->setVisible (! setup);
    // The row's action button is left out here because its visibility also depends on its label,
    // and is decided further down.
    for (auto* row : { &alignRow, &editRow })
        for (auto* c :
             std::initializer_list<juce::Component*>{ &row->mark, &row->name, &row->tagline, &row->badge })
            c->setVisible (! setup);
    for (auto& row : connections)
    {
        row.name.setVisible (! setup);
        row.badge.setVisible (! setup);
    }

    checklistFrame.setVisible (setup);
    for (int i = 0; i < maxSteps; ++i)
    {
        auto& row = steps[(size_t) i];
        // With three steps, rows 0 to 2 show and the rest hide. Steps past maxSteps get no row.
        const bool shown = setup && i < (int) model.setupSteps.size();
        row.title.setVisible (shown);
        row.detail.setVisible (shown);
        row.badge.setVisible (shown);
        // Leaving early also keeps the code below from reading a step that does not exist.
        if (! shown)
        {
            row.action.setVisible (false);
            continue;
        }
        const auto& step = model.setupSteps[(size_t) i];
        row.title.setText (step.title, juce::dontSendNotification);
        row.title.setTooltip (step.title);
        row.detail.setText (step.detail, juce::dontSendNotification);
        // The step's state number is used directly as a tone, so its values must stay in line with
        // the Tone enum.
        row.badge.setText (step.stateLabel, (Tone) step.state);
        row.action.setButtonText (step.actionLabel);
        row.action.setTooltip (step.actionTooltip);
        row.action.setVisible (step.actionLabel.isNotEmpty());
    }

    banner.setMessage ((Tone) model.bannerTone, model.headline, model.detail, {});
    banner.setAction (model.actionLabel, true, model.actionTooltip);
    banner.setTooltip (model.summary);

    for (auto* row : { &alignRow, &editRow })
    {
        const auto& product = row == &alignRow ? model.alignProduct : model.editProduct;
        row->name.setText (product.productWord, juce::dontSendNotification);
        row->name.setTooltip (product.productWord);
        row->tagline.setText (product.tagline, juce::dontSendNotification);
        row->tagline.setTooltip (product.tagline);
        row->badge.setText (product.statusLabel, (Tone) product.tone);
        row->action.setButtonText (product.actionLabel);
        row->action.setTooltip (product.actionTooltip);
        row->action.setEnabled (product.actionEnabled);
        // A highlighted product gets the primary look only while the banner has no action of its
        // own; otherwise the row's button steps back to secondary.
        row->action.setVariant (! product.highlighted || model.actionLabel.isNotEmpty()
                                    ? ButtonVariant::secondary
                                    : ButtonVariant::primary);
        row->action.setVisible (! setup && product.actionLabel.isNotEmpty());
    }

    connections[0].badge.setText (model.liveState, (Tone) model.liveTone);
    connections[1].badge.setText (model.deviceState, (Tone) model.deviceTone);
    connections[2].badge.setText (model.bridgeState, (Tone) model.bridgeTone);

    // New texts can change the height of the banner, taglines and step details, and the setup flag
    // can swap the whole layout, so positions are worked out again even though the page's size is
    // the same.
    resized();
}

void OverviewPage::refreshAppearance()
{
    restyle();
    banner.repaint();
    // The marks look up their palette while painting, so a repaint is enough for them; the badges
    // are told to refresh their tone instead.
    alignRow.mark.repaint();
    editRow.mark.repaint();
    for (auto* row : { &alignRow, &editRow })
        row->badge.refreshTone();
    for (auto& row : connections)
        row.badge.refreshTone();
    for (auto& row : steps)
        row.badge.refreshTone();
}

// Uses the area's position and width but not its height. A banner 72 high at y 0 puts the next
// section at 96. Measuring and placing need the same width, because wrapped text decides the
// heights.
int OverviewPage::layoutContent (juce::Rectangle<int> area, bool apply)
{
    const auto x = area.getX(), w = area.getWidth();
    auto y = area.getY();
    const auto bannerHeight = banner.preferredHeight (w);
    if (apply)
        banner.setBounds (x, y, w, bannerHeight);
    y += bannerHeight + 24;
    return model.setupIncomplete ? layoutChecklist (x, y, w, apply) : layoutProducts (x, y, w, apply);
}

int OverviewPage::layoutProducts (int x, int y, int w, bool apply)
{
    auto headingArea = juce::Rectangle<int> (x, y, w, 100000);
    const auto headerBottom =
        layoutSectionHeading (headingArea, productsHeading, &productsSubtitle, {}, apply);

    const auto b = widestCompactButton (
        { "Show details", "Go to Plug-Ins", "Go to Troubleshooting", "Find KIVO Bridge" });
    const auto c = statusColumnWidth ({ "Ready",
                                        "Needs a Plug-In",
                                        "Plug-In problem",
                                        "Needs KIVO Bridge",
                                        "Needs attention",
                                        "Live not open" });
    // Works back from the right edge: a 16-pixel margin, the widest button, a 16-pixel gap, then
    // the status column. With x 0, w 700, b 120 and c 140 the column starts at 408 and ends at
    // 548, and the widest button spans 564 to 684.
    const auto xs = x + w - 32 - b - c;

    const auto frameTop = headerBottom + 12;
    if (apply)
    {
        productHeader.setBounds (x + 16, frameTop, juce::jmax (0, xs - x - 32), 36);
        statusHeader.setBounds (xs, frameTop, c, 36);
    }
    auto rowTop = headerBottom + 48;
    // Text starts at 68, after a 16-pixel margin, the 36-pixel mark and another 16, and stops 16
    // short of the status column. A column at 408 leaves 324. The floor of 0 covers a page too
    // narrow for the columns.
    const auto t = juce::jmax (0, xs - x - 84);
    std::vector<int> dividers;
    for (auto* row : { &alignRow, &editRow })
    {
        const auto nameHeight = oneLine (row->name);
        const auto taglineHeight = measureLabelHeight (row->tagline, t);
        const auto e = nameHeight + taglineHeight;
        // The 26 is 12 above, 2 between name and tagline, and 12 below. Text heights of 20 and 36
        // give a row of 82 with the name 12 from its top; shorter text is centred in the minimum
        // of 64.
        const auto rowHeight = juce::jmax (e + 26, 64);
        if (row == &editRow)
            dividers.push_back (rowTop - frameTop);
        if (apply)
        {
            row->mark.setBounds (x + 16, rowTop + (rowHeight - 36) / 2, 36, 36);
            const auto textTop = rowTop + (rowHeight - (e + 2)) / 2;
            row->name.setBounds (x + 68, textTop, t, nameHeight);
            row->tagline.setBounds (x + 68, textTop + nameHeight + 2, t, taglineHeight);
            row->badge.setBounds (xs, rowTop + (rowHeight - 24) / 2, row->badge.preferredWidth(), 24);
            centreButton (row->action, x + w - 16, rowTop, rowHeight);
        }
        rowTop += rowHeight;
    }
    if (apply)
    {
        productsFrame.setBounds (x, frameTop, w, rowTop - frameTop);
        productsFrame.setRowDividers (dividers);
    }

    y = rowTop + 24;
    const auto headingHeight = lineHeight (connectionHeading.getFont()) + 2;
    if (apply)
        connectionHeading.setBounds (x, y, w, headingHeight);
    const auto connectionTop = y + headingHeight + 12;
    dividers.clear();
    for (size_t i = 0; i < connections.size(); ++i)
    {
        const auto top = connectionTop + (int) i * 44;
        if (i > 0)
            dividers.push_back (top - connectionTop);
        if (apply)
        {
            connections[i].name.setBounds (x + 16, top, juce::jmax (0, xs - x - 32), 44);
            connections[i].badge.setBounds (xs, top + 10, connections[i].badge.preferredWidth(), 24);
        }
    }
    // The 3 stands for the number of connections, so it has to change along with the array and its
    // names. Dividers fall at 44 and 88.
    const auto bottom = connectionTop + 3 * 44;
    if (apply)
    {
        connectionFrame.setBounds (x, connectionTop, w, bottom - connectionTop);
        connectionFrame.setRowDividers (dividers);
    }
    return bottom;
}

int OverviewPage::layoutChecklist (int x, int y, int w, bool apply)
{
    const auto b = widestCompactButton (
        { "Show how", "Open Live", "Go to Plug-Ins", "Open System Settings", "Find KIVO Bridge" });
    int g = 0;
    const auto& titleLabel = steps[0].title;
    // Measures every possible step title, not just those in the model, so the badges form one
    // straight column that stays put as steps come and go.
    for (const auto& title : setupStepTitles())
        g = juce::jmax (
            g, textWidth (titleLabel.getFont(), title) + titleLabel.getBorderSize().getLeftAndRight() + 4);

    // The title and its badge share this line, so it is at least as tall as the 24-pixel badge.
    const auto h = juce::jmax (oneLine (titleLabel), 24);
    const auto detailWidth = juce::jmax (0, w - 32 - (b + 16));
    const auto frameTop = y;
    auto rowTop = y;
    std::vector<int> dividers;
    const auto shown = juce::jmin ((int) model.setupSteps.size(), maxSteps);
    for (int i = 0; i < shown; ++i)
    {
        auto& row = steps[(size_t) i];
        const auto d = measureLabelHeight (row.detail, detailWidth);
        const auto rowHeight = juce::jmax (h + d + 30, 64);
        // The 30 is 12 above, 6 between title and detail, and 12 below. With h 24 and d 18 the row
        // is 72 and the title sits 12 down. With d 0 the sum is 54, so the row stays at 64 and the
        // block is centred, 17 down.
        const auto titleTop = h + d + 30 > 64 ? rowTop + 12 : rowTop + (64 - (h + 6 + d)) / 2;
        if (i > 0)
            dividers.push_back (rowTop - frameTop);
        if (apply)
        {
            row.title.setBounds (x + 16, titleTop, g, h);
            row.detail.setBounds (x + 16, titleTop + h + 6, detailWidth, d);
            row.badge.setBounds (x + g + 32, titleTop + (h - 24) / 2, row.badge.preferredWidth(), 24);
            centreButton (row.action, x + w - 16, rowTop, rowHeight);
        }
        rowTop += rowHeight;
    }
    if (apply)
    {
        checklistFrame.setBounds (x, frameTop, w, rowTop - frameTop);
        checklistFrame.setRowDividers (dividers);
    }
    return rowTop;
}
} // namespace orvantide::ui
