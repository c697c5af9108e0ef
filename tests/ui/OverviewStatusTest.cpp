/*
 * Turns one snapshot of the integration state into the texts, tones and page numbers the user
 * sees, and checks them: product readiness, the overview with its banner, the problem list, the
 * diagnostics rows and the tray line. The tests start from a snapshot in which everything is ready
 * and change just the fields they are about. Where a case breaks several things at once, the
 * expected value fixes which one wins. Tones and pages are compared as plain integers, so
 * renumbering them breaks these tables.
 */
#include "ui/OverviewStatus.h"
#include "ReadySnapshot.h"
#include "messages/FormatMessage.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvantide::messages;

using orvantide::ui::Product;
using orvantide::ui::ProductReadiness;

namespace
{
using Change = std::function<void (orvantide::ui::IntegrationSnapshot&)>;

// Applies the change to a fresh ready snapshot and returns the result. A case that wants no change
// passes a lambda with an empty body, because calling an empty std::function would throw.
orvantide::ui::IntegrationSnapshot readyWith (const Change& change)
{
    // Plain auto makes this an object of its own, so one case can't see the fields another case
    // changed.
    auto s = orvtest::readySnapshot();
    change (s);
    return s;
}
} // namespace

// Fixes the order of the checks by breaking two things at once. The connection comes first, then a
// plug-in problem, then a missing plug-in, then the Bridge, then unfinished changes. Both products
// are read from the same snapshot, because some fields concern both and others just one.
TEST (OverviewStatus, ReadinessIsTheFirstCheckThatHolds)
{
    struct Case
    {
        // Printed when an expectation fails, to tell which row of the table it was.
        const char* what;
        Change change;
        ProductReadiness align, edit;
    };

    const Case cases[] = {
        { "ready", [] (auto&) {}, ProductReadiness::ready, ProductReadiness::ready },
        { "no device",
          [] (auto& s)
          {
              // With a problem text set as well, both products still report the lost connection,
              // so that check comes before the plug-in checks.
              s.deviceConnected = false;
              s.alignProblem = "x";
          },
          ProductReadiness::liveNotConnected,
          ProductReadiness::liveNotConnected },
        // A problem text wins over a missing plug-in.
        { "problem and unsupported",
          [] (auto& s)
          {
              // These fields belong to the align product, which is why the edit product stays
              // ready.
              s.alignProblem = "it isn't ready";
              s.alignSupported = false;
          },
          ProductReadiness::pluginProblem,
          ProductReadiness::ready },
        { "no editor",
          [] (auto& s)
          {
              // The missing editor is reported ahead of the missing Bridge. The align product
              // needs neither of them and stays ready.
              s.editSupported = false;
              s.bridgeInstalled = false;
          },
          ProductReadiness::ready,
          ProductReadiness::needsPlugin },
        { "no Bridge",
          [] (auto& s)
          {
              // The unfinished changes concern both products, but the edit product reports the
              // Bridge first. The align product doesn't look at the Bridge, so it falls through to
              // the unfinished change.
              s.bridgeInstalled = false;
              s.unfinishedCount = 2;
          },
          ProductReadiness::unfinishedChange,
          ProductReadiness::needsBridge },
        { "unfinished",
          [] (auto& s) { s.unfinishedCount = 1; },
          ProductReadiness::unfinishedChange,
          ProductReadiness::unfinishedChange },
    };

    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
    for (const auto& c : cases)
    {
        const auto s = readyWith (c.change);
        EXPECT_EQ (orvantide::ui::productReadiness (s, Product::align), c.align) << c.what;
        EXPECT_EQ (orvantide::ui::productReadiness (s, Product::edit), c.edit) << c.what;
    }
}

// Compares a whole product row with its button for each state. The page follows the button: 1 or 2
// for the product's own details, 4 for the plug-in list, 7 for troubleshooting, and 0 when the
// button shows a file or has no text.
TEST (OverviewStatus, ProductRowsByReadiness)
{
    struct Case
    {
        const char* what;
        Change change;
        // Picks which of the model's two product rows the case compares; the other row is not
        // looked at.
        Product product;
        const char* label;
        const char* action;
        int page;
        // ready and needsAction are not opposites. While Live or the device is missing both are
        // false, since the product itself has nothing to fix.
        bool ready, needsAction, reveals;
        // 0 when ready, 1 when something has to be installed or cleared, 2 for a plug-in problem
        // and 3 while there is no connection.
        int tone;
        const char* tooltip;
    };

    const Case cases[] = {
        { "ready",
          [] (auto&) {},
          Product::align,
          "Ready",
          "Show details",
          1,
          true,
          false,
          false,
          0,
          "Shows what TELVA is doing in your Live Set." },
        { "Live closed",
          [] (auto& s)
          {
              // Readiness is the same here as with just the device missing. The label tells the
              // two apart by liveOpen: "Live not open" here, "Device not loaded" in the next case.
              s.deviceConnected = false;
              s.liveOpen = false;
          },
          Product::edit,
          "Live not open",
          "Show details",
          2,
          false,
          false,
          false,
          3,
          "Shows what KIVO is doing in your Live Set." },
        { "device missing",
          [] (auto& s) { s.deviceConnected = false; },
          Product::align,
          "Device not loaded",
          "Show details",
          1,
          false,
          false,
          false,
          3,
          "Shows what TELVA is doing in your Live Set." },
        { "no aligner",
          [] (auto& s) { s.alignSupported = false; },
          Product::align,
          "Needs a Plug-In",
          "Go to Plug-Ins",
          4,
          false,
          true,
          false,
          1,
          "Opens the list of plug-ins Orvantide found." },
        { "editor problem",
          [] (auto& s) { s.editProblem = "it could not be loaded"; },
          Product::edit,
          "Plug-In problem",
          "Go to Plug-Ins",
          4,
          false,
          true,
          false,
          2,
          "Opens the list of plug-ins Orvantide found." },
        { "no Bridge, file found",
          [] (auto& s) { s.bridgeInstalled = false; },
          Product::edit,
          "Needs KIVO Bridge",
          "Find KIVO Bridge",
          0,
          false,
          true,
          true,
          1,
          "Shows the KIVO Bridge plug-in file, so you can install it." },
        { "no Bridge, no file",
          [] (auto& s)
          {
              // Without the file there is nothing to show, so the button loses its text, its
              // tooltip and its reveal flag. The label, the tone and needsAction stay as in the
              // case above.
              s.bridgeInstalled = false;
              s.bridgeFileFound = false;
          },
          Product::edit,
          "Needs KIVO Bridge",
          "",
          0,
          false,
          true,
          false,
          1,
          "" },
        { "unfinished",
          [] (auto& s) { s.unfinishedCount = 3; },
          Product::align,
          "Needs attention",
          "Go to Troubleshooting",
          7,
          false,
          true,
          false,
          1,
          "Shows what went wrong and how to fix it." },
    };

    for (const auto& c : cases)
    {
        const auto model = orvantide::ui::buildOverviewModel (readyWith (c.change));
        const auto& row = c.product == Product::align ? model.alignProduct : model.editProduct;
        // The word, the letter and the tagline depend on the product alone, whatever its state, so
        // they are worked out here instead of filling table columns.
        EXPECT_EQ (row.productWord, c.product == Product::align ? "TELVA" : "KIVO");
        EXPECT_EQ (row.markLetter, c.product == Product::align ? "T" : "K");
        EXPECT_EQ (row.tagline,
                   c.product == Product::align ? "Lines up the timing of doubles"
                                               : "Edit pitch and timing inside Live");
        EXPECT_EQ (row.statusLabel, c.label) << c.what;
        EXPECT_EQ (row.actionLabel, c.action) << c.what;
        EXPECT_EQ (row.actionPage, c.page) << c.what;
        EXPECT_EQ (row.ready, c.ready) << c.what;
        EXPECT_EQ (row.needsAction, c.needsAction) << c.what;
        EXPECT_EQ (row.actionRevealsBridge, c.reveals) << c.what;
        EXPECT_EQ (row.tone, c.tone) << c.what;
        EXPECT_EQ (row.actionTooltip, c.tooltip) << c.what;
        // Holds even for the case with an empty action label, so this flag alone doesn't tell
        // whether there is a button to draw. The label does.
        EXPECT_TRUE (row.actionEnabled);
    }
}

// The banner has room for one issue, so the cases check which one it picks: first the connection
// to Live, then the align product, then the edit product.
TEST (OverviewStatus, HeadlineAndBanner)
{
    struct Case
    {
        const char* what;
        Change change;
        const char* headline;
        // The outcome is 2 when everything is ready and 1 in the other cases. The banner tone is 0
        // when ready, 2 for a missing connection and 1 for a product issue.
        int outcome, bannerTone;
        const char* action;
        // At most one row is highlighted, and none for a connection issue. An unfinished change
        // concerns both products, yet just the align row is marked.
        bool alignHighlighted, editHighlighted;
    };

    const Case cases[] = {
        { "ready", [] (auto&) {}, "Everything is ready.", 2, 0, "", false, false },
        { "Live closed, startable",
          [] (auto& s)
          {
              // The device can't be connected while Live is closed, so both fields change
              // together. With liveLaunchable set, the banner offers to start Live.
              s.deviceConnected = false;
              s.liveOpen = false;
              s.liveLaunchable = true;
          },
          "Open Ableton Live to start.",
          1,
          2,
          "Open Live",
          false,
          false },
        { "device missing, plug-in problems too",
          [] (auto& s)
          {
              // The missing aligner reaches neither the headline nor the highlight, because the
              // connection is dealt with first. This state has no button, as the step is done
              // inside Live.
              s.deviceConnected = false;
              s.alignSupported = false;
          },
          "Add the Orvantide device to your Master track in Live.",
          1,
          2,
          "",
          false,
          false },
        { "TELVA problem with the default name",
          [] (auto& s)
          {
              // With no plug-in name the headline falls back to a default one. The problem text
              // itself is left for the problem list, and the banner tone is 1 although a plug-in
              // problem gives a product row tone 2.
              s.alignProblem = "it isn't ready";
              s.alignPluginName = "";
          },
          "TELVA can't use VocAlign. See Plug-Ins.",
          1,
          1,
          "Go to Plug-Ins",
          true,
          false },
        // The banner never offers a KIVO action while TELVA has an issue.
        { "both need plug-ins",
          [] (auto& s)
          {
              s.alignSupported = false;
              s.bridgeInstalled = false;
          },
          "TELVA needs a supported plug-in. See Plug-Ins.",
          1,
          1,
          "Go to Plug-Ins",
          true,
          false },
        { "Bridge missing",
          [] (auto& s) { s.bridgeInstalled = false; },
          "KIVO needs the KIVO Bridge, a small plug-in that lets you hear your edits in Live. Install it, "
          "then "
          "restart Live.",
          1,
          1,
          "Find KIVO Bridge",
          false,
          true },
        { "unfinished",
          [] (auto& s) { s.unfinishedCount = 1; },
          "A change to a clip didn't finish. Your audio is safe. See Troubleshooting.",
          1,
          1,
          "Go to Troubleshooting",
          true,
          false },
    };

    // The changes leave setupDone alone, so the step list stays empty even in the cases where the
    // Bridge is missing.
    for (const auto& c : cases)
    {
        const auto model = orvantide::ui::buildOverviewModel (readyWith (c.change));
        EXPECT_EQ (model.headline, c.headline) << c.what;
        EXPECT_EQ (model.headlineOutcome, c.outcome) << c.what;
        EXPECT_EQ (model.bannerTone, c.bannerTone) << c.what;
        EXPECT_EQ (model.actionLabel, c.action) << c.what;
        EXPECT_EQ (model.alignProduct.highlighted, c.alignHighlighted) << c.what;
        EXPECT_EQ (model.editProduct.highlighted, c.editHighlighted) << c.what;
        EXPECT_FALSE (model.setupIncomplete) << c.what;
        EXPECT_TRUE (model.setupSteps.empty()) << c.what;
    }

    // From here on, single models check the fields that have no column in the table.
    const auto ready = orvantide::ui::buildOverviewModel (orvtest::readySnapshot());
    EXPECT_EQ (ready.detail, "Open TELVA or KIVO from their panels in Live.");

    const auto start = orvantide::ui::buildOverviewModel (readyWith (
        [] (auto& s)
        {
            s.deviceConnected = false;
            s.liveOpen = false;
            s.liveLaunchable = true;
        }));
    // Tells the button to launch Live instead of opening a page.
    EXPECT_TRUE (start.actionStartsLive);
    EXPECT_EQ (start.actionTooltip, "Starts Ableton Live.");

    const auto bridge =
        orvantide::ui::buildOverviewModel (readyWith ([] (auto& s) { s.bridgeInstalled = false; }));
    // The reveal flag carries the action here, and the page stays 0.
    EXPECT_TRUE (bridge.actionRevealsBridge);
    EXPECT_EQ (bridge.actionPage, 0);
}

// Follows the Live, device and Bridge rows through three states: connected, open without the
// device, and closed. The summary must agree with them in each.
TEST (OverviewStatus, ConnectionRowsAndSummary)
{
    const auto connected = orvantide::ui::buildOverviewModel (orvtest::readySnapshot());
    EXPECT_EQ (connected.liveState, "Connected");
    EXPECT_EQ (connected.deviceState, "Up to date");
    EXPECT_EQ (connected.bridgeState, "Installed");
    // Comparing the three tones as one vector prints them together when one differs.
    EXPECT_EQ (std::vector<int> ({ connected.liveTone, connected.deviceTone, connected.bridgeTone }),
               std::vector<int> ({ 0, 0, 0 }));
    // One line for each part with no line break at the end. The product lines use the same labels
    // as the product rows.
    EXPECT_EQ (connected.summary,
               "Ableton Live: connected\nTELVA: Ready\nKIVO: Ready\nKIVO Bridge: installed");

    // liveOpen stays true, so Live itself keeps tone 0 while the device gets 2 and the Bridge 1.
    const auto open = orvantide::ui::buildOverviewModel (readyWith (
        [] (auto& s)
        {
            s.deviceConnected = false;
            s.bridgeInstalled = false;
        }));
    EXPECT_EQ (open.liveState, "Open");
    EXPECT_EQ (open.deviceState, "Not loaded");
    EXPECT_EQ (open.bridgeState, "Not installed");
    EXPECT_EQ (std::vector<int> ({ open.liveTone, open.deviceTone, open.bridgeTone }),
               std::vector<int> ({ 0, 2, 1 }));
    // The edit product's line names the device, not the missing Bridge, because readiness checks
    // the connection first. The Bridge still shows in its own last line.
    EXPECT_EQ (open.summary,
               "Ableton Live: open, device not loaded\nTELVA: Device not loaded\nKIVO: Device not "
               "loaded\nKIVO Bridge: not installed");

    const auto closed = orvantide::ui::buildOverviewModel (
        readyWith ([] (auto& s) { s.deviceConnected = s.liveOpen = false; }));
    EXPECT_EQ (closed.liveState, "Not open");
    EXPECT_EQ (closed.deviceState, "Not found");
    // Tone 2 moves from the device to Live when Live is closed. The device then counts as not
    // found with tone 3, since it can't be there without Live.
    EXPECT_EQ (std::vector<int> ({ closed.liveTone, closed.deviceTone }), std::vector<int> ({ 2, 3 }));
    EXPECT_TRUE (closed.summary.startsWith ("Ableton Live: not open\nTELVA: Live not open\n"));
}

// Works on one snapshot that is changed step by step, so each block depends on the fields set in
// the blocks above it.
TEST (OverviewStatus, SetupChecklistTakesTheBanner)
{
    auto s = orvtest::readySnapshot();
    s.setupDone = false;
    // The setup counts as incomplete when a step is open, not merely when setupDone is false. Here
    // three steps are listed but none is open.
    EXPECT_FALSE (orvantide::ui::buildOverviewModel (s).setupIncomplete);
    EXPECT_EQ (orvantide::ui::buildOverviewModel (s).setupSteps.size(), 3u);

    s.bridgeOnTrack = false;
    // Opens the plug-in step, while the line above opens the step of adding the Bridge to a track.
    // The installed Bridge is the one step left as done, which gives "1 of 3".
    s.alignSupported = s.editSupported = false;
    s.scriptSlotState = "needs-restart"; // not applied while setup is incomplete
    // The second field is the one the step's button needs: the later case leaves it out and loses
    // the button.
    const orvantide::ui::LinkAddresses guides{
        {}, "https://guide.example/install/", {}, {}, "h@guide.example"
    };
    const auto model = orvantide::ui::buildOverviewModel (s, guides);
    EXPECT_TRUE (model.setupIncomplete);
    EXPECT_EQ (model.headline, "Set up Orvantide: 1 of 3 steps done.");
    EXPECT_EQ (model.detail, "Next: Add the KIVO Bridge to a track.");
    EXPECT_EQ (model.headlineOutcome, 1);
    EXPECT_EQ (model.bannerTone, 1);
    EXPECT_EQ (model.actionLabel, "Show how");
    EXPECT_EQ (model.actionTooltip, "Opens the setup guide on Orvantide in your browser.");
    // Counted from zero: index 0 is the finished install step, so the first open step is 1.
    EXPECT_EQ (model.nextStepIndex, 1);
    // The checklist replaces the banner but not the product rows, which keep showing their own
    // state.
    EXPECT_EQ (model.alignProduct.statusLabel, "Needs a Plug-In");

    // Without the guide the step is still next, with no button to run.
    const auto noGuide = orvantide::ui::buildOverviewModel (s, { {}, {}, {}, {}, "h@guide.example" });
    EXPECT_EQ (noGuide.detail, "Next: Add the KIVO Bridge to a track.");
    EXPECT_EQ (noGuide.actionLabel, "");
    // -1 means there is no step to run, even though the detail still names the next one.
    EXPECT_EQ (noGuide.nextStepIndex, -1);

    // An open step without a button leaves no step to run.
    s.bridgeInstalled = s.bridgeFileFound = false;
    // Closes the plug-in step again. bridgeOnTrack is still false from above, so two steps are
    // open, and installing comes before adding to a track.
    s.alignSupported = s.editSupported = true;
    const auto noButton = orvantide::ui::buildOverviewModel (s);
    EXPECT_EQ (noButton.detail, "Next: Install the KIVO Bridge.");
    EXPECT_EQ (noButton.nextStepIndex, -1);
    EXPECT_EQ (noButton.actionLabel, "");
}

// Covers the hints that appear when the products work but something is left to do inside Live.
// They give way to problems that already need the user.
TEST (OverviewStatus, LastStepsInLive)
{
    const auto slotsFull =
        orvantide::ui::buildOverviewModel (readyWith ([] (auto& s) { s.scriptSlotState = "slots-full"; }));
    EXPECT_EQ (slotsFull.headline, "One step left in Live.");
    // Compared with the message catalogue instead of a literal, so rewording that message doesn't
    // break the test.
    EXPECT_EQ (slotsFull.detail, formatMessage ("script-slots-full-overview"));
    EXPECT_EQ (slotsFull.bannerTone, 1);
    // The script state reaches down into the product rows as well, which would otherwise say
    // "Ready".
    EXPECT_EQ (slotsFull.alignProduct.statusLabel, "One step left");
    EXPECT_EQ (slotsFull.editProduct.tone, 1);

    const auto restart =
        orvantide::ui::buildOverviewModel (readyWith ([] (auto& s) { s.scriptSlotState = "needs-restart"; }));
    EXPECT_EQ (restart.detail,
               "Restart Live once to finish installing Orvantide. Until then, you add Bridges yourself, "
               "and clips across a tempo change won't open.");
    EXPECT_EQ (restart.headlineOutcome, 1);

    // A version mismatch wins over the script message and leaves the product rows alone.
    const auto mismatch = orvantide::ui::buildOverviewModel (readyWith (
        [] (auto& s)
        {
            s.scriptSlotState = "needs-restart";
            // Both states share the same headline, so the detail is what shows that the mismatch
            // won.
            s.deviceVersionMismatch = true;
        }));
    EXPECT_EQ (mismatch.headline, "One step left in Live.");
    EXPECT_TRUE (mismatch.detail.startsWith ("If a device in Live says Version mismatch, "));
    EXPECT_EQ (mismatch.deviceState, "Another version");
    EXPECT_EQ (mismatch.deviceTone, 1);
    EXPECT_EQ (mismatch.alignProduct.statusLabel, "Ready");

    // A script in two slots is a hint, not a missing step: the headline stays "Everything is
    // ready." and just the detail changes.
    const auto twoSlots =
        orvantide::ui::buildOverviewModel (readyWith ([] (auto& s) { s.scriptInTwoSlots = true; }));
    EXPECT_EQ (twoSlots.headline, "Everything is ready.");
    EXPECT_TRUE (twoSlots.detail.startsWith ("Orvantide is in two control surface slots in Live."));

    // Not applied while a product already needs the user.
    const auto busy = orvantide::ui::buildOverviewModel (readyWith (
        [] (auto& s)
        {
            s.scriptSlotState = "needs-restart";
            // One unfinished change is enough to keep the restart message out of the banner.
            s.unfinishedCount = 1;
        }));
    EXPECT_EQ (busy.headline, "A change to a clip didn't finish. Your audio is safe. See Troubleshooting.");
}

// The problem list reports what is wrong side by side, where the banner picks one issue. It runs
// from the connection over the align product, the editor and the Bridge to the unfinished changes.
TEST (OverviewStatus, ProblemListOrderAndWording)
{
    const auto s = readyWith (
        [] (auto& s)
        {
            // Sets off five problems at once, so a single list shows the full order.
            s.deviceConnected = false;
            s.alignProblem = "it isn't ready";
            s.editSupported = false;
            s.bridgeInstalled = false;
            s.unfinishedCount = 3;
        });
    const auto list = orvantide::ui::buildProblemList (s);
    // Stops the test here if the count is wrong, because the loop and the checks below index both
    // lists up to 4.
    ASSERT_EQ (list.size(), 5u);

    struct Expected
    {
        const char* title;
        int tone;
        const char* action;
        // The Bridge entry keeps page 7 while its button shows the file. The overview banner uses
        // page 0 for the same action.
        int page;
        // What the button does apart from opening a page: show the Bridge file or clear the
        // unfinished changes.
        bool reveals, clears;
    };
    const Expected expected[] = {
        { "The Orvantide device isn't loaded in Live.", 2, "", 0, false, false },
        { "TELVA can't use VocAlign Pro: it isn't ready.", 2, "Go to Plug-Ins", 4, false, false },
        { "KIVO needs a supported plug-in.", 1, "Go to Plug-Ins", 4, false, false },
        { "KIVO needs the KIVO Bridge, a small plug-in that lets you hear your edits in Live.",
          1,
          "Show KIVO Bridge in Explorer",
          7,
          true,
          false },
        { "Changes to 3 clips didn't finish. Your audio is safe.",
          1,
          "Clear unfinished changes",
          7,
          false,
          true },
    };

    for (size_t i = 0; i < list.size(); ++i)
    {
        // The second title joins the plug-in's name and the snapshot's problem text and adds the
        // full stop itself, so problem texts are written without one.
        EXPECT_EQ (list[i].title, expected[i].title);
        EXPECT_EQ (list[i].tone, expected[i].tone) << i;
        EXPECT_EQ (list[i].actionLabel, expected[i].action) << i;
        EXPECT_EQ (list[i].actionPage, expected[i].page) << i;
        EXPECT_EQ (list[i].revealsBridge, expected[i].reveals) << i;
        EXPECT_EQ (list[i].clearsUnfinished, expected[i].clears) << i;
    }

    EXPECT_EQ (list[0].detail, "Add it to your Master track to use TELVA and KIVO.");
    EXPECT_EQ (list[1].detail, "Reinstall it, or choose its location in Plug-Ins.");
    EXPECT_EQ (list[2].detail, "Install one, then search for plug-ins again.");
    EXPECT_EQ (list[3].detail, "Install it, then restart Live.");
    EXPECT_EQ (list[4].detail, "Check the clips in Live, then clear the unfinished changes here.");

    // One unfinished change in the singular; without the Bridge's file the entry has no button
    // and so clears nothing either.
    const auto single = orvantide::ui::buildProblemList (readyWith (
        [] (auto& s)
        {
            s.unfinishedCount = 1;
            s.bridgeInstalled = s.bridgeFileFound = false;
        }));
    // The Bridge entry comes first again and the unfinished change second. The checks below rely
    // on both being there.
    ASSERT_EQ (single.size(), 2u);
    EXPECT_EQ (single[0].actionLabel, "");
    EXPECT_TRUE (single[0].clearsUnfinished);
    EXPECT_EQ (single[1].title, "A change to a clip didn't finish. Your audio is safe.");
    EXPECT_EQ (single[1].detail, "Check the clip in Live, then clear the unfinished change here.");

    // A ready snapshot gives an empty list, not an entry saying that all is well.
    EXPECT_TRUE (orvantide::ui::buildProblemList (orvtest::readySnapshot()).empty());
    // With Live closed the first entry names Live instead of the device, as opening Live has to
    // come first.
    EXPECT_EQ (orvantide::ui::buildProblemList (
                   readyWith ([] (auto& s) { s.deviceConnected = s.liveOpen = false; }))[0]
                   .title,
               "Ableton Live is not open.");
}

// The second argument decides about the device together with the snapshot: "Up to date" needs it
// to be true and deviceConnected to be set.
TEST (OverviewStatus, DiagnosticsModelRows)
{
    const auto ready = orvantide::ui::buildDiagnosticsModel (orvtest::readySnapshot(), true);
    EXPECT_EQ (ready.liveState, "Connected");
    EXPECT_TRUE (ready.liveConnected);
    EXPECT_EQ (ready.deviceState, "Up to date");
    EXPECT_TRUE (ready.deviceReady);
    EXPECT_EQ (ready.alignState, "Ready");
    EXPECT_TRUE (ready.alignReady && ready.editReady);
    EXPECT_EQ (ready.alignTone, 0);
    // The builder leaves this text empty here, so whoever shows the model has to fill it.
    EXPECT_TRUE (ready.technicalText.isEmpty());

    // The snapshot still says the device is connected, but false as second argument turns it into
    // "Not found".
    const auto unclaimed =
        orvantide::ui::buildDiagnosticsModel (readyWith ([] (auto& s) { s.editProblem = "x"; }), false);
    EXPECT_EQ (unclaimed.deviceState, "Not found");
    EXPECT_FALSE (unclaimed.deviceReady);
    EXPECT_EQ (unclaimed.editState, "Plug-In problem");
    EXPECT_EQ (unclaimed.editTone, 2);
    // Just the editor problem is listed. The false argument changes the device row without adding
    // a problem of its own.
    EXPECT_EQ (unclaimed.problems.size(), 1u);

    // The reverse case: the argument is true but the snapshot has no device, which reads "Not
    // loaded", not "Not found".
    const auto notLoaded =
        orvantide::ui::buildDiagnosticsModel (readyWith ([] (auto& s) { s.deviceConnected = false; }), true);
    EXPECT_EQ (notLoaded.deviceState, "Not loaded");
    EXPECT_EQ (notLoaded.liveState, "Open");
}

// Compares three short texts drawn from the same state. The tray line and the step labels follow
// different checks, so one can report an issue while the other stays silent.
TEST (OverviewStatus, TrayLineNextStepsAndWaitingText)
{
    struct Case
    {
        Change change;
        // Also serves as the label of the case when a step label doesn't match.
        const char* line;
        // The step labels are empty when there is nothing to offer, which includes a missing
        // device and a closed Live.
        const char* alignStep;
        const char* editStep;
    };

    const Case cases[] = {
        { [] (auto&) {}, "Orvantide is ready", "", "" },
        { [] (auto& s) { s.deviceConnected = false; }, "Add the Orvantide device in Live.", "", "" },
        { [] (auto& s) { s.deviceConnected = s.liveOpen = false; }, "Open Ableton Live to start.", "", "" },
        { [] (auto& s) { s.editSupported = false; },
          "KIVO needs a supported plug-in. See Plug-Ins.",
          "",
          "Install an editor" },
        { [] (auto& s)
          {
              // The line reports the problem text, while the step goes by the missing plug-in and
              // asks for an install.
              s.alignProblem = "x";
              s.alignSupported = false;
          },
          "TELVA has a plug-in problem. See Plug-Ins.",
          "Install VocAlign",
          "" },
        { [] (auto& s)
          {
              // The line speaks of the missing plug-in, and the step already names the end goal, a
              // Bridge on a track.
              s.bridgeInstalled = false;
              s.bridgeOnTrack = false;
          },
          "KIVO needs the KIVO Bridge plug-in.",
          "",
          "Add KIVO Bridge to a track" },
        { [] (auto& s)
          {
              s.bridgeOnTrack = false;
              // When the script can add the Bridge itself, the user has no step to do, although no
              // track has one yet.
              s.scriptCanAddBridge = true;
          },
          "Orvantide is ready",
          "",
          "" },
        { [] (auto& s) { s.bridgeOutdated = true; }, "Orvantide is ready", "", "Update the KIVO Bridge" },
        { [] (auto& s) { s.unfinishedCount = 2; },
          "A change to a clip didn't finish. See Troubleshooting.",
          "",
          "" },
        { [] (auto& s)
          {
              // An old Live takes over the step of both products, even ahead of the missing
              // aligner. The status line doesn't mention it and reports the aligner.
              s.liveTooOld = true;
              s.alignSupported = false;
          },
          "TELVA needs a supported plug-in. See Plug-Ins.",
          "Update Live to 12.3",
          "Update Live to 12.3" },
    };

    for (const auto& c : cases)
    {
        const auto s = readyWith (c.change);
        EXPECT_EQ (orvantide::ui::productStatusLine (s), c.line);
        EXPECT_EQ (orvantide::ui::nextStepActionLabel (s, Product::align), c.alignStep) << c.line;
        EXPECT_EQ (orvantide::ui::nextStepActionLabel (s, Product::edit), c.editStep) << c.line;
    }

    // The text appears with the first argument true and the second false, and it names the
    // product. Switching either one from there makes it empty.
    EXPECT_EQ (orvantide::ui::panelWaitingText (true, false, Product::align), "Waiting for the TELVA panel");
    EXPECT_EQ (orvantide::ui::panelWaitingText (true, false, Product::edit), "Waiting for the KIVO panel");
    EXPECT_EQ (orvantide::ui::panelWaitingText (true, true, Product::align), "");
    EXPECT_EQ (orvantide::ui::panelWaitingText (false, false, Product::edit), "");
}
