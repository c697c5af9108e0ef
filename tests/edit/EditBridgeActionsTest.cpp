/*
 * Checks how each KIVO command is sorted before any work is done: answered at once with an error,
 * left to the host, or passed to the workflow. A test sets the answers of the fake host, builds a
 * request, hands it to the actions and reads the route and the error of the reply. What the fake
 * host noted, its count of held-clip lookups, its tempo map ids and its log, shows which questions
 * were asked on the way. The checks have a fixed order, so several tests set more than one reason
 * to refuse and look at which one wins.
 */
#include "edit/EditBridgeActions.h"
#include "support/BridgeCommands.h"

#include <gtest/gtest.h>

using orvantide::edit::EditActionReply;
using orvantide::edit::EditActionRequest;
using orvantide::edit::EditBridgeActions;
using orvantide::live::BridgeCommand;
using orvantide::live::CommandName;

namespace
{
/** The program around the entry, with every answer set by the test and every call noted. */
class FakeHost : public orvantide::edit::EditWorkflowHost
{
public:
    bool hasEditEngine() override { return engine; }
    void useDeviceTempoMap (juce::int64 id) override { tempoMapIds.add (juce::String (id)); }
    void appendRuntimeLog (const juce::String& text) override { log += text; }
    bool isAlignBusy() override { return alignBusy; }
    bool isAlignRecoveryUncertain() override { return alignUncertain; }

    // Counts the question before it answers, so a lookup that finds nothing is noted too. The text
    // is left alone when no clip is held.
    bool describeHeldClip (int track, double, double, juce::String& textOut) override
    {
        ++heldLookups;

        if (! held)
            return false;

        // The index counts from zero and the sentence from one: the clip of a command, index 1,
        // gives "track 2", and the session's, index 2, gives "track 3".
        textOut = "Clip on track " + juce::String (track + 1) + " is held.";
        return true;
    }

    bool sessionClip (int& track, double& start, double& length) override
    {
        if (! sessionOpen)
            return false;

        // A different track from the one command() fills in, so the held sentence tells which of
        // the two clips was looked up.
        track = 2;
        start = 8.0;
        length = 4.0;
        return true;
    }

    bool engine = true, alignBusy = false, alignUncertain = false, held = false, sessionOpen = false;
    int heldLookups = 0;
    juce::StringArray tempoMapIds;
    juce::String log;
};

// The clip's fields are filled even when withClip is false. Only hasClip then says that there is
// no clip, and code that read the fields without asking it would be noticed.
EditActionRequest command (const CommandName& name, bool withClip = false)
{
    EditActionRequest request;
    request.id = "r1";
    request.cmd = name;
    request.hasClip = withClip;
    request.clipTrackIndex = 1;
    request.clipStartBeats = 16.0;
    request.clipLengthBeats = 4.0;
    return request;
}

/** The 27 KIVO commands, as the bridge's command table gives them. */
const auto allCommands = orvtest::bridgeCommandsOf (orvantide::live::CommandProduct::kivo);
} // namespace

TEST (EditBridgeActions, KnowsThe27CommandsAndTheTwoResults)
{
    EXPECT_EQ (allCommands.size(), 27u);

    for (const auto command : allCommands)
        EXPECT_TRUE (EditBridgeActions::isEditBridgeAction (wireNameOf (command))) << wireNameOf (command);

    // Near misses of a known name: nothing, another case, a space at the end, and two commands
    // that belong elsewhere. The name has to match exactly.
    const CommandName others[] = {
        "", "editcommit", "editCommit ", BridgeCommand::commitResult, BridgeCommand::align
    };

    for (const auto& name : others)
        EXPECT_FALSE (EditBridgeActions::isEditBridgeAction (name)) << name.text();

    EXPECT_TRUE (EditBridgeActions::isEditResultAction (BridgeCommand::editCommitResult));
    EXPECT_TRUE (EditBridgeActions::isEditResultAction (BridgeCommand::editRevertResult));
    EXPECT_FALSE (EditBridgeActions::isEditResultAction (BridgeCommand::editCommit));
}

// The request names a held clip and a tempo map, so a look at either before the engine check would
// leave a trace in the host.
TEST (EditBridgeActions, EveryCommandBeforeTheEngineIsBoundIsRefusedAsUnavailable)
{
    FakeHost host;
    host.engine = false;
    host.held = true;
    EditBridgeActions actions (host);

    for (const auto name : allCommands)
    {
        auto request = command (name, true);
        request.hasTempoMapId = true;
        const auto reply = actions.handle (request);
        EXPECT_EQ (reply.route, EditActionReply::Route::answered) << wireNameOf (name);
        EXPECT_FALSE (reply.ok) << wireNameOf (name);
        EXPECT_EQ (reply.error, "KIVO is not available in this runtime.") << wireNameOf (name);
    }

    EXPECT_EQ (host.heldLookups, 0) << "nothing is looked at before the engine exists";
    EXPECT_TRUE (host.tempoMapIds.isEmpty());
}

TEST (EditBridgeActions, AnswersInTheOrderOfItsChecks)
{
    struct Case
    {
        CommandName command;
        bool alignBusy, alignUncertain, held;
        EditActionReply::Route route;
        juce::String error;
    };

    const juce::String passed;
    const juce::String busy = EditBridgeActions::alignBusyText;
    const juce::String uncertain = EditBridgeActions::alignUncertainText;
    const juce::String heldText = "Clip on track 2 is held.";
    using R = EditActionReply::Route;

    // Rows for one command show the order of the checks. For editSelectClip with all three flags
    // set, busy wins; without busy, uncertain wins; with held alone, the held sentence comes. The
    // unknown command is refused as unknown although Align is busy, so its name is judged before
    // that flag.
    const Case cases[] = {
        { BridgeCommand::editSessionStatus, true, true, true, R::workflow, passed },
        { BridgeCommand::editEditors, false, false, false, R::workflow, passed },
        { BridgeCommand::editTempoCheck, true, false, false, R::host, {} },
        { BridgeCommand::editStoppedSettle, false, false, true, R::host, {} },
        { "editNothing", true, false, false, R::answered, "Unknown KIVO command." },
        { BridgeCommand::editSelectClip, true, true, true, R::answered, busy },
        { BridgeCommand::editSelectClip, false, true, true, R::answered, uncertain },
        { BridgeCommand::editSelectClip, false, false, true, R::answered, heldText },
        { BridgeCommand::editSelectClip, false, false, false, R::workflow, passed },
        { BridgeCommand::editRevert, false, false, true, R::workflow, passed },
        { BridgeCommand::editCommitResult, true, true, true, R::workflow, passed },
        { BridgeCommand::editRevertResult, true, false, true, R::workflow, passed },
        { BridgeCommand::editAddClip, false, false, true, R::answered, heldText },
        { BridgeCommand::editCommit, false, false, true, R::workflow, passed },
    };

    for (const auto& c : cases)
    {
        FakeHost host;
        host.alignBusy = c.alignBusy;
        host.alignUncertain = c.alignUncertain;
        host.held = c.held;
        EditBridgeActions actions (host);

        const auto reply = actions.handle (command (c.command, true));
        EXPECT_EQ (reply.route, c.route) << c.command.text();
        // Passing a command on is not success: ok stays false on the workflow and host routes as
        // well, and the route has to be read first.
        EXPECT_FALSE (reply.ok) << c.command.text();
        EXPECT_EQ (reply.error, c.error) << c.command.text() << " busy " << c.alignBusy << " held " << c.held;
    }
}

// The steps share one host and build on each other: the held flag stays set throughout, so a route
// to the workflow means that the clip was not asked about.
TEST (EditBridgeActions, TheTargetClipIsTheCommandsOwnOrTheSessions)
{
    FakeHost host;
    host.held = true;
    EditBridgeActions actions (host);

    // A command that names no clip, without a session: nothing to hold.
    EXPECT_EQ (actions.handle (command (BridgeCommand::editEngage)).route, EditActionReply::Route::workflow);
    // Held clips exist here, yet without a target there is no track to ask for.
    EXPECT_EQ (host.heldLookups, 0);

    // With a session open its clip is the target.
    host.sessionOpen = true;
    EXPECT_EQ (actions.handle (command (BridgeCommand::editEngage)).error, "Clip on track 3 is held.");

    // Closing never asks about held clips.
    const int before = host.heldLookups;
    // The session is still open and its clip held, so a lookup would have refused this command and
    // left the user unable to close.
    EXPECT_EQ (actions.handle (command (BridgeCommand::editCloseSession)).route,
               EditActionReply::Route::workflow);
    EXPECT_EQ (host.heldLookups, before);

    // A clip-opening command without its clip has no target even while a session is open.
    EXPECT_EQ (actions.handle (command (BridgeCommand::editSelectClip, false)).route,
               EditActionReply::Route::workflow);
}

TEST (EditBridgeActions, TheDevicesTempoMapCountsOnlyForCommandsThatMeasureClips)
{
    FakeHost host;
    EditBridgeActions actions (host);

    // Every one of the 27 commands brings the id 4, but the list below ends with three entries, so
    // exactly three of them hand it to the host.
    for (const auto name : allCommands)
    {
        auto request = command (name, true);
        request.hasTempoMapId = true;
        request.tempoMapId = 4;
        actions.handle (request);
    }

    // The same kind of request without an id adds no entry; a missing id must not reach the host
    // as a number.
    auto withoutId = command (BridgeCommand::editSelectClip, true);
    actions.handle (withoutId);

    EXPECT_EQ (host.tempoMapIds, juce::StringArray ({ "4", "4", "4" }));

    auto set = command (BridgeCommand::editSelectClips, true);
    set.leftOutClips = "Vox 2, Vox 3";
    actions.handle (set);
    // The line starts with its own line break, so it stands apart from whatever the log held
    // before.
    EXPECT_TRUE (host.log.endsWith ("\nKIVO: left out of this set: Vox 2, Vox 3"));
}
