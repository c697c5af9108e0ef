/*
 * Runs the Troubleshooting page: problem banners or a single all-clear, four state rows, panels
 * for storage and support side by side, and technical details at the bottom. Data comes in by two
 * separate ways, setModel for problems and states and setStorageSummary for the audio files. The
 * list of unfinished changes needs both, so each of them stores its half and calls
 * refillUnfinishedLines, and either may come first. Both end in relayout, where the same walk
 * measures and places the page. Actions leave through callbacks, which are tested before they are
 * called.
 */
#include "ui/DiagnosticsPage.h"

#include "ui/BuildSettings.h"
#include "ui/OverviewPage.h"
#include "ui/look/TextRoles.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"

#include <cmath>

namespace orvantide::ui
{
namespace
{
    // The order is shared with stateLabels, with the badge indexes in setModel and with
    // layoutContent, which puts the first two under "Live connection" and the last two under
    // "Products".
    const char* const stateNames[] = { "Ableton Live", "Orvantide device", "TELVA", "KIVO" };

    // A label draws its text inside its border, so the border has to be added or the line would be
    // cut.
    int oneLine (const juce::Label& label)
    {
        return lineHeight (label.getFont()) + label.getBorderSize().getTopAndBottom();
    }

    void styleTechnicalEditor (juce::TextEditor& editor)
    {
        editor.setMultiLine (true, true);
        editor.setReadOnly (true);
        editor.setCaretVisible (false);
        editor.setScrollbarsShown (true);
        editor.setFont (uiMonoFont());
        styleTextEditor (editor);
        // setFont affects only text added later; this also changes text that is already in the
        // editor, and it comes after styleTextEditor so that the mono font has the last word.
        editor.applyFontToAllText (uiMonoFont());
    }
} // namespace

DiagnosticsPage::DiagnosticsPage (const LinkAddresses& addresses)
{
    setTitle ("Troubleshooting");
    // The escaped bytes are a curly apostrophe in UTF-8, so the literal must go through
    // CharPointer_UTF8.
    setSubtitle (juce::String (juce::CharPointer_UTF8 ("If something isn\xe2\x80\x99t working, start here. "
                                                       "Problems come first, each with what to do.")));

    noProblems.setMessage (Tone::success, "No problems found. Everything is working.", {}, {});
    addContent (noProblems);
    for (int i = 0; i < maxProblems; ++i)
    {
        // Each banner keeps its own index, captured by value, and runProblem looks the entry up at
        // the click. Banner i therefore has to show problem i, as setModel makes it do.
        problemBanners[(size_t) i].onAction = [this, i] { runProblem (i); };
        addContent (problemBanners[(size_t) i], false);
    }

    addContent (liveFrame);
    addContent (productsFrame);
    for (auto [label, text] :
         { std::pair (&liveHeading, "Live connection"), std::pair (&productsHeading, "Products") })
    {
        styleLabel (*label, uiSectionFont(), TextRole::primary);
        label->setText (text, juce::dontSendNotification);
        addContent (*label);
    }
    // Label, name and badge go together by index, so the three arrays need to keep the same
    // length.
    for (size_t i = 0; i < stateLabels.size(); ++i)
    {
        styleLabel (stateLabels[i], uiStrongFont(), TextRole::primary);
        stateLabels[i].setJustificationType (juce::Justification::centredLeft);
        stateLabels[i].setText (stateNames[i], juce::dontSendNotification);
        addContent (stateLabels[i]);
        addContent (stateBadges[i]);
    }

    addContent (storageFrame);
    addContent (supportFrame);
    styleLabel (storageEyebrow, uiEyebrowFont(), TextRole::muted);
    storageEyebrow.setText (juce::String ("Audio files").toUpperCase(), juce::dontSendNotification);
    styleLabel (headline, uiSubheadingFont(), TextRole::primary);
    styleLabel (note, uiBodyFont(), TextRole::secondary);
    // Shown until the first storage summary arrives. setStorageSummary falls back to the same
    // sentence, so the two have to be changed together.
    note.setText ("Older Live Sets can still use these files, so Orvantide never deletes them.",
                  juce::dontSendNotification);
    styleLabel (warning, uiBodyFont(), TextRole::warning);
    for (auto* label : { &storageEyebrow, &headline, &note })
        addContent (*label);
    addContent (warning, false);
    for (auto& row : breakdown)
    {
        styleLabel (row.name, uiBodyFont(), TextRole::primary);
        styleLabel (row.size, uiBodyFont(), TextRole::primary);
        styleEllipsizingLabel (row.detail, uiBodyFont(), TextRole::secondary);
        for (auto* label : { &row.name, &row.size, &row.detail })
            addContent (*label, false);
    }
    // The rows are children of the page and are placed below the disclosure by layoutStorage, so
    // the disclosure reserves no body of its own. For the same reason the toggle has to show and
    // hide them itself.
    breakdownDisclosure.setFixedBodyHeight (0);
    breakdownDisclosure.onToggle = [this]
    {
        applyBreakdownVisibility();
        relayout();
    };
    addContent (breakdownDisclosure);
    showFolder.setCompact (true);
    showFolder.setTooltip ("Shows the folder where Orvantide keeps audio files.");
    showFolder.onClick = [this]
    {
        if (onShowAudioFolder)
            onShowAudioFolder();
    };
    addContent (showFolder);

    styleLabel (supportEyebrow, uiEyebrowFont(), TextRole::muted);
    supportEyebrow.setText (juce::String ("Support").toUpperCase(), juce::dontSendNotification);
    styleLabel (needHelp, uiSubheadingFont(), TextRole::primary);
    needHelp.setText ("Need help?", juce::dontSendNotification);
    styleLabel (supportText, uiBodyFont(), TextRole::secondary);
    // Used without a test for empty, because LinkAddresses promises that the support address never
    // is.
    supportText.setText ("Copy the report and send it to " + addresses.support + ".",
                         juce::dontSendNotification);
    supportLink.setButtonText (addresses.support);
    supportLink.setURL (juce::URL ("mailto:" + addresses.support));
    supportLink.setFont (underlinedFont (uiStrongFont()), false, juce::Justification::centredLeft);
    copyReport.setCompact (true);
    copyReport.setTooltip ("Copies details about your setup for Orvantide support. No audio is included.");
    copyReport.onClick = [this]
    {
        if (onCopySupportReport)
            onCopySupportReport();
        // layoutSupport makes room for this line only while it is visible, so the panel has to be
        // laid out again after it appears.
        confirmation.setVisible (true);
        relayout();
    };
    styleLabel (confirmation, uiBodyFont(), TextRole::success);
    confirmation.setText ("Support report copied.", juce::dontSendNotification);
    for (auto* c : std::initializer_list<juce::Component*>{
             &supportEyebrow, &needHelp, &supportText, &supportLink, &copyReport })
        addContent (*c);
    addContent (confirmation, false);

    // The same 140 is the height layoutContent gives technicalDetails, which lies over this space
    // as a child of the page. Change both together.
    detailsDisclosure.setFixedBodyHeight (140);
    detailsDisclosure.getHeaderButton().setTooltip (
        "Details for support. You don't need them to use Orvantide.");
    detailsDisclosure.onToggle = [this]
    {
        technicalDetails.setVisible (detailsDisclosure.isExpanded());
        relayout();
    };
    addContent (detailsDisclosure);
    // Assigned before reconfigure, so that an editor created there gets the style too.
    technicalDetails.onEditorCreated = styleTechnicalEditor;
    technicalDetails.reconfigure();
    addContent (technicalDetails, false);

    refreshAppearance();
    // An empty model brings the page into a defined first state: no problem banners, the all-clear
    // visible and the badges without text. It needs all the children set up above.
    setModel ({});
}

// Keeps the first maxUnfinishedLines items and counts the rest: with two items too many the last
// line is "and 2 more", so the text can be one line longer than the limit. No items give an empty
// text.
juce::String DiagnosticsPage::unfinishedLines (const std::vector<juce::String>& items)
{
    juce::StringArray lines;
    const auto n = (int) items.size();
    for (int i = 0; i < juce::jmin (n, maxUnfinishedLines); ++i)
        lines.add (items[(size_t) i]);
    if (n > maxUnfinishedLines)
        lines.add ("and " + juce::String (n - maxUnfinishedLines) + " more");
    return lines.joinIntoString ("\n");
}

void DiagnosticsPage::setModel (const DiagnosticsModel& newModel)
{
    model = newModel;
    // Problems past maxProblems are left out, so the list must arrive with the most important
    // first.
    shownProblems = juce::jmin ((int) model.problems.size(), maxProblems);
    for (int i = 0; i < maxProblems; ++i)
    {
        auto& banner = problemBanners[(size_t) i];
        banner.setVisible (i < shownProblems);
        if (i >= shownProblems)
            continue;
        const auto& entry = model.problems[(size_t) i];
        // The empty last argument wipes any list of unfinished changes from this banner, and
        // refillUnfinishedLines below puts it back where it belongs. That call therefore has to
        // follow this loop.
        banner.setMessage ((Tone) entry.tone, entry.title, entry.detail, {});
        banner.setAction (entry.actionLabel, entry.clearsUnfinished, entry.actionTooltip);
    }
    noProblems.setVisible (shownProblems == 0);

    // A missing Live connection is an error but a device that isn't ready only a warning. The two
    // products bring their own tones in the model.
    stateBadges[0].setText (model.liveState, model.liveConnected ? Tone::success : Tone::error);
    stateBadges[1].setText (model.deviceState, model.deviceReady ? Tone::success : Tone::warning);
    stateBadges[2].setText (model.alignState, (Tone) model.alignTone);
    stateBadges[3].setText (model.editState, (Tone) model.editTone);

    refillUnfinishedLines();
    relayout();
}

void DiagnosticsPage::setStorageSummary (const StorageSummaryModel& summary)
{
    // When no figures are available the headline is replaced and the folder button is disabled
    // further down; the other fields are still shown as given.
    headline.setText (summary.available ? summary.headline
                                        : juce::String ("Storage figures are unavailable."),
                      juce::dontSendNotification);
    note.setText (
        summary.note.isNotEmpty()
            ? summary.note
            : juce::String ("Older Live Sets can still use these files, so Orvantide never deletes them."),
        juce::dontSendNotification);
    warning.setText (summary.warning, juce::dontSendNotification);
    warning.setVisible (summary.warning.isNotEmpty());

    shownBreakdownRows = juce::jmin ((int) summary.categories.size(), maxBreakdownRows);
    for (int i = 0; i < maxBreakdownRows; ++i)
    {
        auto& row = breakdown[(size_t) i];
        // Rows without a category get a null pointer and are emptied rather than skipped, so no
        // text from a longer, earlier summary stays behind.
        const auto* category = i < shownBreakdownRows ? &summary.categories[(size_t) i] : nullptr;
        row.name.setText (category != nullptr ? category->name : juce::String(), juce::dontSendNotification);
        row.size.setText (category != nullptr ? category->size : juce::String(), juce::dontSendNotification);
        row.detail.setText (category != nullptr ? category->detail : juce::String(),
                            juce::dontSendNotification);
        // The detail label is cut with an ellipsis when space runs out, so the tooltip carries the
        // full text.
        row.detail.setTooltip (row.detail.getText());
        setTextRole (row.name,
                     category != nullptr && category->attention ? TextRole::warning : TextRole::primary);
    }
    // Needs the new shownBreakdownRows, as a summary can arrive while the breakdown is open.
    applyBreakdownVisibility();
    showFolder.setEnabled (summary.available);

    // Stored because a later setModel rewrites the banners and has to add these lines again.
    unfinishedItems = summary.unfinishedItems;
    refillUnfinishedLines();
    relayout();
}

void DiagnosticsPage::refreshAppearance()
{
    restyle();
    noProblems.repaint();
    for (auto& banner : problemBanners)
        banner.repaint();
    for (auto& badge : stateBadges)
        badge.refreshTone();
    breakdownDisclosure.refreshAppearance();
    detailsDisclosure.refreshAppearance();
    technicalDetails.reconfigure();
    // The link takes its colour straight from the palette, so it has to be fetched again at each
    // change of appearance.
    supportLink.setColour (juce::HyperlinkButton::textColourId, paletteOf (*this).textLink);
}

void DiagnosticsPage::runProblem (int index)
{
    // The banner knows only its index, so it is checked against the model as it is now.
    if (index < 0 || index >= (int) model.problems.size())
        return;
    // This refers into the model, which a callback may replace by calling setModel. Nothing may
    // read entry after a callback has run.
    const auto& entry = model.problems[(size_t) index];
    // The flags are tested in order: an entry with both only reveals the Bridge, and actionPage
    // counts only when neither is set. A flagged entry doesn't fall through to the page when its
    // callback is unassigned.
    if (entry.revealsBridge)
    {
        if (onRevealEditBridge)
            onRevealEditBridge();
    }
    else if (entry.clearsUnfinished)
    {
        if (onClearUnfinished)
            onClearUnfinished();
    }
    else if (onShowPage)
        onShowPage (entry.actionPage);
}

// Sets the whole message again because the lines are one of its arguments. Only entries with
// clearsUnfinished are touched; the others keep what setModel gave them.
void DiagnosticsPage::refillUnfinishedLines()
{
    for (int i = 0; i < shownProblems; ++i)
    {
        const auto& entry = model.problems[(size_t) i];
        if (entry.clearsUnfinished)
            problemBanners[(size_t) i].setMessage (
                (Tone) entry.tone, entry.title, entry.detail, unfinishedLines (unfinishedItems));
    }
}

void DiagnosticsPage::applyBreakdownVisibility()
{
    for (int i = 0; i < maxBreakdownRows; ++i)
    {
        // A row needs both an open breakdown and a category: with three categories, opening it
        // shows rows 0 to 2 and leaves the others hidden.
        const bool shown = breakdownDisclosure.isExpanded() && i < shownBreakdownRows;
        auto& row = breakdown[(size_t) i];
        for (auto* label : { &row.name, &row.size, &row.detail })
            label->setVisible (shown);
    }
}

// Returns the y of the bottom edge. With apply false nothing is moved, so y must advance in the
// same way in both passes.
int DiagnosticsPage::layoutContent (juce::Rectangle<int> area, bool apply)
{
    const auto x = area.getX(), w = area.getWidth();
    auto y = area.getY();

    if (shownProblems == 0)
    {
        const auto h = noProblems.preferredHeight (w);
        if (apply)
            noProblems.setBounds (x, y, w, h);
        y += h;
    }
    for (int i = 0; i < shownProblems; ++i)
    {
        auto& banner = problemBanners[(size_t) i];
        // The gap goes before each banner but the first, so the last one is followed only by the
        // 24 below.
        if (i > 0)
            y += 12;
        const auto h = banner.preferredHeight (w);
        if (apply)
            banner.setBounds (x, y, w, h);
        y += h;
    }
    y += 24;

    // The column is sized from a fixed list of state texts, not from those on show, so it doesn't
    // shift when a state changes. A new, longer state text belongs in this list as well.
    const auto c = OverviewPage::statusColumnWidth ({ "Connected",
                                                      "Not open",
                                                      "Up to date",
                                                      "Needs updating",
                                                      "Not found",
                                                      "Ready",
                                                      "Needs a Plug-In",
                                                      "Plug-In problem",
                                                      "Needs KIVO Bridge",
                                                      "Needs attention",
                                                      "Live not open" });
    const std::pair<juce::Label*, PanelFrame*> sections[] = { { &liveHeading, &liveFrame },
                                                              { &productsHeading, &productsFrame } };
    for (int s = 0; s < 2; ++s)
    {
        auto* heading = sections[s].first;
        const auto headingHeight = lineHeight (heading->getFont()) + 2;
        if (apply)
            heading->setBounds (x, y, w, headingHeight);
        y += headingHeight + 12;
        const auto top = y;
        for (int r = 0; r < 2; ++r)
        {
            // Two rows to a section: section 1, row 0 gives index 2, which is TELVA.
            auto& label = stateLabels[(size_t) (s * 2 + r)];
            auto& badge = stateBadges[(size_t) (s * 2 + r)];
            if (apply)
            {
                // Starts 16 in from the left and ends 16 before the badge column, hence the 32.
                // The badges begin at the column's left edge, so they line up whatever their
                // widths.
                label.setBounds (x + 16, y, juce::jmax (0, w - c - 32), 44);
                badge.setBounds (x + w - c, y + 10, badge.preferredWidth(), 24);
            }
            y += 44;
        }
        if (apply)
        {
            sections[s].second->setBounds (x, top, w, y - top);
            sections[s].second->setRowDividers ({ 44 });
        }
        y += 24;
    }

    // Two columns with 16 between them. A width of 816 gives 400 and 400; 817 gives 400 and 401,
    // as the right one takes the odd pixel.
    const auto left = (w - 16) / 2;
    // Both panels are measured before either is placed, because both frames get the height of the
    // taller one.
    const auto storageHeight = layoutStorage (x, y, left, false);
    const auto supportHeight = layoutSupport (x + left + 16, y, w - left - 16, false);
    const auto panelHeight = juce::jmax (storageHeight, supportHeight);
    if (apply)
    {
        layoutStorage (x, y, left, true);
        layoutSupport (x + left + 16, y, w - left - 16, true);
        storageFrame.setBounds (x, y, left, panelHeight);
        supportFrame.setBounds (x + left + 16, y, w - left - 16, panelHeight);
    }
    y += panelHeight + 24;

    const auto detailsHeight = detailsDisclosure.preferredHeight();
    if (apply)
    {
        detailsDisclosure.setBounds (x, y, w, detailsHeight);
        technicalDetails.setBounds (x, y + 40, w, 140);
    }
    return y + detailsHeight;
}

// Returns the panel's height, padding included, and not a bottom edge as layoutContent does. The
// frame is left to the caller, which alone knows the final height.
int DiagnosticsPage::layoutStorage (int x, int top, int width, bool apply)
{
    const auto inner = width - 32;
    const auto ix = x + 16;
    auto y = top + 16;
    // Moves y in both passes and touches the component only when applying, which keeps the
    // measured and the placed height equal.
    auto place = [&] (juce::Component& c, int h, int gapAfter)
    {
        if (apply)
            c.setBounds (ix, y, inner, h);
        y += h + gapAfter;
    };
    place (storageEyebrow, oneLine (storageEyebrow), 8);
    place (headline, oneLine (headline), 8);
    place (note, measureLabelHeight (note, inner), 0);
    if (warning.isVisible())
    {
        y += 8;
        place (warning, measureLabelHeight (warning, inner), 0);
    }
    y += 12;
    if (apply)
        showFolder.setBounds (ix, y, showFolder.preferredWidth(), showFolder.preferredHeight());
    y += showFolder.preferredHeight() + 8;
    place (breakdownDisclosure, breakdownDisclosure.preferredHeight(), 0);
    if (breakdownDisclosure.isExpanded())
    {
        // The size column is a fifth of the width, or wider when a size needs it: a size is
        // never cut (the detail, ellipsized with its tooltip, gives way).
        auto sizeWidth = inner / 5;
        for (int i = 0; i < shownBreakdownRows; ++i)
        {
            const auto& size = breakdown[(size_t) i].size;
            // Text width rounded up, plus border and 2 spare pixels. With inner 400 the column
            // starts at 80; a size text of 90.2 with borders of 10 widens it to 91 + 10 + 2 = 103.
            sizeWidth = juce::jmax (sizeWidth,
                                    (int) std::ceil (size.getFont().getStringWidthFloat (size.getText()))
                                        + size.getBorderSize().getLeftAndRight() + 2);
        }
        // The name column takes two fifths, so the size may use at most the rest, and the detail's
        // width can't fall below zero. With inner 400 the limit is 240; a size column of 103
        // leaves 137 for the detail.
        sizeWidth = juce::jmin (sizeWidth, inner - 2 * inner / 5);
        for (int i = 0; i < shownBreakdownRows; ++i)
        {
            auto& row = breakdown[(size_t) i];
            const auto h = oneLine (row.name);
            if (apply)
            {
                const auto sizeX = ix + 2 * inner / 5;
                row.name.setBounds (ix, y, 2 * inner / 5, h);
                row.size.setBounds (sizeX, y, sizeWidth, h);
                row.detail.setBounds (sizeX + sizeWidth, y, ix + inner - sizeX - sizeWidth, h);
            }
            // The 2 pixels go between rows only, not after the last.
            y += h + (i + 1 < shownBreakdownRows ? 2 : 0);
        }
    }
    return y + 16 - top;
}

// Works like layoutStorage and also returns a height. It reads the confirmation's visibility, so
// that has to be set before the layout.
int DiagnosticsPage::layoutSupport (int x, int top, int width, bool apply)
{
    const auto inner = juce::jmax (0, width - 32);
    const auto ix = x + 16;
    auto y = top + 16;
    auto place = [&] (juce::Component& c, int h, int gapAfter)
    {
        if (apply)
            c.setBounds (ix, y, inner, h);
        y += h + gapAfter;
    };
    place (supportEyebrow, oneLine (supportEyebrow), 8);
    const auto helpHeight = oneLine (needHelp);
    place (needHelp, helpHeight, 8);
    place (supportText, measureLabelHeight (supportText, inner), 8);
    // The link is only as wide as its text plus 8, so the empty space beside it can't be clicked,
    // and it never gets wider than the panel.
    const auto linkWidth = juce::jmin (
        inner, (int) std::ceil (uiStrongFont().getStringWidthFloat (supportLink.getButtonText())) + 8);
    // The label above insets its text by its border, while a JUCE hyperlink draws its text one
    // pixel in. Border less 1 brings both texts to the same left edge.
    if (apply)
        supportLink.setBounds (ix + supportText.getBorderSize().getLeft() - 1, y, linkWidth, helpHeight);
    y += helpHeight + 12;
    if (apply)
        copyReport.setBounds (ix, y, copyReport.preferredWidth(), copyReport.preferredHeight());
    y += copyReport.preferredHeight();
    if (confirmation.isVisible())
    {
        y += 8;
        place (confirmation, oneLine (confirmation), 0);
    }
    return y + 16 - top;
}
} // namespace orvantide::ui
