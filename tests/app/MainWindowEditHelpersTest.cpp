// The KIVO actions the main window answers itself, through the simulated Live side: a device that
// holds the lease sends them to the window's bridge, and a simulated control-surface script
// answers (or not) on this test run's script port.

#include "LinkedWindowFixture.h"
#include "live/LiveScriptLink.h"
#include "live/LiveSideFolders.h"
#include "records/SharedTempoMap.h"
#include "sim/SimLease.h"
#include "sim/SimScript.h"
#include "support/JsonBuilders.h"

#include <gtest/gtest.h>

using namespace orvantide::records;
using namespace orvantide::shared;

using namespace std::chrono_literals;

namespace
{
using orvtest::object;

// Describes one clip for a tempo check. The track is fixed at 2, which the script's request is
// compared with later, and steady says whether the tempo stays the same under the clip.
juce::var tempoClip (const juce::String& name, double start, double length, bool steady)
{
    return object ({ { "name", name },
                     { "startBeats", start },
                     { "lengthBeats", length },
                     { "trackIndex", 2 },
                     { "steady", steady } });
}

// Wraps the clips as the request's payload. The product picks the wording of a refusal ("edit"
// speaks of KIVO, "align" of TELVA), and automated says whether the Set's tempo changes at all.
juce::var tempoCheck (const juce::String& product, bool automated, juce::Array<juce::var> clips)
{
    return object (
        { { "tempoCheck",
            object ({ { "product", product }, { "automated", automated }, { "clips", clips } }) } });
}

// Takes any value and not just numbers: the tests use it for lists of names and to slip texts in
// among track numbers.
juce::Array<juce::var> numbers (std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var> (values);
}

// Adds a tempo map, a journal and script limits to the linked window. Whatever a test changes in
// standIns reaches the window when it is next made, so such changes are followed by reopenAndLink.
struct MainWindowEditHelpers : public orvtest::LinkedWindowFixture
{
    orvtest::LiveSideFolders liveFolders; // no real Live files are read

    MainWindowEditHelpers()
        : LinkedWindowFixture ("helpers-device", "h", 15s)
    {
        // SetUp makes the window from standIns, so the map has to be in place by now. Member
        // initialisers run before this body, so sharedTempoMap already exists although it is
        // declared further down.
        standIns.tempoMap = sharedTempoMap;
    }

    void SetUp() override
    {
        // Checked before the window is opened, so a wrong port ends the test before anything is
        // sent to it.
        ASSERT_NE (ports.script, 47155) << "the tests never take the product's ports";
        ASSERT_NO_FATAL_FAILURE (openAndLink());
    }

    void openAndLink()
    {
        openWindow();
        // A fatal failure inside a called function ends just that function; this wrapper makes the
        // caller stop as well.
        ASSERT_NO_FATAL_FAILURE (linkDevice());

        // Some answers take seconds (a script that never answers): the device keeps its lease.
        device->startRenewing (200ms, 1000);
    }

    /** Makes the window again with the stand-ins as they are now, the device linked to it. */
    void reopenAndLink()
    {
        // Renewing stops first, since the window that the device is linked to goes next.
        // openAndLink then makes both again and starts the renewing anew.
        device->stopRenewing();
        window.reset();
        device.reset();
        ASSERT_NO_FATAL_FAILURE (openAndLink());
    }

    // Gives the whole runtime log as it is now. The tests mostly search it for a line with a
    // leading "\n", which ties the match to the start of an entry.
    juce::String log() const { return window->getDiagnostics().getRuntimeLog().copyText(); }

    /** The KIVO journal of the window's data root: the program's own store over this home. */
    juce::File journal() const { return SessionStore().editSessionsFolder(); }

    /** The Set's tempo map the window converts beats with (the test's, handed in). */
    std::shared_ptr<SharedTempoMap> sharedTempoMap = std::make_shared<SharedTempoMap>();
    // The same object that the window was handed, so a test can publish a map beforehand and see
    // afterwards what the window put there.
    SharedTempoMap& tempoMap() { return *sharedTempoMap; }

    bool bridgesExplanationShown() const { return window->getPanelHost()->wasBridgesExplanationShown(); }

    /** The window's script link waits within these limits from now on (the window is made
        again). */
    void useScriptLimits (const orvantide::live::LiveScriptLink::Limits& limits)
    {
        // Limits that the caller left alone keep their defaults. The window has to be made again
        // because the running one was built with the earlier limits.
        standIns.scriptLimits = limits;
        reopenAndLink();
    }

    // The two audio files that every saved record points to: a reply names prepared as the
    // original path and pending as the new one.
    juce::File prepared = juce::File (home.folder.path()).getChildFile ("audio/prepared.wav");
    juce::File pending = juce::File (home.folder.path()).getChildFile ("audio/pending.wav");

    /** Saves an Apply record of a Set into the window's KIVO journal. */
    void saveApply (const juce::String& operationId,
                    int track,
                    double start,
                    const juce::String& setPath,
                    const juce::String& warpRoute = {})
    {
        // Both files are written together on the first call, so looking for one is enough, and
        // later records share them.
        if (! prepared.existsAsFile())
        {
            orvtest::writeShortWav (prepared);
            orvtest::writeShortWav (pending);
        }

        // Operation id, track, start, Set path and warp route differ between records; the rest is
        // fixed. Records that share an operation id are told apart by track and start.
        EditRecoveryStore::SaveRequest r;
        r.sessionId = "edit-1";
        r.lifecycleId = "life-1";
        r.projectId = "project";
        r.operationId = operationId;
        // The state of an Apply that was begun and not finished, which the stopped-apply requests
        // list and settle.
        r.state = RecordState::pendingCommit;
        r.trackName = "Lead";
        r.clipName = "Vox";
        r.timeSigNumerator = 4;
        r.timeSigDenominator = 4;
        r.trackIndex = track;
        r.startBeats = start;
        r.lengthBeats = 4.0;
        r.preparedPath = prepared.getFullPathName();
        r.pendingPath = pending.getFullPathName();
        r.setPath = setPath;
        r.warpRoute = warpRoute;

        juce::String error;
        ASSERT_TRUE (EditRecoveryStore::saveRecord (journal(), r, error)) << error;
    }
};
} // namespace

//==============================================================================
// "editBridgesAdd"

TEST_F (MainWindowEditHelpers, BridgesAddedByTheScriptComeBackWithItsWholeReply)
{
    // Listens before the request goes out, so the window finds a script that answers.
    orvsim::SimScript script (ports.script);
    ASSERT_TRUE (script.isOpen());

    // Tracks that are no integers are skipped with their names.
    const auto reply = send ("editBridgesAdd",
                             object ({ { "bridgesAdd",
                                         object ({ { "tracks", numbers ({ 1, "x", 3 }) },
                                                   { "names", numbers ({ "Bass", "Keys", "Vox" }) },
                                                   { "trackCount", 6 } }) } }));
    EXPECT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
    EXPECT_EQ (reply["state"].toString(), "added");
    ASSERT_TRUE (reply["bridges"].isObject());
    // "x" is dropped together with "Keys", its partner at the same position, so "Vox" still
    // belongs to track 3.
    EXPECT_EQ (juce::JSON::toString (reply["bridges"]["added"], true), "[1, 3]");

    // No waiting is needed: the reply has already come back, so the script must have received the
    // request before.
    const auto asked = script.waitForRequest ("bridges_add", 0ms);
    ASSERT_TRUE (asked.has_value());
    EXPECT_EQ (juce::JSON::toString ((*asked)["tracks"], true), "[1, 3]");
    EXPECT_EQ (juce::JSON::toString ((*asked)["names"], true), "[\"Bass\", \"Vox\"]");
    EXPECT_EQ ((int) (*asked)["trackCount"], 6);

    // The count is 2 and not 3, because the entry that was no integer is gone before the request
    // is logged.
    EXPECT_TRUE (log().contains ("\nBridges for 2 track(s): 2 added, 0 skipped, 0 failed, ")) << log();
    // The explanation may come up after the reply, so the message loop has to run before it can be
    // seen.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([this] { return bridgesExplanationShown(); }, 5s));

    // At most 16 tracks are sent; names that do not match the tracks one by one are left out.
    juce::Array<juce::var> many;
    // Twenty tracks go in with a single name, which breaks both rules at once: 16 tracks are left
    // and the names are dropped altogether.
    for (int i = 0; i < 20; ++i)
        many.add (i);

    send ("editBridgesAdd",
          object ({ { "bridgesAdd", object ({ { "tracks", many }, { "names", numbers ({ "One" }) } }) } }));
    const auto capped = script.waitForRequest ("bridges_add", 1s);
    ASSERT_TRUE (capped.has_value());
    EXPECT_EQ ((*capped)["tracks"].size(), 16);
    EXPECT_FALSE ((*capped).hasProperty ("names"));
    // The second request gave no track count, and none is made up for the script.
    EXPECT_FALSE ((*capped).hasProperty ("trackCount"));
}

TEST_F (MainWindowEditHelpers, WithoutAScriptBridgesAreNotAddedAndTheLogSaysSo)
{
    // Nothing answers on the script's port: a short wait says so as well as the program's 6 s.
    standIns.bridgesLimitMs = 300;
    // The shorter limit takes effect with the window made here, not with the one that SetUp
    // opened.
    ASSERT_NO_FATAL_FAILURE (reopenAndLink());
    const auto reply =
        send ("editBridgesAdd", object ({ { "bridgesAdd", object ({ { "tracks", numbers ({ 4 }) } }) } }));
    EXPECT_FALSE ((bool) reply["ok"]);
    EXPECT_EQ (reply["state"].toString(), "no-script");
    // With no answer there is nothing to pass on, so the field is absent; an older script's
    // refusal does carry one, with its error.
    EXPECT_FALSE (reply.hasProperty ("bridges"));
    EXPECT_TRUE (log().contains ("\nBridges for 1 track(s): no answer from the script")) << log();
    EXPECT_FALSE (bridgesExplanationShown());

    // No track at all asks nothing.
    const auto empty = send (
        "editBridgesAdd", object ({ { "bridgesAdd", object ({ { "tracks", numbers ({ "a" }) } }) } }), 3s);
    // "a" is no integer, so no track is left. The state is the same as for a silent script, and
    // the count of 0 in the log is what tells the two cases apart.
    EXPECT_EQ (empty["state"].toString(), "no-script");
    EXPECT_TRUE (log().contains ("\nBridges for 0 track(s): no answer from the script"));
}

TEST_F (MainWindowEditHelpers, AnOlderScriptAddsNoBridges)
{
    orvsim::SimScript script (ports.script);
    // The script does answer here, but it gives a lower version than the window accepts for adding
    // bridges.
    script.setIdentity ("orvantide", "1.1.0");

    const auto reply =
        send ("editBridgesAdd", object ({ { "bridgesAdd", object ({ { "tracks", numbers ({ 0 }) } }) } }));
    EXPECT_FALSE ((bool) reply["ok"]);
    EXPECT_EQ (reply["state"].toString(), "no-script");
    // The state matches that of a silent script, so this error is how Live's side learns that a
    // script is there but too old.
    EXPECT_EQ (reply["bridges"]["error"].toString(), "old-script");
    // Waits a little, so that a request that was merely late would still be caught.
    EXPECT_FALSE (script.waitForRequest ("bridges_add", 200ms).has_value());
}

//==============================================================================
// "editTempoCheck"

TEST_F (MainWindowEditHelpers, ASetWithoutTempoAutomationPlaysAtOneTempoWithoutAskingTheScript)
{
    // A script is ready to answer, so an empty command list later shows that the window chose not
    // to ask.
    orvsim::SimScript script (ports.script);
    // Leaves a map with a tempo change in place: the second value rises by 2.0 over the first four
    // beats and by 1.5 over the next four. The check must clear it, or later conversions would use
    // a stale map.
    tempoMap().publish (orvedit::TempoMap::fromEntries ({ { 0.0, 0.0 }, { 4.0, 2.0 }, { 8.0, 3.5 } }),
                        "test");

    const auto reply =
        send ("editTempoCheck", tempoCheck ("edit", false, { tempoClip ("Vox", 8.0, 4.0, false) }));
    EXPECT_TRUE ((bool) reply["ok"]);
    EXPECT_EQ (reply["state"].toString(), "one-tempo");
    EXPECT_FALSE (reply.hasProperty ("tempoMap"));
    EXPECT_TRUE (script.commands().empty());
    // One tempo is published as a map without segments, which replaces the one put there above.
    EXPECT_TRUE (tempoMap().get()->segments.empty());
    EXPECT_EQ (tempoMap().getSource(), "one tempo");
    // The clip starts at beat 8 and lasts 4, which gives the 12.00. The script is logged as not
    // connected because it was not asked, although it is listening.
    EXPECT_TRUE (log().contains ("\nTempo for KIVO (1 clip(s) to beat 12.00): one-tempo; automated no, "
                                 "steady no, script not-connected, read one-tempo"))
        << log();
}

TEST_F (MainWindowEditHelpers, AcrossATempoChangeWithoutAScriptTheClipIsRefused)
{
    // Nothing answers on the script's port: a short probe says so as well as the program's.
    orvantide::live::LiveScriptLink::Limits limits;
    // Just the probe is shortened; the other limits keep their defaults.
    limits.probeLimitMs = 100;
    ASSERT_NO_FATAL_FAILURE (useScriptLimits (limits));

    // The steady clip comes first, so the refusal has to pick out "Vox" by its flag and not by its
    // place in the list. One unsteady clip is enough for "steady no", and the later end, 4 + 8,
    // gives beat 12.
    const auto kivo =
        send ("editTempoCheck",
              tempoCheck (
                  "edit", true, { tempoClip ("Intro", 0.0, 4.0, true), tempoClip ("Vox", 4.0, 8.0, false) }));
    EXPECT_FALSE ((bool) kivo["ok"]);
    EXPECT_EQ (kivo["state"].toString(), "refuse-tempo-change");
    EXPECT_EQ (kivo["error"].toString(),
               "Vox plays across a tempo change, and KIVO needs the Orvantide control surface in Live to "
               "keep its timing there. "
               "Clips where the tempo stays the same work as usual.");
    EXPECT_TRUE (log().contains (
        "\nTempo for KIVO (2 clip(s) to beat 12.00): refuse-tempo-change; automated yes, steady no, "
        "script not-connected, read no-script (script not-connected)"))
        << log();

    // Without a name the message falls back to "This Dub", and the product "align" brings in
    // TELVA's wording.
    const auto telva =
        send ("editTempoCheck", tempoCheck ("align", true, { tempoClip ("", 0.0, 4.0, false) }));
    EXPECT_EQ (telva["error"].toString(),
               "This Dub plays across a tempo change. TELVA needs the Orvantide control surface in Live to "
               "line it up there.");

    // Steady clips pass with one tempo even when the map cannot be read.
    const auto steady =
        send ("editTempoCheck", tempoCheck ("edit", true, { tempoClip ("Vox", 0.0, 4.0, true) }));
    // The Set's tempo is automated here too, so it is the clip's steady flag that lets it through
    // without a map.
    EXPECT_TRUE ((bool) steady["ok"]);
    EXPECT_EQ (steady["state"].toString(), "one-tempo");
}

TEST_F (MainWindowEditHelpers, TheRefusalSaysWhatToDoWhenTheInstalledScriptNeedsALiveRestart)
{
    // The installed script is current while an older one answers: Live must be restarted.
    liveFolders.installScript ("1.2.0-br11");
    // Answers as 1.1.0 while the installed folder holds a newer script, and that difference is
    // what the watch reports as needs-restart.
    orvsim::SimScript script (ports.script);
    script.setIdentity ("orvantide", "1.1.0");

    // The script watch steps on at once and then often: the test waits for its report.
    orvantide::live::LiveScriptLink::Limits limits;
    limits.watchIntervalMs = 50;
    ASSERT_NO_FATAL_FAILURE (useScriptLimits (limits));
    // The request further down must not be sent before the watch has logged its finding, because
    // the refusal takes its advice from it.
    ASSERT_NO_FATAL_FAILURE (pingAsLive());
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([this] { return log().contains ("\nLive script: needs-restart"); }, 8s))
        << log();

    const auto reply =
        send ("editTempoCheck", tempoCheck ("edit", true, { tempoClip ("Vox", 4.0, 4.0, false) }));
    // Same refusal as with no script at all, with the restart advice added between its sentences.
    EXPECT_EQ (reply["error"].toString(),
               "Vox plays across a tempo change, and KIVO needs the Orvantide control surface in Live to "
               "keep its timing there. "
               "Restart Live once to finish installing Orvantide. Clips where the tempo stays the same work "
               "as usual.");
    // The older script is not asked to read the map, so the refusal does not depend on a failed
    // read.
    EXPECT_FALSE (script.waitForRequest ("tempo_map_start", 0ms).has_value());
}

TEST_F (MainWindowEditHelpers, TheScriptsMapIsPublishedAndSentBack)
{
    orvsim::SimScript script (ports.script);
    // The entries change their slope at beat 4, and the clip below runs from beat 2 to beat 6, so
    // it plays across the change.
    script.setTempoMap (juce::JSON::parse (R"({"method":"map","sources":["automation"],"ms":7,
                                                "entries":[[0,0],[4,2],[8,3.5]],"sig":[3,4]})"),
                        2,
                        1);

    const auto reply =
        send ("editTempoCheck", tempoCheck ("edit", true, { tempoClip ("Vox", 2.0, 4.0, false) }));
    EXPECT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
    EXPECT_EQ (reply["state"].toString(), "map");
    // The id sent to the device is the version of the shared map, so both sides name the same
    // published map.
    EXPECT_EQ ((int) reply["tempoMap"]["id"], (int) tempoMap().getVersion());
    EXPECT_GE (reply["tempoMap"]["segments"].size(), 1);
    EXPECT_EQ (tempoMap().getSource(), "script");

    const auto start = script.waitForRequest ("tempo_map_start", 0ms);
    ASSERT_TRUE (start.has_value());
    // The clip ends at 2 + 4 = 6, and the 4 beats added to it make 10.
    EXPECT_EQ ((double) (*start)["to"], 10.0) << "4 beats past the clips' end";
    EXPECT_EQ ((int) (*start)["edited"]["track"], 2);
    EXPECT_EQ ((double) (*start)["edited"]["start"], 2.0);
    EXPECT_TRUE (log().contains ("): map; automated yes, steady no, script connected, read map (")) << log();
}

TEST_F (MainWindowEditHelpers, ARefusedOrFailedReadIsSaidInThePlainestWords)
{
    orvsim::SimScript script (ports.script);
    // The answer reads this text by reference, so changing it below changes the script's next
    // reply without setting a new answer.
    juce::String reason = "needs_stop";
    script.setAnswer (
        "tempo_map_start",
        [&reason] (const juce::var&) {
            return object ({ { "ok", false }, { "reason", reason }, { "error", "Live is playing" } });
        });

    const auto stop =
        send ("editTempoCheck", tempoCheck ("align", true, { tempoClip ("Vox", 0.0, 4.0, false) }));
    // needs_stop has a state of its own because the user can act on it; the other reason tried
    // below ends as a failed read.
    EXPECT_EQ (stop["state"].toString(), "refuse-needs-stop");
    EXPECT_EQ (stop["error"].toString(),
               "Stop Live, then press Align again. Your Set's tempo changes, and I check it under the clip "
               "while Live is stopped.");

    reason = "busy";
    const auto failed =
        send ("editTempoCheck", tempoCheck ("edit", true, { tempoClip ("", 0.0, 4.0, false) }));
    EXPECT_EQ (failed["state"].toString(), "refuse-tempo-read");
    EXPECT_EQ (failed["error"].toString(),
               "KIVO couldn't read your Set's tempo in time, so this clip didn't open. Press Edit again.");
    // The user's message leaves out the script's reason and error text, so the log is where both
    // can be found.
    EXPECT_TRUE (log().contains ("read failed (busy: Live is playing)")) << log();
}

//==============================================================================
// "editStoppedApplies", "editStoppedSettle"

TEST_F (MainWindowEditHelpers, TheStoppedAppliesOfASavedSetOrTheCountOfUnsavedOnes)
{
    const auto setFile = juce::File (home.folder.path()).getChildFile ("Sets/Song.als");
    // Creates the Sets folder along with the file, so the request below names a Set that exists on
    // disk.
    ASSERT_TRUE (setFile.create().wasOk());
    saveApply ("editCommit-1", 1, 8.0, setFile.getFullPathName(), R"({"route":"consolidate"})");
    // A Set without a file is recorded under this fixed text, so two such records cannot be traced
    // to different Sets.
    saveApply ("editCommit-2", 3, 0.0, "(unsaved)");
    saveApply ("editCommit-3", 4, 0.0, "(unsaved)");

    const auto saved = send ("editStoppedApplies", object ({ { "projectPath", setFile.getFullPathName() } }));
    ASSERT_TRUE ((bool) saved["ok"]) << juce::JSON::toString (saved);
    // The two unsaved records are in the journal but are not counted when a saved Set asks.
    EXPECT_EQ ((int) saved["stopped"]["unsaved"], 0);
    ASSERT_EQ (saved["stopped"]["clips"].size(), 1);
    const auto entry = saved["stopped"]["clips"][0];
    EXPECT_EQ (entry["operationId"].toString(), "editCommit-1");
    EXPECT_EQ (entry["state"].toString(), "pendingCommit");
    EXPECT_FALSE ((bool) entry["finished"]);
    EXPECT_EQ ((int) entry["trackIndex"], 1);
    EXPECT_EQ ((double) entry["startBeats"], 8.0);
    EXPECT_EQ (entry["originalPath"].toString(), prepared.getFullPathName());
    EXPECT_EQ (entry["newPath"].toString(), pending.getFullPathName());
    // The route was saved as JSON text and comes back as an object that can be read by field.
    EXPECT_EQ (entry["warpRoute"]["route"].toString(), "consolidate");

    // An empty path means that the asking Set is unsaved. It gets the number of unsaved records
    // and no clips.
    const auto unsaved = send ("editStoppedApplies", object ({ { "projectPath", "" } }));
    ASSERT_TRUE ((bool) unsaved["ok"]);
    EXPECT_EQ ((int) unsaved["stopped"]["unsaved"], 2);
    EXPECT_EQ (unsaved["stopped"]["clips"].size(), 0);
}

TEST_F (MainWindowEditHelpers, StoppedClipsAreSettledHeldOrSkippedOneByOne)
{
    // No such file exists: the journal compares the path with the one in its records, so any text
    // that matches will do.
    const auto setPath = juce::String ("/Sets/Song.als");
    // Both records carry the same operation id, so a settled clip has to be found by its track and
    // start as well.
    saveApply ("editCommit-7", 1, 8.0, setPath);
    saveApply ("editCommit-7", 2, 0.0, setPath);

    // Without an operation id or a list nothing is settled, and Live's side is told what is missing.
    const auto refused =
        send ("editStoppedSettle",
              object ({ { "stopped",
                          object ({ { "operationId", "" }, { "clips", juce::Array<juce::var>() } }) } }));
    EXPECT_FALSE ((bool) refused["ok"]);
    EXPECT_EQ (refused["error"].toString(), "stopped.operationId is required.");
    const auto noList = send ("editStoppedSettle",
                              object ({ { "stopped", object ({ { "operationId", "editCommit-7" } }) } }));
    EXPECT_FALSE ((bool) noList["ok"]);
    EXPECT_EQ (noList["error"].toString(), "stopped.clips is required.");
    // Two records are still there, so neither refused request changed the journal.
    EXPECT_EQ (EditRecoveryStore::commitRecordsForSet (journal(), setPath).size(), 2u);

    // One clip for each case: the first matches the record at track 1 beat 8, the second asks for
    // its record to be left alone, and the third matches none.
    const juce::Array<juce::var> clips{
        object ({ { "outcome", "back" }, { "trackIndex", 1 }, { "startBeats", 8.0 } }),
        object ({ { "outcome", "skipped" }, { "trackIndex", 2 } }),
        object ({ { "outcome", "kept" }, { "trackIndex", 9 }, { "startBeats", 1.0 } })
    };
    const auto settled =
        send ("editStoppedSettle",
              object ({ { "stopped", object ({ { "operationId", "editCommit-7" }, { "clips", clips } }) } }));
    // The answer is ok although one clip had no record; that failure is told in the log alone.
    EXPECT_TRUE ((bool) settled["ok"]);

    const auto left = EditRecoveryStore::commitRecordsForSet (journal(), setPath);
    // "back" removed the record at track 1, which leaves the one that was skipped.
    ASSERT_EQ (left.size(), 1u) << "the settled clip's record ended";
    EXPECT_EQ (left[0].trackIndex, 2);
    EXPECT_EQ (left[0].state, RecordState::pendingCommit) << "a skipped clip is left as it was";
    EXPECT_TRUE (log().contains ("\nKIVO: settleClipRecord: no record of editCommit-7 at track 9 beat 1"))
        << "the walk goes on past a failure";

    // Any other outcome holds the clip: its record becomes uncertain.
    const juce::Array<juce::var> failed{ object (
        { { "outcome", "failed" }, { "trackIndex", 2 }, { "startBeats", 0.0 } }) };
    // Names the record that was skipped before, at track 2 beat 0, which is still pending and can
    // therefore be held now.
    EXPECT_TRUE ((bool) send (
        "editStoppedSettle",
        object (
            { { "stopped", object ({ { "operationId", "editCommit-7" }, { "clips", failed } }) } }))["ok"]);
    const auto held = EditRecoveryStore::commitRecordsForSet (journal(), setPath);
    // Holding keeps the record in the journal under its new state, where settling would have ended
    // it.
    ASSERT_EQ (held.size(), 1u);
    EXPECT_EQ (held[0].state, RecordState::uncertain);
}
