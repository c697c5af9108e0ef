/*
 * Hands snapshots of the integration and summaries of a session to the functions that word the
 * activity pages, and compares the headlines, steps, notices and badges they return. Most cases
 * start from the ready snapshot and change a field or two, so a different result can be traced to
 * that change. The headline tables also test precedence: several rows set more than one condition,
 * and the expected text tells which one wins. The last two tests run the model builders, which
 * combine these results with fields that the caller has filled in.
 */
#include "ui/ActivityModels.h"
#include "ReadySnapshot.h"

#include <gtest/gtest.h>

// g++ 12 warns about members left to their defaults in designated initialisers, which is the
// point of them here.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using orvantide::ui::ActivityModel;

namespace
{
/** The steps as "label:state label/state" words, for one comparison per case. */
juce::String describe (const std::vector<orvantide::ui::ActivityStepModel>& steps)
{
    // The step's detail is left out of the words, which is why StepsByCase reads two details on
    // their own. A finished TELVA session gives "Dubs:Set/0 Align:Done/0 Apply:Applied/0".
    juce::StringArray words;
    for (const auto& step : steps)
        words.add (step.label + ":" + step.stateLabel + "/" + juce::String (step.state));
    return words.joinIntoString (" ");
}

// Changes the one field, so a row using it shows what a missing device alone does to an otherwise
// ready setup.
orvantide::ui::IntegrationSnapshot notConnected()
{
    auto s = orvtest::readySnapshot();
    s.deviceConnected = false;
    return s;
}
} // namespace

TEST (ActivityModels, AlignHeadlinesInOrder)
{
    struct Case
    {
        orvantide::ui::IntegrationSnapshot snapshot;
        orvantide::ui::AlignSessionSummary session;
        const char* headline;
    };

    // The device is missing here as well, so this case proves that a closed Live is reported ahead
    // of a missing device.
    auto closed = notConnected();
    closed.liveOpen = false;
    auto problem = orvtest::readySnapshot();
    // The problem text goes into the headline word for word, between the colon and the full stop.
    // The empty plug-in name checks that the headline still says VocAlign.
    problem.alignProblem = "it isn't ready";
    problem.alignPluginName = "";
    // With no problem text set here, the headline gives its own reason, that no supported version
    // is installed.
    auto unsupported = orvtest::readySnapshot();
    unsupported.alignSupported = false;
    const auto ready = orvtest::readySnapshot();

    // Rows with two conditions fix the order. A missing device wins over an uncertain recovery, an
    // uncertain recovery over running activity, activity over applied, and applied over reverted.
    // With none of those, the Guide and Dub flags choose the next instruction: both set asks for
    // Align, and one alone asks for the other. Moving a check in the function would change the
    // text of one of these rows.
    const Case cases[] = {
        { notConnected(), { .recoveryUncertain = true }, "Add the Orvantide device in Live to use TELVA." },
        { closed, {}, "Open Ableton Live to use TELVA." },
        { problem, {}, "TELVA can't use VocAlign: it isn't ready. See Plug-Ins." },
        { unsupported, {}, "TELVA can't use VocAlign: no supported version is installed. See Plug-Ins." },
        { ready,
          { .activityText = "Aligning Dub 2", .recoveryUncertain = true },
          "TELVA couldn't confirm the last change. Your audio is safe. Quit and reopen Orvantide, then check "
          "the Dub in "
          "Live." },
        { ready, { .activityText = "Aligning Dub 2", .applied = true }, "Aligning Dub 2" },
        { ready,
          { .applied = true, .reverted = true },
          "The aligned Dubs are in Live. To put the originals back, press Revert to originals on the TELVA "
          "panel." },
        { ready,
          { .reverted = true },
          "The original Dubs are back in Live. To align them again, press Align again on the TELVA panel." },
        { ready, { .guideSet = true, .dubAdded = true }, "Ready to align. Press Align on the TELVA panel." },
        { ready,
          { .guideSet = true },
          "The Guide is set. Select a Dub in Live, then press Add selected clip on the TELVA panel." },
        { ready,
          { .dubAdded = true },
          "Select your main take in Live, then press Set Guide on the TELVA panel." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (orvantide::ui::alignActivityHeadline (c.snapshot, c.session), c.headline);
}

TEST (ActivityModels, EditHeadlinesInOrder)
{
    struct Case
    {
        orvantide::ui::IntegrationSnapshot snapshot;
        orvantide::ui::EditSessionSummary session;
        juce::String headline;
    };

    // The snapshots below each spoil one field. The unnamed one has no plug-in name, and its row
    // expects the headline to fall back to "Melodyne".
    auto problem = orvtest::readySnapshot();
    problem.editProblem = "it could not be loaded";
    auto unsupported = orvtest::readySnapshot();
    unsupported.editSupported = false;
    auto noBridge = orvtest::readySnapshot();
    noBridge.bridgeInstalled = false;
    auto unnamed = orvtest::readySnapshot();
    unnamed.editPluginName = "";
    const auto ready = orvtest::readySnapshot();
    // The plain editing session, from which the rows below are made. Its bridgeConnected keeps its
    // default, which has to mean connected: the row that uses this summary unchanged expects the
    // user to hear the edits, and the row that sets it to false expects the original audio.
    const orvantide::ui::EditSessionSummary editing{ .editing = true,
                                                     .clipName = "Lead Vox",
                                                     .editorName = "Melodyne 5" };

    // Returns a changed copy of the editing session. The shared one is held by value and copied
    // again on each call, so a change made for one row can't leak into the next.
    auto with = [editing] (auto change)
    {
        auto session = editing;
        change (session);
        return session;
    };

    // The setup problems come first and are given an editing session, to show that they win over
    // it. Further down, a Bridge of another release or one that isn't connected replaces the "is
    // open in" line, since the edits aren't heard then.
    const Case cases[] = {
        { notConnected(), editing, "Add the Orvantide device in Live to use KIVO." },
        { problem, editing, "KIVO can't use Melodyne: it could not be loaded. See Plug-Ins." },
        { unsupported, editing, "KIVO can't use Melodyne: no supported version is installed. See Plug-Ins." },
        { noBridge,
          editing,
          "KIVO needs the KIVO Bridge, a small plug-in that lets you hear your edits in Live. Install it, "
          "then restart "
          "Live." },
        { ready,
          with (
              [] (auto& e)
              {
                  // Both flags are set, and the unfinished change has to win: telling the user
                  // that the edit is in Live would hide that it may be incomplete.
                  e.unfinishedForClip = true;
                  e.applied = true;
              }),
          "A change to this clip didn't finish. Your audio is safe. Check the clip in Live, then clear it in "
          "Troubleshooting." },
        { ready,
          with ([] (auto& e) { e.applied = true; }),
          "Your edit is in Live. To put the original back, press Revert to originals on the KIVO panel." },
        { ready,
          with (
              [] (auto& e)
              {
                  // Reverted wins over editing, which is still set from the shared session. With
                  // the editor's name empty the sentence says "the editor" and leaves no gap.
                  e.reverted = true;
                  e.editorName = "";
              }),
          "The original clip is back in Live. Your edit is still open in the editor: change it as much as "
          "you like, then "
          "press Apply on the KIVO panel." },
        { unnamed, {}, "Select an audio clip in Live, then press Edit in Melodyne on the KIVO panel." },
        { ready,
          with ([] (auto& e) { e.bridgeReleaseDiffers = true; }),
          "You're hearing the original audio because this KIVO Bridge and Orvantide are different versions. "
          "Install the "
          "latest Orvantide, then restart Live." },
        { ready, editing, "Lead Vox is open in Melodyne 5. You hear your edits in Live as you make them." },
        { ready,
          with ([] (auto& e) { e.clipName = ""; }),
          "The clip is open in Melodyne 5. You hear your edits in Live as you make them." },
        { ready,
          with ([] (auto& e) { e.bridgeConnected = false; }),
          "You're hearing the original audio because this track has no KIVO Bridge. Add the KIVO Bridge to "
          "this track." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (orvantide::ui::editActivityHeadline (c.snapshot, c.session), c.headline);
}

TEST (ActivityModels, StepsByCase)
{
    // The number after the slash is 0 for a finished step, 1 for the current one and 2 for one
    // that waits. Applied or reverted alone marks the earlier steps as finished, even though
    // guideSet and dubAdded are not set. The expected texts are juce::String because one holds an
    // ellipsis in UTF-8, which has to go through fromUTF8.
    const std::pair<orvantide::ui::AlignSessionSummary, juce::String> alignCases[] = {
        { { .applied = true }, "Dubs:Set/0 Align:Done/0 Apply:Applied/0" },
        // A reverted product shows step 3 as waiting.
        { { .reverted = true }, "Dubs:Set/0 Align:Done/0 Apply:Reverted/2" },
        { { .activityText = "Aligning" },
          juce::String::fromUTF8 ("Dubs:Set/0 Align:Aligning\xe2\x80\xa6/1 Apply:Waiting/2") },
        { { .guideSet = true, .dubAdded = true }, "Dubs:Set/0 Align:Next step/1 Apply:Waiting/2" },
        { { .guideSet = true }, "Dubs:Guide set/1 Align:Waiting/2 Apply:Waiting/2" },
        { {}, "Dubs:Next step/1 Align:Waiting/2 Apply:Waiting/2" },
    };
    for (const auto& [session, expected] : alignCases)
        EXPECT_EQ (describe (orvantide::ui::alignActivitySteps (session)), expected);

    // In the second row editing and reverted are both set, and reverted decides: Edit is done and
    // not "Editing".
    const std::pair<orvantide::ui::EditSessionSummary, const char*> editCases[] = {
        { { .applied = true }, "Choose:Chosen/0 Edit:Done/0 Apply:Applied/0" },
        { { .editing = true, .reverted = true }, "Choose:Chosen/0 Edit:Done/0 Apply:Reverted/2" },
        { { .editing = true }, "Choose:Chosen/0 Edit:Editing/1 Apply:Waiting/2" },
        { {}, "Choose:Next step/1 Edit:Waiting/2 Apply:Waiting/2" },
    };
    for (const auto& [session, expected] : editCases)
        EXPECT_EQ (describe (orvantide::ui::editActivitySteps (session)), expected);

    // Even an empty session gives its later steps a detail, so the user can read what is coming
    // before reaching it.
    const auto steps = orvantide::ui::alignActivitySteps ({});
    EXPECT_EQ (steps[1].detail, "VocAlign lines up the Dubs. Press Align on the TELVA panel.");
    EXPECT_EQ (orvantide::ui::editActivitySteps ({})[2].detail,
               "Puts your edit into the Arrangement. Revert brings the original back.");
}

TEST (ActivityModels, NoticeAttentionAndWaitingText)
{
    // Device not connected: a notice in tone 2 without a button, so the headline is no attention.
    ActivityModel model;
    orvantide::ui::buildAlignActivityModel (model, notConnected(), {});
    EXPECT_TRUE (model.noticeShown);
    EXPECT_EQ (model.noticeTone, 2);
    EXPECT_EQ (model.actionLabel, "");
    EXPECT_FALSE (model.attention);
    // The session isn't ready here either, but while the device is missing the page doesn't speak
    // of waiting for the panel.
    EXPECT_EQ (model.waitingText, "");

    // Ready but unsure about the last change: no notice, the headline needs attention.
    model = {};
    orvantide::ui::buildAlignActivityModel (model, orvtest::readySnapshot(), { .recoveryUncertain = true });
    EXPECT_FALSE (model.noticeShown);
    EXPECT_TRUE (model.attention);
    // sessionReady was left at its default, and that is what brings this text. The last case sets
    // it to true and expects the text to be empty.
    EXPECT_EQ (model.waitingText, "Waiting for the TELVA panel");

    // A plug-in problem offers the Plug-Ins page.
    auto unsupported = orvtest::readySnapshot();
    unsupported.alignSupported = false;
    model = {};
    orvantide::ui::buildAlignActivityModel (model, unsupported, {});
    EXPECT_EQ (model.actionLabel, "Go to Plug-Ins");
    // ActivityPage passes this number to onShowPage when the notice's button is pressed, so it has
    // to match the numbering used by whoever handles that callback.
    EXPECT_EQ (model.actionPage, 4);
    EXPECT_EQ (model.actionTooltip, "Opens the list of plug-ins Orvantide found.");
    EXPECT_FALSE (model.attention);

    // Unfinished changes give no notice here: the Overview and Troubleshooting carry them.
    auto unfinished = orvtest::readySnapshot();
    unfinished.unfinishedCount = 2;
    EXPECT_FALSE (orvantide::ui::productNotice (unfinished, orvantide::ui::Product::edit).noticeShown);

    // The builders leave the main window's fields alone and read sessionReady.
    model = {};
    // sessionReady is input for the builder. The four values after it belong to the caller and are
    // compared below, because a builder that started from a fresh model would wipe the last
    // problem each time it ran.
    model.sessionReady = true;
    model.pluginName = "VocAlign";
    model.lastProblem = "earlier";
    model.lastProblemTime = 42;
    orvantide::ui::buildAlignActivityModel (
        model, orvtest::readySnapshot(), { .guideSet = true, .dubAdded = true });
    EXPECT_EQ (model.waitingText, "");
    EXPECT_EQ (model.pluginName, "VocAlign");
    EXPECT_EQ (model.lastProblem, "earlier");
    EXPECT_EQ (model.lastProblemTime, 42);
    EXPECT_EQ (model.steps.size(), 3u);
    // The TELVA model has no Bridge to report, so its badge text stays empty.
    EXPECT_EQ (model.bridgeState, "");
}

TEST (ActivityModels, EditBridgeBadgeAndAttention)
{
    // installed and fileFound go into the snapshot, the session is passed as it is, and the rest
    // is what the model should hold.
    struct Case
    {
        bool installed, fileFound;
        orvantide::ui::EditSessionSummary session;
        const char* badge;
        int tone;
        bool attention, notice;
    };

    // A Bridge that isn't connected counts as missing only once a clip is being edited, as the
    // first three rows show. After the edit is applied the badge still says "Missing" but
    // attention is dropped, because the edit is already in Live. An unfinished change asks for
    // attention although the Bridge is working. A Bridge that isn't installed gives a notice in
    // place of attention, and no row has both.
    const Case cases[] = {
        { true, true, {}, "Working", 0, false, false },
        { true, true, { .editing = true }, "Working", 0, false, false },
        { true, true, { .editing = true, .bridgeConnected = false }, "Missing", 1, true, false },
        { true,
          true,
          { .editing = true, .bridgeConnected = false, .applied = true },
          "Missing",
          1,
          false,
          false },
        { true, true, { .editing = true, .bridgeReleaseDiffers = true }, "Update needed", 1, true, false },
        { true, true, { .unfinishedForClip = true }, "Working", 0, true, false },
        { false, true, {}, "Missing", 1, false, true },
    };

    for (const auto& c : cases)
    {
        // Snapshot and model are made anew for each case, so nothing carries over between rows.
        auto s = orvtest::readySnapshot();
        s.bridgeInstalled = c.installed;
        s.bridgeFileFound = c.fileFound;
        ActivityModel model;
        orvantide::ui::buildEditActivityModel (model, s, c.session);
        EXPECT_EQ (model.bridgeState, c.badge);
        EXPECT_EQ (model.bridgeTone, c.tone) << c.badge;
        EXPECT_EQ (model.attention, c.attention) << c.badge;
        EXPECT_EQ (model.noticeShown, c.notice) << c.badge;
    }

    // The Bridge missing with its file present: a tone 1 notice whose button reveals the file.
    auto s = orvtest::readySnapshot();
    s.bridgeInstalled = false;
    ActivityModel model;
    orvantide::ui::buildEditActivityModel (model, s, {});
    EXPECT_EQ (model.noticeTone, 1);
    EXPECT_EQ (model.actionLabel, "Find KIVO Bridge");
    // This flag makes the page's button call onRevealEditBridge and not open the page in
    // actionPage.
    EXPECT_TRUE (model.actionRevealsBridge);
    EXPECT_EQ (model.actionTooltip, "Shows the KIVO Bridge plug-in file, so you can install it.");
}
