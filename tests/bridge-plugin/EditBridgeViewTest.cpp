// The Bridge's view on its own: the layout for a width and the height it asks for, the details
// disclosure and the copy button, the chain's chips, the palette of each appearance, and
// pictures of its situations in both palettes kept under test-artefacts/bridge-editor/.
#include "bridge-plugin/EditBridgeView.h"

#include "platform/AppAppearance.h"
#include "shared/PrivacySanitizer.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

using namespace orvantide::shared;

using namespace orvantide::bridge;

namespace
{
/** The appearance forced for the test's life; the system's again afterwards. */
struct ForcedAppearance
{
    // Tied to scope, so the override also ends when an ASSERT leaves the test early and cannot
    // reach the next test.
    explicit ForcedAppearance (bool dark) { orvantide::platform::overrideAppAppearance (dark); }
    ~ForcedAppearance() { orvantide::platform::overrideAppAppearance (std::nullopt); }
};

// A fresh session in the given state, on a lane whose lease is owned. The tests start from it and
// change just the fields they are about.
BridgeStatsSnapshot editingStats (std::uint32_t state)
{
    BridgeStatsSnapshot stats;
    stats.fresh = true;
    stats.sessionState = state;
    stats.leaseOwned = true;
    stats.sampleRate = 48000.0;
    stats.bufferSize = 512;
    stats.clipsOnLane = 2;
    return stats;
}

BridgeViewInputs mappedInputs()
{
    BridgeViewInputs inputs;
    inputs.regionMapped = true;
    inputs.layoutVersion = 5;
    inputs.mainRunning = true;
    // The home folder in this path gives the report test something to find missing; without it
    // that check would pass on any report.
    inputs.modulePath =
        "/home/someone/.vst3/Orvantide KIVO Bridge.vst3/Contents/x86_64-linux/Orvantide KIVO Bridge.so";
    return inputs;
}

EditBridgeViewModel playingModel()
{
    auto stats = editingStats (5);
    stats.engaged = stats.playing = true;
    return buildViewModel (stats, mappedInputs());
}

// The index is the Bridge's place among the four other devices, 0 to 4. With 2 the chain reads EQ
// Eight, Glue Compressor, KIVO Bridge, Saturator, Reverb; an index above 4 would insert past the
// end.
EditBridgeViewModel playingWithChain (int bridgeIndex)
{
    auto model = playingModel();
    std::vector<std::string> names = { "EQ Eight", "Glue Compressor", "Saturator", "Reverb" };
    names.insert (names.begin() + bridgeIndex, "KIVO Bridge");
    model.applyChainAdvice ({ names, bridgeIndex });
    return model;
}

juce::Image snapshotOf (EditBridgeView& view)
{
    // Scale 1 makes one image pixel one layout unit, so the tests can look pixels up by the
    // coordinates of the layout.
    return view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
}

void keepPicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (orvtest::buildTreePath (ORV_TEST_ARTEFACTS_DIR "/bridge-editor"));
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // JUCE opens an existing file for writing at its end, so an older picture has to go first or
    // the new PNG would be appended to it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    // A failed ASSERT leaves this helper only: the test counts as failed but carries on with its
    // next picture.
    ASSERT_TRUE (stream.openedOk() && png.writeImageToStream (image, stream)) << file.getFullPathName();
}

/** A view at the editor's width and the height it asks for. */
void sizeLikeTheEditor (EditBridgeView& view, int width = 480)
{
    // The height depends on the model and on whether the details are open, so the view has to be
    // sized again after either changes.
    view.setSize (width, view.preferredHeight (width));
}
} // namespace

// Closed, the view ends 62 under the disclosure's top. Open, details of height d start 50 under
// it, the button follows 16 below them and is 32 high, and the 52 added beside d leave 16 under
// the button: 62 + d + 52 equals 50 + d + 16 + 32 + 16, as long as the disclosure stays where it
// was.
TEST (EditBridgeView, OpeningTheDetailsGrowsByTheirHeightAndClosingShrinksAndClearsCopied)
{
    EditBridgeView view;
    view.setModel (playingModel());
    sizeLikeTheEditor (view);

    int asked = 0;
    // Set after the model and the first sizing, so the count holds only what the disclosure asks
    // for.
    view.onPreferredHeightChanged = [&] { ++asked; };

    const auto closed = view.layoutFor (480);
    EXPECT_EQ (closed.height, closed.disclosure.getY() + 62);
    EXPECT_FALSE (closed.detailsShown);

    view.setDetailsOpen (true);
    EXPECT_EQ (asked, 1);
    const auto open = view.layoutFor (480);
    ASSERT_TRUE (open.detailsShown);
    EXPECT_EQ (open.details.getY(), open.disclosure.getY() + 50);
    EXPECT_EQ (open.height - closed.height, open.details.getHeight() + 52);
    EXPECT_EQ (open.copyButton.getY(), open.details.getBottom() + 16);
    EXPECT_EQ (open.copyButton.getHeight(), 32);
    EXPECT_EQ (open.copiedMark.getWidth(), 120);
    EXPECT_EQ (view.preferredHeight (480), open.height);

    sizeLikeTheEditor (view);
    view.copySupportReport();
    EXPECT_TRUE (view.isCopied());
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), view.sanitizedSupportReport());

    view.setDetailsOpen (true); // no change: nothing asked
    EXPECT_EQ (asked, 1);

    view.setDetailsOpen (false);
    EXPECT_EQ (asked, 2);
    EXPECT_FALSE (view.isCopied());
    EXPECT_EQ (view.preferredHeight (480), closed.height);
}

TEST (EditBridgeView, TheSupportReportOnTheClipboardIsSanitised)
{
    EditBridgeView view;
    auto inputs = mappedInputs();
    inputs.regionMapped = false;
    inputs.regionError = "shm_open failed (13)";
    auto stats = editingStats (4);
    stats.differentRelease = true;
    view.setModel (buildViewModel (stats, inputs));

    const auto report = view.sanitizedSupportReport();
    EXPECT_TRUE (report.startsWith ("Orvantide KIVO Bridge 1.2.0\n")) << report;
    EXPECT_TRUE (report.contains ("Loaded from: ")) << report;
    EXPECT_FALSE (report.contains ("/home/someone")) << report;
    // The raw report put through the sanitizer must equal the view's text, so the view changes
    // nothing else. The checks above look for the home folder directly and do not lean on the
    // sanitizer's own result.
    EXPECT_EQ (
        report,
        sanitizeDiagnostics (juce::String::fromUTF8 (supportReportText (view.currentModel()).c_str())));
}

TEST (EditBridgeView, SectionsStandInOneColumnBelow640AndInTwoFrom640)
{
    EditBridgeView view;
    view.setModel (playingModel());
    view.setDetailsOpen (true);

    // layoutFor works out a layout for a width without resizing the view, so both sides of the
    // step at 640 come from the same model.
    const auto narrow = view.layoutFor (639);
    EXPECT_EQ (narrow.columns, 1);
    ASSERT_EQ (narrow.sections.size(), 3u);
    EXPECT_LT (narrow.sections[0].box.getBottom(), narrow.sections[1].box.getY());
    EXPECT_EQ (narrow.sections[0].box.getX(), narrow.sections[1].box.getX());

    const auto wide = view.layoutFor (640);
    EXPECT_EQ (wide.columns, 2);
    ASSERT_EQ (wide.sections.size(), 3u);
    EXPECT_EQ (wide.sections[0].box.getY(), wide.sections[1].box.getY());
    EXPECT_LT (wide.sections[0].box.getRight(), wide.sections[1].box.getX());
    EXPECT_EQ (wide.sections[2].box.getY(), wide.sections[0].box.getBottom() + 16);
    EXPECT_LT (wide.height, narrow.height);

    // Each section: its title, 20 per row and 8.
    const auto& live = wide.sections[0];
    // Four rows make 4 * 20 + 8 = 88 under the title.
    EXPECT_EQ (live.box.getHeight(), live.titleHeight + 4 * 20 + 8);
}

TEST (EditBridgeView, ChipsBeforeTheBridgeAreStruckThroughAndTheChainTakesTheBannersPlace)
{
    // Has to be in force before the snapshot, as the pixels are compared with the dark palette.
    ForcedAppearance dark (true);
    EditBridgeView view;
    view.setModel (playingWithChain (2));
    sizeLikeTheEditor (view);

    const auto& layout = view.currentLayout();
    ASSERT_TRUE (layout.hasChain);
    EXPECT_FALSE (layout.hasBanner);
    EXPECT_EQ (layout.chain.getY(), 78);
    ASSERT_EQ (layout.chips.size(), 5u);

    // The palette is asked for by light while the appearance is forced by dark, so false means the
    // dark palette here.
    const auto palette = bridgeViewPalette (false);
    const auto image = snapshotOf (view);

    for (int chip = 0; chip < 5; ++chip)
    {
        const auto area = layout.chips[(std::size_t) chip];
        EXPECT_EQ (area.getHeight(), 24);
        // Seven in from the left at half height is where the line runs through a struck chip. In a
        // chip that is not struck the same point shows the plain fill, palette 3, so it has to
        // stay clear of the text.
        const auto struck = image.getPixelAt (area.getX() + 7, area.getCentreY());

        if (chip < 2)
            EXPECT_EQ (struck.getARGB(), palette[7].getARGB()) << chip;
        else
            EXPECT_EQ (struck.getARGB(), palette[3].getARGB()) << chip;
    }

    // The Bridge's own chip is outlined in the good colour.
    const auto bridgeChip = layout.chips[2];
    EXPECT_EQ (image.getPixelAt (bridgeChip.getCentreX(), bridgeChip.getY()).getARGB(),
               palette[16].getARGB());
    keepPicture (image, "chain-third-dark");

    // A narrow chain wraps onto a second row 30 lower.
    const auto narrow = view.layoutFor (480);
    // With chips 24 high this leaves 6 between the rows.
    EXPECT_EQ (narrow.chips.back().getY(), narrow.chips.front().getY() + 30);
}

TEST (EditBridgeView, EachAppearancePaintsItsOwnPalette)
{
    EditBridgeView view;
    view.setModel (playingModel());
    sizeLikeTheEditor (view);

    // One view is painted in both appearances without a new model or size, so the second picture
    // cannot pass with colours kept from the first.
    for (const bool dark : { true, false })
    {
        ForcedAppearance forced (dark);
        const auto palette = bridgeViewPalette (! dark);
        const auto image = snapshotOf (view);
        EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), palette[1].getARGB());
        EXPECT_EQ (image.getPixelAt (2, 61).getARGB(), palette[2].getARGB());  // the header's separator
        EXPECT_EQ (image.getPixelAt (30, 84).getARGB(), palette[3].getARGB()); // the banner
    }

    // The loop compares the painting with the palette function itself; these fixed values notice
    // when an entry of the palette changes.
    EXPECT_EQ (bridgeViewPalette (true)[1].getARGB(), 0xFFA5A5A5u);
    EXPECT_EQ (bridgeViewPalette (false)[1].getARGB(), 0xFF2F3138u);
    EXPECT_EQ (bridgeViewPalette (true)[23].getARGB(), 0xFFB05A1Au);
    EXPECT_EQ (bridgeViewPalette (false)[16].getARGB(), 0xFFA9C98Au);
}

TEST (EditBridgeView, ATickThatMovesOnlyCountersNeitherLaysOutNorAsksForHeight)
{
    EditBridgeView view;
    // Sized before the model arrives, so the first model needs another height and asks for it
    // once.
    sizeLikeTheEditor (view);
    int asked = 0;
    view.onPreferredHeightChanged = [&] { ++asked; };

    auto stats = editingStats (5);
    stats.engaged = stats.playing = true;
    view.setModel (buildViewModel (stats, mappedInputs()));
    // Taken after the first model's layout, so only passes caused by the ticks can raise it.
    const int passes = view.layoutPasses();
    EXPECT_EQ (asked, 1);

    for (int tick = 0; tick < 10; ++tick)
    {
        stats.blocksProcessed += 100;
        stats.heartbeat += 3;
        view.setModel (buildViewModel (stats, mappedInputs()));
    }

    EXPECT_EQ (view.layoutPasses(), passes);
    EXPECT_EQ (asked, 1);
    // The counters stand in the closed details, so nothing drawn changes. The model the view keeps
    // must still move, here by 10 * 100 = 1000 blocks, because the support report is made from it.
    EXPECT_EQ (view.currentModel().advancedSections[3].rows[0].value, std::to_string (stats.blocksProcessed));

    // A drawn value that keeps the height lays out again without asking for a new height.
    stats.dropouts = 1;
    view.setModel (buildViewModel (stats, mappedInputs()));
    EXPECT_EQ (view.layoutPasses(), passes + 1);
    EXPECT_EQ (asked, 1);
}

TEST (EditBridgeView, PicturesOfEachSituationInBothPalettes)
{
    struct Situation
    {
        const char* name;
        EditBridgeViewModel model;
        bool details;
    };

    auto notRunning = editingStats (0);
    notRunning.fresh = false;
    auto notRunningInputs = mappedInputs();
    notRunningInputs.mainRunning = false;
    notRunningInputs.regionMapped = false;
    notRunningInputs.regionError = "shm_open failed (13)";

    auto update = editingStats (4);
    update.differentRelease = true;
    auto stretched = mappedInputs();
    stretched.windowStretched = true;

    // Seven situations in two widths and two appearances give 28 pictures.
    const std::vector<Situation> situations = {
        { "playing-edit", playingModel(), false },
        { "playing-edit-details", playingModel(), true },
        { "chain-second", playingWithChain (1), false },
        { "fallback-not-running", buildViewModel (notRunning, notRunningInputs), true },
        { "update-needed", buildViewModel (update, mappedInputs()), true },
        { "getting-ready", buildViewModel (editingStats (2), mappedInputs()), false },
        { "edit-ready-stretched", buildViewModel (editingStats (4), stretched), false },
    };

    for (const bool dark : { true, false })
    {
        ForcedAppearance forced (dark);

        for (const auto& situation : situations)
        {
            // 480 lies below the step to two columns and 720 above it, so open details are
            // pictured both ways.
            for (const int width : { 480, 720 })
            {
                // A new view for each picture, so neither open details nor a size carries over
                // from the one before.
                EditBridgeView view;
                view.setModel (situation.model);
                view.setDetailsOpen (situation.details);
                sizeLikeTheEditor (view, width);
                // Wide bounds that catch a collapsed or runaway layout; the pictures themselves
                // are compared with nothing.
                EXPECT_GE (view.getHeight(), 240) << situation.name;
                EXPECT_LE (view.getHeight(), 1600) << situation.name;
                keepPicture (snapshotOf (view),
                             juce::String (situation.name) + "-" + juce::String (width)
                                 + (dark ? "-dark" : "-light"));
            }
        }
    }
}
