/*
 * Runs the discovery service over temporary folders of small test modules and checks what it
 * publishes, what it loads and what it remembers. A run collects candidates by catalog bundle name
 * and has an inspector read them through a probe program. Two files in the data folder carry
 * results onward: a cache that can serve a later run without loading, and a marker naming
 * candidates whose inspection ended badly. A second service over the same data folder plays the
 * next program start, and a counting inspector shows how many modules it loaded. Settings, custom
 * locations and stopping a run are checked the same way.
 */
#include "plugins/PluginDiscovery.h"

#include "CatalogModules.h"
#include "fakes/CapturingLogger.h"
#include "plugins/AraEditorSearch.h"
#include "plugins/ProbeChild.h"
#include "shared/TestStopPoint.h"
#include "support/ChildCase.h"
#include "support/FolderLink.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

using namespace orvantide::plugins;

namespace
{
constexpr const char* vocAlign7 = "integration.synchroarts.vocalign-7.vst3";
constexpr const char* vovious = "integration.vovious.vovious.vst3";
constexpr const char* repitch = "integration.synchroarts.repitch.vst3";
constexpr const char* spectraLayers = "integration.steinberg.spectralayers.vst3";
constexpr const char* melodyne = "integration.celemony.melodyne.vst3";

// These texts are compared in full, so a change of wording in the discovery code has to be made
// here as well.
constexpr const char* interrupted =
    "The previous discovery was interrupted while inspecting this candidate. Press Rescan to retry.";
constexpr const char* probeCrashed = "The plug-in stopped while Orvantide's plug-in probe was reading it, "
                                     "so it was not used. Press Rescan to retry.";

/** The failure of a plug-in whose probe did not answer in time, whatever the limit. */
bool namesAProbeTimeOut (const juce::String& failure)
{
    // The middle of the sentence states the limit, which tests set to different values, so just
    // the beginning and the end are compared.
    return failure.startsWith ("The plug-in did not answer Orvantide's plug-in probe within ")
           && failure.endsWith (" Press Rescan to retry.");
}

// GoogleTest makes a new object for each test, so no cache, marker or load count passes from one
// test to another. Services made within one test share the folders, and so see what an earlier one
// left.
class PluginDiscoveryTest : public ::testing::Test
{
protected:
    orvtest::CatalogModules modules;
    // The count grows over all runs that use this inspector. A test that wants to count from zero
    // passes one of its own to makeDiscovery.
    std::shared_ptr<orvtest::CountingInspector> inspector = std::make_shared<orvtest::CountingInspector>();

    std::unique_ptr<PluginDiscovery>
    makeDiscovery (std::shared_ptr<orvtest::CountingInspector> with = nullptr)
    {
        PluginDiscovery::Options options;
        options.dataFolder = modules.data;
        options.vst3Folders = { modules.vst3 };
        options.inspector = with != nullptr ? with : inspector;
        return std::make_unique<PluginDiscovery> (std::move (options));
    }

    juce::File marker() const { return modules.data.getChildFile (PluginDiscovery::markerFileName); }
    juce::File cache() const { return modules.data.getChildFile ("discovery-cache.json"); }
};

// Finds the first record with the id, or null. The pointer leads into the list that was passed in,
// so the list must outlive it. Tests that keep the pointer first store the list in a variable; a
// list made within the expression lasts just to the end of that statement.
const IntegrationRecord* recordOf (const std::vector<IntegrationRecord>& records, const char* id)
{
    for (const auto& record : records)
        if (record.integrationId == id)
            return &record;

    return nullptr;
}
} // namespace

TEST_F (PluginDiscoveryTest, BeforeAnyRunEveryIntegrationIsANotDetectedPlaceholder)
{
    const auto discovery = makeDiscovery();
    const auto statuses = discovery->integrationStatuses();

    ASSERT_EQ (statuses.size(), 8u);

    for (const auto& status : statuses)
    {
        EXPECT_EQ (status.state, IntegrationState::notDetected) << status.integrationId;
        EXPECT_EQ (status.failure, "No qualified installation was found in the bounded locations.");
    }

    // The place in the list is fixed, also before anything was found.
    EXPECT_EQ (statuses[2].integrationId, vocAlign7);
    EXPECT_TRUE (discovery->discoveredIntegrations().empty());
    // The number counts runs and so starts at 0.
    EXPECT_EQ (discovery->generation(), 0u);
    EXPECT_EQ (discovery->runState(), DiscoveryRunState::none);
    EXPECT_FALSE (discovery->usedCache());
}

TEST_F (PluginDiscoveryTest, FirstRunPublishesEachCatalogRowAndTheNextStartReadsTheCacheWithoutLoading)
{
    modules.install ("VocAlign");
    modules.install ("Vovious");
    modules.install ("Noisy Editor"); // no catalog bundle name: never a candidate

    auto discovery = makeDiscovery();
    discovery->run (false);

    EXPECT_EQ (discovery->runState(), DiscoveryRunState::finished);
    EXPECT_FALSE (discovery->usedCache());
    // Three bundles are installed, but the third has a name that the catalog does not know, which
    // leaves two to load.
    EXPECT_EQ (inspector->loads.load(), 2);
    EXPECT_TRUE (cache().existsAsFile());
    // When no inspection failed, a finished run leaves no marker behind.
    EXPECT_FALSE (marker().exists());

    const auto found = discovery->discoveredIntegrations();
    ASSERT_EQ (found.size(), 2u);

    for (const auto* id : { vocAlign7, vovious })
    {
        const auto* record = recordOf (found, id);
        ASSERT_NE (record, nullptr) << id;
        EXPECT_EQ (record->state, IntegrationState::supported) << id;
        EXPECT_EQ (record->compatibility, IntegrationCompatibility::compatible);
        EXPECT_TRUE (record->araCapable);
        EXPECT_EQ (record->failure, "Exact identity and qualified version matched repository evidence.");
        EXPECT_FALSE (record->fromCache);
        // Zero is the default in juce::PluginDescription, so another number shows that the
        // description was read from the module and not made up from the catalog row.
        EXPECT_NE (record->description.uniqueId, 0);
    }

    EXPECT_EQ (recordOf (discovery->integrationStatuses(), vocAlign7)->state, IntegrationState::supported);

    // The next start: a new service over the same files reads the cache and loads nothing.
    auto counting = std::make_shared<orvtest::CountingInspector>();
    auto next = makeDiscovery (counting);
    next->run (false);

    EXPECT_TRUE (next->usedCache());
    EXPECT_EQ (next->runState(), DiscoveryRunState::finished);
    // This inspector was new when the run began, so 0 means that no module was loaded for the two
    // records below.
    EXPECT_EQ (counting->loads.load(), 0);
    const auto cached = next->discoveredIntegrations();
    ASSERT_EQ (cached.size(), 2u);
    EXPECT_TRUE (cached[0].fromCache);
    EXPECT_EQ (recordOf (cached, vovious)->state, IntegrationState::supported);
    EXPECT_EQ (recordOf (cached, vovious)->description.uniqueId,
               recordOf (found, vovious)->description.uniqueId);

    // A forced run scans again; so does a normal run once a candidate changed on disk.
    next->run (true);
    EXPECT_FALSE (next->usedCache());
    // The cached run added nothing to this count; the two loads come from the forced run.
    EXPECT_EQ (counting->loads.load(), 2);
    // A run served from the cache counts like a scan: one of each makes 2.
    EXPECT_EQ (next->generation(), 2u);

    // An empty folder with a catalog bundle name is enough to change the set of candidates, so the
    // cache no longer fits. It needs no module inside.
    modules.vst3.getChildFile ("Melodyne.vst3").createDirectory();
    next->run (false);
    EXPECT_FALSE (next->usedCache());
}

TEST_F (PluginDiscoveryTest, CrashingAndHangingModulesFailAndAreNotLoadedAgainUntilAForcedRun)
{
    const auto crash = modules.install ("RePitch");
    const auto hang = modules.install ("SpectraLayers");
    modules.install ("Vovious");
    // The hanging module fails at its limit, whichever it is: a short one spares the wait.
    inspector->limitProbesOf (hang, std::chrono::milliseconds (300));

    auto discovery = makeDiscovery();
    discovery->run (false);

    EXPECT_EQ (discovery->runState(), DiscoveryRunState::finished);

    // Each failure names how its probe ended, in this run and in every run after that does not
    // load the plug-in again.
    const auto expectProbeEnds = [] (const std::vector<IntegrationRecord>& integrations)
    {
        const auto* crashed = recordOf (integrations, repitch);
        const auto* hung = recordOf (integrations, spectraLayers);
        // An ASSERT leaves just this lambda, not the test around it. It keeps the lines below from
        // reading through a null pointer.
        ASSERT_TRUE (crashed != nullptr && hung != nullptr);
        EXPECT_EQ (crashed->failure, juce::String (probeCrashed));
        EXPECT_TRUE (namesAProbeTimeOut (hung->failure)) << hung->failure;
    };

    for (const auto* id : { repitch, spectraLayers })
    {
        const auto integrations = discovery->discoveredIntegrations();
        const auto* record = recordOf (integrations, id);
        ASSERT_NE (record, nullptr) << id;
        EXPECT_EQ (record->state, IntegrationState::loadFailed);
        // Rejected is the verdict of the run that loaded the module. A later scan that passes it
        // over reports unknown instead, as checked further down.
        EXPECT_EQ (record->compatibility, IntegrationCompatibility::rejected);
    }

    expectProbeEnds (discovery->discoveredIntegrations());

    EXPECT_EQ (recordOf (discovery->discoveredIntegrations(), vovious)->state, IntegrationState::supported);

    // Empty lines are removed so that a line break at the end of the marker does not count as an
    // entry.
    juce::StringArray marked;
    marked.addLines (marker().loadFileAsString());
    marked.removeEmptyStrings();
    ASSERT_EQ (marked.size(), 2);
    // Each line holds the path of the bundle, a tab and how its probe ended. The ending is what
    // lets later runs give the same failure text without loading the module.
    EXPECT_EQ (marked[0], crash.getFullPathName() + "\tcrashed");
    EXPECT_EQ (marked[1], hang.getFullPathName() + "\ttimed out");

    // The next start is served from the cache, which kept both failures: nothing is loaded,
    // neither they nor the plug-in that works.
    auto counting = std::make_shared<orvtest::CountingInspector>();
    // The new inspector needs the short limit as well: if the hanging module were loaded by
    // mistake, the test would fail soon and not after a long wait.
    counting->limitProbesOf (hang, std::chrono::milliseconds (300));
    auto next = makeDiscovery (counting);
    next->run (false);

    EXPECT_TRUE (next->usedCache());
    EXPECT_EQ (counting->loads.load(), 0);

    for (const auto* id : { repitch, spectraLayers })
    {
        const auto integrations = next->discoveredIntegrations();
        const auto* record = recordOf (integrations, id);
        ASSERT_NE (record, nullptr);
        EXPECT_EQ (record->state, IntegrationState::loadFailed);
        EXPECT_TRUE (record->fromCache);
    }

    expectProbeEnds (next->discoveredIntegrations());

    // A change elsewhere makes a scan, which loads the others but not the marked two; the one
    // after is served from the cache again.
    modules.vst3.getChildFile ("Melodyne.vst3").createDirectory();
    next->run (false);
    EXPECT_FALSE (next->usedCache());
    EXPECT_EQ (counting->loads.load(), 1); // Vovious only

    for (const auto* id : { repitch, spectraLayers })
    {
        const auto integrations = next->discoveredIntegrations();
        const auto* record = recordOf (integrations, id);
        ASSERT_NE (record, nullptr);
        EXPECT_EQ (record->state, IntegrationState::loadFailed);
        // The scan did not read these modules again, so it makes no statement on compatibility;
        // the failure itself still comes from the marker.
        EXPECT_EQ (record->compatibility, IntegrationCompatibility::unknown);
    }

    expectProbeEnds (next->discoveredIntegrations());

    auto third = makeDiscovery (counting);
    third->run (false);
    EXPECT_TRUE (third->usedCache());
    // The third service uses the same counter, which stays at the 1 of the scan before.
    EXPECT_EQ (counting->loads.load(), 1);
    expectProbeEnds (third->discoveredIntegrations());

    // A forced run (the user's Rescan) tries them again.
    third->run (true);
    // A forced run ignores the marks and loads all three modules: 1 + 3 = 4. The folder without a
    // module adds no load.
    EXPECT_EQ (counting->loads.load(), 4);
    // The hanging module failed again, so it is marked again.
    EXPECT_TRUE (marker().loadFileAsString().contains (hang.getFullPathName()));
}

TEST_F (PluginDiscoveryTest, QuittingDuringAnInspectionStopsItsProbeAndBlocksNothing)
{
    const auto hang = modules.install ("SpectraLayers");
    modules.install ("Vovious");
    inspector->limitProbesOf (hang, std::chrono::milliseconds (300)); // it fails at any limit
    makeDiscovery()->run (false); // a cache that the stopped run must leave as it was
    // Kept for the comparison at the end: a run that is stopped must not replace good results with
    // partial ones.
    const auto cacheText = cache().loadFileAsString();
    // The first run marked the hanging module. Without removing that file, the check for a missing
    // marker below would see the old one.
    marker().deleteFile();

    // The quit arrives while the hanging plug-in is inspected; the probe would wait a minute.
    auto slow = std::make_shared<orvtest::CountingInspector> (orvtest::CatalogModules::probeProgram(),
                                                              std::chrono::seconds (60));
    // The hook runs just before a module is loaded and signals the thread it is on. That must be a
    // juce::Thread, since getCurrentThread gives null on others.
    slow->beforeLoading = [&hang] (const juce::String& path)
    {
        if (path == hang.getFullPathName())
            juce::Thread::getCurrentThread()->signalThreadShouldExit();
    };
    auto discovery = makeDiscovery (slow);
    orvtest::RunOnThread scanThread ([&] { discovery->run (true); });
    // The wait is half as long as the probe limit of 60 seconds. A run that ends in time therefore
    // did not sit out the probe but was cut short.
    ASSERT_TRUE (scanThread.waitForEnd (std::chrono::seconds (30))) << "the probe was not stopped";

    EXPECT_EQ (discovery->runState(), DiscoveryRunState::stoppedForExit);
    EXPECT_FALSE (marker().existsAsFile()) << "a quit is no fault of the plug-in's";
    EXPECT_EQ (cache().loadFileAsString(), cacheText);
}

TEST_F (PluginDiscoveryTest, AMarkerLeftByAnInterruptedRunMakesItsCandidateLoadFailed)
{
    const auto bundle = modules.install ("Vovious");
    makeDiscovery()->run (false); // writes a cache that would otherwise be used

    // A line with just a path and no ending is what is taken for an interrupted inspection; a tab
    // and a word would tell how the probe ended.
    modules.data.getChildFile (PluginDiscovery::markerFileName)
        .replaceWithText (bundle.getFullPathName() + "\r\n");
    auto counting = std::make_shared<orvtest::CountingInspector>();
    auto discovery = makeDiscovery (counting);
    discovery->run (false);

    // The cache from the first run still fits the folder, but an unfinished candidate has to be
    // reported, so the marker goes first.
    EXPECT_FALSE (discovery->usedCache());
    EXPECT_EQ (counting->loads.load(), 0);
    const auto integrations = discovery->discoveredIntegrations();
    const auto* record = recordOf (integrations, vovious);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->state, IntegrationState::loadFailed);
    EXPECT_EQ (record->compatibility, IntegrationCompatibility::unknown);
    EXPECT_EQ (record->failure, interrupted);
    // The marker stays, so a further normal start would not load the module either.
    EXPECT_TRUE (marker().existsAsFile());

    // A forced run loads it again and clears the marker.
    discovery->run (true);
    // The normal run loaded nothing, so this single load belongs to the forced run.
    EXPECT_EQ (counting->loads.load(), 1);
    EXPECT_EQ (recordOf (discovery->discoveredIntegrations(), vovious)->state, IntegrationState::supported);
    EXPECT_FALSE (marker().exists());

    // A marker naming a path that is gone is dropped, and the cache serves the run.
    marker().replaceWithText (modules.root.getChildFile ("moved.vst3").getFullPathName() + "\r\n");
    discovery->run (false);
    // Nothing on disk changed since the forced run, whose cache therefore still fits once the
    // stale entry is gone.
    EXPECT_TRUE (discovery->usedCache());
    EXPECT_FALSE (marker().exists());
}

/** One discovery run over a VST3 folder and a data folder, with the probe program. */
ORVTEST_CHILD_CASE (DiscoveryRunOverAFolder)
{
    // The first argument is the folder to scan, the second the data folder. The 2 for a wrong
    // number of them differs from the 0 of a run that reached its end, so the parent can tell the
    // two apart.
    if (arguments.size() != 2)
        return 2;

    PluginDiscovery::Options options;
    options.vst3Folders = { juce::File (juce::String::fromUTF8 (arguments[0].c_str())) };
    options.dataFolder = juce::File (juce::String::fromUTF8 (arguments[1].c_str()));
    options.inspector = std::make_shared<orvtest::CountingInspector>();
    // The run works on the parent's folders, so the marker it leaves when the process ends is
    // there for the parent to read.
    PluginDiscovery (std::move (options)).run (false);
    return 0; // the step never came
}

TEST_F (PluginDiscoveryTest, APlugInWhoseProbeCrashedIsNamedSoWhenTheProgramEndedAtAnotherCandidate)
{
    modules.install ("RePitch");
    modules.install ("Vovious");

    // RePitch's probe crashes, then the program ends while Vovious, the second one, is inspected.
    const auto child = orvtest::runChildCase (
        "DiscoveryRunOverAFolder",
        { modules.vst3.getFullPathName().toStdString(), modules.data.getFullPathName().toStdString() },
        "discovery-inspecting:2");
    // The exit code shows that the child ended at the chosen stop point. A child that ran to its
    // end would return 0 and leave no interrupted candidate to check.
    ASSERT_TRUE (orvtest::endedWith (child, orvantide::shared::testStopExitCode))
        << orvtest::describeRun (child);

    auto discovery = makeDiscovery();
    discovery->run (false);

    const auto integrations = discovery->discoveredIntegrations();
    const auto* crashed = recordOf (integrations, repitch);
    const auto* cutShort = recordOf (integrations, vovious);
    ASSERT_TRUE (crashed != nullptr && cutShort != nullptr);
    // One marker names both modules, but each keeps its own cause: the crash of a probe is not
    // confused with the end of the program.
    EXPECT_EQ (crashed->failure, juce::String (probeCrashed));
    EXPECT_EQ (cutShort->failure, juce::String (interrupted));
    EXPECT_EQ (inspector->loads.load(), 0) << "neither is loaded again before a Rescan";
}

TEST_F (PluginDiscoveryTest, TwoVst3FoldersThatLeadToOnePlaceGiveEachBundleOneInspection)
{
    const auto bundle = modules.install ("Vovious");
    const auto linked = modules.root.getChildFile ("Linked VST3");

    // Some systems or accounts may not create folder links, and then there is nothing to test.
    if (! orvtest::makeFolderLink (linked, modules.vst3.getFullPathName()))
        GTEST_SKIP() << "this system makes no folder links";

    PluginDiscovery::Options options;
    options.dataFolder = modules.data;
    // The real folder comes first and the link second, so each bundle can be reached by two
    // different paths.
    options.vst3Folders = { modules.vst3, linked };
    options.inspector = inspector;
    PluginDiscovery discovery (std::move (options));
    discovery.run (false);

    EXPECT_EQ (inspector->loads.load(), 1);
    const auto found = discovery.discoveredIntegrations();
    ASSERT_EQ (found.size(), 1u);
    // The bundle is reported under the path of the first folder, not under the one through the
    // link.
    EXPECT_EQ (found[0].path, bundle.getFullPathName());
}

TEST_F (PluginDiscoveryTest, ABundleWhoseInfoPlistIsRefusedIsInspectedAsUsualAndTheLogSaysSo)
{
    // The plist only feeds the bundle's fingerprint: the log line used to say the bundle was not
    // read as a plug-in, and then it came out supported.
    struct Plant
    {
        const char* what;
        // Puts the unusual file in place and tells whether that worked, so a failed preparation is
        // not taken for a failure of the discovery.
        std::function<bool (const juce::File& plist)> make;
    };

    std::vector<Plant> plants{
        { "larger than the limit",
          [] (const juce::File& plist)
          { return plist.replaceWithText (juce::String::repeatedString ("x", 65537)); } },
    };
#if ! JUCE_WINDOWS
    plants.push_back ({ "a FIFO", [] (const juce::File& plist) {
                           return ::mkfifo (plist.getFullPathName().toRawUTF8(), 0600) == 0;
                       } });
#endif

    for (const auto& plant : plants)
    {
        // Each case gets folders of its own; a cache or marker from the case before could
        // otherwise decide the result.
        orvtest::CatalogModules here;
        const auto plist = here.install ("Vovious").getChildFile ("Contents/Info.plist");
        // The installed bundle may bring a property list, and mkfifo fails when the path is taken.
        plist.deleteFile();
        ASSERT_TRUE (plant.make (plist)) << plant.what;

        // The logger has to exist before the run, or the lines written during it would be missed.
        orvtest::CapturingLogger log;
        PluginDiscovery::Options options;
        options.dataFolder = here.data;
        options.vst3Folders = { here.vst3 };
        options.inspector = inspector;
        PluginDiscovery discovery (std::move (options));
        discovery.run (false);

        const auto integrations = discovery.discoveredIntegrations();
        const auto* record = recordOf (integrations, vovious);
        ASSERT_NE (record, nullptr) << plant.what;
        EXPECT_EQ (record->state, IntegrationState::supported) << plant.what;

        // Counts the lines about the property list, because the checks in the loop would also pass
        // if there were none.
        int plistLines = 0;

        for (const auto& line : log.lines())
        {
            // Lines about other matters are allowed and passed over; each line that names the file
            // must have the expected ending.
            if (! line.contains (plist.getFullPathName()))
                continue;

            ++plistLines;
            EXPECT_TRUE (line.endsWith (
                "; the bundle is inspected as usual, its fingerprint taken from its folder path instead."))
                << line;
        }

        EXPECT_GT (plistLines, 0) << plant.what;
    }
}

TEST_F (PluginDiscoveryTest, WithoutTheProbeProgramNothingIsLoadedAndTheReasonIsGiven)
{
    modules.install ("Vovious");
    // No file is made at this path, so the inspector has no program to start.
    auto missing = std::make_shared<orvtest::CountingInspector> (modules.root.getChildFile ("no probe here"));
    auto discovery = makeDiscovery (missing);
    discovery->run (false);

    const auto integrations = discovery->discoveredIntegrations();
    const auto* record = recordOf (integrations, vovious);
    ASSERT_NE (record, nullptr);
    // The candidate is still published, with the missing program as the reason, so the user does
    // not see it as simply not installed.
    EXPECT_EQ (record->state, IntegrationState::loadFailed);
    EXPECT_TRUE (record->failure.contains ("Orvantide Plug-in Probe is missing")) << record->failure;
    EXPECT_FALSE (cache().exists()) << "nothing was inspected, so nothing may be remembered";
}

TEST_F (PluginDiscoveryTest, ABundleWithoutItsCodeFileIsNotDetected)
{
    // createDirectory makes the bundle folder too. There is a Contents folder but no module below
    // it.
    modules.vst3.getChildFile ("Vovious.vst3").getChildFile ("Contents").createDirectory();
    auto discovery = makeDiscovery();
    discovery->run (false);

    EXPECT_TRUE (discovery->discoveredIntegrations().empty());
    EXPECT_EQ (inspector->loads.load(), 0);
    // No record is published for such a folder, yet the reason is written to the cache.
    EXPECT_TRUE (cache().loadFileAsString().contains ("The plug-in's folder is here without its code file, "
                                                      "so it is not installed. Reinstall it to use it."));
}

TEST_F (PluginDiscoveryTest, SettingADefaultWritesTheSettingsFileExactly)
{
    auto discovery = makeDiscovery();
    juce::String message;

    // Product 1 is the editor and product 0 the align side, as the keys in the settings file show.
    // Before a run there is no record that could prove the plug-in qualified, so the choice is
    // refused.
    EXPECT_FALSE (discovery->setProductDefault (1, vovious, message));
    EXPECT_EQ (message, "Wait for plugin discovery to finish before choosing an KIVO default.");
    // The built-in align engine needs no discovery and can be chosen at once.
    EXPECT_TRUE (discovery->setProductDefault (0, "orvantide.engine.align", message)) << message;

    const auto settingsFile = modules.data.getChildFile ("integration-settings.json");
    // The file is written in full by the first choice that is accepted, with empty texts for what
    // is not set.
    EXPECT_EQ (settingsFile.loadFileAsString(),
               "{\"schemaVersion\":4,\"alignDefault\":\"orvantide.engine.align\",\"editDefault\":\"\","
               "\"editQualificationSelection\":\"\",\"proCustom\":\"\",\"standardCustom\":\"\","
               "\"vocalign7Custom\":\"\",\"melodyneCustom\":\"\",\"repitchCustom\":\"\","
               "\"spectralayersCustom\":\"\",\"voviousCustom\":\"\",\"voiceassistCustom\":\"\"}");

    modules.install ("VocAlign");
    modules.install ("Vovious");
    discovery->run (false);

    // A run is finished now, so the answer changes: this plug-in is not installed and has no
    // qualified record.
    EXPECT_FALSE (discovery->setProductDefault (1, melodyne, message));
    EXPECT_EQ (message, "Only a qualified, ready KIVO integration can be a default.");
    EXPECT_TRUE (discovery->setProductDefault (0, vocAlign7, message)) << message;
    EXPECT_TRUE (discovery->setProductDefault (1, vovious, message)) << message;
    // Each accepted choice replaced its own value, and the refused one left no trace.
    EXPECT_EQ (settingsFile.loadFileAsString(),
               "{\"schemaVersion\":4,\"alignDefault\":\"integration.synchroarts.vocalign-7.vst3\","
               "\"editDefault\":\"integration.vovious.vovious.vst3\",\"editQualificationSelection\":\"\","
               "\"proCustom\":\"\",\"standardCustom\":\"\",\"vocalign7Custom\":\"\",\"melodyneCustom\":\"\","
               "\"repitchCustom\":\"\",\"spectralayersCustom\":\"\",\"voviousCustom\":\"\","
               "\"voiceassistCustom\":\"\"}");

    // A new service reads them back.
    EXPECT_EQ (makeDiscovery()->productDefault (1), vovious);
}

TEST_F (PluginDiscoveryTest, ACustomLocationIsCheckedInAChildAndReplacesTheStandardCandidates)
{
    // This folder is not among those that a run scans, so bundles in it can be found through a
    // custom location alone.
    const auto elsewhere = modules.root.getChildFile ("elsewhere");
    const auto vocAlign = modules.install ("VocAlign", elsewhere);
    const auto crash = modules.install ("RePitch", elsewhere);
    auto discovery = makeDiscovery();
    juce::String message;

    // The check reads the bundle itself, so a real plug-in offered for the wrong integration is
    // recognised by its identity and refused.
    EXPECT_FALSE (discovery->setIntegrationLocation (melodyne, vocAlign.getFullPathName(), message));
    EXPECT_EQ (message, "The selected bundle is a different integration. Choose the exact Melodyne bundle.");

    // The chosen path is an ordinary folder that merely contains bundles, which is not accepted as
    // a plug-in.
    EXPECT_FALSE (discovery->setIntegrationLocation (vocAlign7, elsewhere.getFullPathName(), message));
    EXPECT_EQ (message, "Choose the exact VST3 plug-in for VocAlign 7.");

    EXPECT_FALSE (discovery->setIntegrationLocation (
        "integration.antares.autotune-pro.vst3", vocAlign.getFullPathName(), message));
    EXPECT_EQ (message, "This integration is not an explicit P05 location target.");

    // A plug-in that crashes the check is remembered in the marker, also past the next run.
    EXPECT_FALSE (discovery->setIntegrationLocation (repitch, crash.getFullPathName(), message));
    EXPECT_TRUE (message.contains ("stopped")) << message;
    // A location that failed its check is not stored.
    EXPECT_TRUE (discovery->customLocation (repitch).isEmpty());
    discovery->run (true);
    // Since the location was not stored, the crashed bundle is no candidate of the forced run. Its
    // mark is therefore kept, unlike that of a module which a forced run loads with success.
    EXPECT_TRUE (marker().loadFileAsString().contains (crash.getFullPathName()));

    EXPECT_TRUE (discovery->setIntegrationLocation (vocAlign7, vocAlign.getFullPathName(), message))
        << message;
    EXPECT_EQ (discovery->customLocation (vocAlign7), vocAlign.getFullPathName());
    // juce::JSON::toString adds the quotes and escapes the path as JSON needs it, so the
    // comparison also holds for paths with backslashes.
    EXPECT_TRUE (modules.data.getChildFile ("integration-settings.json")
                     .loadFileAsString()
                     .contains ("\"vocalign7Custom\":" + juce::JSON::toString (vocAlign.getFullPathName())));

    discovery->run (true);
    const auto integrations = discovery->discoveredIntegrations();
    const auto* record = recordOf (integrations, vocAlign7);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->source, IntegrationSource::custom);
    EXPECT_EQ (record->state, IntegrationState::supported);

    juce::String ignored;
    // Going back to the automatic search clears the stored path.
    EXPECT_TRUE (discovery->useAutomaticLocation (vocAlign7, ignored));
    EXPECT_TRUE (discovery->customLocation (vocAlign7).isEmpty());
}

#if ! JUCE_WINDOWS
TEST_F (PluginDiscoveryTest, AFreshHomeWithTheSystemBundlesIsScannedOnceThenServedFromTheCache)
{
    const juce::File systemBundles ("/usr/lib/vst3");

    if (! systemBundles.isDirectory())
        GTEST_SKIP() << "no VST3 bundles installed on this machine";

    // The bundles are copied so that the run scans nothing but the temporary folder. The search
    // for them does not go into subfolders.
    for (const auto& bundle : systemBundles.findChildFiles (juce::File::findDirectories, false, "*.vst3"))
        bundle.copyDirectoryTo (modules.vst3.getChildFile (bundle.getFileName()));

    // The machine's own bundles are real plug-ins, loaded several at a time: they get the
    // program's own probe limit, so that a busy machine's slow load is not taken for a crash.
    inspector = std::make_shared<orvtest::CountingInspector> (orvtest::CatalogModules::probeProgram(),
                                                              orvantide::plugins::probeTimeLimit);

    for (const auto* name : { "VocAlign", "Vovious", "Noisy Editor" })
        modules.install (name);

    // The first start: a discovery run, then the editor search over what it did not claim.
    {
        auto discovery = makeDiscovery();
        discovery->run (false);

        // Holds the bundles that the discovery already claimed, so that the editor search does not
        // load them a second time.
        std::vector<juce::String> skip;

        for (const auto& record : discovery->discoveredIntegrations())
            skip.push_back (record.path);

        AraEditorSearch search (inspector);
        search.setDataFolder (modules.data);
        const auto outcome = search.search ({ modules.vst3 }, skip);

        EXPECT_TRUE (outcome.crashed.empty());
        // The number holds as long as none of the machine's own bundles is an ARA editor, which
        // leaves the one installed here. The next line uses at, which throws on an empty list
        // instead of reading past it.
        EXPECT_EQ (outcome.editorsFound, 1);
        EXPECT_EQ (search.editors().at (0).name, "Noisy Editor");
    }

    EXPECT_TRUE (cache().existsAsFile());
    EXPECT_TRUE (modules.data.getChildFile ("ara-editors.json").loadFileAsString().contains ("Noisy Editor"));

    // The second start inspects nothing.
    auto counting = std::make_shared<orvtest::CountingInspector>();
    auto discovery = makeDiscovery (counting);
    discovery->run (false);

    EXPECT_TRUE (discovery->usedCache());
    // The bundles that were copied in do not cause a load either, although they are in the scanned
    // folder.
    EXPECT_EQ (counting->loads.load(), 0);
    EXPECT_EQ (discovery->discoveredIntegrations().size(), 2u);
}
#endif

TEST_F (PluginDiscoveryTest, AnAraPlugInOfAnotherMakerAtACandidateIsPublishedOutsideTheCatalog)
{
    // The module of one plug-in is put into a bundle with the name of another. The name makes it a
    // candidate, but the identity read from it does not fit.
    const auto bundle = modules.installAs ("Noisy Editor", "Vovious");
    auto discovery = makeDiscovery();
    discovery->run (false);

    const auto found = discovery->discoveredIntegrations();
    // One bundle gives two records: one for the plug-in that was really found, without an
    // integration id, and one for the catalog integration whose name the bundle bears.
    ASSERT_EQ (found.size(), 2u);

    EXPECT_TRUE (found[0].integrationId.isEmpty());
    EXPECT_EQ (found[0].name, "Noisy Editor");
    EXPECT_EQ (found[0].state, IntegrationState::detectedUnqualified);
    EXPECT_EQ (found[0].failure, "An ARA plugin was detected outside the explicit P05 catalog.");
    EXPECT_TRUE (found[0].araCapable);

    EXPECT_EQ (found[1].integrationId, vovious);
    EXPECT_EQ (found[1].path, bundle.getFullPathName());
    EXPECT_EQ (found[1].state, IntegrationState::loadFailed);
    EXPECT_EQ (found[1].failure, "The candidate identity did not match an explicit P05 integration.");

    // Only the candidate's own record is kept in the cache, and only catalog records show as statuses.
    EXPECT_FALSE (cache().loadFileAsString().contains ("Noisy Editor"));
    EXPECT_EQ (recordOf (discovery->integrationStatuses(), vovious)->state, IntegrationState::loadFailed);
    // The failed record takes the place of its placeholder and the outside record has no place, so
    // the number stays at eight.
    EXPECT_EQ (discovery->integrationStatuses().size(), 8u);
}

TEST_F (PluginDiscoveryTest, ARunOnAThreadAskedToEndStopsAndLeavesTheCacheAlone)
{
    modules.install ("Vovious");
    auto discovery = makeDiscovery();
    discovery->run (false);
    const auto cacheText = cache().loadFileAsString();
    // A second bundle makes sure that a finished scan would write a different cache; an equal text
    // then proves that none was written.
    modules.install ("VocAlign");

    struct EndingThread final : juce::Thread
    {
        explicit EndingThread (PluginDiscovery& d)
            : juce::Thread ("VST3 scan")
            , discovery (d)
        {
        }

        void run() override
        {
            // The request is made on the thread itself, because startThread clears the flag and a
            // request made before it would be lost. It is set before the run begins, so the run
            // meets it from the start.
            signalThreadShouldExit();
            discovery.run (true);
        }

        PluginDiscovery& discovery;
    } thread (*discovery);

    thread.startThread();
    // Waiting here also keeps the service and the thread object alive until the run is over, as
    // the thread holds just a reference to the service.
    ASSERT_TRUE (thread.waitForThreadToExit (10000));

    EXPECT_EQ (discovery->runState(), DiscoveryRunState::stoppedForExit);
    // The record published by the first run is gone as well: a stopped run leaves an empty list,
    // not the earlier results.
    EXPECT_TRUE (discovery->discoveredIntegrations().empty());
    EXPECT_EQ (cache().loadFileAsString(), cacheText);
    // A stopped run is counted like a finished one.
    EXPECT_EQ (discovery->generation(), 2u);
}

TEST (PluginDiscoveryFolders, TheStandardVst3FoldersOfThisPlatform)
{
    const auto folders = PluginDiscovery::standardVst3Folders();
    // The number is the same on both sides of the platform switch. The order is checked as well,
    // since the lines below go by index.
    ASSERT_EQ (folders.size(), 3u);

#if JUCE_WINDOWS
    EXPECT_EQ (folders[0].getFullPathName(), "C:\\Program Files\\Common Files\\VST3");
    EXPECT_EQ (folders[1].getFullPathName(), "C:\\Program Files (x86)\\Common Files\\VST3");
    EXPECT_EQ (
        folders[2],
        juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory).getChildFile ("VST3"));
#else
    // juce::File replaces the tilde by the home folder of the user, so files are compared here and
    // not the plain text.
    EXPECT_EQ (folders[0], juce::File ("~/.vst3"));
    EXPECT_EQ (folders[1].getFullPathName(), "/usr/lib/vst3");
    EXPECT_EQ (folders[2].getFullPathName(), "/usr/local/lib/vst3");
#endif
}
