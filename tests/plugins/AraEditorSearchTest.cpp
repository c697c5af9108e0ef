#include "plugins/AraEditorSearch.h"

#include "CatalogModules.h"
#include "support/FolderLink.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

using namespace orvantide::plugins;

namespace
{
class AraEditorSearchTest : public ::testing::Test
{
protected:
    orvtest::CatalogModules modules;
    // Shared by the searches of one test unless makeSearch() is given another, so its load count
    // adds up over them.
    std::shared_ptr<orvtest::CountingInspector> inspector = std::make_shared<orvtest::CountingInspector>();

    // The saved list belongs to the data folder, so a test that prepares a file there writes it
    // before it calls this.
    std::unique_ptr<AraEditorSearch> makeSearch (std::shared_ptr<orvtest::CountingInspector> with = nullptr)
    {
        auto search = std::make_unique<AraEditorSearch> (with != nullptr ? with : inspector);
        search->setDataFolder (modules.data);
        return search;
    }

    juce::File listFile() const { return modules.data.getChildFile ("ara-editors.json"); }
};

// Keeps the order of the records, so a comparison with the result checks the order of the list as
// well as its content.
juce::StringArray idsOf (const std::vector<AraEditorRecord>& records)
{
    juce::StringArray ids;

    for (const auto& record : records)
        ids.add (record.id);

    return ids;
}
} // namespace

TEST_F (AraEditorSearchTest, ASearchKeepsEditorsPutsAlignersApartAndRemembersFailedProbes)
{
    const auto noisy = modules.install ("Noisy Editor");
    modules.install ("Vovious");
    modules.install ("VocAlign", modules.vst3.getChildFile ("Synchro Arts"));
    const auto crash = modules.install ("RePitch");
    const auto hang = modules.install ("SpectraLayers");
    // The hanging module would otherwise hold its probe for the inspector's usual 3 s; the other
    // bundles keep that longer limit.
    inspector->limitProbesOf (hang, std::chrono::milliseconds (300));         // it fails at any limit
    modules.install ("Vovious", modules.vst3.getChildFile ("Orvantide Own")); // a folder, walked
    // A bundle, unlike the folder above, whose own name marks it as one to leave out, though its
    // content is that of Vovious. It is missing from the count of candidates below.
    modules.bundle ("Vovious").copyDirectoryTo (modules.vst3.getChildFile ("Orvantide KIVO Bridge.vst3"));

    std::mutex progressLock;
    std::vector<std::pair<int, int>> progress;
    auto search = makeSearch();
    const auto outcome = search->search ({ modules.vst3, modules.root.getChildFile ("missing") },
                                         {},
                                         [&] (int done, int total)
                                         {
                                             const std::scoped_lock guard (progressLock);
                                             progress.emplace_back (done, total);
                                         });

    // Noisy Editor, VocAlign, RePitch, SpectraLayers and two copies of Vovious make 6. The KIVO
    // Bridge bundle is not counted, and the folder that doesn't exist adds neither a candidate nor
    // an error.
    EXPECT_EQ (outcome.candidates, 6);
    EXPECT_EQ (outcome.editorsFound, 2) << "two Vovious bundles give one id";
    EXPECT_TRUE (outcome.error.isEmpty());
    // A probe that runs out of time is remembered in the same way as one that crashes.
    EXPECT_EQ (outcome.crashed,
               (std::vector<juce::String>{ crash.getFullPathName(), hang.getFullPathName() }));
    EXPECT_EQ (idsOf (search->editors()),
               juce::StringArray ({ "ara.orvantidetest.noisyeditor", "ara.vovious.vovious" }));
    EXPECT_EQ (idsOf (search->alignerEntries()), juce::StringArray ("ara.synchroarts.vocalign"));
    EXPECT_EQ (search->findEditor ("ara.orvantidetest.noisyeditor")->path, noisy.getFullPathName());
    ASSERT_FALSE (progress.empty());
    // The total is known before the first probe ends, so the first report is 0 of 6.
    EXPECT_EQ (progress.front(), std::make_pair (0, 6));
    // Pairs compare by their first number, so this finds the highest count reported, wherever it
    // stands in the list. The order of the reports after the first is left open.
    EXPECT_EQ (std::max_element (progress.begin(), progress.end())->first, 6);

    const auto text = listFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("{\r\n"));
    // With each CR LF pair taken out, a line feed that is left would be one written without its
    // carriage return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_LT (text.indexOf ("\"version\""), text.indexOf ("\"editors\""));
    EXPECT_LT (text.indexOf ("\"editors\""), text.indexOf ("\"crashed\""));
    EXPECT_LT (text.indexOf ("\"crashed\""), text.indexOf ("\"alignment\""));

    // The failed ones are skipped from now on, also by a new search over the saved list.
    auto again = makeSearch();
    const auto second = again->search ({ modules.vst3 }, {});
    // The 6 candidates of the first search less the 2 that failed, which are now reported as
    // skipped instead of crashed.
    EXPECT_EQ (second.candidates, 4);
    EXPECT_EQ (second.skipped,
               (std::vector<juce::String>{ crash.getFullPathName(), hang.getFullPathName() }));
    EXPECT_TRUE (second.crashed.empty());
}

TEST_F (AraEditorSearchTest, EachBundleIsJudgedOnceByItsRealPathAndNoLinkLeadsOutOfItsFolder)
{
    const auto noisy = modules.install ("Noisy Editor");
    const auto vendor = modules.vst3.getChildFile ("Vendor");
    const auto vovious = modules.install ("Vovious", vendor);
    const auto crash = modules.install ("RePitch");
    const auto outside = modules.root.getChildFile ("Outside");
    // This copy can be reached just through the link "Elsewhere", so a probe of it would show that
    // the walk had left the VST3 folder.
    modules.install ("Noisy Editor", outside);
    const auto realFolder = modules.root.getChildFile ("Real VST3");
    modules.install ("RePitch", realFolder);
    const auto linkedFolder = modules.root.getChildFile ("Linked VST3");
    const auto loop = modules.vst3.getChildFile ("sub").getChildFile ("up");
    // The folder "sub" has to exist before the link "up" can be made in it; its target ".." then
    // leads back to the VST3 folder.
    loop.getParentDirectory().createDirectory();

    // A loop back to the folder, a second way to a place inside it, a way out of it, and a VST3
    // folder that is itself a link.
    if (! orvtest::makeFolderLink (loop, "..")
        || ! orvtest::makeFolderLink (modules.vst3.getChildFile ("Shortcut"), vendor.getFullPathName())
        || ! orvtest::makeFolderLink (modules.vst3.getChildFile ("Elsewhere"), outside.getFullPathName())
        || ! orvtest::makeFolderLink (linkedFolder, realFolder.getFullPathName()))
        GTEST_SKIP() << "this system makes no folder links";

    std::mutex probedLock;
    // Paths are collected as the inspector receives them, which shows the way by which a bundle
    // was reached.
    std::set<juce::String> probed;
    inspector->beforeLoading = [&] (const juce::String& path)
    {
        const std::scoped_lock guard (probedLock);
        probed.insert (path);
    };

    auto search = makeSearch();
    const auto outcome = search->search ({ modules.vst3, linkedFolder }, {});
    const auto linkedCrash = linkedFolder.getChildFile ("RePitch.vst3").getFullPathName();

    // Noisy Editor, Vendor/Vovious and RePitch in the VST3 folder, and RePitch in the linked one.
    // The loop and the shortcut lead to bundles already counted, and the copy in "Outside" stays
    // out.
    EXPECT_EQ (outcome.candidates, 4);
    // The linked folder was passed second, yet its bundle comes first: the list does not follow
    // the order of the folders given.
    EXPECT_EQ (outcome.crashed, (std::vector<juce::String>{ linkedCrash, crash.getFullPathName() }))
        << "the linked VST3 folder is walked, its bundles named under it";

    const std::set<juce::String> ownPaths{
        noisy.getFullPathName(), vovious.getFullPathName(), crash.getFullPathName(), linkedCrash
    };

    // A path that runs through "up", "Shortcut" or "Elsewhere" is not in the set and gives a count
    // of 0.
    for (const auto& path : probed)
        EXPECT_EQ (ownPaths.count (path), 1u) << path << " was probed";

    ASSERT_EQ (search->editors().size(), 2u);
    EXPECT_EQ (search->findEditor ("ara.orvantidetest.noisyeditor")->path, noisy.getFullPathName());
    EXPECT_EQ (search->findEditor ("ara.vovious.vovious")->path, vovious.getFullPathName());

    // A bundle refused at its own path is refused on every way to it; a skipped path covers the
    // bundle on every way to it too.
    auto again = makeSearch();
    const auto second = again->search (
        { modules.vst3, linkedFolder },
        { modules.vst3.getChildFile ("Shortcut").getChildFile ("Vovious.vst3").getFullPathName() });
    // Of the 4 candidates, 2 failed before and Vovious is covered by the skip path, which names it
    // through the shortcut; Noisy Editor is left.
    EXPECT_EQ (second.candidates, 1);
    // Holds just the bundles passed over for an earlier failure; Vovious, skipped at the caller's
    // wish, is not reported here.
    EXPECT_EQ (second.skipped, (std::vector<juce::String>{ linkedCrash, crash.getFullPathName() }));
    // The first search had listed Vovious as well, so a skip path also takes an editor found
    // earlier out of the list.
    EXPECT_EQ (idsOf (again->editors()), juce::StringArray ("ara.orvantidetest.noisyeditor"));
}

// One skip path points inside its bundle and still covers the whole of it; the other differs from
// the real name in upper and lower case and still matches. Both bundles drop out before the
// inspector is asked about them.
TEST_F (AraEditorSearchTest, SkipPathsAndTheirInsidesAreNeitherProbedNorCounted)
{
    const auto vovious = modules.install ("Vovious");
    modules.install ("Noisy Editor");
    auto search = makeSearch();

    const auto outcome =
        search->search ({ modules.vst3 },
                        { vovious.getChildFile ("Contents").getFullPathName(),
                          modules.vst3.getChildFile ("NOISY EDITOR.VST3").getFullPathName() });
    EXPECT_EQ (outcome.candidates, 0);
    EXPECT_EQ (inspector->loads.load(), 0);
    EXPECT_TRUE (search->editors().empty());
}

TEST_F (AraEditorSearchTest, AddingByHandRefusesWhatIsNoEditorAndKeepsWhatIs)
{
    const auto noisy = modules.install ("Noisy Editor");
    const auto vocAlign = modules.install ("VocAlign");
    auto search = makeSearch();
    juce::String message;
    AraEditorRecord added;

    EXPECT_FALSE (search->addEditorByHand (modules.root.getFullPathName(), message));
    EXPECT_EQ (message, "Choose a .vst3 plug-in.");
    EXPECT_FALSE (search->addEditorByHand (vocAlign.getFullPathName(), message));
    EXPECT_EQ (message, "VocAlign lines up timing; it isn't an editor, so KIVO can't open it.");

    // The third argument is optional and receives the record as it was added, here with the manual
    // mark that sets it apart from one found by a search.
    ASSERT_TRUE (search->addEditorByHand (noisy.getFullPathName(), message, &added)) << message;
    EXPECT_TRUE (added.manual);
    EXPECT_EQ (added.name, "Noisy Editor");

    // A later search that finds the same editor keeps the hand-added one.
    search->search ({ modules.vst3 }, {});
    ASSERT_EQ (search->editors().size(), 1u);
    EXPECT_TRUE (search->editors()[0].manual);

    EXPECT_TRUE (search->removeEditor (added.id));
    // The id is already gone, so a second removal reports that there was nothing to remove.
    EXPECT_FALSE (search->removeEditor (added.id));
}

// The entry without an araClass is dropped, and "Voc-Align Test" moves from the editors to the
// aligners although the file lists it as an editor. Of two aligners with one id the first stays,
// so the name is "S" and not "S2", and a crashed path given twice is kept once.
TEST_F (AraEditorSearchTest, TheListFileLoadsByItsRules)
{
    modules.data.createDirectory();
    listFile().replaceWithText (R"({"version": 1,
        "editors": [ { "id": "ara.a.one", "name": "One", "path": "/x/One.vst3", "araClass": "One", "manual": true },
                     { "id": "ara.a.noclass", "name": "No class", "path": "/x/N.vst3" },
                     { "id": "ara.a.voc", "name": "Voc-Align Test", "path": "/x/V.vst3", "araClass": "V" } ],
        "crashed": [ "/x/Bad.vst3", "/x/Bad.vst3" ],
        "alignment": [ { "id": "ara.b.sync", "name": "S", "path": "/x/S.vst3", "araClass": "Sync_VX Factory" },
                       { "id": "ara.b.sync", "name": "S2", "path": "/x/S2.vst3", "araClass": "Sync_VX Factory" } ] })");

    auto search = makeSearch();
    EXPECT_EQ (idsOf (search->editors()), juce::StringArray ("ara.a.one"));
    EXPECT_EQ (idsOf (search->alignerEntries()), juce::StringArray ({ "ara.a.voc", "ara.b.sync" }));
    EXPECT_EQ (search->alignerEntries()[1].name, "S");
    EXPECT_EQ (search->crashedPaths(), std::vector<juce::String> ({ "/x/Bad.vst3" }));
}

TEST_F (AraEditorSearchTest, AMarkerOfAnInProcessProbeBecomesACrashedPlugIn)
{
    const auto noisy = modules.install ("Noisy Editor");
    modules.data.createDirectory();
    // The marker names the plug-in that was being probed when the program ended, so the search
    // takes that plug-in for the cause.
    modules.data.getChildFile ("ara-search-in-progress.txt")
        .replaceWithText (noisy.getFullPathName() + "\r\n");

    auto search = makeSearch();
    const auto outcome = search->search ({ modules.vst3 }, {});

    EXPECT_EQ (outcome.candidates, 0);
    EXPECT_EQ (outcome.skipped, std::vector<juce::String> ({ noisy.getFullPathName() }));
    // Once its path has been moved to the saved list the marker is removed, so it is not taken
    // into account a second time.
    EXPECT_FALSE (modules.data.getChildFile ("ara-search-in-progress.txt").exists());
    // Looks for the file name alone, because JSON escapes the backslashes of a full Windows path.
    EXPECT_TRUE (listFile().loadFileAsString().contains ("Noisy Editor.vst3"));
}

TEST_F (AraEditorSearchTest, WithoutTheProbeProgramNothingIsLoadedInThisProcess)
{
    modules.install ("Noisy Editor");
    // The path leads to no file, so this inspector has no program to run.
    auto missing = std::make_shared<orvtest::CountingInspector> (modules.root.getChildFile ("no probe here"));
    auto search = makeSearch (missing);
    const auto outcome = search->search ({ modules.vst3 }, {});

    // The bundle is reported as skipped, with the reason given once for the whole search, so a
    // later search that has the probe program can still examine it.
    EXPECT_EQ (outcome.skipped.size(), 1u);
    EXPECT_TRUE (outcome.crashed.empty()) << "a plug-in that was not probed is not remembered as failed";
    EXPECT_TRUE (outcome.notInspectedReason.contains ("Orvantide Plug-in Probe is missing"));
    EXPECT_TRUE (search->editors().empty());
}

TEST_F (AraEditorSearchTest, ABundleWithAHostileModuleInfoIsNoPlugInAndTheSearchStillSavesItsList)
{
    // The moduleinfo.json is read in this program: 300,000 nested "[" used to bring the search,
    // and so every start, down before the list was ever written.
    const auto deep = modules.install ("Vovious");
    const auto moduleInfo = deep.getChildFile ("Contents/Resources/moduleinfo.json");
    ASSERT_TRUE (moduleInfo.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (moduleInfo.replaceWithText (juce::String::repeatedString ("[", 300000)));
    modules.install ("Noisy Editor"); // has no moduleinfo.json: the probe program answers for it

    auto search = makeSearch();
    const auto outcome = search->search ({ modules.vst3 }, {});

    // Both bundles count as candidates, but Noisy Editor alone gets as far as the inspector, hence
    // the single load below.
    EXPECT_EQ (outcome.candidates, 2);
    EXPECT_TRUE (outcome.error.isEmpty());
    EXPECT_TRUE (outcome.crashed.empty()) << "refused, not failed: it is looked at again by a later search";
    EXPECT_EQ (inspector->loads.load(), 1) << "its module is not loaded either";
    EXPECT_EQ (idsOf (search->editors()), juce::StringArray ("ara.orvantidetest.noisyeditor"));
    EXPECT_TRUE (listFile().existsAsFile());

    juce::String message;
    EXPECT_FALSE (search->addEditorByHand (deep.getFullPathName(), message));
    EXPECT_EQ (message, "This plug-in could not be read.");
}

TEST_F (AraEditorSearchTest, QuittingDuringASearchStopsItsProbesAndChangesNothing)
{
    const auto hang = modules.install ("SpectraLayers");
    modules.install ("Vovious");
    // This limit of 60 s is longer than the 30 s the test waits, so a hanging probe that merely
    // ran into its limit could not make the test pass.
    auto slow = std::make_shared<orvtest::CountingInspector> (orvtest::CatalogModules::probeProgram(),
                                                              std::chrono::seconds (60));
    std::atomic<juce::Thread*> scanThread{ nullptr };

    // The quit arrives while the hanging plug-in is probed on a worker of the search.
    slow->beforeLoading = [&] (const juce::String& path)
    {
        // The hook runs for Vovious too, so the path is compared to tie the quit to the hanging
        // plug-in.
        if (path == hang.getFullPathName())
            scanThread.load()->signalThreadShouldExit();
    };
    auto search = makeSearch (slow);
    AraEditorSearch::Outcome outcome;
    // Declared after the search and the outcome, so it is destroyed first: its destructor waits
    // for the thread, which uses both by reference.
    orvtest::RunOnThread thread (
        [&]
        {
            // Stored before the search starts, so the hook, which runs during the search, finds a
            // thread to signal and not a null pointer.
            scanThread = juce::Thread::getCurrentThread();
            outcome = search->search ({ modules.vst3 }, {});
        });
    // The outcome is read without a lock, which is sound only after the thread has ended; the
    // assertion leaves the test otherwise.
    ASSERT_TRUE (thread.waitForEnd (std::chrono::seconds (30))) << "the probes were not stopped";

    EXPECT_TRUE (search->crashedPaths().empty()) << "a quit is no fault of the plug-in's";
    EXPECT_TRUE (outcome.crashed.empty());
    EXPECT_FALSE (listFile().exists()) << "a search cut short saves nothing";
}
