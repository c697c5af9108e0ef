/*
 * Checks how the plug-in records of discovery and of the editor search become the aligner and
 * editor for new work, the model the settings page shows, and the editor list of a bridge reply.
 * Each test puts records into two fakes that one IntegrationChoices keeps reading, so changing a
 * fake between two calls plays the part of a search that moves on. The choices object also carries
 * state from call to call, such as pending ids, the search summary and the deadlines, which makes
 * the order of steps inside a test matter. The page model is built through one helper that sets
 * the clock and the busy flag and collects the log.
 */
#include "app/integrations/IntegrationChoices.h"

#include "align/engine/BuiltInAlignAdapter.h"

#include "fakes/FakePluginDiscovery.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::app;
using namespace orvantide::plugins;

namespace
{
using orvtest::installedIntegration;
namespace ids = integrationids;

// A record's product and the index into the fake's saved defaults use the same numbers, so
// defaults[edit] holds the saved editor and defaults[align] the saved aligner.
constexpr std::uint8_t align = 0, edit = 1;
// Ids in the form discovery uses. The editor search gives its finds ids of another form, beginning
// with "ara.", so the same plug-in has a different id in each source.
const juce::String melodyne = "integration.celemony.melodyne.vst3";
const juce::String rePitch = "integration.synchroarts.repitch.vst3";
const juce::String vovious = "integration.vovious.vovious.vst3";

// GoogleTest builds a new fixture for every TEST_F, so no pending id, summary or deadline passes
// from one test to the next.
struct IntegrationChoicesTest : public ::testing::Test
{
    // Both fakes stand before choices because members are built in this order and destroyed in
    // reverse: choices takes them in its constructor and reads them again on later calls, so they
    // have to outlive it.
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    IntegrationChoices choices{ discovery, editorSearch };
    // Filled through the callback that build() passes on. It is not emptied between builds, so a
    // test that compares the whole list also checks that the earlier builds logged nothing.
    juce::StringArray log;
    orvtest::TemporaryFolder temporary;

    // Builds the page model for a chosen moment. A test passes now to stand before or after a
    // deadline, or to fix the minute in the summary text; where time plays no part the real clock
    // will do.
    orvantide::ui::PluginSettingsModel build (bool editBusy = false,
                                              juce::int64 now = juce::Time::currentTimeMillis())
    {
        return choices.buildModel ({ now, editBusy, [this] (const juce::String& text) { log.add (text); } });
    }

    /** A bundle folder that exists, as the editor search needs. */
    juce::String bundle (const juce::String& name)
    {
        // A VST3 bundle may be a folder, so an empty folder with the right suffix is enough here.
        // The same name gives the same path again, which lets a test use one bundle for two
        // records.
        const auto folder = juce::File (juce::String (temporary.path())).getChildFile (name + ".vst3");
        folder.createDirectory();
        return folder.getFullPathName();
    }

    // Turns an empty optional into a word of its own, so that "nothing chosen" can be compared and
    // printed like an id.
    static juce::String idOf (const std::optional<IntegrationRecord>& record)
    {
        return record.has_value() ? record->integrationId : juce::String ("(none)");
    }
};

// Keeps the order and any doubles, so comparing the joined ids checks the sequence of the choices
// as well as their content.
juce::StringArray idsOf (const std::vector<orvantide::ui::PluginChoice>& list)
{
    juce::StringArray result;
    for (const auto& choice : list)
        result.add (choice.id);
    return result;
}
} // namespace

// Changes one field at a time in a record that passes, so each row shows what that field alone
// does to the answer.
TEST_F (IntegrationChoicesTest, UsableAlignersAreKnownAraPluginsThatAreInstalled)
{
    const auto base =
        installedIntegration (ids::vocAlignPro, align, IntegrationState::supported, "VocAlign Pro");
    // The unchanged record has to pass first: otherwise the rows that expect false could pass for
    // a reason that has nothing to do with their own change.
    EXPECT_TRUE (isUsableAligner (base));

    struct Case
    {
        const char* what;
        std::function<void (IntegrationRecord&)> change;
        bool usable;
    };

    // The accepted states are more than ready and supported: a version not yet tested is still
    // usable, while experimental and loadFailed are not.
    const Case cases[] = {
        { "ready", [] (IntegrationRecord& r) { r.state = IntegrationState::ready; }, true },
        { "a version not yet tested",
          [] (IntegrationRecord& r) { r.state = IntegrationState::unsupportedVersion; },
          true },
        { "experimental", [] (IntegrationRecord& r) { r.state = IntegrationState::experimental; }, false },
        { "load failed", [] (IntegrationRecord& r) { r.state = IntegrationState::loadFailed; }, false },
        { "no ARA", [] (IntegrationRecord& r) { r.araCapable = false; }, false },
        { "no path", [] (IntegrationRecord& r) { r.path = {}; }, false },
        { "a KIVO record", [] (IntegrationRecord& r) { r.product = edit; }, false },
        { "an unknown id", [] (IntegrationRecord& r) { r.integrationId = "integration.other.vst3"; }, false },
        { "Sync Vx", [] (IntegrationRecord& r) { r.integrationId = ids::syncVx; }, true },
    };

    for (const auto& c : cases)
    {
        // A new copy for each row keeps the change of one row out of the next.
        auto record = base;
        c.change (record);
        EXPECT_EQ (isUsableAligner (record), c.usable) << c.what;
    }

    // This question takes an optional. An empty one gives false, the built-in engine gives true
    // although no installed plug-in stands behind it, and an editor gives false even when it is
    // supported.
    EXPECT_FALSE (isKnownAlignerChoice (std::nullopt));
    EXPECT_TRUE (isKnownAlignerChoice (orvantide::align::makeBuiltInIntegration()));
    EXPECT_FALSE (isKnownAlignerChoice (
        installedIntegration (melodyne, edit, IntegrationState::supported, "Melodyne")));
}

// Follows the choice while the list and the saved default change. A usable saved default wins,
// then an installed aligner that may be taken unasked, then the built-in engine, and that last
// step waits for the end of the search.
TEST_F (IntegrationChoicesTest, TheAlignerForNewWork)
{
    const auto pro =
        installedIntegration (ids::vocAlignPro, align, IntegrationState::supported, "VocAlign Pro");
    const auto seven =
        installedIntegration (ids::vocAlign7, align, IntegrationState::unsupportedVersion, "VocAlign 7");
    const auto syncVx = installedIntegration (ids::syncVx, align, IntegrationState::supported, "Sync Vx");

    // An empty list means "not known yet" at this point. Answering with the built-in engine now
    // could start new work on it shortly before a plug-in is found.
    EXPECT_EQ (idOf (choices.chosenAlignIntegration()), "(none)") << "nothing before discovery finished";

    // The record is put in without finishing the run. It is not taken, as it counts only when
    // saved as the default, and the fallback is not taken either, as the run still goes on.
    discovery.state = DiscoveryRunState::started;
    discovery.discovered = { syncVx };
    EXPECT_EQ (idOf (choices.chosenAlignIntegration()), "(none)") << "Sync Vx only as the saved default";

    // The same single record, but after the run: the answer goes from none to the built-in engine,
    // so the end of the run is what lets the fallback in.
    discovery.finishRunWith ({ syncVx });
    EXPECT_EQ (idOf (choices.chosenAlignIntegration()), ids::builtInEngine);

    // pro comes first and is supported, seven is a version not yet tested, and still seven is
    // chosen. Neither the place in the list nor the better state decides between the two.
    discovery.finishRunWith ({ pro, seven, syncVx });
    EXPECT_EQ (idOf (choices.chosenAlignIntegration()), ids::vocAlign7);

    // Saving its id is enough to put the record that was passed over so far ahead of both others.
    discovery.defaults[align] = ids::syncVx;
    EXPECT_EQ (idOf (choices.chosenAlignIntegration()), ids::syncVx);

    // The built-in engine can be the saved default as well and then wins over installed plug-ins.
    // The ASSERT ends the test on an empty optional, because the checks after it dereference it.
    discovery.defaults[align] = ids::builtInEngine;
    const auto builtIn = choices.chosenAlignIntegration();
    ASSERT_TRUE (builtIn.has_value());
    EXPECT_EQ (builtIn->name, "Built-in");
    EXPECT_EQ (builtIn->state, IntegrationState::ready);

    // A saved default that is no longer usable falls back, while the page still shows it.
    discovery.defaults[align] = ids::vocAlignStandard;
    discovery.finishRunWith ({ pro });
    EXPECT_EQ (idOf (choices.chosenAlignIntegration()), ids::vocAlignPro);
    // Keep the two answers apart: chosenAlignIntegration() is what new work would use,
    // alignDefault is the id that was saved, and here they differ.
    EXPECT_EQ (build().alignDefault, ids::vocAlignStandard);
}

// Four records go in. The doubled one counts once and the editor is left out, so two remain, and
// the built-in engine makes three.
TEST_F (IntegrationChoicesTest, AlignChoicesEndWithTheBuiltInEngine)
{
    auto untested =
        installedIntegration (ids::vocAlign7, align, IntegrationState::unsupportedVersion, "VocAlign 7");
    auto pro = installedIntegration (ids::vocAlignPro, align, IntegrationState::supported, "VocAlign Pro");
    discovery.finishRunWith (
        { untested,
          pro,
          pro,
          installedIntegration (melodyne, edit, IntegrationState::supported, "Melodyne") });

    const auto model = build();
    // An ASSERT, since the lines below index up to [2] and would read past the end of a shorter
    // list.
    ASSERT_EQ (model.alignChoices.size(), 3u);
    // An untested version is offered like the others, and only its label carries the warning. Id
    // and label are checked together by comparing the whole choice.
    EXPECT_EQ (model.alignChoices[0],
               (orvantide::ui::PluginChoice{ ids::vocAlign7, "VocAlign 7  (not yet tested)" }));
    EXPECT_EQ (model.alignChoices[1], (orvantide::ui::PluginChoice{ ids::vocAlignPro, "VocAlign Pro" }));
    EXPECT_EQ (model.alignChoices[2],
               (orvantide::ui::PluginChoice{ ids::builtInEngine, "Built-in (no plug-in needed)" }));
    EXPECT_EQ (model.alignDefault, ids::vocAlign7) << "no saved default: the first choice";
    // This label is filled when the built-in engine is the sole entry: empty with the three
    // choices here, set after the run below that finds nothing.
    EXPECT_TRUE (model.onlyAlignChoiceLabel.isEmpty());

    discovery.finishRunWith ({});
    EXPECT_EQ (build().onlyAlignChoiceLabel, "Built-in (no plug-in needed)");
}

// Merges discovery's editors with the finds of the editor search. Of the five finds two are kept:
// one lies at a path discovery already has, one is an aligner, and one points to a folder that
// does not exist.
TEST_F (IntegrationChoicesTest, EditorSearchAddsOnlyEditorsDiscoveryDidNotClaim)
{
    // This path goes into the discovery record and into the first find. Their ids differ, so the
    // path is what shows that both are one plug-in.
    const auto melodynePath = bundle ("Melodyne");
    discovery.finishRunWith (
        { installedIntegration (melodyne, edit, IntegrationState::supported, "Melodyne", melodynePath) });

    // The last value of an entry tells whether the user added the editor by hand. It is true for
    // the third entry alone, which comes back as a custom source further down.
    editorSearch.found = {
        { "ara.celemony.melodyne",
          "Melodyne",
          "Celemony",
          "5.4",
          melodynePath,
          "MelodyneARA",
          false }, // same path
        { "ara.synchroarts.vocalignpro",
          "VocAlign Pro",
          "Synchro Arts",
          "6.0",
          bundle ("VocAlignPro"),
          "VocAlign",
          false },
        { "ara.acme.tuner", "Tuner", "Acme", "2.0", bundle ("Tuner"), "TunerARA", true },
        { "ara.synchroarts.repitch",
          "RePitch",
          "Synchro Arts",
          "2.0.102",
          bundle ("RePitch"),
          "RePitch",
          false },
        { "ara.gone.gone", "Gone", "Gone", "1.0", "/no/such/Gone.vst3", "GoneARA", false },
    };

    const auto editors = choices.editorIntegrations();
    juce::StringArray listed;
    for (const auto& record : editors)
        listed.add (record.integrationId);

    // Discovery's editor comes first, then the kept finds in the order of the search. The checks
    // by index below rely on that order.
    EXPECT_EQ (listed.joinIntoString (","), melodyne + ",ara.acme.tuner,ara.synchroarts.repitch");

    const auto& tuner = editors[1];
    EXPECT_EQ (tuner.product, edit);
    EXPECT_TRUE (tuner.araCapable);
    // A searched editor is reported as supported even when nobody tested it. The warning is in the
    // untested flag and the failure text, so code that looks at the state alone would miss it.
    EXPECT_EQ (tuner.state, IntegrationState::supported);
    EXPECT_EQ (tuner.source, IntegrationSource::custom) << "added by hand";
    EXPECT_TRUE (tuner.untested);
    EXPECT_EQ (tuner.qualifiedVersion, "2.0");
    EXPECT_EQ (tuner.failure, "Not tested by Orvantide. It may not work as expected.");

    // Being tested and being in the usual place are two separate facts. For this editor failure
    // holds a note, not an error: the record stays usable.
    const auto& repitch = editors[2];
    EXPECT_FALSE (repitch.untested) << "the catalog knows RePitch";
    EXPECT_EQ (repitch.source, IntegrationSource::automatic);
    EXPECT_EQ (repitch.failure, "A tested editor, found outside its usual location.");

    // Once discovery has a usable RePitch of its own, the searched copy is not added again.
    discovery.finishRunWith (
        { installedIntegration (melodyne, edit, IntegrationState::supported, "Melodyne", melodynePath),
          installedIntegration (rePitch, edit, IntegrationState::ready, "RePitch", bundle ("RePitchOwn")) });
    // The list is used a second time, so it has to be emptied, or the joined text would begin with
    // the ids of the first call.
    listed.clear();
    for (const auto& record : choices.editorIntegrations())
        listed.add (record.integrationId);
    // Discovery's copy lies in another folder than the searched one, so the rule about equal paths
    // can't be what removes the find. Here the two are matched as the same plug-in.
    EXPECT_EQ (listed.joinIntoString (","), melodyne + "," + rePitch + ",ara.acme.tuner");
}

// Adds one source after the other and leaves the earlier ones set: first usable record, saved
// default, requested editor, explicit editor. Each step therefore shows that the new source
// outranks those before it.
TEST_F (IntegrationChoicesTest, TheEditorForKivo)
{
    // This state is not usable by itself, so the record is passed over although it stands first in
    // the list.
    auto candidate = installedIntegration (melodyne, edit, IntegrationState::detectedUnqualified, "Melodyne");
    const auto usableRePitch = installedIntegration (rePitch, edit, IntegrationState::supported, "RePitch");
    const auto usableVovious = installedIntegration (vovious, edit, IntegrationState::ready, "Vovious");
    discovery.finishRunWith ({ candidate, usableRePitch, usableVovious });

    EXPECT_EQ (idOf (choices.chosenEditEditor()), rePitch) << "the first usable editor";

    discovery.defaults[edit] = vovious;
    EXPECT_EQ (idOf (choices.chosenEditEditor()), vovious) << "the saved default";

    choices.setPendingRequestedEditor (rePitch);
    EXPECT_EQ (idOf (choices.chosenEditEditor()), rePitch) << "what the Live Set asked for";

    // An explicit choice lifts the rule about usable states: the record that was skipped above is
    // now taken.
    choices.setPendingExplicitEditor (melodyne);
    EXPECT_EQ (idOf (choices.chosenEditEditor()), melodyne) << "the user's explicit qualification candidate";

    // defaults[edit] still names an editor, but with an empty list there is no record for it.
    // Unlike the aligner, the editor has no built-in engine to fall back on, so the answer is
    // none.
    discovery.finishRunWith ({});
    choices.setPendingExplicitEditor ({});
    choices.setPendingRequestedEditor ({});
    EXPECT_EQ (idOf (choices.chosenEditEditor()), "(none)");
}

// Building the model is more than a read: after a finished run it also drops an explicit id that
// the list no longer offers, both in choices and through discovery's selection.
TEST_F (IntegrationChoicesTest, AnExplicitEditorNoLongerOfferedIsClearedOnceDiscoveryFinished)
{
    auto candidate = installedIntegration (melodyne, edit, IntegrationState::supported, "Melodyne");
    discovery.finishRunWith (
        { candidate, installedIntegration (rePitch, edit, IntegrationState::supported, "RePitch") });

    choices.setPendingExplicitEditor (melodyne);
    auto model = build();
    EXPECT_EQ (model.editDefault, melodyne);
    EXPECT_TRUE (model.editDefaultExplicit);
    EXPECT_EQ (choices.pendingExplicitEditor(), melodyne) << "the id stays pending";

    choices.setPendingExplicitEditor ("integration.gone.vst3");
    // While the run goes on the list may be incomplete, so dropping the missing id now could throw
    // away a valid choice. No write to the selection may happen yet either.
    discovery.state = DiscoveryRunState::inspecting;
    model = build();
    EXPECT_EQ (choices.pendingExplicitEditor(), "integration.gone.vst3") << "kept while discovery runs";
    EXPECT_TRUE (discovery.selectionsSet.isEmpty());

    discovery.state = DiscoveryRunState::finished;
    // The fake now turns the write down. The pending id is dropped all the same, and the refusal
    // goes to the log.
    discovery.refuseSelection = true;
    model = build();
    EXPECT_TRUE (choices.pendingExplicitEditor().isEmpty());
    EXPECT_EQ (discovery.selectionsSet, juce::StringArray{ "" });
    // Three models were built and one line was logged, as the first two had nothing to clear.
    EXPECT_EQ (log,
               juce::StringArray{ "KIVO qualification selection clear failed: The KIVO qualification "
                                  "selection could not be saved.\n" });
    EXPECT_FALSE (model.editDefaultExplicit);
    EXPECT_EQ (model.editDefault, melodyne) << "the first usable editor";
}

// Mixes a record that failed to load, a supported one and a searched editor, and checks which are
// offered and how the default follows the list.
TEST_F (IntegrationChoicesTest, EditChoicesAndTheirDefault)
{
    const auto tunerPath = bundle ("Tuner");
    auto rePitchRecord = installedIntegration (rePitch, edit, IntegrationState::supported, "RePitch");
    rePitchRecord.qualifiedVersion = "2.0.109";
    discovery.finishRunWith (
        { installedIntegration (melodyne, edit, IntegrationState::loadFailed, "Melodyne"), rePitchRecord });
    editorSearch.found = { { "ara.acme.tuner", "Tuner", "Acme", "2.0", tunerPath, "TunerARA", true } };

    // A searched editor can be the saved default too, under the id the search gave it.
    discovery.defaults[edit] = "ara.acme.tuner";
    auto model = build();
    EXPECT_EQ (idsOf (model.editChoices).joinIntoString (","), rePitch + ",ara.acme.tuner");
    // CharPointer_UTF8 is needed because juce::String expects plain ASCII when it is built from a
    // char literal.
    EXPECT_EQ (model.editChoices[0].label,
               juce::String (juce::CharPointer_UTF8 ("RePitch \xc2\xb7 2.0.109")));
    EXPECT_EQ (model.editChoices[1].label,
               juce::String (juce::CharPointer_UTF8 ("Tuner \xc2\xb7 2.0  (untested)")));
    EXPECT_EQ (model.editDefault, "ara.acme.tuner");
    EXPECT_TRUE (model.editDefaultLabel.isEmpty()) << "no status row for a searched editor";

    // Two editors can be chosen, but this list holds only the one from the editor search. The
    // discovery record is not repeated here.
    ASSERT_EQ (model.foundEditors.size(), 1u);
    EXPECT_EQ (model.foundEditors[0].id, "ara.acme.tuner");
    EXPECT_EQ (model.foundEditors[0].version, "2.0");
    EXPECT_TRUE (model.foundEditors[0].untested);
    EXPECT_TRUE (model.foundEditors[0].addedByHand);

    // This id is in neither source, so the model falls back to the first offered editor. That one
    // comes from discovery, so its label is filled this time.
    discovery.defaults[edit] = "integration.not.offered";
    model = build();
    EXPECT_EQ (model.editDefault, rePitch) << "an unoffered default is dropped";
    EXPECT_EQ (model.editDefaultLabel, juce::String (juce::CharPointer_UTF8 ("RePitch \xc2\xb7 2.0.109")));
}

// The rows come from the statuses and not from the discovered list: no run is finished here, and
// all three records still get a row.
TEST_F (IntegrationChoicesTest, IntegrationRowsDescribeEachStatus)
{
    auto custom = installedIntegration (melodyne, edit, IntegrationState::ready, "Melodyne");
    custom.qualifiedVersion = "5.4.2.6";
    custom.source = IntegrationSource::custom;
    custom.launchVisible = true;
    custom.failure = "The bundle does not contain Melodyne";

    auto experimental = installedIntegration (vovious, edit, IntegrationState::experimental, "Vovious");
    experimental.launchVisible = true;

    auto notDetected =
        installedIntegration (ids::vocAlign7, align, IntegrationState::notDetected, "VocAlign 7");
    notDetected.description.version = "";

    discovery.statuses = { custom, experimental, notDetected };
    const auto model = build();
    ASSERT_EQ (model.integrations.size(), 3u);

    // The failure is reworded for the user: discovery's text about the content of the bundle
    // becomes a sentence about the location.
    const auto& row = model.integrations[0];
    EXPECT_EQ (row.integrationId, melodyne);
    EXPECT_EQ (row.version, "5.4.2.6");
    EXPECT_EQ (row.state, "ready");
    EXPECT_EQ (row.source, "custom");
    EXPECT_EQ (row.failure, "This location holds a different plug-in.");
    EXPECT_EQ (row.qualifiedVersions, "5.4.2.6");
    EXPECT_TRUE (row.customLocation && row.launchable && row.launchableCustomLocation && row.isEditor);

    // The first row showed its qualifiedVersion, 5.4.2.6. This record is experimental and shows
    // the version found in its description instead.
    EXPECT_EQ (model.integrations[1].version, "7.1.0") << "the found version when not supported";
    // launchVisible is set in this record as well, so the experimental state is what holds the
    // launch back.
    EXPECT_FALSE (model.integrations[1].launchable) << "experimental";
    EXPECT_EQ (model.integrations[1].source, "automatic");
    EXPECT_EQ (model.integrations[2].state, "notDetected");
    EXPECT_EQ (model.integrations[2].qualifiedVersions, "7.0.4, 7.0.11");
    EXPECT_FALSE (model.integrations[2].isEditor);
}

// One choices object goes through a chain of search states. The summary made after the first
// finished run is kept and shown by later builds, so the steps can't be reordered.
TEST_F (IntegrationChoicesTest, SearchStatusAndNotices)
{
    EXPECT_EQ (build().searchStatus, "");

    discovery.state = DiscoveryRunState::inspecting;
    EXPECT_EQ (build().searchStatus, juce::String (juce::CharPointer_UTF8 ("Checking plug-ins\xe2\x80\xa6")));
    EXPECT_TRUE (build().pluginSearchRunning);

    // Built as local time, so the text says 14:05 whatever time zone the machine is set to.
    const auto at = juce::Time (2024, 2, 3, 14, 5).toMilliseconds();
    discovery.finishRunWith (
        { installedIntegration (melodyne, edit, IntegrationState::supported, "Melodyne") });
    // The run itself is given no time. The first build after it makes the summary, so the moment
    // passed here is the one in the text.
    auto model = build (false, at);
    EXPECT_EQ (model.searchStatus, "Searched at 14:05: 1 supported plug-in found");
    EXPECT_EQ (model.missingPluginsText,
               "No supported plug-in found for TELVA. TELVA works with VocAlign 6 or 7, Standard or Pro. "
               "KIVO works with "
               "Melodyne. Install one, then press Search for Plug-Ins.");
    EXPECT_TRUE (model.searchStopped.isEmpty());
    EXPECT_FALSE (model.pluginSearchRunning);

    // The summary is made once per finished run and only when a recount was asked for.
    discovery.finishRunWith (
        { installedIntegration (melodyne, edit, IntegrationState::supported, "Melodyne"),
          installedIntegration (ids::vocAlign7, align, IntegrationState::unsupportedVersion, "VocAlign 7") });
    EXPECT_EQ (build (false, at + 60000).searchStatus, "Searched at 14:05: 1 supported plug-in found");
    EXPECT_TRUE (build().missingPluginsText.isEmpty()) << "an untested aligner counts for TELVA";

    // Has to come before the build that should count again. The build is 120000 ms after 14:05,
    // hence 14:07, and it counts the two editors.
    choices.requestRecount();
    discovery.finishRunWith ({ installedIntegration (melodyne, edit, IntegrationState::supported, "Melodyne"),
                               installedIntegration (rePitch, edit, IntegrationState::ready, "RePitch") });
    EXPECT_EQ (build (false, at + 120000).searchStatus, "Searched at 14:07: 2 supported plug-ins found");

    // The list of the last run still has no aligner, so the text about missing plug-ins is empty
    // because of the run state and not because of the list.
    discovery.state = DiscoveryRunState::stoppedForExit;
    model = build();
    EXPECT_EQ (model.searchStopped,
               "The plug-in search stopped before it finished. Press Search for Plug-Ins to try again.");
    EXPECT_TRUE (model.missingPluginsText.isEmpty()) << "only after a finished run";

    // Both deadlines lie 20 s after at. The build at 15 s shows the searches as running although
    // discovery has stopped, and the build at 25 s shows them as over.
    choices.setPluginSearchDeadline (at + 20000);
    choices.setEditorSearchDeadline (at + 20000);
    // The first flag says that no search runs, so editorSearchRunning below is true through the
    // deadline alone. The second flag is the add.
    choices.setEditorSearchState (false, true, "Found 2 editors.");
    model = build (true, at + 15000);
    EXPECT_TRUE (model.pluginSearchRunning);
    EXPECT_TRUE (model.editorSearchRunning);
    EXPECT_TRUE (model.editorAddRunning);
    EXPECT_EQ (model.editorSearchMessage, "Found 2 editors.");
    EXPECT_EQ (model.busyHint, "Press Stop editing on the KIVO panel, then search for or add an editor.");
    // Takes no argument and answers with the busy flag given to the last build, so it is only as
    // current as that build.
    EXPECT_TRUE (choices.isEditorChangeBlocked());

    model = build (false, at + 25000);
    EXPECT_FALSE (model.pluginSearchRunning || model.editorSearchRunning);
    EXPECT_TRUE (model.busyHint.isEmpty());
    EXPECT_FALSE (choices.isEditorChangeBlocked());
}

// Five records give three entries: the doubled one counts once, the failed one is left out, and
// the searched editor comes last.
TEST_F (IntegrationChoicesTest, EditorListOfTheBridgeReply)
{
    auto rePitchRecord = installedIntegration (rePitch, edit, IntegrationState::supported, "RePitch");
    rePitchRecord.qualifiedVersion = "2.0.109";
    auto voviousRecord = installedIntegration (vovious, edit, IntegrationState::ready, "Vovious");
    discovery.finishRunWith (
        { rePitchRecord,
          voviousRecord,
          rePitchRecord,
          installedIntegration (melodyne, edit, IntegrationState::loadFailed, "Melodyne") });
    editorSearch.found = {
        { "ara.acme.tuner", "Tuner", "Acme", "2.0", bundle ("Tuner"), "TunerARA", false }
    };
    discovery.defaults[edit] = vovious;

    orvantide::bridge::CommandResponse response;
    choices.writeEditorChoices (response, true);

    ASSERT_TRUE (response.editors.isArray());
    ASSERT_EQ (response.editors.size(), 3);
    // Compares the whole text, so the order of the properties counts too, and a property added to
    // the entry has to be added here.
    EXPECT_EQ (
        juce::JSON::toString (response.editors[0], true),
        R"({"id": "integration.synchroarts.repitch.vst3", "name": "RePitch", "version": "2.0.109", "tested": true, "multiClip": true, "warpRegions": false, "role": "edits"})");
    EXPECT_TRUE ((bool) response.editors[1]["warpRegions"]) << "Vovious";
    EXPECT_EQ (response.editors[1]["version"].toString(), "7.1.0");
    // The searched editor is offered in the reply, but marked as untested and without support for
    // several clips.
    EXPECT_FALSE ((bool) response.editors[2]["tested"]);
    EXPECT_FALSE ((bool) response.editors[2]["multiClip"]);
    EXPECT_EQ (response.selectedEditor, vovious);
    EXPECT_TRUE (response.editorChangeAllowed);
}

// An empty optional stands for "no location chosen". Taking the location also empties the slot, so
// a later pass does not check it again.
TEST_F (IntegrationChoicesTest, PendingPluginLocationIsTakenOnce)
{
    EXPECT_FALSE (choices.takePendingPluginLocation().has_value());
    choices.setPendingPluginLocation (melodyne, juce::File ("/plugins/Melodyne.vst3"));
    const auto taken = choices.takePendingPluginLocation();
    ASSERT_TRUE (taken.has_value());
    EXPECT_EQ (taken->integrationId, melodyne);
    EXPECT_EQ (taken->path, juce::File ("/plugins/Melodyne.vst3"));
    EXPECT_FALSE (choices.takePendingPluginLocation().has_value());
}
