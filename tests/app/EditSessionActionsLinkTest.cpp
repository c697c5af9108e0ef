// The smaller KIVO actions through the main window, as Live's device sends them: the editor
// list and the Set's editor, and the session status, answered over the bridge.

#include "LinkedWindowFixture.h"
#include "app/kivo/SessionEditorChoice.h"
#include "edit/warped/WarpedPreparationLock.h"
#include "records/SessionStore.h"
#include "support/JsonBuilders.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using orvtest::object;

namespace
{
struct EditSessionActionsLink : public orvtest::LinkedWindowFixture
{
    EditSessionActionsLink()
        : LinkedWindowFixture ("kivo-actions-device", "k", 10s)
    {
    }

    void SetUp() override
    {
        openWindow();
        ASSERT_NO_FATAL_FAILURE (linkDevice());
    }
};
} // namespace

TEST_F (EditSessionActionsLink, TheEditorListAndTheSetsEditorAreAnsweredFromTheWindow)
{
    const auto list = send ("editEditors");
    EXPECT_TRUE ((bool) list["ok"]) << juce::JSON::toString (list);
    EXPECT_TRUE (list.hasProperty ("editors")) << juce::JSON::toString (list);

    // An editor this computer does not have: the Set goes back to the default editor.
    const auto unknown = send ("editSelectEditor", object ({ { "integrationId", "ara.not.here" } }));
    EXPECT_FALSE ((bool) unknown["ok"]);
    EXPECT_EQ (unknown["error"].toString(), orvantide::app::SessionEditorChoice::notReadyText);

    // Blanks are the default editor.
    const auto blank = send ("editSelectEditor", object ({ { "integrationId", "  " } }));
    EXPECT_TRUE ((bool) blank["ok"]) << juce::JSON::toString (blank);
}

TEST_F (EditSessionActionsLink, TheSessionStatusWithoutClipsSaysWhatToDoAndTheBridgeState)
{
    const auto status = send ("editSessionStatus");
    EXPECT_FALSE ((bool) status["ok"]);
    EXPECT_EQ (status["error"].toString(), "Choose clips on the KIVO panel first.");
    EXPECT_EQ (status["state"].toString(), "dry");
    EXPECT_FALSE (status.hasProperty ("editTracks"));
}

//==============================================================================
namespace
{
/** A window that starts with the lock of a warped preparation an earlier run left unfinished. */
struct WindowWithAWarpedLock : public orvtest::LinkedWindowFixture
{
    WindowWithAWarpedLock()
        : LinkedWindowFixture ("kivo-lock-device", "l", 10s)
    {
    }

    juce::File lockFile;

    void SetUp() override
    {
        // The window's own data root, under this test's home.
        const orvantide::records::SessionStore store;
        ASSERT_TRUE (store.editSessionsFolder().createDirectory().wasOk());

        orvantide::edit::WarpedPreparation earlier;
        orvantide::edit::WarpedPreparationLock lock (
            earlier, store.editSessionsFolder(), [] { return juce::StringArray(); });
        ASSERT_TRUE (earlier.begin ("kivo-warped-9", "q1", 1).accepted);

        orvantide::edit::WarpedLockRecord record;
        record.originalSourcePath =
            juce::File (home.folder.path()).getChildFile ("Vox.wav").getFullPathName();
        record.clipId = "c7";
        record.sessionId = "s1";
        record.trackIndex = 2;
        record.startBeats = 8.0;
        record.lengthBeats = 4.0;
        record.hasStart = true;
        record.clipName = "Vox";
        record.trackName = "Lead";
        lock.setRecord (record);
        ASSERT_TRUE (
            lock.saveWarpedPreparationLock ("Warped KIVO Consolidate was admitted and has not finished."));
        lockFile = lock.lockFile();

        openWindow();
        ASSERT_NO_FATAL_FAILURE (linkDevice());
    }
};
} // namespace

TEST_F (WindowWithAWarpedLock, ClearingUnfinishedChangesReleasesTheLockedClip)
{
    // Until the user clears it, the locked clip is refused: the earlier preparation is uncertain.
    auto clip = orvtest::deviceClip ("Vox", 2);
    clip.getDynamicObject()->setProperty ("clipId", "c7");
    clip.getDynamicObject()->setProperty ("startBeats", 8.0);
    const auto refused = send ("editSelectClip", object ({ { "sessionId", "s1" }, { "clip", clip } }));
    EXPECT_FALSE ((bool) refused["ok"]);
    EXPECT_TRUE (refused["error"].toString().startsWith ("An earlier change to this clip didn't finish."))
        << juce::JSON::toString (refused);
    EXPECT_TRUE ((bool) refused["warpedUncertain"]);

    // The main view's "clear unfinished changes", answered "Clear".
    window->requestReleaseEditHolds();
    auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (question, nullptr) << "the question shows";
    EXPECT_EQ (question->getName(), "Clear unfinished changes?");
    question->exitModalState (2);
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (window->getStatusBoard().getStatusLevel(), orvantide::messages::StatusLevel::plain)
        << window->getStatusBoard().getStatusText();
    EXPECT_FALSE (lockFile.exists()) << "moved aside with the records";
    EXPECT_TRUE (warpedPrepLog().loadFileAsString().contains ("cleared by the user"));

    // The clip is the user's again: the request now reaches the opening itself.
    const auto again = send ("editSelectClip", object ({ { "sessionId", "s1" }, { "clip", clip } }));
    EXPECT_FALSE (again["error"].toString().startsWith ("An earlier change")) << juce::JSON::toString (again);
    EXPECT_FALSE ((bool) again["warpedUncertain"]);
}
