/*
 * Walks the controller through Apply and Revert without Live. An Apply goes from rendering,
 * through a check of the rendered file, to waiting for Live's answer, and ends committed, failed
 * or uncertain; a Revert skips the rendering and on success ends reverted. Failed means Live was
 * not changed, while uncertain means it may have been, so the files stay. The fixture plays both
 * outside parts: a renderer that can be told to fail or miss its target, and an answer that
 * matches what was asked. Time is passed in as milliseconds, so no test has to wait.
 */
#include "edit/commit/EditCommitController.h"
#include "messages/FormatMessage.h"

#include "tests/ara/TestEditorModule.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::messages;

using orvantide::edit::EditCommitController;

namespace
{
// At this rate the clip is a tenth of a second long and starts two seconds into the project.
constexpr double rate = 48000.0;
constexpr std::int64_t clipStart = 96000;
constexpr int clipFrames = 4800;

/** One controller on a prepared source in a temporary folder, with a renderer that writes a
    WAV of the asked rate and channels and clipFrames + lengthOffset frames. */
struct EditCommitControllerTest : public ::testing::Test
{
    void SetUp() override
    {
        // The source is on disk before the controller hears of it, because a missing source
        // changes what an Apply or Revert reports.
        orvtest::writeFloatWav (prepared(), rate, 2, clipFrames, orvtest::rampSample, 24);
        controller.setSessionMaterial (prepared(), clipStart, clipFrames, rate, 2);
        controller.setWorkFolder (folder().getChildFile ("committed"));
        // The lambda reads the fixture's fields at each call, so a test can change them between
        // two renders. The count goes up before the failure check, so it tells how often a render
        // was asked for, not how often one worked.
        controller.setRenderer (
            [this] (const EditCommitController::RenderRequest& request)
            {
                ++renders;

                if (! renderSucceeds)
                    return false;

                orvtest::writeFloatWav (request.outputFile,
                                        request.sampleRate + rateOffset,
                                        request.channels + channelOffset,
                                        static_cast<int> (request.length) + lengthOffset,
                                        orvtest::rampSample,
                                        24);
                return true;
            });
        controller.setCommittedCallback ([this] { ++committedCalls; });
        controller.setRevertedCallback ([this] { ++revertedCalls; });
    }

    juce::File folder() const { return juce::File (temporary.path()); }
    juce::File prepared() const { return folder().getChildFile ("prepared.wav"); }

    /** Live's answer that verifies the running operation. */
    EditCommitController::LiveAnswer goodAnswer (bool warpOff = true) const
    {
        EditCommitController::LiveAnswer answer;
        answer.ok = true;
        // The path comes from the operation now running, so this is called after a commit or
        // revert has begun; an answer built earlier would not name its file.
        answer.path = controller.outputFile().getFullPathName();
        answer.start = clipStart;
        answer.length = clipFrames;
        answer.warpOff = warpOff;
        answer.oldClipDeleted = true;
        return answer;
    }

    bool applyAndRender (const juce::String& id)
    {
        EditCommitController::RenderRequest request;
        // The 1000 is the start time in milliseconds, from which the timeout test counts on.
        return controller.commitAndRender (id, request, 1000);
    }

    orvtest::TemporaryFolder temporary;
    EditCommitController controller;
    bool renderSucceeds = true;
    int lengthOffset = 0, channelOffset = 0;
    double rateOffset = 0.0;
    int renders = 0, committedCalls = 0, revertedCalls = 0;
};

/** A catalogue text as the controller keeps it: the clip's and editor's names left for the owner. */
juce::String kept (const char* code, const juce::String& action = {})
{
    // Each name is replaced by its own placeholder, so the text keeps {clip} and {editor} as they
    // are and can be compared with the stored message. actionMessage puts in the real name later,
    // as with "Vocal".
    MessageValues values{ { "clip", "{clip}" }, { "editor", "{editor}" } };

    if (action.isNotEmpty())
        values.emplace_back ("action", action);

    return formatMessage (code, values);
}

juce::String apply (const char* code) { return kept (code, "Apply"); }
} // namespace

TEST_F (EditCommitControllerTest, ARenderMustFitTheClipWithin64SamplesAndTheSessionsRateAndChannels)
{
    struct Case
    {
        const char* label;
        int lengthOffset, channelOffset;
        double rateOffset;
        const char* reason;
    };

    // The limit of 64 frames is inclusive both ways: 4864 and 4736 pass, 4865 and 4735 do not. The
    // wrong rate is 48000 - 3900 = 44100 and the wrong channel count is 2 - 1 = 1. An empty reason
    // marks a render that should pass.
    const Case cases[] = {
        { "exact", 0, 0, 0.0, "" },
        { "64 longer", 64, 0, 0.0, "" },
        { "64 shorter", -64, 0, 0.0, "" },
        { "65 longer", 65, 0, 0.0, "rendered length 4865 differs from the clip's 4800 by 65 samples" },
        { "65 shorter", -65, 0, 0.0, "rendered length 4735 differs from the clip's 4800 by 65 samples" },
        { "another rate",
          0,
          0,
          -3900.0,
          "rendered sample rate 44100 Hz does not match the session's 48000 Hz" },
        { "mono", 0, -1, 0.0, "rendered channel count 1 does not match the session's 2" },
    };

    int n = 0;

    for (const auto& item : cases)
    {
        lengthOffset = item.lengthOffset;
        channelOffset = item.channelOffset;
        rateOffset = item.rateOffset;
        const auto id = "apply-" + juce::String (++n);
        const bool passes = juce::String (item.reason).isEmpty();

        EXPECT_EQ (applyAndRender (id), passes) << item.label;

        if (passes)
        {
            EXPECT_EQ (controller.phase(), EditCommitController::Phase::awaitingLive) << item.label;
            EXPECT_EQ (controller.status(),
                       "Rendered and validated " + controller.outputFile().getFileName()
                           + "; awaiting Live.");
            EXPECT_TRUE (controller.outputFile().existsAsFile()) << item.label;
            // A passed render leaves the controller waiting for Live. Abandoning it frees the
            // controller for the next case.
            EXPECT_TRUE (controller.abandon (id, "the test moves on"));
        }
        else
        {
            EXPECT_EQ (controller.phase(), EditCommitController::Phase::failed) << item.label;
            EXPECT_EQ (controller.busy(), 0u);
            EXPECT_EQ (controller.status(),
                       "Rendered file rejected: " + juce::String (item.reason)
                           + ". Live was not touched and the prepared source is intact.")
                << item.label;
            EXPECT_EQ (controller.actionMessage ("Vocal"),
                       formatMessage ("apply-audio-unusable", { { "clip", "Vocal" } }));
            EXPECT_FALSE (controller.outputFile().exists()) << "a rejected render is deleted: " << item.label;
        }
    }

    EXPECT_TRUE (prepared().existsAsFile());
}

TEST_F (EditCommitControllerTest, AnEmptyOrMissingRenderIsRejectedAndAFailedRenderSaysWhy)
{
    // Reports success and leaves a file of 44 zero bytes, which exists but holds no audio. The
    // next renderer reports success without writing at all. Both show that the controller inspects
    // the file and does not rely on the return value alone.
    controller.setRenderer (
        [] (const EditCommitController::RenderRequest& request)
        { return request.outputFile.replaceWithData (juce::MemoryBlock (44, true).getData(), 44); });
    EXPECT_FALSE (applyAndRender ("empty"));
    EXPECT_TRUE (controller.status().contains ("the rendered file is empty"));

    controller.setRenderer ([] (const EditCommitController::RenderRequest&) { return true; });
    EXPECT_FALSE (applyAndRender ("none"));
    EXPECT_TRUE (controller.status().contains ("the render produced no file"));

    renderSucceeds = false;
    controller.setRenderer ([] (const EditCommitController::RenderRequest&) { return false; });
    EXPECT_FALSE (applyAndRender ("failed"));
    EXPECT_EQ (controller.status(), "Render failed. Live was not touched and the prepared source is intact.");
    EXPECT_EQ (controller.lastActionMessage().text, kept ("apply-audio-failed"));

    controller.setRenderer (nullptr);
    EXPECT_FALSE (applyAndRender ("no renderer"));
    EXPECT_EQ (controller.status(), "No renderer available.");
    EXPECT_EQ (controller.phase(), EditCommitController::Phase::failed) << "the refusal leaves the phase";
}

TEST_F (EditCommitControllerTest, AVerifiedApplyCountsOnceAndItsIdIsNotRunAgain)
{
    ASSERT_TRUE (applyAndRender ("a1"));
    EXPECT_EQ (renders, 1);
    EXPECT_TRUE (controller.outputFile().getFileName().startsWith ("edited-"));
    EXPECT_TRUE (controller.liveAnswered ("a1", goodAnswer()));
    EXPECT_EQ (controller.phase(), EditCommitController::Phase::committed);
    EXPECT_EQ (controller.status(), "Committed and verified in Live. Bridge is dry.");
    EXPECT_EQ (controller.actionMessage ({}), "Applied.");
    EXPECT_EQ (committedCalls, 1);
    EXPECT_EQ (controller.verifiedCount(), 1);
    EXPECT_TRUE (controller.lastWasCommit());

    // A verified id is remembered, so a repeated request must not render or replace the clip a
    // second time. It returns false, yet the phase stays committed because the first Apply still
    // stands.
    EXPECT_FALSE (applyAndRender ("a1"));
    EXPECT_EQ (renders, 1);
    EXPECT_EQ (controller.phase(), EditCommitController::Phase::committed);
    EXPECT_EQ (controller.status(), "Duplicate Commit request a1 ignored.");
    EXPECT_EQ (controller.actionMessage ("Vocal"),
               formatMessage ("action-already-ran", { { "action", "Apply" }, { "clip", "Vocal" } }));

    // The id of a failed Apply may run again.
    renderSucceeds = false;
    EXPECT_FALSE (applyAndRender ("a2"));
    renderSucceeds = true;
    EXPECT_TRUE (applyAndRender ("a2"));
}

TEST_F (EditCommitControllerTest, AnAnswerIsCheckedAgainstWhatWasAskedFor)
{
    struct Case
    {
        const char* label;
        std::function<void (EditCommitController::LiveAnswer&)> change;
        const char* reason;
        EditCommitController::Phase phase;
    };

    // A failure that says Live is unchanged ends as failed; a mismatch found once Live may have
    // been touched ends as uncertain. Start and length may be off by 2400 samples at this rate:
    // 96000 + 2400 is accepted, 98401 is not, and neither is a length of 4800 + 2401 = 7201.
    const Case cases[] = {
        { "device failure",
          [] (auto& a)
          {
              a.ok = false;
              a.unchanged = true;
              a.oldClipDeleted = false;
          },
          "the device reported failure",
          EditCommitController::Phase::failed },
        { "old clip kept",
          [] (auto& a) { a.oldClipDeleted = false; },
          "the original clip was not deleted, so the replacement is not the active clip",
          EditCommitController::Phase::uncertain },
        { "moved 2401",
          [] (auto& a) { a.start += 2401; },
          "the replacement clip is at project sample 98401 rather than 96000",
          EditCommitController::Phase::uncertain },
        { "moved 2400", [] (auto& a) { a.start += 2400; }, "", EditCommitController::Phase::committed },
        { "longer",
          [] (auto& a) { a.length += 2401; },
          "the replacement clip length is 7201 rather than 4800",
          EditCommitController::Phase::uncertain },
        { "warp on",
          [] (auto& a) { a.warpOff = false; },
          "Warp was not disabled on the replacement clip, so playback timing is not guaranteed",
          EditCommitController::Phase::uncertain },
#if ! defined(_WIN32)
        // Paths compare as the file system names them: here in their case too.
        { "path in other case",
          [] (auto& a) { a.path = a.path.toUpperCase(); },
          "",
          EditCommitController::Phase::uncertain },
#endif
    };

    int n = 0;

    for (const auto& item : cases)
    {
        const auto id = "c" + juce::String (++n);
        ASSERT_TRUE (applyAndRender (id)) << item.label;
        auto answer = goodAnswer();
        item.change (answer);

        EXPECT_EQ (controller.liveAnswered (id, answer), item.phase == EditCommitController::Phase::committed)
            << item.label;
        EXPECT_EQ (controller.phase(), item.phase) << item.label;

        if (juce::String (item.reason).isNotEmpty())
        {
            EXPECT_TRUE (controller.status().contains (item.reason))
                << item.label << ": " << controller.status();
        }

        if (item.phase == EditCommitController::Phase::uncertain)
        {
            EXPECT_TRUE (controller.status().startsWith ("Commit failed while Live was being modified: "));
            EXPECT_TRUE (controller.status().contains (controller.outputFile().getFullPathName()))
                << "files Live may use stay and are named";
            EXPECT_TRUE (controller.outputFile().existsAsFile());
            EXPECT_EQ (controller.actionMessage ("Vocal"),
                       formatMessage ("action-didnt-finish", { { "action", "Apply" }, { "clip", "Vocal" } }));
        }
    }
}

TEST_F (EditCommitControllerTest, AnAnswerOutOfTurnIsRefusedAndALateOneStillChecked)
{
    EditCommitController::RenderRequest request;
    // Begins without rendering, which holds the controller in the rendering phase. The answer
    // itself is a good one, so it is refused only for coming too early.
    ASSERT_TRUE (controller.beginCommit ("r1", request, 1000));
    EXPECT_EQ (controller.phase(), EditCommitController::Phase::rendering);
    EXPECT_FALSE (controller.liveAnswered ("r1", goodAnswer()));
    EXPECT_EQ (controller.status(), "Unexpected Commit result for r1; ignored.");
    EXPECT_EQ (controller.lastActionMessage().text, kept ("action-late-answer"));
    EXPECT_EQ (controller.phase(), EditCommitController::Phase::rendering);

    // Ends r1 as a failed render, so that the controller is free for the next id.
    EXPECT_FALSE (controller.renderFinished (request, false, 1000));
    EXPECT_FALSE (controller.outputFile().exists()) << "a failed render leaves no file";
    ASSERT_TRUE (applyAndRender ("r2"));
    // The wait began at 1000, so at 60999 it has lasted 59999 ms and at 61000 it has lasted 60000
    // ms, where it times out. The limit is reached at equality, not past it.
    EXPECT_FALSE (controller.liveAnswerTimedOut (1000 + 59999, EditCommitController::answerLimitMs));
    EXPECT_TRUE (controller.liveAnswerTimedOut (1000 + 60000, EditCommitController::answerLimitMs));
    EXPECT_EQ (controller.phase(), EditCommitController::Phase::uncertain);
    // The timeout frees the controller but keeps the id, so an answer that still arrives can be
    // matched to its request.
    EXPECT_EQ (controller.busy(), 0u);
    EXPECT_EQ (controller.lateRequestId(), "r2");
    EXPECT_EQ (controller.lastActionMessage().text, apply ("action-live-no-confirm"));
    EXPECT_TRUE (controller.status().startsWith ("Commit timed out waiting for Live."));

    // Claims that Live is unchanged, which in an answer that came in time could end as failed.
    // After the timeout that claim no longer lowers the outcome: it stays uncertain.
    auto late = goodAnswer();
    late.warpOff = false;
    late.unchanged = true;
    late.oldClipDeleted = false;
    EXPECT_FALSE (controller.liveAnswered ("r2", late));
    EXPECT_EQ (controller.phase(), EditCommitController::Phase::uncertain)
        << "a late answer counts as a possible change";

    // clearLateAnswer outside phase 8 only forgets the late id.
    ASSERT_TRUE (applyAndRender ("r3"));
    controller.clearLateAnswer();
    EXPECT_EQ (controller.phase(), EditCommitController::Phase::awaitingLive);
}

TEST_F (EditCommitControllerTest, PlacementToleranceIsAFiftiethOfASecondButNeverBelow64Samples)
{
    // The allowance is 0.05 s, so 48000 Hz gives 2400 samples. A rate of 0 gives the same result
    // as 48000, and 1000 Hz would give 50, so the floor of 64 applies.
    EXPECT_EQ (EditCommitController::placementTolerance (48000.0), 2400);
    EXPECT_EQ (EditCommitController::placementTolerance (0.0), 2400);
    EXPECT_EQ (EditCommitController::placementTolerance (1000.0), 64);
}

TEST_F (EditCommitControllerTest, AWindowedApplyExpectsWarpToStayOn)
{
    controller.setRenderWindow (clipFrames, ".aif", 0.0);
    lengthOffset = 0;
    EditCommitController::RenderRequest request;
    // Only the request is wanted here, since the fixture's renderer writes WAV whatever the
    // extension. So the commit is begun, looked at and abandoned without a render.
    ASSERT_TRUE (controller.beginCommit ("w1", request, 1000));
    EXPECT_TRUE (request.windowed);
    EXPECT_TRUE (request.outputFile.getFileName().endsWith (".aif"));
    EXPECT_TRUE (controller.abandon ("w1", "the test asked"));
    EXPECT_EQ (controller.status(),
               "Commit not applied: the test asked. Live was not changed and the prepared source "
               "is intact.");

    controller.setRenderWindow (clipFrames, ".wav", 0.0);
    ASSERT_TRUE (applyAndRender ("w2"));
    // The Warp check is turned round for a windowed render: an answer with Warp off, good for a
    // plain Apply, is refused, and one with Warp on is verified.
    EXPECT_FALSE (controller.liveAnswered ("w2", goodAnswer (true)));
    EXPECT_EQ (controller.lastActionMessage().text, kept ("warp-came-back-off"));

    ASSERT_TRUE (applyAndRender ("w3"));
    EXPECT_TRUE (controller.liveAnswered ("w3", goodAnswer (false)));
}

TEST_F (EditCommitControllerTest, ARevertHandsLiveACopyOrAWarpedClipsUnchangedSource)
{
    EditCommitController::RenderRequest request;
    // There is nothing to render, so a revert waits for Live at once. It hands over a separate
    // file named reverted-, so Live's clip does not point at the prepared file itself.
    ASSERT_TRUE (controller.beginRevert ("v1", request, 1000));
    EXPECT_EQ (controller.phase(), EditCommitController::Phase::awaitingLive);
    EXPECT_TRUE (request.outputFile.getFileName().startsWith ("reverted-"));
    EXPECT_NE (request.outputFile, prepared());
    EXPECT_TRUE (controller.liveAnswered ("v1", goodAnswer()));
    EXPECT_EQ (controller.phase(), EditCommitController::Phase::reverted);
    EXPECT_EQ (revertedCalls, 1);
    EXPECT_EQ (controller.status(), "Reverted and verified in Live. Bridge engaged.");

    // A warped clip gets the prepared file itself, because its markers belong to that exact audio.
    // Warp must also still be on in the answer.
    controller.guardWarpedSource (true);
    ASSERT_TRUE (controller.beginRevert ("v2", request, 1000));
    EXPECT_EQ (request.outputFile, prepared());
    EXPECT_FALSE (controller.liveAnswered ("v2", goodAnswer (true))) << "a warped clip keeps its Warp";
    EXPECT_EQ (controller.lastActionMessage().text, kept ("warp-came-back-off"));
    // Here the output file is the prepared source, so deleting the output after a refused answer
    // would destroy the source.
    EXPECT_TRUE (prepared().existsAsFile());

    // The prepared source changed on disk after the clip opened.
    orvtest::writeFloatWav (prepared(), rate, 2, clipFrames + 1, orvtest::rampSample, 24);
    // The file is now one frame longer than before. The revert is refused before Live is asked, so
    // the phase goes to failed and not to awaitingLive.
    EXPECT_FALSE (controller.beginRevert ("v3", request, 1000));
    EXPECT_EQ (controller.status(),
               "prepared.wav changed on disk after this clip opened, so its Warp markers may not fit it. "
               "Revert left "
               "the clip as it is in Live.");
    EXPECT_EQ (controller.phase(), EditCommitController::Phase::failed);

    ASSERT_TRUE (prepared().deleteFile());
    EXPECT_FALSE (controller.beginRevert ("v4", request, 1000));
    EXPECT_EQ (controller.lastActionMessage().text, kept ("revert-original-missing"));
}

TEST_F (EditCommitControllerTest, AnUnreadableSourceIsNamedAsTheReasonARenderFailed)
{
    // The argument says which action failed: false for Apply, true for Revert.
    EXPECT_EQ (controller.failureActionMessage (false).text, kept ("apply-audio-failed"));
    EXPECT_EQ (controller.failureActionMessage (true).text, kept ("action-not-started", "Revert"));

    ASSERT_TRUE (prepared().deleteFile());
    // No render ran in this test: the message is chosen by looking at the source when asked, so
    // deleting the file is enough to change the answer.
    EXPECT_EQ (controller.failureActionMessage (false).text, apply ("action-cant-read"));
}
