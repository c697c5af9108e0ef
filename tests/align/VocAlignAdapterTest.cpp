/*
 * Drives VocAlignAdapter through selecting an integration, preparing a session, rendering,
 * assigning roles and pressing Capture, with a test ARA aligner and scripted capture controls in
 * place of real products. The fixture writes short ramp takes to a temporary folder and gives its
 * records the test aligner's description, so the integration id decides which product the adapter
 * believes it has. Most checks compare exact status and error texts, which makes those texts part
 * of the contract. The aligner's control object is reached by reference and outlives a test, so
 * its settings are put back before each one and leftovers are checked after it.
 */
#include "align/VocAlignAdapter.h"
#include "plugins/Vst3AraFactorySource.h"

#include "../ara/TestAlignerModule.h"
#include "../ara/TestEditorModule.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::plugins;
using namespace orvantide::records;

using orvantide::align::CaptureLane;
using orvantide::align::CaptureOutcome;
using orvantide::align::VocAlignAdapter;

namespace
{
constexpr double rate = 48000.0;
// At 48000 Hz, 9600 frames make takes of 0.2 s.
constexpr int takeFrames = 9600;
const juce::String vocAlign7Id = "integration.synchroarts.vocalign-7.vst3";
const juce::String vocAlignProId = "integration.synchroarts.vocalign-pro.vst3";
const juce::String syncVxId = "integration.waves.sync-vx.ara";

/** Capture controls that record what they were asked and answer as told. */
struct ScriptedCaptureControls final : orvantide::platform::CaptureAutomation
{
    bool isPluginDialogOpen() override { return dialogOpen; }

    // Ignores the window pointer, so a test may pass any address.
    bool pressCaptureControl (void*, int lane, bool vocAlign7, juce::String& note) override
    {
        ++pressed;
        // An opened dialog stays open for later calls, as a real one would until somebody closes
        // it.
        dialogOpen = dialogOpen || dialogAfterPress;
        lastLane = lane;
        lastVocAlign7 = vocAlign7;
        note = pressNote;
        return pressWorks;
    }

    bool dialogOpen = false;
    // Makes the next press leave a dialog open, whatever pressWorks says.
    bool dialogAfterPress = false;
    bool pressWorks = true;
    juce::String pressNote = "pressed";
    // Counts presses that reached the controls, so a test can prove that the adapter refused one
    // beforehand.
    int pressed = 0;
    // 0 for the Guide, otherwise the Dub number; -1 until the first press.
    int lastLane = -1;
    bool lastVocAlign7 = false;
};

// Asks twice: a null buffer yields the size, then the block of that size is filled.
juce::MemoryBlock foreignArchive (orvtest::ITestAraAlignerControl& control)
{
    juce::MemoryBlock bytes (static_cast<size_t> (control.foreignArchiveBytes (nullptr, 0)));
    control.foreignArchiveBytes (static_cast<std::uint8_t*> (bytes.getData()),
                                 static_cast<std::int32_t> (bytes.getSize()));
    return bytes;
}

// Holds one adapter with everything it refers to; each test starts with no integration selected.
class VocAlignAdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control.clearFailures();
        control.setArchivesOffered (true);
        control.setForeignArchive (nullptr, 0, true);
    }

    void TearDown() override
    {
        // The adapter goes first and the posted messages run next, so that clean-up it leaves to
        // the message loop is done before the counts are read. Left to the fixture's destructor, a
        // live session would still be counted below.
        adapter.reset();
        EXPECT_TRUE (orvtest::runPostedMessages());
        control.setForeignArchive (nullptr, 0, true);
        EXPECT_EQ (orvtest::testAlignerFailures(), "");
        EXPECT_EQ (control.documentControllerCount(), 0);
        EXPECT_EQ (control.boundInstanceCount(), 0);
    }

    // The defaults describe a record the adapter accepts; tests then spoil one field at a time.
    // All ids share the same plug-in file.
    IntegrationRecord
    record (const juce::String& id,
            IntegrationState state = IntegrationState::supported,
            IntegrationCompatibility compatibility = IntegrationCompatibility::compatible) const
    {
        IntegrationRecord r;
        r.description = description;
        r.integrationId = id;
        r.araCapable = true;
        r.state = state;
        r.compatibility = compatibility;
        r.qualifiedVersion = "7.0.2";
        return r;
    }

    // Writes a mono ramp that starts 7 frames later for each number, so Dub 2 begins at the ramp's
    // frame 14 and the takes differ in content. Calling it again with the same name rewrites the
    // file.
    juce::File take (const juce::String& name, int number) const
    {
        const auto file = juce::File (folder.path()).getChildFile (name);
        orvtest::writeFloatWav (file,
                                rate,
                                1,
                                takeFrames,
                                [number] (int c, int f) { return orvtest::rampSample (c, f + 7 * number); });
        return file;
    }

    juce::Array<juce::File> furtherDubs (int count) const
    {
        juce::Array<juce::File> files;

        // Numbering starts at 2 because dub.wav is Dub 1: a count of 2 gives dub2.wav and
        // dub3.wav, and 0 gives an empty list.
        for (int n = 2; n < count + 2; ++n)
            files.add (take ("dub" + juce::String (n) + ".wav", n));

        return files;
    }

    bool select (const juce::String& id)
    {
        juce::String error;
        return adapter->selectIntegration (record (id), error);
    }

    // The count excludes the first Dub, so 0 prepares a session of one Dub and 2 a session of
    // three. Failure is reported here with its error, and the returned value lets the caller stop
    // with ASSERT_TRUE.
    bool prepareWith (int further)
    {
        juce::String error;
        const auto ok = adapter->prepareDubs (
            take ("guide.wav", 0), take ("dub.wav", 1), furtherDubs (further), rate, error);
        EXPECT_TRUE (ok) << error;
        return ok;
    }

    orvtest::ITestAraAlignerControl& control = orvtest::testAlignerControl();
    const juce::PluginDescription description = orvtest::testAlignerDescription();
    orvtest::TemporaryFolder folder;
    SharedTempoMap tempoMap;
    orvantide::plugins::Vst3AraFactorySource factorySource;
    ScriptedCaptureControls captureControls;
    // Declared last because it is built from the factory source, tempo map and capture controls
    // above, and must be destroyed before them.
    std::unique_ptr<VocAlignAdapter> adapter =
        std::make_unique<VocAlignAdapter> (factorySource, tempoMap, &captureControls);
};
} // namespace

// Pins the selection rule as a table. An unsupported version is accepted even with rejected
// compatibility, while a supported one that is degraded is refused, so neither field decides
// alone.
TEST_F (VocAlignAdapterTest, OnlyInstalledVocAlignAndSyncVxRecordsAreSelected)
{
    struct Case
    {
        const char* what;
        IntegrationRecord record;
        bool accepted;
    };

    auto notAra = record (vocAlign7Id);
    notAra.araCapable = false;
    auto otherProduct = record (vocAlign7Id);
    otherProduct.product = 1;
    auto noVersion = record (vocAlign7Id);
    noVersion.qualifiedVersion = {};
    // Sync Vx is accepted as detectedUnqualified, yet it still needs a plug-in file to load.
    auto syncVxWithoutFile = record (syncVxId);
    syncVxWithoutFile.description.fileOrIdentifier = {};

    const std::vector<Case> cases{
        { "VocAlign 7 supported", record (vocAlign7Id), true },
        { "VocAlign Pro ready", record (vocAlignProId, IntegrationState::ready), true },
        { "unsupported version, whatever its compatibility",
          record (vocAlign7Id, IntegrationState::unsupportedVersion, IntegrationCompatibility::rejected),
          true },
        { "Sync Vx with its file", record (syncVxId, IntegrationState::detectedUnqualified), true },
        { "experimental", record (vocAlign7Id, IntegrationState::experimental), false },
        { "degraded",
          record (vocAlign7Id, IntegrationState::supported, IntegrationCompatibility::degraded),
          false },
        { "not ARA", notAra, false },
        { "another product", otherProduct, false },
        { "no qualified version", noVersion, false },
        { "Sync Vx without a file", syncVxWithoutFile, false },
        { "the built-in engine", record ("orvantide.engine.align"), false },
    };

    for (const auto& c : cases)
    {
        // A new adapter for each case, since an accepted selection would otherwise make
        // hasIntegration true for the refused case after it.
        VocAlignAdapter fresh (factorySource, tempoMap, nullptr);
        // Starts non-empty to show that a successful selection clears the error text.
        juce::String error = "stale";
        EXPECT_EQ (fresh.selectIntegration (c.record, error), c.accepted) << c.what;
        EXPECT_EQ (error, c.accepted ? "" : "Only an installed VocAlign integration can be selected.")
            << c.what;
        EXPECT_EQ (fresh.hasIntegration(), c.accepted) << c.what;
    }
}

// A live session ties the adapter to its plug-in file; resetting the session frees it for another.
TEST_F (VocAlignAdapterTest, AnotherPluginFileWaitsUntilTheSessionIsReset)
{
    ASSERT_TRUE (select (vocAlign7Id));
    EXPECT_EQ (adapter->statusText(), "Selected integration.synchroarts.vocalign-7.vst3 7.0.2");
    EXPECT_TRUE (adapter->isVocAlign7());
    EXPECT_EQ (adapter->identity().qualifiedVersion, "7.0.2");
    ASSERT_TRUE (prepareWith (0));
    const auto status = adapter->statusText();
    // Choosing the same record again is accepted and leaves the status from preparing untouched.
    EXPECT_TRUE (select (vocAlign7Id));
    EXPECT_EQ (adapter->statusText(), status);

    // Keeps the integration id and changes just the file, which shows that the file counts in the
    // comparison.
    auto moved = record (vocAlign7Id);
    moved.description.fileOrIdentifier =
        juce::File (folder.path()).getChildFile ("Other.vst3").getFullPathName();
    juce::String error;
    EXPECT_FALSE (adapter->selectIntegration (moved, error));
    EXPECT_EQ (error, "Integration change rejected while the current TELVA session is active.");

    adapter->resetSession();
    EXPECT_EQ (adapter->statusText(), "TELVA engine session reset.");
    EXPECT_FALSE (adapter->hasSession());
    EXPECT_TRUE (adapter->selectIntegration (moved, error)) << error;
    EXPECT_EQ (adapter->pluginIdentifier(), moved.description.fileOrIdentifier);

    // Discarding clears the selection as well, so the identity and the plug-in file read as empty.
    adapter->discard();
    EXPECT_FALSE (adapter->hasIntegration());
    EXPECT_TRUE (adapter->identity().qualifiedVersion.empty());
    EXPECT_EQ (adapter->pluginIdentifier(), "");
}

// Each step supplies what the previous one lacked, so the next requirement is the one reported.
// The missing-integration error is also shown as the status.
TEST_F (VocAlignAdapterTest, PreparingNamesWhatIsMissing)
{
    const auto guide = take ("guide.wav", 0);
    const auto dub = take ("dub.wav", 1);
    const auto missing = juce::File (folder.path()).getChildFile ("missing.wav");
    juce::String error;

    EXPECT_FALSE (adapter->prepare (guide, dub, rate, error));
    EXPECT_EQ (error, "No qualified TELVA integration is selected.");
    EXPECT_EQ (adapter->statusText(), error);

    ASSERT_TRUE (select (vocAlign7Id));
    EXPECT_FALSE (adapter->prepare (guide, missing, rate, error));
    EXPECT_EQ (error, "Guide and Dub audio files are not ready.");

    // The list holds dub2.wav and then the missing file. Further Dubs are numbered from 2, so
    // index 1 is reported as Dub 3.
    auto further = furtherDubs (1);
    further.add (missing);
    EXPECT_FALSE (adapter->prepareDubs (guide, dub, further, rate, error));
    EXPECT_EQ (error, "The audio file for Dub 3 is not ready.");

    EXPECT_FALSE (adapter->prepare (guide, dub, 0.0, error));
    EXPECT_EQ (error, "A valid Live sample rate is required before loading TELVA.");

    // Sync Vx gets a new session for each Align, so it reports that as its engine state and offers
    // nothing to reuse.
    VocAlignAdapter syncVx (factorySource, tempoMap, nullptr);
    ASSERT_TRUE (syncVx.selectIntegration (record (syncVxId), error));
    EXPECT_EQ (syncVx.engineState(), "Sync Vx: a new session for every Align");
    EXPECT_FALSE (syncVx.canReuse (rate));
}

// Follows one session through single, batch and background rendering, then through a reuse and a
// rebuild.
TEST_F (VocAlignAdapterTest, ASessionOfThreeDubsRendersReusesAndRebuilds)
{
    ASSERT_TRUE (select (vocAlign7Id));
    EXPECT_EQ (adapter->engineState(), "no plug-in instance");
    ASSERT_TRUE (prepareWith (2));
    EXPECT_TRUE (adapter->hasSession());
    EXPECT_TRUE (adapter->hasPlaybackRegions());
    EXPECT_EQ (adapter->dubCount(), 3);
    EXPECT_EQ (adapter->engineState(), "ready for 3 Dubs");
    EXPECT_DOUBLE_EQ (adapter->sessionSampleRate(), rate);
    // The second argument counts the further Dubs, not the total: a session of 3 matches 2.
    // Another count or sample rate means the session cannot be reused, and canReuse, which names
    // no further Dubs, is refused as well.
    EXPECT_TRUE (adapter->canReuseForDubs (rate, 2));
    EXPECT_FALSE (adapter->canReuseForDubs (rate, 1));
    EXPECT_FALSE (adapter->canReuseForDubs (44100.0, 2));
    EXPECT_FALSE (adapter->canReuse (rate));

    // Dub number 0 renders the first Dub; a Dub past the session's count is refused.
    juce::String error;
    const auto first = juce::File (folder.path()).getChildFile ("out1.wav");
    ASSERT_TRUE (adapter->renderDub (0, first, 24, error)) << error;
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (adapter->statusText().contains ("\nARA audio reads:\n"));
    EXPECT_FALSE (adapter->renderDub (4, juce::File (folder.path()).getChildFile ("out4.wav"), 24, error));
    EXPECT_EQ (error, "Align in VocAlign first, then press Apply.");

    const auto together =
        adapter->renderDubsTogether ({ { 2, juce::File (folder.path()).getChildFile ("out2.wav") },
                                       { 3, juce::File (folder.path()).getChildFile ("out3.wav") } },
                                     24);
    // Results come back in the order asked, so the second one is Dub 3.
    ASSERT_EQ (together.size(), 2u);
    EXPECT_TRUE (together[0].ok && together[1].ok);
    EXPECT_EQ (together[1].dubNumber, 3);
    EXPECT_EQ (adapter->statusText(), "Rendered 2 Dubs together.");

    // An empty list is refused and its callback must stay silent. The flag is read after the
    // message loop has run, so a late call would be noticed too.
    bool called = false;
    EXPECT_FALSE (adapter->startRenderingDubs ({}, 24, [&called] (auto) { called = true; }));

    std::vector<orvantide::align::AlignmentEngineAdapter::DubRender> started;
    ASSERT_TRUE (
        adapter->startRenderingDubs ({ { 2, juce::File (folder.path()).getChildFile ("late2.wav") } },
                                     24,
                                     [&started] (auto records) { started = std::move (records); }));
    // The result arrives through the message loop, so the test has to run the loop while it waits,
    // for 10 seconds at most.
    EXPECT_TRUE (
        orvtest::runMessageLoopUntil ([&started] { return ! started.empty(); }, std::chrono::seconds (10)));
    // Stops the test if the wait ran out, before the first element is used.
    ASSERT_EQ (started.size(), 1u);
    EXPECT_TRUE (started[0].ok) << started[0].text;
    EXPECT_TRUE (started[0].text.contains ("\nARA audio reads:\n"));
    EXPECT_EQ (adapter->statusText(), started[0].text);
    EXPECT_FALSE (called);

    // The same clips again (the files the session holds open, as Windows keeps them from being
    // rewritten): the session is reused. A Guide of another name: the reuse fails and a fresh
    // session is built in the same call.
    const auto folderFile = [this] (const char* name)
    { return juce::File (folder.path()).getChildFile (name); };
    // These paths are only named, not written again through take(), because the session still has
    // the files open.
    ASSERT_TRUE (adapter->prepareDubs (folderFile ("guide.wav"),
                                       folderFile ("dub.wav"),
                                       { folderFile ("dub2.wav"), folderFile ("dub3.wav") },
                                       rate,
                                       error))
        << error;
    EXPECT_EQ (adapter->dubCount(), 3);
    // The new Guide can be written because no session holds that name; the three Dubs stay as they
    // are.
    ASSERT_TRUE (adapter->prepareDubs (take ("other guide.wav", 0),
                                       folderFile ("dub.wav"),
                                       { folderFile ("dub2.wav"), folderFile ("dub3.wav") },
                                       rate,
                                       error))
        << error;
    EXPECT_EQ (adapter->dubCount(), 3);
}

// Role assignment reads the aligner's archive, restores a changed one if needed and judges success
// by what the aligner holds afterwards.
TEST_F (VocAlignAdapterTest, VocAlign7RolesAreWrittenThroughItsSessionDataOnce)
{
    ASSERT_TRUE (select (vocAlign7Id));
    ASSERT_TRUE (prepareWith (1));

    // An aligner that holds an archive of its own format without these tracks.
    const std::vector<orvantide::align::SessionTrackRow> strangers{ { "x-mod", "Guide", 0.0, 1.0 },
                                                                    { "y-mod", "Dub", 0.0, 1.0 } };
    // A valid archive whose track ids match nothing in this session, so the roles have to be
    // written.
    const auto empty = orvantide::align::writeVocAlign7Session (strangers);
    // The last argument says whether the aligner keeps an archive it is given; true lets the new
    // roles stick.
    control.setForeignArchive (static_cast<const std::uint8_t*> (empty.getData()),
                               static_cast<std::int32_t> (empty.getSize()),
                               true);
    // The checks below compare against this count, so restores made earlier do not matter.
    const auto restoredBefore = control.restoredArchiveCount();
    juce::String text;

    ASSERT_TRUE (adapter->assignRolesBySessionData (nullptr, text)) << text;
    EXPECT_EQ (text, "VocAlign holds the Guide and 2 Dub(s)");
    EXPECT_EQ (control.restoredArchiveCount(), restoredBefore + 1);
    // Reads the aligner's own archive instead of trusting the message: the first Dub and one
    // further Dub make 2.
    const auto held = orvantide::align::readVocAlign7Session (foreignArchive (control));
    EXPECT_EQ (held.dubModificationIds.size(), 2);

    // The roles are in place now, so the call succeeds without a second restore and the count
    // stays at one more than before.
    ASSERT_TRUE (adapter->assignRolesBySessionData (nullptr, text));
    EXPECT_EQ (text, "VocAlign already holds the Guide and 2 Dub(s)");
    EXPECT_EQ (control.restoredArchiveCount(), restoredBefore + 1);

    // An aligner that takes the data and keeps its own: the count it holds, and unreadable data.
    control.setForeignArchive (static_cast<const std::uint8_t*> (empty.getData()),
                               static_cast<std::int32_t> (empty.getSize()),
                               false);
    // The aligner still holds the strangers' archive with its single Dub, hence 1 of 2.
    EXPECT_FALSE (adapter->assignRolesBySessionData (nullptr, text));
    EXPECT_EQ (text, "VocAlign holds 1 of 2 Dub(s) after the session data");
    const std::uint8_t junk[] = { 'V', 'A', '7', 0, 1, 0, 0, 0, 9, 0, 0, 0, 0,
                                  0,   0,   0,   1, 2, 3, 4, 5, 6, 7, 8, 9 };
    control.setForeignArchive (junk, static_cast<std::int32_t> (sizeof (junk)), false);
    // An archive that cannot be parsed counts as holding no Dubs, and the message says why.
    EXPECT_FALSE (adapter->assignRolesBySessionData (nullptr, text));
    EXPECT_EQ (text, "VocAlign holds 0 of 2 Dub(s) after the session data (unreadable)");

    // With no archives offered the restore itself fails, so the plug-in's refusal is passed on
    // instead of a count.
    control.setArchivesOffered (false);
    EXPECT_FALSE (adapter->assignRolesBySessionData (nullptr, text));
    EXPECT_EQ (text, "VocAlign did not take the session data: The plug-in did not take the session data.");
    control.setArchivesOffered (true);
}

TEST_F (VocAlignAdapterTest, SyncVxRolesAndTheOtherIntegrationsAnswers)
{
    juce::String text;
    ASSERT_TRUE (select (vocAlignProId));
    // VocAlign Pro is turned away by its kind; no session has been prepared at this point.
    EXPECT_FALSE (adapter->assignRolesBySessionData (nullptr, text));
    EXPECT_EQ (text, "not VocAlign 7");
    adapter->discard();

    ASSERT_TRUE (select (syncVxId));
    ASSERT_TRUE (prepareWith (0));

    // Hands over the JSON as UTF-8 without the terminating zero, so the byte count in the messages
    // matches the text.
    const auto setArchive = [this] (const juce::String& json, bool kept)
    {
        control.setForeignArchive (reinterpret_cast<const std::uint8_t*> (json.toRawUTF8()),
                                   static_cast<std::int32_t> (json.getNumBytesAsUTF8()),
                                   kept);
    };

    // One track cannot hold both a Guide and a Dub, so the data is refused and its size reported.
    const juce::String oneTrack = R"({"tracks": [{"params": [{"param_id": 515, "real_world": "0"}]}]})";
    setArchive (oneTrack, true);
    EXPECT_FALSE (adapter->assignRolesBySessionData (nullptr, text));
    EXPECT_EQ (text,
               "Sync Vx's session data was not as expected (" + juce::String (oneTrack.getNumBytesAsUTF8())
                   + " bytes)");

    // Two tracks, the first for the Guide and the second for the Dub. Keeping the archive lets the
    // next call find the roles already set.
    setArchive (
        R"({"tracks": [{"params": [{"param_id": 515, "real_world": "0"}]},)"
        R"({"params": [{"param_id": 579, "real_world": "0"}, {"param_id": 1967, "real_world": "0"}]}]})",
        true);
    EXPECT_TRUE (adapter->assignRolesBySessionData (nullptr, text));
    EXPECT_EQ (text, "Sync Vx has the Guide as its reference and the Dub following it");
    // Checks the archive the aligner now holds, apart from what the adapter says about it.
    EXPECT_TRUE (orvantide::align::syncVxGuideIsReference (foreignArchive (control)));
    EXPECT_TRUE (adapter->assignRolesBySessionData (nullptr, text));
    EXPECT_EQ (text, "Sync Vx already has the Guide as its reference");
}

// Each press gets one of three outcomes: assigned, unavailable or dialog. The steps share the
// scripted controls, so flags set in one step carry on into the next.
TEST_F (VocAlignAdapterTest, CapturePressesAnswerByTheirOutcome)
{
    ASSERT_TRUE (select (vocAlign7Id));
    ASSERT_TRUE (prepareWith (2));
    int window = 0;

    auto result = adapter->pressCaptureForDub (CaptureLane::dub, &window, 3);
    EXPECT_EQ (result.outcome, CaptureOutcome::assigned);
    EXPECT_EQ (captureControls.lastLane, 3);
    EXPECT_TRUE (captureControls.lastVocAlign7);
    EXPECT_EQ (adapter->statusText(), "Assigned Dub into the selected TELVA integration.");
    // The Guide goes to lane 0, while a Dub goes to the lane of its own number.
    adapter->pressCapture (CaptureLane::guide, &window);
    EXPECT_EQ (captureControls.lastLane, 0);

    captureControls.pressWorks = false;
    captureControls.pressNote =
        "VocAlign 7 Capture/role assignment is not verified (pending); Dub needs manual checking.";
    result = adapter->pressCaptureForDub (CaptureLane::dub, &window, 1);
    EXPECT_EQ (result.outcome, CaptureOutcome::unavailable);
    EXPECT_EQ (captureControls.lastLane, 1);
    // When a press fails, the note from the controls becomes the status unchanged.
    EXPECT_EQ (adapter->statusText(), captureControls.pressNote);

    // pressWorks is still false here, so this also shows that a dialog takes precedence over a
    // failed press.
    captureControls.dialogAfterPress = true;
    captureControls.pressNote = {};
    result = adapter->pressCaptureForDub (CaptureLane::dub, &window, 2);
    EXPECT_EQ (result.outcome, CaptureOutcome::dialog);
    EXPECT_EQ (result.text, "VocAlign opened a blocking import or sample-rate dialog.");

    const auto pressesBefore = captureControls.pressed;
    // The dialog from the previous press is still open, so the adapter answers without pressing;
    // the unchanged count proves it. The text differs from the one for a dialog that a press has
    // just opened.
    result = adapter->pressCaptureForDub (CaptureLane::guide, &window, 1);
    EXPECT_EQ (result.outcome, CaptureOutcome::dialog);
    EXPECT_EQ (result.text, "VocAlign is waiting for a File Import or sample-rate dialog.");
    EXPECT_EQ (captureControls.pressed, pressesBefore);

    // The selection log of the lanes.
    EXPECT_TRUE (
        adapter->selectCaptureTargetForDub (CaptureLane::dub, 2).endsWith ("; no Capture parameter"));
    EXPECT_EQ (adapter->settingsText(), "");
}
