#include "ui/AboutPage.h"

#include "ui/BuildSettings.h"
#include "ui/look/Palette.h"
#include "ui/look/TextRoles.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"

namespace orvantide::ui
{
namespace
{
    void openNotices()
    {
        const auto notices = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                 .getSiblingFile ("THIRD-PARTY-NOTICES.txt");
        if (notices.existsAsFile())
            notices.startAsProcess();
    }
} // namespace

AboutPage::AboutPage()
{
    setTitle ("About");
    setSubtitle ("Tools that keep your audio work inside Live.");

    const juce::String version (programVersion);
    styleLabel (productLabel, uiSubheadingFont(), TextRole::primary);
    productLabel.setText ("Orvantide", juce::dontSendNotification);
    styleLabel (versionLabel, uiBodyFont(), TextRole::secondary);
    versionLabel.setText ("Version " + version, juce::dontSendNotification);
    releaseBadge.setText (version.containsIgnoreCase ("beta") ? "Beta" : "Release", Tone::neutral);

    const char* rows[] = { "Website", "Support", "Replies", "Third-party software" };
    for (int i = 0; i < 4; ++i)
    {
        styleLabel (rowLabels[i], uiStrongFont(), TextRole::primary);
        rowLabels[i].setText (rows[i], juce::dontSendNotification);
    }

    websiteLink.setButtonText ("Orvantide");
    websiteLink.setURL (juce::URL (websiteAddress));
    supportLink.setButtonText (supportAddress);
    supportLink.setURL (juce::URL ("mailto:" + juce::String (supportAddress)));
    noticesLink.setButtonText ("View notices");
    noticesLink.setTooltip ("Opens the licences of the software Orvantide is built with.");
    noticesLink.onClick = [] { openNotices(); };
    for (auto* link : { &websiteLink, &supportLink, &noticesLink })
        link->setFont (underlinedFont (uiLabelFont()), false, juce::Justification::centredRight);

    styleLabel (replyTimeLabel, uiLabelFont(), TextRole::secondary);
    replyTimeLabel.setJustificationType (juce::Justification::centredRight);
    replyTimeLabel.setText ("We usually reply within 48 hours.", juce::dontSendNotification);

    addContent (identityFrame);
    addContent (linksFrame);
    addContent (productLabel);
    addContent (versionLabel);
    addContent (releaseBadge);
    for (auto& row : rowLabels)
        addContent (row);
    addContent (websiteLink);
    addContent (supportLink);
    addContent (noticesLink);
    addContent (replyTimeLabel);
    refreshAppearance();
}

void AboutPage::refreshAppearance()
{
    restyle();
    releaseBadge.refreshTone();
    for (auto* link : { &websiteLink, &supportLink, &noticesLink })
        link->setColour (juce::HyperlinkButton::textColourId, paletteOf (*this).textLink);
}

int AboutPage::layoutContent (juce::Rectangle<int> area, bool apply)
{
    const auto x = area.getX();
    const auto w = area.getWidth();
    auto y = area.getY();

    const auto identityTop = y;
    if (apply)
    {
        productLabel.setBounds (x + 16, y + 16, 200, lineHeight (uiSubheadingFont()) + 4);
        versionLabel.setBounds (
            x + 16, y + 20 + lineHeight (uiSubheadingFont()), 200, lineHeight (uiBodyFont()) + 4);
        releaseBadge.setBounds (
            x + w - 16 - releaseBadge.preferredWidth(), y + 16, releaseBadge.preferredWidth(), 20);
    }
    y += 16 + lineHeight (uiSubheadingFont()) + 8 + lineHeight (uiBodyFont()) + 20;
    if (apply)
        identityFrame.setBounds (x, identityTop, w, y - identityTop);

    y += 16;
    const auto linksTop = y;
    const int rowHeight = 44;
    juce::Component* values[] = { &websiteLink, &supportLink, &replyTimeLabel, &noticesLink };
    std::vector<int> dividers;
    for (int i = 0; i < 4; ++i)
    {
        if (apply)
        {
            rowLabels[i].setBounds (x + 16, y, w / 2 - 16, rowHeight);
            values[i]->setBounds (x + w / 2, y + 8, w / 2 - 16, rowHeight - 16);
        }
        y += rowHeight;
        if (i < 3)
            dividers.push_back (y - linksTop);
    }
    if (apply)
    {
        linksFrame.setBounds (x, linksTop, w, y - linksTop);
        linksFrame.setRowDividers (dividers);
    }
    return y;
}
} // namespace orvantide::ui
