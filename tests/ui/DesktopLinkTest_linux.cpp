// The links of the About page, the About window and the Troubleshooting page: a click hands the
// address to the desktop's opener as one argument, and nothing in it is run by a shell.

#include "ui/AboutPage.h"
#include "ui/AboutWindow.h"
#include "ui/DiagnosticsPage.h"

#include "support/FakeDesktopOpener.h"

#include <gtest/gtest.h>

namespace
{
using orvantide::ui::LinkAddresses;

// Addresses a build setting would never let through, so that a shell, had it seen them, would
// leave its marks in the opener's work folder.
const LinkAddresses shellLike{ "https://help.example/$(touch help)",
                               {},
                               {},
                               "https://site.example/`touch site`",
                               "a$(touch mail)@site.example" };

juce::HyperlinkButton* linkCalled (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (auto* link = dynamic_cast<juce::HyperlinkButton*> (child);
            link != nullptr && link->getButtonText() == text)
            return link;
        if (auto* found = linkCalled (*child, text))
            return found;
    }
    return nullptr;
}
} // namespace

TEST (DesktopLink, EveryLinkOfTheWindowsOpensItsAddressWholeWithNoShell)
{
    orvtest::FakeDesktopOpener desktop;
    orvantide::ui::AboutPage aboutPage (shellLike);
    orvantide::ui::AboutWindow aboutWindow (shellLike);
    orvantide::ui::DiagnosticsPage diagnosticsPage (shellLike);

    struct Case
    {
        const char* where;
        juce::Component& root;
        juce::String linkText, address;
    };
    const Case cases[] = {
        { "About page, website", aboutPage, "Orvantide", shellLike.website },
        { "About page, support", aboutPage, shellLike.support, "mailto:" + shellLike.support },
        { "About window, help",
          *aboutWindow.getContentComponent(),
          "Help and troubleshooting",
          shellLike.help },
        { "About window, support",
          *aboutWindow.getContentComponent(),
          shellLike.support,
          "mailto:" + shellLike.support },
        { "Troubleshooting page, support",
          diagnosticsPage,
          shellLike.support,
          "mailto:" + shellLike.support },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        auto* link = linkCalled (c.root, c.linkText);
        ASSERT_NE (link, nullptr);
        link->triggerClick();
        ASSERT_TRUE (orvtest::runPostedMessages()) << "the click was never handled";
        const auto start = desktop.nextStart();
        ASSERT_TRUE (start.has_value()) << "the opener never started";
        ASSERT_EQ (start->size(), 2u) << "one argument after the opener's own name";
        EXPECT_EQ (start->at (1), c.address.toStdString());
    }
    EXPECT_EQ (desktop.waitingStarts(), 0) << "an opener started more than once";
    EXPECT_TRUE (desktop.leftInWorkFolder().isEmpty())
        << "shell code ran: " << desktop.leftInWorkFolder().joinIntoString (", ");
}
