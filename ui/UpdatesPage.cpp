/*
 * Shows the installed version and the result of the update check, driven by the UpdateStatusModel
 * last given to setStatus. The constructor sets up the fixed texts, tooltips and click handlers,
 * and adds the children. setStatus then turns a model into a status sentence and a set of visible
 * parts, and ends with resized(). layoutContent works from that visibility, so it has to be
 * settled before a layout. Clicks leave the page through three std::function members, which the
 * owner may leave empty.
 */
#include "ui/UpdatesPage.h"

#include "ui/BuildSettings.h"
#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"

#include <cmath>

namespace orvantide::ui
{
namespace
{
    // Looks anywhere in the version and in any case, so "1.2.0-Beta3" counts.
    bool isBeta (const juce::String& version) { return version.containsIgnoreCase ("beta"); }

    const char* const dailySubtitle =
        "Orvantide checks for updates once a day. An update includes Orvantide, its Live device and the "
        "KIVO Bridge, so they keep working together.";
    const char* const checksOffSubtitle =
        "An update includes Orvantide, its Live device and the KIVO Bridge, so they keep working together.";

    /** The label's one-line text width in its font, plus its borders and 2. */
    int fittedWidth (const juce::Label& label)
    {
        // Rounded up, because a width cut to whole pixels could be too narrow for the last glyph:
        // 83.2 with borders of 5 on each side gives 84 + 10 + 2 = 96.
        return (int) std::ceil (label.getFont().getStringWidthFloat (label.getText()))
               + label.getBorderSize().getLeftAndRight() + 2;
    }

    int oneLineHeight (const juce::Label& label)
    {
        return lineHeight (label.getFont()) + label.getBorderSize().getTopAndBottom();
    }
} // namespace

UpdatesPage::UpdatesPage()
{
    setTitle ("Updates");
    setSubtitle (dailySubtitle);

    const juce::String version (programVersion);
    styleLabel (eyebrow, uiEyebrowFont(), TextRole::muted);
    eyebrow.setText (juce::String ("Installed").toUpperCase(), juce::dontSendNotification);
    styleLabel (versionLabel, uiSubheadingFont(), TextRole::primary);
    versionLabel.setText ("Orvantide " + version, juce::dontSendNotification);
    betaBadge.setText ("Beta", Tone::neutral);
    styleLabel (statusLabel, uiBodyFont(), TextRole::secondary);
    statusLabel.setJustificationType (juce::Justification::topLeft);

    checkButton.setCompact (true);
    checkButton.setTooltip (
        "Checks now whether a newer Orvantide is available. Nothing is downloaded or installed.");
    checkButton.onClick = [this]
    {
        // Calling an empty std::function throws, so each handler on this page tests its callback
        // first.
        if (onCheckNow)
            onCheckNow();
    };
    releaseNotesButton.setCompact (true);
    releaseNotesButton.setTooltip ("Opens the release notes in your browser.");
    releaseNotesButton.onClick = [this]
    {
        if (onShowReleaseNotes)
            onShowReleaseNotes();
    };
    banner.setAction (
        "Download",
        true,
        "Opens the page where you download your purchases, in your browser. Nothing installs by itself.");
    banner.onAction = [this]
    {
        if (onDownload)
            onDownload();
    };

    // The banner and the release notes button start hidden; setStatus shows them when the model
    // has an update.
    addContent (banner, false);
    addContent (releaseNotesButton, false);
    addContent (versionFrame);
    addContent (eyebrow);
    addContent (versionLabel);
    // Decided once, as the installed version can't change while the page exists; setStatus leaves
    // the badge alone.
    addContent (betaBadge, isBeta (version));
    addContent (statusLabel);
    addContent (checkButton);
    // A default model gives the page a valid state, "Not checked yet." with no banner, until the
    // owner sends a real one. It comes after the children are added because setStatus ends in a
    // layout.
    setStatus ({});
}

juce::String UpdatesPage::checkTimeText (juce::int64 t, juce::int64 now)
{
    const juce::Time when (t), today (now);
    const auto clock = when.formatted ("%H:%M");
    // Compares calendar days in local time, not elapsed hours: a check at 23:50 seen at 00:10
    // reads "on 3 Mar at 23:50". The year is needed too, since the day number repeats every year.
    if (when.getYear() == today.getYear() && when.getDayOfYear() == today.getDayOfYear())
        return "today at " + clock;
    return "on " + juce::String (when.getDayOfMonth()) + " " + when.getMonthName (true) + " at " + clock;
}

juce::String UpdatesPage::statusText (const UpdateStatusModel& model, juce::int64 now)
{
    // Tested first, so that no other field of the model can show through when checks are off.
    if (model.checksOff)
        return "This version of Orvantide doesn't check for updates by itself. To get a newer one, go "
               "to where you got this one.";

    // Stays empty when there was no check yet; states 2 and 3 then leave out their sentence about
    // the time.
    const auto t = model.lastCheckedMs > 0 ? checkTimeText (model.lastCheckedMs, now) : juce::String();
    // A running check hides the result of the one before. The ellipsis is given as UTF-8 bytes,
    // which a juce::String must be told, as it takes a plain char pointer for ASCII.
    if (model.checking)
        return juce::String (juce::CharPointer_UTF8 ("Checking for updates\xe2\x80\xa6"));
    switch (model.state)
    {
        case 0:
            return "Not checked yet.";
        case 1:
            return "You have the latest version. Checked " + t + ".";
        case 2:
            // The banner carries the news in this state, so the text may be empty; setStatus then
            // hides the label and the panel gets shorter.
            return t.isNotEmpty() ? "Checked " + t + "." : juce::String();
        case 3:
            return "Couldn't check for updates. Check your internet connection, then try again."
                   + (t.isNotEmpty() ? " Last checked " + t + "." : juce::String());
        default:
            return {};
    }
}

void UpdatesPage::setStatus (const UpdateStatusModel& model)
{
    status = model;
    const auto text = statusText (model, juce::Time::currentTimeMillis());
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setVisible (text.isNotEmpty());
    checkButton.setBusy (model.checking && ! model.checksOff,
                         juce::String (juce::CharPointer_UTF8 ("Checking\xe2\x80\xa6")));
    checkButton.setVisible (! model.checksOff);
    setSubtitle (model.checksOff ? checksOffSubtitle : dailySubtitle);

    const bool available = model.state == 2 && ! model.checksOff;
    if (available)
    {
        // Joins the summary and the install sentence: "Fixes Dub timing" becomes "Fixes Dub
        // timing. To install it, ...", and an empty summary leaves the install sentence alone,
        // without a leading blank.
        auto body = model.summary.trim();
        if (body.isNotEmpty() && ! body.endsWithChar ('.'))
            body << '.';
        if (body.isNotEmpty())
            body << ' ';
        body << "To install it, quit Live, then run the installer you download.";
        banner.setMessage (
            Tone::info, "Orvantide " + model.latestVersion + " is available", body, model.requirements);
    }
    banner.setVisible (available);
    // Tied to the banner as well, because layoutContent places this button only below a visible
    // banner.
    releaseNotesButton.setVisible (available && model.hasReleaseNotes);
    // The page may keep its size while its parts appear or vanish, so the layout is asked for
    // explicitly.
    resized();
}

void UpdatesPage::refreshAppearance()
{
    restyle();
    betaBadge.refreshTone();
    banner.repaint();
    setTextRole (statusLabel, TextRole::secondary);
}

// Measures when apply is false and also moves the children when it is true; both run the same
// sums, so the reported size matches the placement. The result is the bottom edge, which includes
// area.getY(), not a height.
int UpdatesPage::layoutContent (juce::Rectangle<int> area, bool apply)
{
    auto y = area.getY();
    const auto x = area.getX();
    const auto w = area.getWidth();
    if (banner.isVisible())
    {
        const auto h = banner.preferredHeight (w);
        if (apply)
            banner.setBounds (x, y, w, h);
        y += h;
        if (releaseNotesButton.isVisible())
        {
            y += 8;
            if (apply)
                releaseNotesButton.setBounds (
                    x, y, releaseNotesButton.preferredWidth(), releaseNotesButton.preferredHeight());
            y += releaseNotesButton.preferredHeight();
        }
        y += 16;
    }

    // The version panel: the eyebrow, the version line (label and beta badge) and the status
    // text on the left, the check button centred on the right.
    const auto top = y;
    const auto inner = x + 16;
    const auto buttonWidth = checkButton.isVisible() ? checkButton.preferredWidth() : 0;
    const auto e = oneLineHeight (eyebrow);
    const auto versionHeight = oneLineHeight (versionLabel);
    const auto v = juce::jmax (24, versionHeight);
    // The 48 is three gaps of 16: left of the text, between text and button, and right of the
    // button. With w = 600 and a button of 140 the text is 412 wide, from 16 to 428, and the
    // button starts at 444.
    const auto statusWidth = w - buttonWidth - 48;
    const auto s = statusLabel.isVisible() ? measureLabelHeight (statusLabel, statusWidth) : 0;
    // Without a status: 16 above, the eyebrow, 8, the version line, 16 below, so e + v + 40. A
    // status adds its height and a gap of 6, so e + v + s + 46. These sums must agree with the
    // offsets used below.
    const auto panelHeight = s == 0 ? e + v + 40 : e + v + s + 46;
    if (apply)
    {
        versionFrame.setBounds (x, top, w, panelHeight);
        eyebrow.setBounds (inner, top + 16, w / 2, e);
        const auto versionLine = top + 24 + e;
        const auto versionWidth = fittedWidth (versionLabel);
        // The version line is at least 24 high, the height of the badge; label and badge are each
        // centred in it, so they line up whichever is taller.
        versionLabel.setBounds (inner, versionLine + (v - versionHeight) / 2, versionWidth, versionHeight);
        betaBadge.setBounds (
            inner + versionWidth + 12, versionLine + (v - 24) / 2, betaBadge.preferredWidth(), 24);
        statusLabel.setBounds (inner, top + e + v + 30, statusWidth, s);
        const auto buttonHeight = checkButton.preferredHeight();
        checkButton.setBounds (
            x + w - 16 - buttonWidth, top + (panelHeight - buttonHeight) / 2, buttonWidth, buttonHeight);
    }
    return top + panelHeight;
}
} // namespace orvantide::ui
