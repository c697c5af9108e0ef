// The main view's status pages built from the program's state: the snapshot, the overview and
// troubleshooting facts, the activity pages with their problem slots, the Live connection line
// and the session summaries, and the KIVO integration status for Live's side. No window: the
// view records what it is given.

#include "../AppTestSupport.h"
#include "app/status/StatusPages.h"
#include "sim/SimLease.h"
#include "support/JsonBuilders.h"
#include "ui/OverviewStatus.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvantide::live;
using namespace orvantide::plugins;

using orvantide::app::DiagnosticsFeed;
using orvantide::app::GuardedSteps;
using orvantide::app::LiveLink;
using orvantide::app::StatusPages;
using orvantide::messages::StatusBoard;
using orvantide::messages::StatusLevel;

namespace
{
// Keeps every model in the order it came, so a test can look at the latest one or find out whether
// a refresh happened at all.
struct RecordingView final : public orvantide::app::StatusPagesView
{
    std::vector<orvantide::ui::OverviewModel> overviews;
    std::vector<orvantide::ui::DiagnosticsModel> problems;
    std::vector<orvantide::ui::ActivityModel> alignPages, editPages;
    struct ClipRow
    {
        juce::String name, detail;
        // -1 means the row was never set, which differs from the 0.0 that is handed over when no
        // clip is open.
        double seconds = -1.0;
    } clipRow;
    int connectionState = -1;
    juce::String connectionText;
    // Counted separately because a repeated line leaves the state and text above unchanged and
    // would otherwise go unnoticed.
    int connectionLines = 0;

    void setOverview (const orvantide::ui::OverviewModel& model) override { overviews.push_back (model); }
    void setProblems (const orvantide::ui::DiagnosticsModel& model) override { problems.push_back (model); }
    void setAlignActivity (const orvantide::ui::ActivityModel& model) override
    {
        alignPages.push_back (model);
    }
    void setEditActivity (const orvantide::ui::ActivityModel& model) override { editPages.push_back (model); }
    void setEditClipRow (const juce::String& name, const juce::String& detail, double seconds) override
    {
        clipRow = { name, detail, seconds };
    }
    void setLiveConnection (int state, const juce::String& text) override
    {
        connectionState = state;
        connectionText = text;
        ++connectionLines;
    }

    /** Every model and connection line handed over so far. */
    size_t handedOver() const
    {
        // Calls of setEditClipRow() are not counted, so a refresh has to show up through one of
        // the other five setters.
        return overviews.size() + problems.size() + alignPages.size() + editPages.size()
               + (size_t) connectionLines;
    }
};

// Builds a compatible record whose id comes from the name: "VocAlign Pro" becomes
// "integration.test.vocalignpro.vst3". Tests that spell such an id out rely on this form. Product
// 0 is a TELVA aligner and 1 a KIVO editor.
IntegrationRecord integration (std::uint8_t product, const juce::String& name, IntegrationState state)
{
    IntegrationRecord record;
    record.product = product;
    record.name = name;
    record.integrationId = "integration.test." + name.removeCharacters (" ").toLowerCase() + ".vst3";
    record.state = state;
    record.compatibility = IntegrationCompatibility::compatible;
    return record;
}

// The confirmed flags keep their defaults; a test that needs clips confirmed by Live sets them
// itself.
orvantide::bridge::LiveSession sessionWithGuide (const juce::String& guideName, bool withDub)
{
    orvantide::bridge::LiveSession session;
    session.hasGuide = true;
    session.guide.name = guideName;
    session.hasDub = withDub;
    session.dub.name = withDub ? "Dub take" : "";
    return session;
}

// The fixture plays both owners: the pages take their window facts from facts and report the
// edit-session flag into allowed. The declaration order matters, since diagnostics uses steps,
// link uses both, and pages uses the board, link, diagnostics and view. Destruction runs in
// reverse, so pages goes before everything it refers to.
struct StatusPagesTest : public ::testing::Test, public LiveLink::Owner, public StatusPages::Owner
{
    orvtest::TemporaryHome home;
    juce::File settings = juce::File (home.folder.path()).getChildFile ("settings");
    GuardedSteps steps;
    DiagnosticsFeed diagnostics{ steps, {} };
    LiveLink link{ steps, diagnostics, *this };
    // A clock that stands still, so the time of a problem can be compared exactly.
    juce::int64 nowMs = 1'000'000;
    StatusBoard board{ {}, [this] { return nowMs; } };
    RecordingView view;
    StatusPages::WindowFacts facts;
    std::vector<bool> allowed;
    std::unique_ptr<StatusPages> pages;
    juce::StringArray trayLines;

    // The pages are made first because the board's callbacks dereference them. The callbacks reach
    // them through the member each time, so they also work after makePages() has replaced the
    // object.
    void SetUp() override
    {
        makePages();
        board.useMenuLine ([this]
                           { return orvantide::ui::productStatusLine (pages->describeIntegrations()); });
        board.onPagesToRefresh (
            [this] (bool both)
            {
                // The TELVA page is refreshed on every request, the KIVO page only when both are
                // asked for.
                pages->refreshAlignActivity();
                if (both)
                    pages->refreshEditActivity();
            });
        board.onMenuStatusChanged ([this] (const juce::String& line) { trayLines.add (line); });
    }

    // Called a second time, this acts like a restart of the program: the new object starts from
    // the same settings folder and board. It is constructed before the old one is destroyed.
    void makePages()
    {
        pages = std::make_unique<StatusPages> (board, link, diagnostics, view, *this, settings);
    }

    /** Live connected with both products' plug-ins and the Bridge: setup can be complete. */
    void everythingSetUp()
    {
        // The facts below are only stored. A test still has to refresh the pages or change the
        // status before they are shown.
        board.setLiveConnected (true);
        facts.liveRunning = true;
        facts.integrations = { integration (0, "VocAlign Pro", IntegrationState::supported),
                               integration (1, "Melodyne", IntegrationState::ready) };
        facts.editBridgeInstalled = true;
        facts.bridgeBundleFound = true;
        facts.bridgeHeard = true;
    }

    // At least one page must have been recorded. The reference is good only until the next
    // refresh, because adding to the vector may move its elements.
    const orvantide::ui::ActivityModel& lastAlignPage() const { return view.alignPages.back(); }

    void liveConnectionLost (const juce::String&) override {}
    void livePinged (bool) override {}
    void linkListeningAgain() override {}
    StatusPages::WindowFacts windowFacts() override { return facts; }
    void allowNewEditSessions (bool allow) override { allowed.push_back (allow); }
};
} // namespace

TEST_F (StatusPagesTest, AStatusAtEachLevelReachesTheTrayLineAndTheTelvaPage)
{
    everythingSetUp();
    // The setup may already have sent tray lines; clearing them lets the counts below stand for
    // the three status changes alone.
    trayLines.clear();

    board.setStatus (StatusLevel::activity, "Lining up Dub 1 of 2");
    ASSERT_FALSE (view.alignPages.empty());
    EXPECT_EQ (lastAlignPage().headline, "Lining up Dub 1 of 2");
    EXPECT_EQ (trayLines.size(), 1);

    board.setStatus (StatusLevel::problem, "Guide and Dub use different sample rates.");
    EXPECT_EQ (lastAlignPage().lastProblem, "Guide and Dub use different sample rates.");
    EXPECT_EQ (lastAlignPage().lastProblemTime, nowMs);
    EXPECT_NE (lastAlignPage().headline, "Lining up Dub 1 of 2") << "a problem clears the activity line";

    board.setStatus (StatusLevel::plain, "Ready");
    EXPECT_EQ (lastAlignPage().lastProblem, "Guide and Dub use different sample rates.")
        << "the page's state did not change, so the problem stays";
    EXPECT_EQ (trayLines.size(), 3);
    // For a plain status the tray shows the line supplied through useMenuLine(), so the third
    // entry is compared with that and not with "Ready".
    EXPECT_EQ (trayLines[2], orvantide::ui::productStatusLine (pages->describeIntegrations()));
}

TEST_F (StatusPagesTest, AProblemIsDroppedOnceItsPageShowsAnotherState)
{
    board.setLiveConnected (true);
    pages->updateLiveConnectionStatus (sessionWithGuide ("Lead vocal", false));
    board.setStatus (StatusLevel::problem, "Select a Dub in Live.");
    EXPECT_EQ (lastAlignPage().lastProblem, "Select a Dub in Live.");

    // No session is passed, so the page is rebuilt from the one handed over last and its state
    // stays the same.
    pages->refreshAlignActivity();
    EXPECT_EQ (lastAlignPage().lastProblem, "Select a Dub in Live.") << "same state, shown again";

    // Only the Guide's name differs, from "Lead vocal" to "Second vocal", which is enough to count
    // as another state.
    pages->updateLiveConnectionStatus (sessionWithGuide ("Second vocal", false));
    EXPECT_TRUE (lastAlignPage().lastProblem.isEmpty()) << "another Guide is another state";
    EXPECT_TRUE (board.lastProblem (false).text.isEmpty()) << "the slot was emptied";

    // A KIVO problem sits in its own slot and page.
    board.setProductProblem ("KIVO-LIVE-CLOSED", "KIVO lost Live.", {});
    ASSERT_FALSE (view.editPages.empty());
    EXPECT_EQ (view.editPages.back().lastProblem, "KIVO lost Live.");
    EXPECT_TRUE (lastAlignPage().lastProblem.isEmpty());
}

TEST_F (StatusPagesTest, TheSnapshotReadsTheIntegrationsAndLiveAsThePartsSay)
{
    // Being registered for Sets makes Live launchable only while it is not running, so the same
    // fact gives both answers here.
    facts.liveRegisteredForSets = true;
    EXPECT_TRUE (pages->describeIntegrations().liveLaunchable);
    facts.liveRunning = true;
    EXPECT_FALSE (pages->describeIntegrations().liveLaunchable) << "Live already runs";

    // The same state is judged by product: an unsupported version still counts for the aligner but
    // not for the editor. The search therefore passes over Melodyne and settles on RePitch.
    facts.integrations = { integration (1, "Melodyne", IntegrationState::unsupportedVersion),
                           integration (0, "VocAlign Pro", IntegrationState::unsupportedVersion),
                           integration (1, "RePitch", IntegrationState::supported) };
    auto s = pages->describeIntegrations();
    EXPECT_TRUE (s.alignSupported) << "a TELVA aligner of another version is usable";
    EXPECT_EQ (s.alignPluginName, "VocAlign Pro");
    EXPECT_TRUE (s.editSupported);
    EXPECT_EQ (s.editPluginName, "RePitch") << "a KIVO editor of another version is not";

    facts.integrations = { integration (0, "Sync Vx", IntegrationState::ready) };
    // With an aligner problem on the board the snapshot names VocAlign, although the list holds
    // only Sync Vx.
    board.setAlignerProblem ("VocAlign could not be loaded", "Reinstall VocAlign.");
    s = pages->describeIntegrations();
    EXPECT_EQ (s.alignPluginName, "VocAlign");
    EXPECT_FALSE (s.alignProblem.isEmpty());

    // An empty session would normally give a waiting or setup stage; the aligner's problem takes
    // its place.
    pages->updateLiveConnectionStatus (orvantide::bridge::LiveSession{});
    EXPECT_EQ (view.alignPages.back().sessionText, "VocAlign could not be loaded") << "the stage";
}

TEST_F (StatusPagesTest, TheConnectionLineTheStageAndTheTelvaSummary)
{
    // One row gives the board's flag, whether Live runs and the session, followed by the two texts
    // expected from them.
    struct Case
    {
        bool connected, liveRunning;
        orvantide::bridge::LiveSession session;
        const char* connection;
        const char* stage;
    };
    // The rows follow setup from start to end: Live closed, Live open without the device, then
    // connected with no clip, with a Guide, and with both clips.
    const Case cases[] = {
        { false, false, {}, "Ableton Live is not open", "Waiting for Ableton Live" },
        { false, true, {}, "Add the Orvantide device", "Waiting for the Orvantide device" },
        { true, true, {}, "Connected to Live", "Set Guide" },
        { true, true, sessionWithGuide ("Lead", false), "Connected to Live", "Add Dub" },
        { true, true, sessionWithGuide ("Lead", true), "Connected to Live", "Ready to align" },
    };

    for (const auto& c : cases)
    {
        // The board's flag and the facts must be in place before the update, which reads them
        // together with the session.
        board.setLiveConnected (c.connected);
        facts.liveRunning = c.liveRunning;
        pages->updateLiveConnectionStatus (c.session);

        EXPECT_EQ (view.connectionState, c.connected ? 1 : 0) << c.stage;
        EXPECT_EQ (view.connectionText, c.connection) << c.stage;
        EXPECT_EQ (lastAlignPage().sessionText, c.stage);
        // No engine is chosen and no clip is confirmed in these rows, hence "None" and "pending"
        // at every stage. endsWith() also requires the TELVA summary to close the report while no
        // KIVO session is open.
        EXPECT_TRUE (diagnostics.buildFailureDiagnostics().endsWith (
            "\n\nTELVA session:\nStage: " + juce::String (c.stage)
            + "\nIntegration: None\nState revision: 0\nM4L acknowledgement: pending"))
            << diagnostics.buildFailureDiagnostics();
    }

    // Both clips confirmed by Live: the engine is named and the device has acknowledged.
    facts.alignIntegrationId = StatusPages::builtInEngineId;
    // The page shows the built-in engine by its display name, while the diagnostics keep the raw
    // id and version.
    facts.alignIntegrationVersion = "1.0.0";
    auto confirmed = sessionWithGuide ("Lead", true);
    // Both clips have to be confirmed here; this turns the acknowledgement from "pending" to
    // "current", makes the session ready and empties the waiting text.
    confirmed.guide.confirmed = confirmed.dub.confirmed = true;
    pages->updateLiveConnectionStatus (confirmed);
    EXPECT_EQ (lastAlignPage().pluginName, "Built-in (beta)");
    EXPECT_TRUE (lastAlignPage().sessionReady);
    EXPECT_TRUE (lastAlignPage().waitingText.isEmpty());
    EXPECT_TRUE (diagnostics.buildFailureDiagnostics().endsWith (
        "Integration: orvantide.engine.align 1.0.0\nState revision: 0\nM4L acknowledgement: current"));
}

TEST_F (StatusPagesTest, APingRefreshesThePagesOnlyWhenItChangedWhatTheyShow)
{
    everythingSetUp();
    facts.bridgeHeard = false; // the Set's Bridges then come from the pings
    auto& bridge = link.bridge();
    bridge.resetRuntimeStatus ("helper-0123456789abcdef0123456789abcdef");

    // Live's device pings; the bridge tells the link, and the link the pages.
    const auto ping = [&] (const juce::String& liveVersion, int bridgesInSet)
    {
        // The two facts that vary between pings travel in the request's extra object: Live's
        // version and the number of Bridges in the Set.
        const auto extra =
            orvtest::object ({ { "liveVersion", liveVersion }, { "editBridgesInSet", bridgesInSet } });
        // The datagram is handed to the bridge directly, so no socket is needed. The order
        // matters: the bridge takes in the new facts first, then the link is told, and only then
        // do the pages compare them with what they last showed.
        bridge.handleDatagram (orvsim::deviceRequestText ("ping", "p", "", "device-1", extra));
        link.bridgePingHandler();
        pages->showLivePing();
    };

    struct Step
    {
        const char* what;
        std::function<void()> before;
        const char* liveVersion;
        int bridgesInSet;
        bool refreshed;
    };
    // Each row starts from what the previous one left, so their order is part of the test. Once
    // the version is 12.3.2 it stays so, and a later refresh can come only from the change its row
    // names.
    const Step steps[] = {
        { "the first ping", {}, "12.3.1", 0, true },
        { "the same ping", {}, "12.3.1", 0, false },
        { "the same ping once more", {}, "12.3.1", 0, false },
        { "another Live version", {}, "12.3.2", 0, true },
        { "a Bridge added in the Set", {}, "12.3.2", 1, true },
        { "the runtime status changed between pings",
          [&]
          { bridge.setEditIntegrationStatus ("integration.test.melodyne.vst3", "Melodyne", 7, true, {}); },
          "12.3.2",
          1,
          true },
        { "the connection lost and shown",
          [&]
          {
              // The loss is shown before the count is taken, so its own output is not mistaken for
              // the ping's. The refresh expected from this row is the return from lost to
              // connected.
              link.bridgeErrorHandler ("Live went away.",
                                       orvantide::live::LiveBridgeServer::ErrorKind::connection);
              pages->showLiveConnection();
          },
          "12.3.2",
          1,
          true },
        { "pinging on", {}, "12.3.2", 1, false },
    };

    for (const auto& step : steps)
    {
        if (step.before)
            step.before();

        // Read after the preparation and before the ping, so only what the ping itself hands over
        // is measured.
        const auto before = view.handedOver();
        ping (step.liveVersion, step.bridgesInSet);
        // One refresh hands over several models, so the test asks only whether the count grew, not
        // by how much.
        EXPECT_EQ (view.handedOver() > before, step.refreshed) << step.what;
        // These hold for the rows without a refresh too, since the view then still has the lines
        // from an earlier ping.
        EXPECT_EQ (view.connectionText, "Connected to Live") << step.what;
        EXPECT_EQ (lastAlignPage().sessionText, "Set Guide") << step.what;
        EXPECT_TRUE (board.isLiveConnected()) << step.what;
    }

    // What the last refresh showed is what a full refresh shows now.
    const auto shown = view.overviews.back();
    // Taken as a copy, because the full refresh below adds new models and back() would then mean
    // one of those.
    const auto technical = view.problems.back().technicalText;
    pages->updateLiveConnectionStatus();
    EXPECT_EQ (view.problems.back().technicalText, technical);
    EXPECT_EQ (view.overviews.back().headline, shown.headline);
    EXPECT_EQ (view.overviews.back().liveState, shown.liveState);
    EXPECT_EQ (view.overviews.back().bridgeState, shown.bridgeState);
    // bridgeHeard is still false, so this answer can come only from the Bridge count of 1 in the
    // last pings.
    EXPECT_TRUE (pages->describeIntegrations().bridgeOnTrack);
    EXPECT_EQ (pages->describeIntegrations().liveVersion, "12.3.2");
}

TEST_F (StatusPagesTest, TheSetupMarkerIsWrittenTheFirstTimeSetupIsCompleteAndNeverAgain)
{
    const auto marker = settings.getChildFile (StatusPages::setupDoneFileName);
    // With no fact set, a refresh must neither write the marker nor report setup as done.
    pages->refreshSetupStatus();
    EXPECT_FALSE (marker.exists());
    EXPECT_FALSE (pages->isSetupDone());

    everythingSetUp();
    pages->refreshSetupStatus();
    ASSERT_TRUE (marker.existsAsFile());
    EXPECT_TRUE (pages->isSetupDone());
    const auto written = marker.loadFileAsString();
    // The pattern is a date and time down to milliseconds, such as 2000-01-02T03:04:05.678, with
    // anything after it. The backslashes keep two question marks and a dash from forming a
    // trigraph.
    EXPECT_TRUE (written.matchesWildcard ("???\?-?\?-??T??:??:??.???*", false)) << written;
    EXPECT_FALSE (written.containsAnyOf ("\r\n"));
    // Equal first and last positions mean that the setup line is not repeated in the log.
    EXPECT_EQ (diagnostics.getRuntimeLog().copyText().indexOf ("\n[Setup] Every setup step is done."),
               diagnostics.getRuntimeLog().copyText().lastIndexOf ("\n[Setup] Every setup step is done."));

    // The replaced text reveals a second write. Setup is then broken and completed again, so the
    // pages pass through the moment of completion once more.
    ASSERT_TRUE (marker.replaceWithText ("kept"));
    board.setLiveConnected (false);
    pages->refreshSetupStatus();
    everythingSetUp();
    pages->refreshSetupStatus();
    EXPECT_EQ (marker.loadFileAsString(), "kept") << "written once";

    // No refresh follows, so the answer has to come from the file on disk. Its text is "kept"
    // rather than a date, so the content need not be a time.
    makePages();
    EXPECT_TRUE (pages->isSetupDone()) << "read from the marker at start";
}

TEST_F (StatusPagesTest, TheTroubleshootingPageGetsTheRuntimeFacts)
{
    // The troubleshooting text itself comes through the diagnostics publisher: a refresh, which
    // every ping makes, no longer builds it again.
    diagnostics.appendRuntimeLog ("\nhello from the log");
    pages->refreshSetupStatus();

    ASSERT_FALSE (view.problems.empty());
    // This bridge has neither been reset nor pinged, which gives the unstarted lifecycle, revision
    // 0 and a waiting device. The exact comparison also shows that the log line added above is not
    // part of this text.
    EXPECT_EQ (
        view.problems.back().technicalText,
        "Platform 1.2.0\nProtocol 1\nRuntime lifecycle runtime-unstarted\nState revision 0\nDevice waiting");
    EXPECT_FALSE (view.overviews.empty());
}

TEST_F (StatusPagesTest, TheKivoPageShowsTheOpenSessionAndItsSummary)
{
    pages->refreshEditActivity();
    EXPECT_EQ (view.editPages.back().note, "Not editing");
    EXPECT_TRUE (view.clipRow.name.isEmpty());
    // The recorder starts at -1, so 0.0 proves that the row was actively cleared.
    EXPECT_EQ (view.clipRow.seconds, 0.0);

    facts.edit.open = true;
    facts.edit.clipName = "Vox";
    // This is the id that integration() derives from "Melodyne", which lets the page find the
    // plug-in's name in the list. The summary in the diagnostics shows the id itself with the
    // version.
    facts.edit.editorIntegrationId = "integration.test.melodyne.vst3";
    facts.edit.editorVersion = "5.4";
    facts.edit.sessionId = "s-1";
    // Without all Bridges connected the summary reads "missing / dry" and the state is dry as
    // well.
    facts.edit.allBridgesConnected = false;
    facts.edit.lengthSeconds = 2.5;
    facts.integrations = { integration (1, "Melodyne", IntegrationState::ready) };
    pages->refreshEditActivity();

    const auto& page = view.editPages.back();
    // No track name was given in the facts, so the page says "Unknown" for it.
    EXPECT_EQ (page.clipSummary, "Track: Unknown\nClip: Vox");
    EXPECT_EQ (page.pluginName, "Melodyne");
    EXPECT_EQ (view.clipRow.name, "Vox");
    EXPECT_EQ (view.clipRow.seconds, 2.5);
    EXPECT_TRUE (diagnostics.buildFailureDiagnostics().endsWith (
        "\n\nKIVO session:\nIntegration: integration.test.melodyne.vst3 5.4\nSession: s-1\nBridge: missing / "
        "dry\nState: dry"));
}

TEST_F (StatusPagesTest, TheKivoIntegrationStatusForLiveFollowsTheChosenEditor)
{
    facts.editEngineExists = true;
    // With an engine but no chosen editor, Live's side gets an explanation and an empty id, and
    // new edit sessions are switched off.
    pages->publishEditIntegrationStatus();
    auto status = link.bridge().runtimeStatus().editIntegration;
    EXPECT_EQ (status.message, "No qualified KIVO editor is ready for new sessions.");
    EXPECT_TRUE (status.integrationId.empty());
    ASSERT_EQ (allowed.size(), 1u);
    EXPECT_FALSE (allowed.back());

    // Once an editor is chosen, its id is published both as the integration in use and as the
    // preferred one, and new sessions are allowed.
    facts.chosenEditor = integration (1, "Melodyne", IntegrationState::ready);
    facts.chosenEditor->qualifiedVersion = "5.4.2";
    pages->publishEditIntegrationStatus();
    status = link.bridge().runtimeStatus().editIntegration;
    EXPECT_EQ (status.integrationId, "integration.test.melodyne.vst3");
    EXPECT_EQ (status.preferredIntegrationId, "integration.test.melodyne.vst3");
    EXPECT_EQ (status.moduleState, ModuleState::ready);
    ASSERT_EQ (allowed.size(), 2u);
    EXPECT_TRUE (allowed.back());

    // The chosen editor is still set, so the missing engine alone is what stops the call to
    // allowNewEditSessions().
    facts.editEngineExists = false;
    pages->publishEditIntegrationStatus();
    EXPECT_EQ (allowed.size(), 2u) << "without an edit engine there is no flag to set";
}

TEST (StatusPagesSignature, RowsTheBlockedFlagAndTheHeadline)
{
    orvantide::ui::ActivityModel model;
    model.steps = { { "Dubs", "Set", "", 0 }, { "Align", "Next step", "", 1 } };
    model.headline = "Ready to align.";
    // Each row gives its label, its value and its state, closed by a semicolon; the headline
    // follows after a bar. The empty third field of a step leaves no trace.
    EXPECT_EQ (StatusPages::describeHoldState (model), "Dubs|Set|0;Align|Next step|1;|Ready to align.");

    model.attention = true;
    // Rows passed separately come before the model's own steps, and attention adds "blocked"
    // between the last row and the bar.
    EXPECT_EQ (StatusPages::describeHoldState (model, { { "Guide", "Lead", 1 } }),
               "Guide|Lead|1;Dubs|Set|0;Align|Next step|1;blocked|Ready to align.");
}

TEST (StatusPagesSignature, ChangesWithEveryShownPart)
{
    orvantide::ui::ActivityModel model;
    model.headline = "Waiting for Live";
    // Without rows or the blocked mark the bar remains, so the headline always has the same place
    // in the text.
    EXPECT_EQ (StatusPages::describeHoldState (model), "|Waiting for Live");

    model.steps.push_back ({ "Guide", "Done", "", 0 });
    // The third field is filled here to show that it stays out of the signature: a change in it
    // alone does not count as another state.
    model.steps.push_back ({ "Dub", "Now", "ignored", 1 });
    model.attention = true;
    EXPECT_EQ (StatusPages::describeHoldState (model), "Guide|Done|0;Dub|Now|1;blocked|Waiting for Live");

    auto changed = model;
    // Only the number at the end of the row changes, from "Dub|Now|1" to "Dub|Now|0", and that has
    // to be enough to tell the two apart.
    changed.steps[1].state = 0;
    EXPECT_NE (StatusPages::describeHoldState (changed), StatusPages::describeHoldState (model));
}

TEST (StatusPagesUpdates, TheUpdatesPageGetsTheCheckersStatus)
{
    orvantide::updates::UpdateStatus status;
    auto model = StatusPages::updateStatusModel (status);
    EXPECT_EQ (model.state, 0);
    EXPECT_LE (model.lastCheckedMs, 0) << "never checked";

    // State 2 is an update on offer, the one case here in which the version and the requirements
    // are passed on.
    status.state = 2;
    status.version = "1.3.0";
    status.summary = "Faster Apply.";
    // The page receives only the fact that there are notes, not the address.
    status.notesUrl = "https://example.invalid/notes";
    status.minimumOs = "Windows 10";
    status.minimumLive = "Live 12.3";
    status.lastSuccess = juce::Time (1'700'000'000'000);
    model = StatusPages::updateStatusModel (status);
    EXPECT_EQ (model.latestVersion, "1.3.0");
    EXPECT_EQ (model.summary, "Faster Apply.");
    EXPECT_TRUE (model.hasReleaseNotes);
    EXPECT_EQ (model.requirements, "Needs Windows 10 or later and Live 12.3 or later.");
    EXPECT_EQ (model.lastCheckedMs, 1'700'000'000'000);

    // The status keeps all its texts and only the state changes, so the empty fields below come
    // from the state and not from missing data.
    status.state = 1;
    model = StatusPages::updateStatusModel (status);
    EXPECT_TRUE (model.latestVersion.isEmpty() && model.requirements.isEmpty())
        << "only for an update on offer";
    EXPECT_FALSE (model.checksOff);

    // A fresh status, so that nothing from the offer above can affect the result. Having no
    // address turns the checks off and leaves the state at 0.
    orvantide::updates::UpdateStatus off;
    off.noAddress = true;
    model = StatusPages::updateStatusModel (off);
    EXPECT_TRUE (model.checksOff);
    EXPECT_EQ (model.state, 0);
}

TEST_F (StatusPagesTest, OutsideWordsInTheSessionSummariesCannotForgeALine)
{
    facts.edit.open = true;
    facts.edit.clipName = "Vox";
    // Each of these values carries a line break followed by one of the summary's own labels, which
    // would read as an extra line if the break were kept.
    facts.edit.sessionId = "s-1\r\nSession: forged";
    facts.edit.editorVersion = "5.4\nBridge: connected";
    facts.alignIntegrationId = "integration.x\r\nStage: Applied";
    // This one call brings both summaries up to date, so all three planted values reach the
    // report.
    pages->updateLiveConnectionStatus (orvantide::bridge::LiveSession{});

    const auto lines = juce::StringArray::fromLines (diagnostics.buildFailureDiagnostics());
    int sessionLines = 0, bridgeLines = 0, stageLines = 0;
    // Only a label at the start of a line counts. The planted words may stay in the report as long
    // as they sit inside the line of the value they came with.
    for (const auto& line : lines)
    {
        sessionLines += line.startsWith ("Session: ") ? 1 : 0;
        bridgeLines += line.startsWith ("Bridge: ") ? 1 : 0;
        stageLines += line.startsWith ("Stage: ") ? 1 : 0;
    }
    EXPECT_EQ (sessionLines, 1);
    EXPECT_EQ (bridgeLines, 1);
    EXPECT_EQ (stageLines, 1);
    // The carriage return and line feed together become a single space, which joins the planted
    // words to the real session line.
    EXPECT_TRUE (lines.contains ("Session: s-1 Session: forged")) << lines.joinIntoString ("|");
}

TEST_F (StatusPagesTest, TheTelvaPageOffersTheAlignersWindowWhileItHoldsTheGuideAndDubs)
{
    everythingSetUp();
    // The aligner is in use but its window is not offered yet, so the first refresh has to give an
    // empty label.
    facts.alignIntegrationId = facts.integrations[0].integrationId;

    pages->refreshAlignActivity();
    EXPECT_EQ (lastAlignPage().alignerEditorLabel, "");

    // The label needs both the offer and an aligner in use. "VocAlign Pro" is shortened to its
    // first word for it.
    facts.alignerEditorOffered = true;
    pages->refreshAlignActivity();
    EXPECT_EQ (lastAlignPage().alignerEditorLabel, "Show VocAlign") << "the aligner's first word";

    // The offer stays on here, so the missing id alone removes the label.
    facts.alignIntegrationId.clear();
    pages->refreshAlignActivity();
    EXPECT_EQ (lastAlignPage().alignerEditorLabel, "") << "no aligner in use";
}

// The two link failures the status pages report: each files its problem under its tag, with the
// detail in the runtime log; a lost connection also drops the board's Live flag.
TEST_F (StatusPagesTest, ALostConnectionAndAFailedDeviceLeaseFileTheirProblemsAndLogLines)
{
    everythingSetUp();
    // The link has had no ping in this test; the board's flag was set directly by
    // everythingSetUp(), so the two differ until the loss is reported.
    ASSERT_FALSE (link.isLiveSeen());

    // This is the pages' own method, not the empty override of the same name in the fixture.
    pages->liveConnectionLost ("socket closed");
    EXPECT_FALSE (board.isLiveConnected()) << "Live is no longer seen";
    EXPECT_NE (view.connectionState, 1);
    EXPECT_EQ (board.lastProblem (false).logTag, "BRIDGE-CONNECTION");
    EXPECT_TRUE (board.lastProblem (false).text.startsWith ("Live connection was lost."));

    pages->reportDeviceLeaseFailure ("port busy");
    EXPECT_EQ (board.getStatusLevel(), StatusLevel::problem);
    EXPECT_TRUE (board.getStatusText().startsWith ("TELVA could not start its device lease."));
    // Both failures use the TELVA slot, so the second problem replaces the first there, while the
    // runtime log keeps the detail of each.
    EXPECT_EQ (board.lastProblem (false).logTag, "DEVICE-LEASE");

    const auto log = diagnostics.getRuntimeLog().copyText();
    EXPECT_TRUE (log.contains ("\n[BRIDGE-CONNECTION] socket closed")) << log;
    EXPECT_TRUE (log.contains ("\n\n[DEVICE-LEASE] port busy")) << log;
}
