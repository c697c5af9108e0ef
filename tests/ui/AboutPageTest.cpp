#include "ui/AboutPage.h"
#include "ui/support/KitTestSupport.h"
#include "ui/support/LayoutRules.h"

#include <gtest/gtest.h>

// The About page as a person reads it at the window's default size: the name with its release
// badge beside it, the version and the licence under it, and each row's label and value on one
// line.
namespace
{
using orvantide::ui::AboutPage;
using orvantide::ui::LinkAddresses;

constexpr int pageWidth = 980 - 221, pageHeight = 700;

const LinkAddresses withWebsite{ {}, {}, {}, "https://site.example/", "help@site.example" };
const LinkAddresses withoutWebsite{ {}, {}, {}, {}, "help@site.example" };

struct AboutPageTest : public orvtest::DarkKitTest
{
};
} // namespace

TEST_F (AboutPageTest, TheNameCarriesItsBadgeAndEveryRowStandsOnOneLine)
{
    AboutPage page (withWebsite);
    page.setSize (pageWidth, pageHeight);
    EXPECT_TRUE (orvtest::cutTexts (page).isEmpty()) << orvtest::cutTexts (page).joinIntoString ("\n");

    const auto& name = page.getProductLabel();
    const auto& badge = page.getReleaseBadge();
    const auto& identity = page.getIdentityFrame();
    EXPECT_EQ (badge.getText(), "Release");
    EXPECT_EQ (name.getX(), identity.getX() + 16);
    EXPECT_GE (name.getWidth(),
               name.getFont().getStringWidthFloat (name.getText())
                   + (float) name.getBorderSize().getLeftAndRight());
    EXPECT_EQ (badge.getX(), name.getRight() + 12) << "the badge follows the name";
    EXPECT_EQ (badge.getHeight(), 24);
    EXPECT_LE (std::abs (badge.getBounds().getCentreY() - name.getBounds().getCentreY()), 1);
    EXPECT_EQ (page.getVersionLabel().getY(), identity.getY() + 16 + std::max (24, name.getHeight()) + 4);
    // The program's licence stands under the version, with the copyright line.
    const auto& licence = page.getLicenceLabel();
    EXPECT_EQ (licence.getText(), "Copyright 2026 Orvantide. Free software under the GNU GPL version 3.");
    EXPECT_EQ (licence.getY(), page.getVersionLabel().getBottom() + 4);
    EXPECT_EQ (identity.getBottom(), licence.getBottom() + 16);

    const auto& links = page.getLinksFrame();
    EXPECT_EQ (links.getY(), identity.getBottom() + 24);
    EXPECT_EQ (links.getHeight(), 4 * 44);
    const juce::Component* values[] = {
        &page.getWebsiteLink(), &page.getSupportLink(), &page.getReplyTimeLabel(), &page.getNoticesLink()
    };
    for (int row = 0; row < 4; ++row)
    {
        const auto& label = page.getRowLabel (row);
        SCOPED_TRACE (label.getText());
        EXPECT_EQ (label.getY(), links.getY() + 44 * row);
        EXPECT_EQ (label.getX(), links.getX() + 16);
        EXPECT_EQ (label.getWidth(), links.getWidth() / 3);
        // Label and value share the row's middle line and the value ends 16 inside the panel.
        EXPECT_EQ (values[row]->getBounds().getCentreY(), label.getBounds().getCentreY());
        EXPECT_EQ (values[row]->getRight(), links.getRight() - 16);
        EXPECT_GE (values[row]->getX(), links.getX() + links.getWidth() / 3);
    }
    EXPECT_EQ (page.getSupportLink().getButtonText(), "help@site.example");
    EXPECT_EQ (page.getSupportLink().getURL().toString (false), "mailto:help@site.example");
    EXPECT_EQ (page.getWebsiteLink().getURL().toString (false), "https://site.example/");
}

// A build without a website address shows no link that would open nothing; the other rows
// close up.
TEST_F (AboutPageTest, WithoutAWebsiteThereIsNoWebsiteRow)
{
    AboutPage page (withoutWebsite);
    page.setSize (pageWidth, pageHeight);
    EXPECT_FALSE (page.getWebsiteLink().isVisible());
    EXPECT_FALSE (page.getRowLabel (0).isVisible());
    EXPECT_EQ (page.getLinksFrame().getHeight(), 3 * 44);
    EXPECT_EQ (page.getRowLabel (1).getY(), page.getLinksFrame().getY());
    EXPECT_TRUE (page.getNoticesLink().isVisible());
    EXPECT_TRUE (orvtest::cutTexts (page).isEmpty()) << orvtest::cutTexts (page).joinIntoString ("\n");
}

TEST_F (AboutPageTest, TheNoticesLieBesideTheProgram)
{
    const auto notices = AboutPage::noticesFile();
    EXPECT_EQ (notices.getFileName(), "THIRD-PARTY-NOTICES.txt");
    EXPECT_EQ (notices.getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory());
}
