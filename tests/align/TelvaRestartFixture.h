#pragma once

// TELVA over more than one run of the program on one home: the workflow and the commands around
// it as the main window makes them, a Live side that remembers on disk what each Dub clip plays
// (Live is another process: what it did survives the end of ours), and the steps a user takes
// after a start: the Guide and Dubs set again as Live reports them, Align, Apply and Revert with
// Live's answers. Nothing a run needs is taken from an earlier run's memory, only from the home
// and from Live's side, so a run can as well be a new process.

#include "align/TelvaWorkflowFixture.h"
#include "app/telva/AlignCommands.h"
#include "fakes/FakeLiveWorkflows.h"
#include "fakes/FakePluginDiscovery.h"
#include "records/RecoveryRecord.h"

#include <map>

namespace orvtest::telva
{
/** The TELVA commands around the workflow under test, as the main window makes them: they run
    the list changes' preparation job and serve the Revert of one Dub. */
struct CommandsAround : private orvantide::app::AlignCommands::Owner
{
    CommandsAround (const SessionStore& store,
                    AlignOperationGate& gate,
                    LiveBridgeServer& bridge,
                    IAlignWorkflow& workflow)
        : edit (store, gate)
        , setMemory (store.root().getChildFile ("dub-tracks.json"))
        , commands ({ steps,
                      diagnostics,
                      statusBoard,
                      replacements,
                      gate,
                      store,
                      [&bridge] { return bridge.currentSession(); },
                      choices,
                      setMemory,
                      *this })
    {
        commands.useWorkflows (workflow, edit);
    }

    orvantide::app::GuardedSteps steps;
    orvantide::app::DiagnosticsFeed diagnostics{ steps, {} };
    orvantide::messages::StatusBoard statusBoard;
    orvantide::app::ReplacementTracker replacements{ steps };
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    orvantide::app::IntegrationChoices choices{ discovery, editorSearch };
    orvtest::FakeLiveWorkflows edit;
    SetMemory setMemory;
    orvantide::app::AlignCommands commands;

private:
    void alignStatusChanged() override {}
    void alignWorkEnded() override {}
};

/** Live's side: the file each Dub clip plays and every file it was given, kept in a file of its
    own. */
class LiveSide
{
public:
    explicit LiveSide (juce::File stateFile)
        : file (std::move (stateFile))
    {
    }

    /** The file Dub n plays; empty while Live never replaced it. */
    juce::String plays (int dubNumber) const
    {
        return juce::JSON::parse (
                   file.loadFileAsString())[juce::Identifier ("dub" + juce::String (dubNumber))]
            .toString();
    }

    /** Live put the file into Dub n's clip. */
    void replace (int dubNumber, const juce::String& path) const
    {
        auto state = read();
        state.getDynamicObject()->setProperty ("dub" + juce::String (dubNumber), path);
        write (state);
    }

    /** Live was asked to put these files in: from now on it may play any of them. */
    void receive (const juce::StringArray& paths) const
    {
        auto state = read();
        auto given = state["given"];

        if (! given.isArray())
            given = juce::var (juce::Array<juce::var>());

        for (const auto& path : paths)
            given.append (path);

        state.getDynamicObject()->setProperty ("given", given);
        write (state);
    }

    /** Live was asked to put the file in at some time, for any Dub. */
    bool wasGiven (const juce::File& given) const
    {
        const auto state = juce::JSON::parse (file.loadFileAsString());

        if (const auto* paths = state["given"].getArray())
            for (const auto& path : *paths)
                if (juce::File (path.toString()) == given)
                    return true;

        return false;
    }

private:
    juce::var read() const
    {
        auto state = juce::JSON::parse (file.loadFileAsString());
        return state.isObject() ? state : juce::var (new juce::DynamicObject());
    }

    void write (const juce::var& state) const
    {
        // Not through the program's own writer: its stop points count only the program's writes.
        EXPECT_TRUE (file.replaceWithText (juce::JSON::toString (state)));
    }

    juce::File file;
};

class TelvaRestartTest : public TelvaBuiltInRunTest
{
protected:
    /** Every Dub comes back moved, so each one goes into Live. */
    void useMovingEngine()
    {
        engineCall = [] (const engine::AlignRequest& request, const BuiltInAlignAdapter::Cancel*)
        {
            writeTone (juce::File (juce::String::fromUTF8 (request.outputPath.c_str())), 8000.0, 1.0, 0.3f);
            engine::AlignOutcome outcome;
            outcome.state = engine::OutcomeState::aligned;
            return outcome;
        };
    }

    /** The Guide and the Dubs as the user first sets them: 1 s takes filling 4-beat clips. */
    void makeClips (int dubs)
    {
        take ("guide.wav", 8000.0);
        take ("dub.wav", 8000.0);

        if (dubs >= 2)
            take ("dub-3.wav", 8000.0);

        clipsAsSet (dubs);
    }

    /** The clips the user set over the takes on the home, as a later run of the program meets
        them: nothing is written. */
    void clipsAsSet (int dubs)
    {
        std::vector<orvantide::bridge::LiveClip> clips{ clipOf (
            "Double", audio.getChildFile ("dub.wav"), 1, 0.0, 4.0) };

        if (dubs >= 2)
            clips.push_back (clipOf ("Third", audio.getChildFile ("dub-3.wav"), 2, 0.0, 4.0));

        added = listOf (clipOf ("Lead", audio.getChildFile ("guide.wav"), 0, 0.0, 4.0), clips, 8000.0);
        added.dub.isArrangement = added.dub.stateCaptured = true;

        for (auto& clip : added.extraDubs)
            clip.isArrangement = clip.stateCaptured = true;

        for (int n = 1; n <= added.clipRangeCount(); ++n)
            ASSERT_TRUE (juce::File (dubClip (added, n).filePath).loadFileAsData (originals[n]));
    }

    static orvantide::bridge::LiveClip& dubClip (orvantide::bridge::LiveSession& list, int n)
    {
        return n <= 1 ? list.dub : list.extraDubs[(size_t) n - 2];
    }

    /** The list as Live reports it now: each Dub clip plays what Live put there last. */
    orvantide::bridge::LiveSession reportedList() const
    {
        auto now = added;

        for (int n = 1; n <= now.clipRangeCount(); ++n)
            if (const auto played = live.plays (n); played.isNotEmpty())
                dubClip (now, n).filePath = played;

        return now;
    }

    /** A new program on the same home: the Guide and the Dubs set again as Live reports them,
        the built-in engine chosen, and Align. */
    void startOnHome()
    {
        commands.reset();
        workflow.reset();
        ASSERT_FALSE (gate.isBusy());

        ASSERT_TRUE (telva().createAlignAdapter (makeBuiltInIntegration()));
        juce::String error;
        telva().alignAdapter()->selectIntegration (makeBuiltInIntegration(), error);
        commands = std::make_unique<CommandsAround> (store, gate, bridge, telva());
        preparationJob = [this] (const orvantide::bridge::CommandRequest& request,
                                 const orvantide::bridge::LiveSession& changed,
                                 const juce::String& text)
        { commands->commands.runSessionUpdateJob (request, changed, text); };

        const auto answer = setAgain (reportedList());
        ASSERT_TRUE (answer.first) << answer.second;
        alignList();
    }

    /** A list change through the workflow, its preparation run as the program runs it. */
    std::pair<bool, juce::String> setAgain (const orvantide::bridge::LiveSession& reported)
    {
        orvantide::bridge::CommandRequest request;
        request.id = "setDubs-" + juce::String (++requests);
        request.cmd = "setDubs";
        request.sessionId = reported.sessionId;
        request.clips.resize ((size_t) reported.clipRangeCount());

        std::optional<std::pair<bool, juce::String>> answer;
        telva().handleLiveSessionUpdate (
            request,
            reported,
            [&answer] (const orvantide::bridge::LiveSession&, bool ok, const juce::String& text)
            { answer = std::make_pair (ok, text); });
        EXPECT_TRUE (orvtest::runMessageLoopUntil ([&answer] { return answer.has_value(); }, 30s));
        list = reported;
        return answer.value_or (std::make_pair (false, juce::String ("no answer")));
    }

    void alignList()
    {
        juce::String error;
        ASSERT_TRUE (gate.begin (
            AlignOperationGate::aligning, "align-" + juce::String (++requests), operationId, error))
            << error;
        const auto job = align (list);
        ASSERT_TRUE (job->ok) << job->error;
    }

    /** The Apply of every Dub of the list; the job as the commit command would read it. */
    std::shared_ptr<CommitJob> applyList (const juce::String& requestId)
    {
        AlignApplyStep step;
        step.list = list;
        step.tempo = 240.0; // a beat is a quarter second: each 1 s take fills its 4-beat clip
        step.requestId = requestId;
        step.projectPath = projectPath;
        step.job = std::make_shared<CommitJob>();
        juce::String error;
        EXPECT_TRUE (gate.begin (AlignOperationGate::committing, requestId, step.job->operationId, error))
            << error;
        telva().continueAlignApply (step);
        EXPECT_TRUE (step.job->done.wait (0));
        return step.job;
    }

    /** What Live is asked to put in; one Dub is asked for without a replacement list. */
    static std::vector<orvantide::bridge::ReplacementEntry> replacementsOf (const CommitJob& job)
    {
        if (! job.ok || ! job.replacements.empty())
            return job.replacements;

        orvantide::bridge::ReplacementEntry entry;
        entry.dubNumber = 1;
        entry.targetPath = job.commitPath;
        return { entry };
    }

    /** The Revert: one Dub through the commands, as Live's "revert" is served; several through
        the workflow's group Revert. */
    orvantide::bridge::CommandResponse revertList (const juce::String& id)
    {
        orvantide::bridge::CommandRequest request;
        request.id = id;
        request.cmd = "revert";
        request.lifecycleId = "life-1";
        request.projectPath = projectPath;
        orvantide::bridge::CommandResponse reply;

        if (list.extraDubs.empty())
        {
            commands->commands.serveRevert (request, list, reply);

            if (reply.ok)
            {
                orvantide::bridge::ReplacementEntry entry;
                entry.dubNumber = 1;
                entry.targetPath = reply.targetPath;
                reply.replacements = { entry };
            }

            return reply;
        }

        telva().revertPreparedDubs (request, list, reply);
        return reply;
    }

    /** Live puts each file in, in the order it was asked, and says so; true when every answer
        was settled as done. */
    bool liveReplaces (const std::vector<orvantide::bridge::ReplacementEntry>& replacements,
                       const juce::String& operation,
                       bool revert)
    {
        auto allDone = true;
        juce::StringArray asked;

        for (const auto& entry : replacements)
            asked.addArray ({ entry.targetPath, entry.backupPath, entry.commitPath });

        asked.removeEmptyStrings();
        live.receive (asked);

        for (const auto& entry : replacements)
        {
            live.replace (entry.dubNumber, entry.targetPath);

            orvantide::bridge::CommandRequest request;
            request.id = (revert ? "revertResult-" : "commitResult-") + juce::String (++requests);
            request.operationId = operation;
            request.dubNumber = entry.dubNumber;
            request.resultProvided = request.operationOk = true;
            request.clip = dubClip (list, entry.dubNumber);
            request.clip.filePath = entry.targetPath;
            orvantide::bridge::CommandResponse reply;
            const auto done = telva().finishReplacementResult (request, list, revert, reply);
            EXPECT_TRUE (done) << reply.error;
            allDone = allDone && done;
        }

        return allDone;
    }

    /** Dub n's record (its state, "" without one), its protected copy checked against the Dub. */
    juce::String stateOf (int dubNumber)
    {
        const auto file = telva().alignRecoveryFile (added, dubNumber);

        if (! file.existsAsFile())
            return {};

        RecoveryRecord record;
        juce::String error;
        EXPECT_EQ (RecoveryRecord::parse (file, record, error), RecoveryRecord::valid) << error;
        juce::MemoryBlock copy;
        EXPECT_TRUE (juce::File (record.preparedPath).loadFileAsData (copy));
        EXPECT_TRUE (copy == originals[dubNumber])
            << "the protected copy of Dub " << dubNumber << " is the Dub";
        return record.stateWord();
    }

    void TearDown() override
    {
        commands.reset();
        workflow.reset();
    }

    /** The Set saved in a Live Project on the home, so that the aligned Dubs and the reverted
        copies go into its media folder; made once, met again by a later run. */
    void useLiveProject()
    {
        const auto set = liveProject.getChildFile ("Song.als");
        ASSERT_TRUE (liveProject.getChildFile ("Ableton Project Info").createDirectory().wasOk());
        ASSERT_TRUE (set.existsAsFile() || set.replaceWithText ("set"));
        projectPath = set.getFullPathName();
    }

    /** The Live Project's media folder ("Samples/Imported"). */
    juce::File mediaFolder() const { return liveProject.getChildFile ("Samples").getChildFile ("Imported"); }

    /** The list as the user first set it, and as this run holds it. */
    orvantide::bridge::LiveSession added, list;
    std::map<int, juce::MemoryBlock> originals;
    LiveSide live{ juce::File (folder.path()).getChildFile ("live-side.json") };
    juce::File liveProject = juce::File (folder.path()).getChildFile ("Song Project");
    /** The Set's path for Apply and Revert; empty for an unsaved Set (TELVA keeps the files). */
    juce::String projectPath;
    std::unique_ptr<CommandsAround> commands;
};
} // namespace orvtest::telva
