/*
 * Builds the About window from a set of link addresses and reads back what it shows: its name and
 * fixed size, its visible texts, and the pixels and place of its icon. The texts are gathered by
 * walking the component tree with textsUnder, so a test asks what is on screen and not which label
 * holds it. The first test also leaves a PNG of the content in the build tree for a person to look
 * at.
 */
#include "ui/AboutWindow.h"
#include "ui/BuildSettings.h"
#include "ui/support/LayoutRules.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

namespace
{
// Walks the tree depth first, parent before children. The root's own text and visibility are not
// looked at, so callers pass the content component and get what lies inside it.
juce::StringArray textsUnder (juce::Component& root)
{
    juce::StringArray texts;
    for (auto* child : root.getChildren())
    {
        // A hidden child drops its whole subtree, so a text missing from the result may exist in
        // the tree but isn't shown.
        if (! child->isVisible())
            continue;
        if (auto* label = dynamic_cast<juce::Label*> (child))
            texts.add (label->getText());
        else if (auto* button = dynamic_cast<juce::Button*> (child))
            texts.add (button->getButtonText());
        texts.addArray (textsUnder (*child));
    }
    return texts;
}
} // namespace

TEST (AboutWindow, NamesTheProgramItsVersionHelpSupportCopyrightAndLicenceAndCannotBeResized)
{
    const orvantide::ui::LinkAddresses addresses{ "https://help.example/", {}, {}, {}, "help@help.example" };
    orvantide::ui::AboutWindow window (addresses);
    EXPECT_EQ (window.getName(), "Orvantide");
    EXPECT_FALSE (window.isResizable());
    ASSERT_NE (window.getContentComponent(), nullptr);
    EXPECT_EQ (window.getContentComponent()->getWidth(), 460);
    EXPECT_EQ (window.getContentComponent()->getHeight(), 230);

    const auto texts = textsUnder (*window.getContentComponent());
    for (const auto& expected : { juce::String ("Orvantide"),
                                  juce::String ("Version 1.2.0"),
                                  juce::String ("Help and troubleshooting"),
                                  juce::String ("help@help.example"),
                                  juce::String ("Copyright 2026 Orvantide."),
                                  juce::String ("Free software under the GNU GPL version 3.") })
        EXPECT_TRUE (texts.contains (expected)) << expected << " in " << texts.joinIntoString (" | ");
    EXPECT_FALSE (texts.joinIntoString (" ").contains ("All rights reserved"))
        << "the program is free software, not all rights reserved";
    EXPECT_TRUE (orvtest::cutTexts (*window.getContentComponent()).isEmpty())
        << orvtest::cutTexts (*window.getContentComponent()).joinIntoString ("\n");

    // The picture of the window's content, for looking at.
    auto& content = *window.getContentComponent();
    // At scale 1 the picture has the content's own size, 460 x 230 pixels.
    const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
    const auto folder = juce::File (orvtest::buildTreePath (ORV_TEST_ARTEFACTS_DIR "/about-window"));
    folder.createDirectory();
    const auto file = folder.getChildFile ("about-window.png");
    // A FileOutputStream on an existing file starts at its end, so without this an older picture
    // would stay in front of the new one.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    EXPECT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream));
}

// A build without a help page shows no help link that would open nothing.
TEST (AboutWindow, WithoutAHelpPageThereIsNoHelpLink)
{
    orvantide::ui::AboutWindow window (orvantide::ui::LinkAddresses{ {}, {}, {}, {}, "help@help.example" });
    const auto texts = textsUnder (*window.getContentComponent());
    EXPECT_FALSE (texts.contains ("Help and troubleshooting")) << texts.joinIntoString (" | ");
    EXPECT_TRUE (texts.contains ("help@help.example"));
}

TEST (AboutWindow, ShowsTheProgramIconScaledIntoItsBox)
{
    orvantide::ui::AboutWindow window;
    auto* content = window.getContentComponent();
    ASSERT_NE (content, nullptr);
    juce::ImageComponent* icon = nullptr;
    for (auto* child : content->getChildren())
        if (auto* image = dynamic_cast<juce::ImageComponent*> (child))
            icon = image;
    ASSERT_NE (icon, nullptr);
    const auto image = icon->getImage();
    EXPECT_EQ (image.getWidth(), 1024);
    EXPECT_EQ (image.getHeight(), 1024);
    // The tile is drawn (opaque in the middle, clear in the corner) and fits the 88 x 88 box.
    EXPECT_EQ (image.getPixelAt (512, 120).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
    // Worked out, x is 24 and y is 16 + 110 / 2 = 71. The box ends at 71 + 88 = 159, which leaves
    // 71 below it too, so it is centred in the height of 230.
    EXPECT_EQ (icon->getBounds(), juce::Rectangle<int> (16 + 8, 16 + (230 - 32 - 88) / 2, 88, 88));
}
