/*
 * Runs the gallery program into an emptied folder, then loads the two PNGs it reports and compares
 * sampled pixels with the window background of the matching palette. The program must end before
 * its files are read. Both images are kept past the loop so that the last check can set one
 * against the other.
 */
#include "support/BuildPaths.h"
#include "support/ProgramRun.h"
#include "ui/look/Palette.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

// The gallery draws the whole kit in both palettes; its PNGs stay in the build folder's
// test-artefacts/ui-gallery/ for review.
TEST (UiGallery, WritesBothPalettesWithTheirWindowBackground)
{
    const auto folder = orvtest::buildTreePath (ORV_TEST_ARTEFACTS_DIR "/ui-gallery");
    // Images left by an earlier run would otherwise satisfy the file checks even if this run wrote
    // nothing.
    juce::File (folder).deleteRecursively();

    const auto run = orvtest::runProgram ({ orvtest::buildTreePath (ORV_UI_GALLERY_PATH), folder },
                                          std::chrono::seconds (120));
    // Fatal checks, since the exit code below means nothing for a program that never started or
    // did not end.
    ASSERT_TRUE (run.started);
    ASSERT_TRUE (run.finishedInTime);
    EXPECT_EQ (run.exit.code, 0) << run.output << run.errorOutput;

    struct Case
    {
        const char* file;
        orvantide::ui::Palette palette;
    };
    juce::Image images[2];
    int index = 0;
    for (const auto& c : { Case{ "ui-gallery-dark.png", orvantide::ui::darkPalette() },
                           Case{ "ui-gallery-light.png", orvantide::ui::lightPalette() } })
    {
        const auto file = juce::File (folder).getChildFile (c.file);
        ASSERT_TRUE (file.existsAsFile()) << c.file;
        EXPECT_NE (run.output.find (std::string ("wrote ") + file.getFullPathName().toStdString()),
                   std::string::npos)
            << run.output;

        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid()) << c.file;
        EXPECT_EQ (image.getWidth(), 1100);
        EXPECT_GT (image.getHeight(), 1500);

        const auto background = c.palette.windowBackground.getARGB();
        // Points 3 pixels in from the edges, where the background must show: at a width of 1100
        // the right-hand ones lie at x = 1096.
        for (const auto point : { juce::Point<int> (3, 3),
                                  juce::Point<int> (image.getWidth() - 4, 3),
                                  juce::Point<int> (3, image.getHeight() / 2),
                                  juce::Point<int> (image.getWidth() - 4, image.getHeight() - 4) })
            EXPECT_EQ (image.getPixelAt (point.x, point.y).getARGB(), background)
                << c.file << " at " << point.toString();

        images[index++] = image;
    }

    // Each image already matches its own palette, so this fails if both palettes share one
    // background.
    EXPECT_NE (images[0].getPixelAt (3, 3), images[1].getPixelAt (3, 3));
}
