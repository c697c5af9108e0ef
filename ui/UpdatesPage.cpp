#include "ui/UpdatesPage.h"

#include "ui/BuildSettings.h"
#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"

namespace orvantide::ui
{
namespace
{
    bool isBeta (const juce::String& version) { return version.containsIgnoreCase ("beta"); }
} // namespace

UpdatesPage::UpdatesPage()
{
    setTitle ("Updates");
    setSubtitle ("Orvantide checks for updates once a day. An update includes Orvantide, its Live device "
                 "and the KIVO Bridge, so they keep working together.");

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

    addContent (banner, false);
    addContent (releaseNotesButton, false);
    addContent (versionFrame);
    addContent (eyebrow);
    addContent (versionLabel);
    addContent (betaBadge, isBeta (version));
    addContent (statusLabel);
    addContent (checkButton);
    setStatus ({});
}

juce::String UpdatesPage::checkTimeText (juce::int64 t, juce::int64 now)
{
    const juce::Time when (t), today (now);
    const auto clock = when.formatted ("%H:%M");
    if (when.getYear() == today.getYear() && when.getDayOfYear() == today.getDayOfYear())
        return "today at " + clock;
    return "on " + juce::String (when.getDayOfMonth()) + " " + when.getMonthName (true) + " at " + clock;
}

juce::String UpdatesPage::statusText (const UpdateStatusModel& model, juce::int64 now)
{
    const auto t = model.lastCheckedMs > 0 ? checkTimeText (model.lastCheckedMs, now) : juce::String();
    if (model.checking)
        return juce::String (juce::CharPointer_UTF8 ("Checking for updates\xe2\x80\xa6"));
    switch (model.state)
    {
        case 0:
            return "Not checked yet.";
        case 1:
            return "You have the latest version. Checked " + t + ".";
        case 2:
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
    checkButton.setBusy (model.checking);

    const bool available = model.state == 2;
    if (available)
    {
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
    releaseNotesButton.setVisible (available && model.hasReleaseNotes);
    resized();
}

void UpdatesPage::refreshAppearance()
{
    restyle();
    betaBadge.refreshTone();
    banner.repaint();
    setTextRole (statusLabel, TextRole::secondary);
}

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

    const auto top = y;
    y += 16;
    const auto inner = x + 16;
    const auto innerWidth = w - 32;
    auto place = [&] (juce::Component& c, int width, int height)
    {
        if (apply)
            c.setBounds (inner, y, width, height);
        y += height;
    };
    place (eyebrow, innerWidth, lineHeight (uiEyebrowFont()) + 2);
    y += 4;
    const auto versionWidth =
        juce::roundToInt (std::ceil (uiSubheadingFont().getStringWidthFloat (versionLabel.getText()))) + 8;
    if (apply && betaBadge.isVisible())
        betaBadge.setBounds (inner + versionWidth + 8, y + 1, betaBadge.preferredWidth(), 20);
    place (versionLabel, versionWidth, lineHeight (uiSubheadingFont()) + 4);
    if (statusLabel.isVisible())
    {
        y += 6;
        const auto lines =
            juce::jmax (1,
                        juce::roundToInt (std::ceil (uiBodyFont().getStringWidthFloat (statusLabel.getText())
                                                     / juce::jmax (1, innerWidth - 8))));
        place (statusLabel, innerWidth, lines * lineHeight (uiBodyFont()) + 6);
    }
    y += 12;
    if (apply)
        checkButton.setBounds (inner, y, checkButton.preferredWidth(), checkButton.preferredHeight());
    y += checkButton.preferredHeight() + 16;
    if (apply)
        versionFrame.setBounds (x, top, w, y - top);
    return y;
}
} // namespace orvantide::ui
