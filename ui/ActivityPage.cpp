/*
 * Shows one product's activity as a column: banners, step tracker, clip rows and extra details,
 * with the variant fixed at construction by forAlign. setModel stores a copy of the model, pushes
 * it into the widgets and lays the page out again; the notice button later reads that copy, so it
 * acts on what is on screen. The clip rows' contents don't come from the model: callers reach the
 * rows through the getters and set their number with setDubRowCount. Layout skips hidden banners,
 * tracker and details, so visibility has to be settled before relayout runs.
 */
#include "ui/ActivityPage.h"

#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"
#include "ui/widgets/SectionHeading.h"

#include <cmath>

namespace orvantide::ui
{
namespace
{
    // The bytes are a middle dot in UTF-8, wrapped in CharPointer_UTF8 because a plain char
    // pointer is taken as ASCII.
    const juce::String middleDot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
} // namespace

ActivityPage::ActivityPage (bool align)
    : forAlign (align)
    , openPanel (align ? "Open TELVA panel" : "Open KIVO panel", ButtonVariant::primary)
    , showAligner ({}, ButtonVariant::secondary)
    , firstRow (align ? "Guide" : "Clip", align ? "No Guide clip yet" : "No clip open in KIVO yet")
    , dubRow ("Dub", "No Dub clip yet")
{
    setTitle (align ? "TELVA" : "KIVO");
    setSubtitle (align ? "What TELVA is doing in your Live Set. You work on the TELVA panel in Live."
                       : "What KIVO is doing in your Live Set. You work on the KIVO panel in Live.");

    // The callback is looked up at the click, so the owner may assign it after construction or
    // leave it empty.
    openPanel.onClick = [this]
    {
        if (onOpenPanel)
            onOpenPanel();
    };
    showAligner.onClick = [this]
    {
        if (onShowAligner)
            onShowAligner();
    };
    showAligner.setTooltip ("Opens the aligner's window with the Guide and the Dubs.");
    setHeaderActions ({ &showAligner, &openPanel });
    // It has no text yet; setModel shows it once the model brings a label for it.
    showAligner.setVisible (false);

    // Revealing the Bridge outranks opening a page: with actionRevealsBridge set, actionPage is
    // ignored even if no reveal callback is assigned.
    notice.onAction = [this]
    {
        if (model.actionRevealsBridge)
        {
            if (onRevealEditBridge)
                onRevealEditBridge();
        }
        else if (onShowPage)
            onShowPage (model.actionPage);
    };

    styleLabel (clipsHeading, uiSectionFont(), TextRole::primary);
    clipsHeading.setText (align ? "Clips" : "Clip", juce::dontSendNotification);
    styleLabel (pluginLabel, uiBodyFont(), TextRole::secondary);
    pluginLabel.setJustificationType (juce::Justification::centredRight);

    // The emphasis goes to the audio being changed: the clip in KIVO, the Dubs but not the Guide
    // in TELVA.
    firstRow.setWaveformEmphasis (! align);
    dubRow.setWaveformEmphasis (true);
    // dubRow is the first Dub, so numbering goes on from 2: index 0 is "Dub 2" and index 14 is
    // "Dub 16". The rows are created for KIVO too, though not added to its page, so
    // refreshAppearance and getFurtherDubRow never meet a null pointer.
    for (int i = 0; i < maxFurtherDubs; ++i)
    {
        furtherDubs[(size_t) i] = std::make_unique<ClipRow> ("Dub " + juce::String (i + 2), juce::String());
        furtherDubs[(size_t) i]->setWaveformEmphasis (true);
    }

    styleLabel (bridgeLabel, uiStrongFont(), TextRole::primary);
    bridgeLabel.setText ("KIVO Bridge", juce::dontSendNotification);

    details.getHeaderButton().setTooltip ("Shows extra details for support.");
    details.onToggle = [this]
    {
        // The same test as in setModel. Both places need it, because either the toggle or a new
        // summary can change the answer.
        details.getBodyLabel().setVisible (details.isExpanded() && model.clipSummary.isNotEmpty());
        relayout();
    };

    addContent (notice, false);
    addContent (problem, false);
    addContent (tracker);
    addContent (clipsFrame);
    addContent (clipsHeading);
    addContent (pluginLabel);
    addContent (firstRow);
    addContent (dubRow, align);
    if (align)
        for (auto& row : furtherDubs)
            addContent (*row, false);
    addContent (bridgeLabel, ! align);
    addContent (bridgeBadge, ! align);
    addContent (details, false);
    setLiveConnected (false);
}

juce::String ActivityPage::problemTimeText (juce::int64 ms)
{
    const juce::Time t (ms);
    return juce::String (t.getHours()) + ":" + juce::String (t.getMinutes()).paddedLeft ('0', 2) + ":"
           + juce::String (t.getSeconds()).paddedLeft ('0', 2);
}

juce::String ActivityPage::pluginText (const juce::String& name, const juce::String& version)
{
    // "Editor" with "5.3" gives both parts, while "Editor 5" with "5" gives the name alone. A
    // version without a name gives an empty text.
    if (name.isNotEmpty() && version.isNotEmpty() && ! name.contains (version))
        return name + middleDot + version;
    return name;
}

void ActivityPage::setModel (const ActivityModel& newModel)
{
    model = newModel;

    // One banner serves both cases. A notice brings its own tone and hides the tracker; attention
    // alone uses the warning tone and leaves the tracker in place.
    const bool noticeVisible = model.noticeShown || model.attention;
    if (noticeVisible)
    {
        notice.setMessage (
            model.noticeShown ? (Tone) model.noticeTone : Tone::warning, model.headline, {}, {});
        notice.setAction (model.actionLabel, model.noticeShown, model.actionTooltip);
    }
    notice.setVisible (noticeVisible);

    // Keeps a single primary button in view: when the notice offers an action, the header button
    // steps back to secondary.
    openPanel.setVariant (model.noticeShown && model.actionLabel.isNotEmpty() ? ButtonVariant::secondary
                                                                              : ButtonVariant::primary);

    if (model.lastProblem.isNotEmpty())
        problem.setMessage (Tone::error, model.lastProblem, {}, problemTimeText (model.lastProblemTime));
    problem.setVisible (model.lastProblem.isNotEmpty());

    tracker.setVisible (! model.noticeShown);
    std::vector<StepTracker::Step> steps;
    for (const auto& step : model.steps)
    {
        StepTracker::Step s;
        s.title = step.label;
        s.detail = step.detail.isNotEmpty() ? step.detail : step.stateLabel;
        s.tooltip = step.stateLabel;
        // Any value other than 0 or 1 falls through to upcoming.
        s.state = step.state == 0   ? StepTracker::StepState::done
                  : step.state == 1 ? StepTracker::StepState::current
                                    : StepTracker::StepState::upcoming;
        steps.push_back (s);
    }
    tracker.setSteps (std::move (steps));
    // With attention set the banner already holds the headline, so the tracker gets an empty one
    // instead of saying it twice.
    tracker.setHeadline (model.attention ? juce::String() : model.headline, model.attention);
    tracker.setFootnote (model.waitingText, model.sessionReady);

    const auto plugin = pluginText (model.pluginName, model.pluginVersion);
    pluginLabel.setText (plugin, juce::dontSendNotification);
    pluginLabel.setTooltip (plugin);

    // buildAlignActivityModel doesn't fill the Bridge fields, so they are read for KIVO only.
    if (! forAlign)
        bridgeBadge.setText (model.bridgeState, (Tone) model.bridgeTone);

    showAligner.setButtonText (model.alignerEditorLabel);
    showAligner.setVisible (forAlign && model.alignerEditorLabel.isNotEmpty());

    details.setBodyText (model.clipSummary);
    details.getBodyLabel().setVisible (details.isExpanded() && model.clipSummary.isNotEmpty());
    details.setVisible (model.clipSummary.isNotEmpty());

    // Last, because the widgets' new texts and visibility decide the heights.
    relayout();
}

void ActivityPage::setDubRowCount (int n)
{
    // 20 becomes 15 and -1 becomes 0. An unchanged count returns early and saves a layout.
    const auto count = juce::jlimit (0, maxFurtherDubs, n);
    if (count == shownDubRows)
        return;
    shownDubRows = count;
    if (forAlign)
        for (int i = 0; i < maxFurtherDubs; ++i)
            furtherDubs[(size_t) i]->setVisible (i < count);
    relayout();
}

void ActivityPage::setLiveConnected (bool connected)
{
    openPanel.setEnabled (connected);
    if (connected)
        openPanel.setTooltip (forAlign ? "Brings the TELVA panel in Live to the front."
                                       : "Brings the KIVO panel in Live to the front.");
    else
        openPanel.setTooltip ("Open Ableton Live first");
}

void ActivityPage::refreshAppearance()
{
    restyle();
    notice.repaint();
    problem.repaint();
    restyleTree (tracker);
    restyleTree (firstRow);
    restyleTree (dubRow);
    // Hidden rows are restyled as well, so one that is shown later doesn't appear in the old
    // colours.
    for (auto& row : furtherDubs)
        restyleTree (*row);
    bridgeBadge.refreshTone();
    details.refreshAppearance();
}

void ActivityPage::relayout()
{
    ++layoutCount;
    // Called directly because the page's own size hasn't changed, and JUCE calls resized by itself
    // only when it has.
    resized();
}

// Walks down the page and returns the y of its bottom edge, not a height. With apply false it only
// measures, so every step that moves y must stay outside the apply tests, or the measured and
// placed pages would differ.
int ActivityPage::layoutContent (juce::Rectangle<int> area, bool apply)
{
    const auto x = area.getX();
    const auto w = area.getWidth();
    auto y = area.getY();

    for (auto* banner : { &notice, &problem })
    {
        if (! banner->isVisible())
            continue;
        const auto h = banner->preferredHeight (w);
        if (apply)
            banner->setBounds (x, y, w, h);
        y += h + 24;
    }
    if (tracker.isVisible())
    {
        const auto h = tracker.preferredHeight (w);
        if (apply)
            tracker.setBounds (x, y, w, h);
        y += h + 24;
    }

    const auto headingHeight = lineHeight (clipsHeading.getFont()) + 2;
    // Text width rounded up, plus the label's border and 2 spare pixels, limited to half the page.
    // With w 600, a text of 140.3 and borders of 10 this is 141 + 10 + 2 = 153, which leaves 600 -
    // 153 - 16 = 431 for the heading.
    const auto pluginWidth =
        pluginLabel.getText().isEmpty()
            ? 0
            : juce::jmin (w / 2,
                          (int) std::ceil (pluginLabel.getFont().getStringWidthFloat (pluginLabel.getText()))
                              + pluginLabel.getBorderSize().getLeftAndRight() + 2);
    if (apply)
    {
        pluginLabel.setBounds (x + w - pluginWidth, y, pluginWidth, headingHeight);
        clipsHeading.setBounds (x, y, juce::jmax (0, w - pluginWidth - 16), headingHeight);
    }
    y += headingHeight + 12;

    const auto frameTop = y;
    std::vector<int> dividers;
    // Dividers are measured from the frame's top, and the first row gets none. Three rows of 60
    // give dividers at 60 and 120.
    auto placeRow = [&] (juce::Component& row, int height)
    {
        if (y > frameTop)
            dividers.push_back (y - frameTop);
        if (apply)
            row.setBounds (x, y, w, height);
        y += height;
    };
    const auto rowHeight = firstRow.preferredHeight();
    placeRow (firstRow, rowHeight);
    if (forAlign)
    {
        placeRow (dubRow, rowHeight);
        for (int i = 0; i < shownDubRows; ++i)
            placeRow (*furtherDubs[(size_t) i], rowHeight);
    }
    else
    {
        // The Bridge row holds two components side by side, so it can't use placeRow and adds its
        // divider itself. It is 44 high: 10 above, 24 for the contents, 10 below.
        if (y > frameTop)
            dividers.push_back (y - frameTop);
        if (apply)
        {
            bridgeLabel.setBounds (x + 16, y + 10, w / 2, 24);
            const auto badgeWidth = bridgeBadge.preferredWidth();
            bridgeBadge.setBounds (x + w - 16 - badgeWidth, y + 10, badgeWidth, 24);
        }
        y += 44;
    }
    // The frame can be sized only now that y has passed the last row.
    if (apply)
    {
        clipsFrame.setBounds (x, frameTop, w, y - frameTop);
        clipsFrame.setRowDividers (dividers);
    }

    if (details.isVisible())
    {
        y += 16;
        const auto h = details.preferredHeight();
        if (apply)
            details.setBounds (x, y, w, h);
        y += h;
    }
    return y;
}
} // namespace orvantide::ui
