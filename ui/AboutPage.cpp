/*
 * Fills a page with fixed texts and links once, in the constructor, and leaves positions and link
 * colours to two methods that can run again. The constructor settles which rows are shown before
 * it adds the row labels and values, and the layout reads the same flags, so a hidden row takes no
 * space. The layout method serves two passes: with apply false it only works out where the content
 * ends, with apply true it also sets the bounds.
 */
#include "ui/AboutPage.h"

#include "platform/DesktopOpen.h"
#include "ui/BuildSettings.h"
#include "ui/look/Palette.h"
#include "ui/look/TextRoles.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"

#include <cmath>

namespace orvantide::ui
{
namespace
{
    void openNotices()
    {
        // A missing notices file is passed over in silence: the click then does nothing.
        const auto notices = AboutPage::noticesFile();
        if (notices.existsAsFile())
            platform::openWithDesktop (notices.getFullPathName().toStdString());
    }

    /** The label's one-line text width in its font, plus its borders and 2. */
    int fittedWidth (const juce::Label& label)
    {
        // Rounding up keeps a fraction of a pixel from cutting the text: 70.3 wide with borders of
        // 5 on both sides gives 71 + 10 + 2 = 83.
        return (int) std::ceil (label.getFont().getStringWidthFloat (label.getText()))
               + label.getBorderSize().getLeftAndRight() + 2;
    }

    int oneLineHeight (const juce::Label& label)
    {
        return lineHeight (label.getFont()) + label.getBorderSize().getTopAndBottom();
    }

    /** A link's text width in its font with a little room on either side. */
    int linkWidth (const juce::HyperlinkButton& link)
    {
        // Must measure with the font the constructor gives the links, or the clickable width no
        // longer fits the drawn text.
        return (int) std::ceil (underlinedFont (uiLabelFont()).getStringWidthFloat (link.getButtonText()))
               + 8;
    }
} // namespace

juce::File AboutPage::noticesFile()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getSiblingFile ("THIRD-PARTY-NOTICES.txt");
}

AboutPage::AboutPage (const LinkAddresses& addresses)
{
    setTitle ("About");
    setSubtitle ("Tools that keep your audio work inside Live.");

    const juce::String version (programVersion);
    styleLabel (productLabel, uiSubheadingFont(), TextRole::primary);
    productLabel.setText ("Orvantide", juce::dontSendNotification);
    styleLabel (versionLabel, uiBodyFont(), TextRole::secondary);
    versionLabel.setText ("Version " + version, juce::dontSendNotification);
    styleLabel (licenceLabel, uiBodyFont(), TextRole::secondary);
    licenceLabel.setText (juce::String (copyrightLine) + " " + licenceLine, juce::dontSendNotification);
    // The version text alone decides the badge, in any letter case: "1.2.0-Beta3" gives "Beta",
    // and a text without "beta" gives "Release".
    releaseBadge.setText (version.containsIgnoreCase ("beta") ? "Beta" : "Release", Tone::neutral);

    // The order here is shared with rowShown and with the values array in layoutContent; a row
    // moved in one must move in all three.
    const char* rows[] = { "Website", "Support", "Replies", "Third-party software" };
    for (int i = 0; i < 4; ++i)
    {
        styleLabel (rowLabels[i], uiStrongFont(), TextRole::primary);
        rowLabels[i].setJustificationType (juce::Justification::centredLeft);
        rowLabels[i].setText (rows[i], juce::dontSendNotification);
    }

    websiteLink.setButtonText ("Orvantide");
    websiteLink.setURL (juce::URL (addresses.website));
    supportLink.setButtonText (addresses.support);
    supportLink.setURL (juce::URL ("mailto:" + addresses.support));
    // Set before the addContent calls below, which take the flag as it is at that moment.
    rowShown[0] = addresses.website.isNotEmpty();
    noticesLink.setButtonText ("View notices");
    noticesLink.setTooltip ("Opens the licences of the software Orvantide is built with.");
    noticesLink.onClick = [] { openNotices(); };
    // The false keeps the font at its own size; otherwise it would grow with the 44 px row height.
    for (auto* link : { &websiteLink, &supportLink, &noticesLink })
        link->setFont (underlinedFont (uiLabelFont()), false, juce::Justification::centredRight);

    styleLabel (replyTimeLabel, uiLabelFont(), TextRole::secondary);
    replyTimeLabel.setJustificationType (juce::Justification::centredRight);
    replyTimeLabel.setText ("We usually reply within 48 hours.", juce::dontSendNotification);

    addContent (identityFrame);
    addContent (linksFrame);
    addContent (productLabel);
    addContent (versionLabel);
    addContent (licenceLabel);
    addContent (releaseBadge);
    for (int i = 0; i < 4; ++i)
        addContent (rowLabels[i], rowShown[i]);
    addContent (websiteLink, rowShown[0]);
    addContent (supportLink, rowShown[1]);
    addContent (noticesLink);
    addContent (replyTimeLabel, rowShown[2]);
    refreshAppearance();
}

void AboutPage::refreshAppearance()
{
    restyle();
    releaseBadge.refreshTone();
    // setColour stores a fixed colour in the link, so it has to be set again from the palette
    // after a change of appearance.
    for (auto* link : { &websiteLink, &supportLink, &noticesLink })
        link->setColour (juce::HyperlinkButton::textColourId, paletteOf (*this).textLink);
}

// Returns the y of the content's bottom edge, not a height, and ignores the height of the area.
// Both passes must run the same arithmetic, so only setBounds and setRowDividers calls depend on
// apply.
int AboutPage::layoutContent (juce::Rectangle<int> area, bool apply)
{
    const auto x = area.getX();
    const auto w = area.getWidth();
    const auto top = area.getY();

    // Identity: the name with its release badge on one line, the version under it, then the
    // copyright and the licence.
    const auto nameHeight = oneLineHeight (productLabel);
    // The badge is 24 high, so the line is at least that, and the lower of the two is centred: a
    // name 30 high puts the badge 3 down, a name 20 high is itself moved 2 down.
    const auto n = juce::jmax (24, nameHeight);
    const auto r = oneLineHeight (versionLabel);
    const auto l = oneLineHeight (licenceLabel);
    // The 40 is 16 above, 4 between each pair of lines and 16 below; lines of 24, 20 and 20 make a
    // frame of 104.
    const auto identityHeight = n + r + l + 40;
    if (apply)
    {
        identityFrame.setBounds (x, top, w, identityHeight);
        const auto nameWidth = fittedWidth (productLabel);
        productLabel.setBounds (x + 16, top + 16 + (n - nameHeight) / 2, nameWidth, nameHeight);
        releaseBadge.setBounds (
            x + 16 + nameWidth + 12, top + 16 + (n - 24) / 2, releaseBadge.preferredWidth(), 24);
        versionLabel.setBounds (x + 16, top + 16 + n + 4, w - 32, r);
        licenceLabel.setBounds (x + 16, versionLabel.getBottom() + 4, w - 32, l);
    }

    // Links: a label and its value on each 44 px row, dividers between the rows.
    const auto linksTop = top + identityHeight + 24;
    constexpr int rowHeight = 44;
    juce::Component* values[] = { &websiteLink, &supportLink, &replyTimeLabel, &noticesLink };
    std::vector<int> dividers;
    auto y = linksTop;
    for (int i = 0; i < 4; ++i)
    {
        if (! rowShown[i])
            continue;
        // Dividers are measured from the frame's top, and the first shown row gets none. Four rows
        // give 44, 88 and 132; without the website row it is 44 and 88.
        if (y > linksTop)
            dividers.push_back (y - linksTop);
        if (apply)
        {
            rowLabels[i].setBounds (x + 16, y, w / 3, rowHeight);
            // Taking w - w / 3 gives the value column the remainder of the division. At w = 600 it
            // runs from x + 200 to x + 584, and a link 100 wide starts at x + 484; jmax stops a
            // long link at the column's left edge.
            const juce::Rectangle<int> value (x + w / 3, y, w - w / 3 - 16, rowHeight);
            // A link takes clicks on its text only, at the right end of the value column.
            if (auto* link = dynamic_cast<juce::HyperlinkButton*> (values[i]))
                values[i]->setBounds (
                    value.withLeft (juce::jmax (value.getX(), value.getRight() - linkWidth (*link))));
            else
                values[i]->setBounds (value);
        }
        y += rowHeight;
    }
    if (apply)
    {
        // Placed after the loop because the frame's height depends on how many rows were shown.
        linksFrame.setBounds (x, linksTop, w, y - linksTop);
        linksFrame.setRowDividers (dividers);
    }
    return y;
}
} // namespace orvantide::ui
