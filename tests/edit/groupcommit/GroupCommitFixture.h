#pragma once

// A multi-clip KIVO session of three one-second clips on three tracks in the test editor, for the
// tests of the group Apply and Revert.

#include "edit/EditModule.h"
#include "edit/groupcommit/GroupCommitActions.h"
#include "records/EditRecoveryStore.h"

#include "fakes/FakeScriptLink.h"
#include "records/AudioFileHelpers.h"

#include "tests/ara/TestEditorModule.h"
#include "edit/EditEngine.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "support/SelectionSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <thread>

namespace orvtest::group
{
/** An editor whose catalogue row asks for the signal check of every clip. */
inline constexpr const char* editorWithSignalCheck = "integration.vovious.vovious.vst3";

inline std::string uniqueBase (const char* stem)
{
    return std::string (stem) + juce::Uuid().toString().substring (0, 12).toStdString();
}

struct GroupCommitFixture : public ::testing::Test
{
    void SetUp() override { setUpEngine(); }

    void setUpEngine()
    {
        orvtest::testEditorControl().clearFailures();
        engine.make (tempoMap, folder());
        engine.pieces().lanes.setBaseName (base);
        engine.pieces().sessionLanes.setPreviewObjectName ("Local\\" + previewBase);
        engine->setCommitFolder (folder().getChildFile ("session"));
    }

    void TearDown() override
    {
        engine.reset();
        EXPECT_EQ (orvtest::testEditorFailures(), "");
        EXPECT_EQ (orvtest::testEditorControl().boundInstanceCount(), 0);
    }

    /** The test's folder; a child process of a stop test is given its parent's. */
    juce::File folder() const
    {
        if (rootFolder != juce::File())
            return rootFolder;

        if (temporary == nullptr)
            temporary = std::make_unique<orvtest::TemporaryFolder>();

        return juce::File (temporary->path());
    }

    /** A one-second stereo clip of its own track, 4 beats after the one before. */
    orvantide::edit::EditModule::ClipSpec clip (const juce::String& id, int trackIndex, double startBeats)
    {
        const auto file = folder().getChildFile ("audio").getChildFile (id + ".wav");
        file.getParentDirectory().createDirectory();
        orvtest::writeFloatWav (file, 48000.0, 2, 48000, orvtest::rampSample, 24);
        orvantide::edit::EditModule::ClipSpec spec;
        spec.clipId = id;
        spec.trackIndex = trackIndex;
        spec.trackName = "Track " + juce::String (trackIndex + 1);
        spec.clipName = "Take " + id;
        spec.preparedFile = file;
        spec.liveFile = file.getFullPathName();
        spec.startBeats = startBeats;
        spec.lengthBeats = 2.0;
        spec.channelCount = 2;
        spec.tempoAtOpen = 120.0;
        return spec;
    }

    /** Check, prepare, begin, settle and finish, as the KIVO workflow runs them. */
    void openThreeClips (const char* editorId)
    {
        orvantide::edit::EditModule::MultiSessionSpec spec;
        spec.sessionId = "set";
        spec.requestId = "open-1";
        spec.lifecycleId = "life-1";
        spec.projectId = "project-1";
        spec.editorFile = orvtest::testEditorBundle();
        spec.editorId = editorId;
        spec.tempo = 120.0;
        spec.sampleRate = 48000.0;
        spec.liveSampleRate = 48000.0;
        spec.signatureNumerator = 4;
        spec.signatureDenominator = 4;

        for (int i = 0; i < 3; ++i)
            spec.clips.push_back (clip (clipIds[(size_t) i], i, 4.0 + 4.0 * i));

        ASSERT_NO_FATAL_FAILURE (orvtest::openSelection (engine.pieces(), spec));
        ASSERT_TRUE (engine->isMultiClipSession());
        originals = snapshotAudio();
    }

    /** The test editor's known edit on every region it holds: the level halved. */
    void changeEveryClip()
    {
        auto& control = orvtest::testEditorControl();

        for (int i = 0; i < control.playbackRegionCount(); ++i)
            control.setRegionGain (control.playbackRegionRef (i), 0.5f);

        engine.pieces().host.pumpModelUpdates();
    }

    juce::String applyLog() const
    {
        return folder().getChildFile ("diagnostics").getChildFile ("edit-apply.log").loadFileAsString();
    }

    juce::Array<juce::File> committedFiles() const
    {
        return folder()
            .getChildFile ("session")
            .getChildFile ("committed")
            .findChildFiles (juce::File::findFiles, false, "*.wav");
    }

    /** Every audio file of the clips, and of their preparation, with its bytes. */
    std::map<juce::String, juce::MemoryBlock> snapshotAudio() const
    {
        std::map<juce::String, juce::MemoryBlock> files;

        for (const auto& file :
             folder().getChildFile ("audio").findChildFiles (juce::File::findFiles, true, "*"))
            file.loadFileAsData (files[file.getFullPathName()]);

        return files;
    }

    /** The audio files are as they were when the session opened, byte for byte. */
    void expectOriginalsIntact() const
    {
        const auto now = snapshotAudio();
        EXPECT_EQ (now.size(), originals.size());

        for (const auto& [name, bytes] : originals)
        {
            const auto found = now.find (name);
            ASSERT_NE (found, now.end()) << name;
            EXPECT_TRUE (found->second == bytes) << name << " is the audio Live played, byte for byte";
        }
    }

    mutable std::unique_ptr<orvtest::TemporaryFolder> temporary;
    juce::File rootFolder;
    std::string base = uniqueBase ("/ovedit.gtest.");
    std::string previewBase = uniqueBase ("ovedit.gtest.as2.");
    orvantide::records::SharedTempoMap tempoMap;
    orvantide::edit::EditEngine engine;
    std::vector<juce::String> clipIds{ "a", "b", "c" };
    std::map<juce::String, juce::MemoryBlock> originals;
};
/** The fixture with Live's group actions over its engine, a journal and the Apply log. */
struct GroupActionsFixture : GroupCommitFixture
{
    void SetUp() override
    {
        GroupCommitFixture::SetUp();
        actions = std::make_unique<orvantide::edit::GroupCommitActions> (
            orvantide::edit::GroupCommitActions::Services{ *engine,
                                                           engine.pieces().group,
                                                           engine.pieces().fileLanes,
                                                           engine.pieces().claims,
                                                           journal(),
                                                           folder().getChildFile ("diagnostics"),
                                                           [this] (const juce::String& line)
                                                           { runtimeLog << line; },
                                                           commitFolder,
                                                           {},
                                                           &tempoMap,
                                                           [] { return juce::String ("Test Editor"); },
                                                           &script });
    }

    void TearDown() override
    {
        actions.reset();
        GroupCommitFixture::TearDown();
    }

    juce::File journal() const { return folder().getChildFile ("sessions").getChildFile ("edit"); }

    /** The reply of a request sent from a thread of its own, the message loop running here. */
    orvantide::bridge::CommandResponse send (std::function<orvantide::bridge::CommandResponse()> request)
    {
        std::optional<orvantide::bridge::CommandResponse> reply;
        std::atomic<bool> done{ false };
        std::thread thread (
            [&]
            {
                reply = request();
                done = true;
            });
        EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return done.load(); }, std::chrono::seconds (120)));
        thread.join();
        EXPECT_TRUE (orvtest::runPostedMessages()); // the posted settlement of the records
        return reply.value_or (orvantide::bridge::CommandResponse());
    }

    orvantide::bridge::CommandRequest action (const juce::String& cmd, const juce::String& id)
    {
        orvantide::bridge::CommandRequest request;
        request.cmd = cmd;
        request.id = id;
        request.sessionId = "set";
        request.lifecycleId = "life-1";
        request.projectPath = folder().getChildFile ("My Set.als").getFullPathName();
        return request;
    }

    orvantide::bridge::CommandRequest result (const juce::String& cmd,
                                              const juce::String& operation,
                                              const orvantide::bridge::ReplacementEntry& row,
                                              double startBeats)
    {
        auto request = action (cmd, operation + "-result-" + juce::String (row.dubNumber));
        request.operationId = operation;
        request.dubNumber = row.dubNumber;
        request.operationOk = true;
        request.oldClipDeleted = true;
        request.tempo = 120.0;
        request.clip.filePath = row.commitPath;
        request.clip.startBeats = startBeats;
        request.clip.lengthBeats = 2.0;
        request.clip.trackIndex = row.trackIndex;
        request.clip.warping = false;
        return request;
    }

    /** The states of the journal's records of the operation, by track, wherever they are now. */
    std::map<int, juce::String> recordStates (const juce::String& operation) const
    {
        std::map<int, juce::String> states;

        for (const auto& file : journal().findChildFiles (juce::File::findFiles, true, "*.json"))
        {
            orvantide::records::RecoveryRecord record;
            juce::String error;

            if (orvantide::records::EditRecoveryStore::readRecord (file, record, error) == 0
                && record.operationId == operation)
                states[record.trackIndex] = record.stateWord();
        }

        return states;
    }

    orvtest::FakeScriptLink script;
    /** Where the Apply's audio goes for a Set, when set before SetUp; else the engine's own. */
    std::function<juce::File (const juce::String&)> commitFolder;
    std::unique_ptr<orvantide::edit::GroupCommitActions> actions;
    juce::String runtimeLog;
};
} // namespace orvtest::group
