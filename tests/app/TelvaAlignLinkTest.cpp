// TELVA's main road through the simulated Live side, with the built-in engine chosen as the
// TELVA default in the window's discovery settings: the Guide and Dubs set from Live are copied
// into the lifecycle's session folder, a ninth Dub is refused, Align lines the Dubs up, and a
// stop during a long alignment ends it with the gate idle.

#include "WindowTestSupport.h"
#include "LinkedWindowFixture.h"
#include "align/SyntheticVoice.h"
#include "fakes/FakePluginDiscovery.h"
#include "panel/PageDump.h"
#include "panel/PanelContent.h"
#include "records/AudioFileHelpers.h"
#include "records/GroupRecord.h"
#include "records/RecoveryRecord.h"
#include "sim/SimLease.h"
#include "support/JsonBuilders.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>

using namespace orvantide::plugins;
using namespace orvantide::records;

using namespace std::chrono_literals;

namespace
{
using orvtest::object;

// The WAV files, the generated voice and the sampleRate field of the commands all use this one
// rate, so what a request claims agrees with the file it names.
constexpr double rate = 48000.0;

/** A 48 kHz mono 16-bit WAV of the samples. */
void writeWav (const juce::File& file, const std::vector<float>& samples)
{
    // ASSERT macros return from the function they stand in, so they need one that returns void;
    // writeTake, which returns a file, leaves the writing to this helper.
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    // A JUCE file stream opened on an existing file goes on at its end, so an old take has to go
    // first or the new WAV would be appended to it.
    file.deleteFile();
    juce::WavAudioFormat format;
    // The writer takes over the released stream. Leaving this function destroys the writer, which
    // completes the WAV header and closes the file, so the take is ready to be read as soon as the
    // call returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> buffer (1, (int) samples.size());
    buffer.copyFrom (0, 0, samples.data(), (int) samples.size());
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Plays Live's device against an open window. Helpers write takes to a temporary folder, wrap them
// as clips and send commands; the tests then compare the replies with the files and records in the
// session folder. A usual run sets the Guide and the Dubs, aligns, commits, and reports back what
// Live did with each file. Session "s1" and lifecycle "life-1" are used throughout, in the
// commands and in the path lookups alike, so both have to be changed together.
struct TelvaAlignLinkTest : public orvtest::LinkedWindowFixture
{
    orvtest::TemporaryFolder audio;
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;

    TelvaAlignLinkTest()
        : LinkedWindowFixture ("telva-device", "t", 60s)
    {
    }

    void SetUp() override
    {
        // The built-in engine is chosen as the TELVA default; no aligner plug-in is installed.
        discovery.defaults[0] = "orvantide.engine.align";
        discovery.state = DiscoveryRunState::finished;
        // The fake has to be filled in and installed before the window opens, so that the window
        // has it from the start.
        useFakeDiscovery (discovery, editorSearch);
        openWindow();
        // A fatal failure inside linkDevice() leaves only that function. The wrapper ends SetUp as
        // well, before the device is used below.
        ASSERT_NO_FATAL_FAILURE (linkDevice());
        // The device keeps its lease while the test writes long takes.
        device->startRenewing (200ms, 5000);
    }

    juce::File audioFile (const juce::String& name) const
    {
        return juce::File (audio.path()).getChildFile (name);
    }

    /** A take of the generated voice, delayed by the given seconds. Each voice is generated
        once per test: a three-minute one takes seconds to make. */
    juce::File
    writeTake (const juce::String& name, double seconds, double delaySeconds, std::uint32_t seed = 7)
    {
        // The first use of a pair of length and seed inserts an empty vector, which is the sign
        // that the voice has still to be made. The delay is not part of the key, so takes that
        // differ only in delay share one voice.
        auto& voice = voices[{ seconds, seed }];

        if (voice.empty())
        {
            orvtest::VoiceSpec spec;
            spec.sampleRate = rate;
            spec.seconds = seconds;
            spec.seed = seed;
            voice = orvtest::makeVoice (spec);
        }

        const auto file = audioFile (name);
        // The delay becomes a whole number of samples: 0.04 s at 48000 Hz is 1920. The shift lies
        // inside the audio, not in the clip's place in the arrangement.
        writeWav (file, orvtest::delayed (voice, (std::int64_t) (delaySeconds * rate), true));
        return file;
    }

    static juce::var clip (const juce::String& name, int track, const juce::File& file, double seconds)
    {
        // At 120 beats a minute a second holds two beats, so a take of 6 s is 12 beats long and
        // one of 180 s is 360.
        const auto beats = seconds * 2.0; // 120 bpm
        return object ({ { "name", name },
                         { "track", name + " track" },
                         { "trackIndex", track },
                         { "startBeats", 0.0 },
                         { "lengthBeats", beats },
                         { "isArrangement", true },
                         { "stateCaptured", true },
                         { "lifecycleId", "life-1" },
                         { "filePath", file.getFullPathName() } });
    }

    juce::var listCommand (const std::string& command, const juce::var& oneClip)
    {
        return send (command,
                     object ({ { "sessionId", "s1" }, { "sampleRate", rate }, { "clip", oneClip } }));
    }

    // Unlike the commands for a single clip, this one carries an array under "clips", so that
    // several Dubs are added by one request.
    juce::var addDubs (const juce::Array<juce::var>& clips)
    {
        return send ("addDubs",
                     object ({ { "sessionId", "s1" }, { "sampleRate", rate }, { "clips", clips } }));
    }

    const SessionStore& store() const { return dataRoot; }

    std::map<std::pair<double, std::uint32_t>, std::vector<float>> voices;

    /** Sends a command without waiting; its reply is picked up by id later. */
    std::string sendWithoutWaiting (const std::string& command,
                                    const std::string& id,
                                    const juce::var& extra = object ({ { "sessionId", "s1" } }))
    {
        // The caller picks the id, so the reply can be fetched by it later and an id that was used
        // before can be sent again on purpose.
        const auto text = orvsim::deviceRequestText (command,
                                                     id,
                                                     liveLink().bridge().helperLifecycleId().toStdString(),
                                                     device->owner(),
                                                     object ({ { "sessionId", "s1" } }));
        EXPECT_TRUE (liveSide.send (ports.request, orvsim::request::plain (text)));
        return id;
    }

    juce::var replyTo (const std::string& id, std::chrono::milliseconds limit)
    {
        std::optional<juce::var> reply;
        // Each turn of the message loop polls without blocking, so work that needs this thread can
        // go on while the test waits. The assignment inside the condition keeps the reply for the
        // lines below.
        orvtest::runMessageLoopUntil ([&] { return (reply = liveSide.waitForId (id, 0ms)).has_value(); },
                                      limit);
        EXPECT_TRUE (reply.has_value()) << id << " got no reply";
        // After a timeout an empty value is returned, whose fields read as false or as empty text.
        // The caller's checks then fail without a crash.
        return reply.value_or (juce::var());
    }
};

TEST_F (TelvaAlignLinkTest, TheGuideAndDubsAreCopiedANinthDubIsRefusedAndAlignLinesThemUp)
{
    const auto guide = writeTake ("guide.wav", 6.0, 0.0);
    // The Guide goes first with no delay; each Dub that follows is the same voice started a little
    // later.
    auto reply = listCommand ("setGuide", clip ("Lead", 0, guide, 6.0));
    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
    EXPECT_TRUE (store().guideFile ("s1", "life-1").existsAsFile());

    reply = listCommand ("setDub", clip ("Double", 1, writeTake ("dub-1.wav", 6.0, 0.04), 6.0));
    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);

    reply = listCommand ("addDub", clip ("Double 2", 2, writeTake ("dub-2.wav", 6.0, 0.03), 6.0));
    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);

    juce::Array<juce::var> more;
    // Tracks 3 to 8 make six Dubs, which with the two above reach the limit of eight.
    for (int track = 3; track <= 8; ++track)
        more.add (clip ("Double " + juce::String (track),
                        track,
                        writeTake ("dub-" + juce::String (track) + ".wav", 6.0, 0.02),
                        6.0));
    reply = addDubs (more);
    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);

    // The working copies of the Guide and all 8 Dubs lie in the lifecycle's session folder.
    EXPECT_TRUE (store().dubFile ("s1", "life-1").existsAsFile());
    // The first Dub has a path of its own, checked above; numbers 2 to 8 each have a numbered
    // folder holding a dub.wav.
    for (int n = 2; n <= 8; ++n)
        EXPECT_TRUE (store().dubFolder ("s1", "life-1", n).getChildFile ("dub.wav").existsAsFile()) << n;
    // Nine files were sent, the Guide and eight Dubs, but only the Dubs are counted here.
    EXPECT_EQ (liveLink().bridge().currentSession().clipRangeCount(), 8);

    reply = listCommand ("addDub", clip ("Double 9", 9, writeTake ("dub-9.wav", 6.0, 0.01), 6.0));
    EXPECT_FALSE ((bool) reply["ok"]);
    // The expected text holds a multiplication sign, so it has to be read as UTF-8.
    EXPECT_EQ (
        reply["error"].toString(),
        juce::String::fromUTF8 ("TELVA aligns up to 8 Dubs at once. Clear a Dub with ×, then add another."));
    EXPECT_EQ (liveLink().bridge().currentSession().clipRangeCount(), 8) << "the list stays as it was";

    reply = send ("align", object ({ { "sessionId", "s1" } }));
    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
    EXPECT_EQ (reply["message"].toString(), "Aligned. Press Apply to put it in Live.");
    // The first number in a result's name is the Dub's. The first Dub's result lies beside its
    // working copy, the eighth's in that Dub's numbered folder.
    EXPECT_TRUE (store().dubFile ("s1", "life-1").getSiblingFile ("built-in-result-1-1.wav").existsAsFile());
    EXPECT_TRUE (
        store().dubFolder ("s1", "life-1", 8).getChildFile ("built-in-result-8-1.wav").existsAsFile());
    EXPECT_FALSE (telvaBusy());
}

TEST_F (TelvaAlignLinkTest, AStopDuringALongAlignmentEndsItAndLeavesTheGateIdle)
{
    // Three minutes of audio give the engine enough work that the stop can arrive while it is
    // still busy.
    ASSERT_TRUE (
        (bool) listCommand ("setGuide", clip ("Lead", 0, writeTake ("guide.wav", 180.0, 0.0), 180.0))["ok"]);
    const auto dubReply =
        listCommand ("setDub", clip ("Double", 1, writeTake ("dub-1.wav", 180.0, 0.04), 180.0));
    ASSERT_TRUE ((bool) dubReply["ok"]) << juce::JSON::toString (dubReply);

    // The further Dubs are the same voice at other delays.
    juce::Array<juce::var> more;
    // The delays are worked out from the track: 0.025, 0.035 and 0.045 s for tracks 2, 3 and 4,
    // all different from the first Dub's 0.04 s.
    for (int track = 2; track <= 4; ++track)
        more.add (clip ("Double " + juce::String (track),
                        track,
                        writeTake ("dub-" + juce::String (track) + ".wav", 180.0, 0.01 * track + 0.005),
                        180.0));
    ASSERT_TRUE ((bool) addDubs (more)["ok"]);

    // The stop comes once the engine works on a Dub, as the panel's progress shows it.
    const auto alignId = sendWithoutWaiting ("align", "t-align");
    // The align request was sent without waiting, so the gate closes some time later and the loop
    // has to run until it does. The streamed reply is fetched only if that fails, to show why the
    // alignment did not start.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return telvaBusy(); }, 10s))
        << juce::JSON::toString (replyTo (alignId, 1s));
    ASSERT_NE (panelHost(), nullptr);
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [this]
        {
            // The test looks for any entry with state 1, since it does not matter which Dub the
            // engine has begun with.
            const auto& states = panelHost()->alignProgress().states;
            return std::find (states.begin(), states.end(), 1) != states.end();
        },
        10s));
    // Only the align request's own reply is examined. It must come back as a failure with the
    // state "stopped", not stay open after the cancel.
    sendWithoutWaiting ("alignCancel", "t-cancel");

    const auto reply = replyTo (alignId, 60s);
    EXPECT_FALSE ((bool) reply["ok"]);
    EXPECT_EQ (reply["error"].toString(), "Aligning stopped.");
    EXPECT_EQ (reply["state"].toString(), "stopped");
    // The reply may arrive before the gate is released, so the idle state is waited for and not
    // read at once.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([this] { return ! telvaBusy(); }, 5s));
}

TEST_F (TelvaAlignLinkTest, ApplyOfAnAlignedDubProtectsItAndAsksLiveToPlayANewAlignedFile)
{
    const auto dub = writeTake ("dub-1.wav", 6.0, 0.04);
    ASSERT_TRUE (
        (bool) listCommand ("setGuide", clip ("Lead", 0, writeTake ("guide.wav", 6.0, 0.0), 6.0))["ok"]);
    ASSERT_TRUE ((bool) listCommand ("setDub", clip ("Double", 1, dub, 6.0))["ok"]);
    const auto aligned = send ("align", object ({ { "sessionId", "s1" } }));
    ASSERT_TRUE ((bool) aligned["ok"]) << juce::JSON::toString (aligned);
    const auto original = dub.loadFileAsString();

    // The commit only prepares: it protects the original, writes the aligned file and hands its
    // path to Live. The state "applying" means that Live's answer is still to come.
    const auto reply = send ("commit", object ({ { "sessionId", "s1" }, { "tempo", 120.0 } }));
    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
    EXPECT_EQ (reply["state"].toString(), "applying");
    EXPECT_EQ (reply["message"].toString(), "Applying aligned Dub...");

    const juce::File commitFile (reply["commitPath"].toString());
    EXPECT_TRUE (commitFile.existsAsFile());
    EXPECT_TRUE (
        std::regex_match (commitFile.getFileName().toStdString(), std::regex (R"(aligned-\d{8}-\d{6}\.wav)")))
        << commitFile.getFileName();
    EXPECT_EQ (commitFile.getParentDirectory(), store().sessionFolder ("s1", "life-1"))
        << "no Live Project: the Dub's folder";

    // One record object is parsed again after each step. Its state goes from pendingCommit to
    // committed, then pendingRevert and reverted, so the file on disk tells at every point how far
    // the exchange with Live has come.
    RecoveryRecord record;
    juce::String error;
    ASSERT_EQ (RecoveryRecord::parse (store().recoveryFile ("s1", "life-1"), record, error),
               RecoveryRecord::valid)
        << error;
    // While Live has not answered, the new file is only the pending one. It becomes the active
    // path after Live reports success.
    EXPECT_EQ (record.state, RecordState::pendingCommit);
    EXPECT_EQ (record.pendingPath, commitFile.getFullPathName());
    EXPECT_EQ (reply["backupPath"].toString(), record.preparedPath);
    // preparedPath names the protected copy, the same path the reply gives as backupPath. The
    // revert further down needs this audio.
    EXPECT_TRUE (audioFilesIdentical (juce::File (record.preparedPath), dub))
        << "the protected copy is the Dub's audio";
    EXPECT_EQ (dub.loadFileAsString(), original) << "the clip's own file is only read";

    // Live replaced the clip's audio with the aligned file and says so.
    auto played = clip ("Double", 1, commitFile, 6.0);
    // The operation id comes from the commit's reply, which ties this result to that operation.
    // The clip now names the aligned file, as Live would report it after the replacement.
    const auto settled = send ("commitResult",
                               object ({ { "sessionId", "s1" },
                                         { "operationId", reply["operationId"] },
                                         { "resultProvided", true },
                                         { "operationOk", true },
                                         { "clip", played } }));
    ASSERT_TRUE ((bool) settled["ok"]) << juce::JSON::toString (settled);
    EXPECT_EQ (settled["state"].toString(), "committed");
    EXPECT_EQ (settled["message"].toString(), "Applied. The aligned Dub is in Live.");
    ASSERT_EQ (RecoveryRecord::parse (store().recoveryFile ("s1", "life-1"), record, error),
               RecoveryRecord::valid)
        << error;
    EXPECT_EQ (record.state, RecordState::committed);
    EXPECT_EQ (record.activePath, commitFile.getFullPathName());
    EXPECT_FALSE (telvaBusy());

    // The same Apply request again changes nothing.
    const auto again = replyTo (sendWithoutWaiting ("commit",
                                                    record.requestId.toStdString(),
                                                    object ({ { "sessionId", "s1" }, { "tempo", 120.0 } })),
                                30s);
    // The id sent again is the one in the committed record, so the request is recognised as
    // finished work. It is answered with an error and does not start a second Apply.
    EXPECT_FALSE ((bool) again["ok"]);
    EXPECT_EQ (again["error"].toString(),
               "This TELVA request was already completed. No Live change was made.");

    // Revert puts a fresh copy of the protected original in Live.
    const auto revert = send ("revert", object ({ { "sessionId", "s1" } }));
    ASSERT_TRUE ((bool) revert["ok"]) << juce::JSON::toString (revert);
    EXPECT_EQ (revert["state"].toString(), "applying");
    EXPECT_EQ (revert["message"].toString(), "Applying prepared Dub...");
    // A revert names its file under targetPath, where a commit uses commitPath. In both cases Live
    // gets a file to play and reports back afterwards.
    const juce::File revertFile (revert["targetPath"].toString());
    EXPECT_TRUE (revertFile.getFileName().startsWith ("reverted-")) << revertFile.getFileName();
    // The clip's own file was never written to, so being identical to it proves that the revert
    // offers the original audio.
    EXPECT_TRUE (audioFilesIdentical (revertFile, dub));
    ASSERT_EQ (RecoveryRecord::parse (store().recoveryFile ("s1", "life-1"), record, error),
               RecoveryRecord::valid);
    EXPECT_EQ (record.state, RecordState::pendingRevert);

    // The revert is settled like the commit, by operation id and the clip now playing. Until this
    // arrives the record stays at pendingRevert.
    const auto back = send ("revertResult",
                            object ({ { "sessionId", "s1" },
                                      { "operationId", revert["operationId"] },
                                      { "resultProvided", true },
                                      { "operationOk", true },
                                      { "clip", clip ("Double", 1, revertFile, 6.0) } }));
    ASSERT_TRUE ((bool) back["ok"]) << juce::JSON::toString (back);
    EXPECT_EQ (back["state"].toString(), "reverted");
    EXPECT_EQ (back["message"].toString(), "Originals are back.");
    ASSERT_EQ (RecoveryRecord::parse (store().recoveryFile ("s1", "life-1"), record, error),
               RecoveryRecord::valid);
    EXPECT_EQ (record.state, RecordState::reverted);
    // After the revert the clip plays the fresh copy, so the active path is that file and not the
    // clip's first path.
    EXPECT_EQ (record.activePath, revertFile.getFullPathName());
    EXPECT_FALSE (telvaBusy());
}

TEST_F (TelvaAlignLinkTest, AnApplyOfTwoDubsGoesToLiveAsOneGroupSettledDubByDub)
{
    ASSERT_TRUE (
        (bool) listCommand ("setGuide", clip ("Lead", 0, writeTake ("guide.wav", 6.0, 0.0), 6.0))["ok"]);
    ASSERT_TRUE (
        (bool) listCommand ("setDub", clip ("Double", 1, writeTake ("dub-1.wav", 6.0, 0.04), 6.0))["ok"]);
    ASSERT_TRUE (
        (bool) listCommand ("addDub", clip ("Double 2", 2, writeTake ("dub-2.wav", 6.0, 0.03), 6.0))["ok"]);
    ASSERT_TRUE ((bool) send ("align", object ({ { "sessionId", "s1" } }))["ok"]);

    const auto reply = send ("commit", object ({ { "sessionId", "s1" }, { "tempo", 120.0 } }));
    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
    EXPECT_EQ (reply["message"].toString(), "Applying aligned Dubs...");
    // getArray() gives null when the field is missing or is no array, so the pointer is checked
    // before its size is read.
    const auto* replacements = reply["replacements"].getArray();
    ASSERT_NE (replacements, nullptr);
    ASSERT_EQ (replacements->size(), 2);

    const auto groupFile = store().sessionFolder ("s1", "life-1").getChildFile ("group.json");
    GroupRecord group;
    juce::String error;
    // Zero is the result of a successful read, and error then has nothing to tell. The group
    // record stands above the two recovery records and stays "pending" until both Dubs are
    // settled.
    ASSERT_EQ (GroupRecord::read (groupFile, group, error), 0) << error;
    EXPECT_EQ (group.state, "pending");
    // The first Dub's record is found through the session's recovery path, the second's in that
    // Dub's own folder. The order here is Dub 1, then Dub 2.
    const std::vector<juce::File> records{
        store().recoveryFile ("s1", "life-1"),
        store().dubFolder ("s1", "life-1", 2).getChildFile ("recovery.json")
    };

    for (const auto& file : records)
    {
        RecoveryRecord record;
        ASSERT_EQ (RecoveryRecord::parse (file, record, error), RecoveryRecord::valid) << error;
        EXPECT_EQ (record.state, RecordState::pendingCommit);
    }

    const juce::StringArray names{ "Double", "Double 2" };
    const juce::StringArray messages{ "Applied 1 of 2 Dubs...",
                                      "2 Dubs aligned. Each one is on its own track." };

    // Both results carry the same operation id and are told apart by dubNumber. Dub numbers and
    // tracks start at 1, the arrays at 0: for i = 0 this is Dub 1, "Double", on track 1.
    for (int i = 0; i < 2; ++i)
    {
        const auto& entry = (*replacements)[i];
        EXPECT_EQ ((int) entry["dubNumber"], i + 1);
        const auto settled =
            send ("commitResult",
                  object ({ { "sessionId", "s1" },
                            { "operationId", reply["operationId"] },
                            { "dubNumber", i + 1 },
                            { "resultProvided", true },
                            { "operationOk", true },
                            { "clip",
                              clip (names[i], i + 1, juce::File (entry["commitPath"].toString()), 6.0) } }));
        ASSERT_TRUE ((bool) settled["ok"]) << juce::JSON::toString (settled);
        EXPECT_EQ (settled["message"].toString(), messages[i]);
        // The operation goes on until the last Dub: a new Align finds TELVA busy until then.
        if (i == 0)
        {
            // One of two Dubs is settled here, so the gate has to stay closed. Opening it now
            // would let a new Align run while Live is still replacing the second Dub.
            EXPECT_EQ (send ("align", object ({ { "sessionId", "s1" } }))["error"].toString(),
                       "TELVA is busy. Wait for the current operation to finish, then press Align again.");
        }
        else
        {
            EXPECT_FALSE (telvaBusy());
        }
    }

    for (const auto& file : records)
    {
        RecoveryRecord record;
        ASSERT_EQ (RecoveryRecord::parse (file, record, error), RecoveryRecord::valid) << error;
        EXPECT_EQ (record.state, RecordState::committed);
    }

    // The group turns "complete" only now that both Dubs are committed, matching the two records
    // read just before.
    ASSERT_EQ (GroupRecord::read (groupFile, group, error), 0) << error;
    EXPECT_EQ (group.state, "complete");

    // Revert of both: the last Dub first.
    const auto revert = send ("revert", object ({ { "sessionId", "s1" } }));
    ASSERT_TRUE ((bool) revert["ok"]) << juce::JSON::toString (revert);
    EXPECT_EQ (revert["message"].toString(), "Applying prepared Dubs...");
    const auto* back = revert["replacements"].getArray();
    ASSERT_NE (back, nullptr);
    ASSERT_EQ (back->size(), 2);
    const juce::StringArray revertMessages{ "Reverted 1 of 2 Dubs...", "Originals are back for 2 Dubs." };

    for (int i = 0; i < 2; ++i)
    {
        const auto& entry = (*back)[i];
        // Counts down: i = 0 gives Dub 2 and i = 1 gives Dub 1. The name is then looked up with
        // dubNumber - 1, while the messages still follow the order of the replies.
        const auto dubNumber = 2 - i;
        EXPECT_EQ ((int) entry["dubNumber"], dubNumber);
        const juce::File target (entry["targetPath"].toString());
        EXPECT_TRUE (target.getFileName().startsWith ("reverted-"));
        // The result has to name the Dub whose entry it answers. The progress text counts settled
        // Dubs, so the first reply says 1 of 2 although it is Dub 2 that was reverted.
        const auto settled =
            send ("revertResult",
                  object ({ { "sessionId", "s1" },
                            { "operationId", revert["operationId"] },
                            { "dubNumber", dubNumber },
                            { "resultProvided", true },
                            { "operationOk", true },
                            { "clip", clip (names[dubNumber - 1], dubNumber, target, 6.0) } }));
        ASSERT_TRUE ((bool) settled["ok"]) << juce::JSON::toString (settled);
        EXPECT_EQ (settled["message"].toString(), revertMessages[i]);
    }

    // Both records must have reached reverted, which shows that neither result was written into
    // the other Dub's record.
    for (const auto& file : records)
    {
        RecoveryRecord record;
        ASSERT_EQ (RecoveryRecord::parse (file, record, error), RecoveryRecord::valid) << error;
        EXPECT_EQ (record.state, RecordState::reverted);
    }

    EXPECT_FALSE (telvaBusy());
}

TEST_F (TelvaAlignLinkTest, TheActivityPageShowsThePreparedGuideAndDubs)
{
    // The page is looked up once and watched through the whole test: its rows have to follow the
    // commands without being opened or refreshed by hand.
    auto& page = orvtest::shownView (*window).getAlignActivityPage();
    EXPECT_EQ (page.getClipRow().getState(), orvantide::ui::ClipRow::RowState::empty);
    EXPECT_EQ (page.getDubRow().getState(), orvantide::ui::ClipRow::RowState::empty);

    ASSERT_TRUE (
        (bool) listCommand ("setGuide", clip ("Lead", 0, writeTake ("guide.wav", 6.0, 0.0), 6.0))["ok"]);
    EXPECT_EQ (page.getClipRow().getState(), orvantide::ui::ClipRow::RowState::clip);
    // The escaped bytes are the UTF-8 form of a long dash, which joins track and clip name. The
    // helper builds the track name from the clip's, hence "Lead track" and "Lead".
    EXPECT_EQ (page.getClipRow().displayName(), juce::String::fromUTF8 ("Lead track \xe2\x80\x94 Lead"));
    EXPECT_EQ (page.getClipRow().getLengthLabel().getText(), "0:06.0");
    EXPECT_EQ (page.getDubRow().getState(), orvantide::ui::ClipRow::RowState::empty) << "no Dub yet";

    ASSERT_TRUE (
        (bool) listCommand ("setDub", clip ("Double", 1, writeTake ("dub-1.wav", 6.0, 0.04), 6.0))["ok"]);
    ASSERT_TRUE (
        (bool) listCommand ("addDub", clip ("Double 2", 2, writeTake ("dub-2.wav", 5.0, 0.03), 5.0))["ok"]);
    EXPECT_EQ (page.getDubRow().getState(), orvantide::ui::ClipRow::RowState::clip);
    EXPECT_EQ (page.getDubRow().displayName(), juce::String::fromUTF8 ("Double track \xe2\x80\x94 Double"));
    // The first Dub has a row of its own and is not counted here, so two Dubs give a count of 1
    // and further row 0 shows Dub 2.
    ASSERT_EQ (page.getDubRowCount(), 1);
    EXPECT_EQ (page.getFurtherDubRow (0).getState(), orvantide::ui::ClipRow::RowState::clip);
    EXPECT_EQ (page.getFurtherDubRow (0).displayName(),
               juce::String::fromUTF8 ("Double 2 track \xe2\x80\x94 Double 2"));
    EXPECT_TRUE (page.getFurtherDubRow (0).getWaveform().getState()
                 == orvantide::ui::WaveformPreview::PreviewState::peaks);

    // A fixed size gives the kept picture the same layout on each run.
    orvtest::shownView (*window).setSize (980, 700);
    orvtest::shownView (*window).showPage (orvantide::ui::alignActivity);
    EXPECT_TRUE (
        orvtest::keepSnapshot (orvtest::shownView (*window), "main-view", "telva-activity-prepared.png"));

    // Clearing the Dubs empties their rows again.
    const auto cleared = send ("clearDubs", object ({ { "sessionId", "s1" } }));
    ASSERT_TRUE ((bool) cleared["ok"]) << juce::JSON::toString (cleared);
    EXPECT_EQ (page.getDubRow().getState(), orvantide::ui::ClipRow::RowState::empty);
    EXPECT_EQ (page.getDubRowCount(), 0);
    EXPECT_EQ (page.getClipRow().getState(), orvantide::ui::ClipRow::RowState::clip) << "the Guide stays";
}

TEST_F (TelvaAlignLinkTest, TheAlignedScreenShowsTheBuiltInEnginesCheckOfEachDub)
{
    ASSERT_TRUE (
        (bool) listCommand ("setGuide", clip ("Lead", 0, writeTake ("guide.wav", 6.0, 0.0), 6.0))["ok"]);
    ASSERT_TRUE (
        (bool) listCommand ("setDub", clip ("Double", 1, writeTake ("dub-1.wav", 6.0, 0.04), 6.0))["ok"]);
    // Another voice altogether: nothing to line up, so it stays as recorded.
    ASSERT_TRUE (
        (bool) listCommand ("addDub", clip ("Other", 2, writeTake ("dub-2.wav", 6.0, 0.0, 99), 6.0))["ok"]);
    // Live hears that one Dub stayed as it was; the panel still shows both.
    const auto aligned = send ("align", object ({ { "sessionId", "s1" } }));
    // One Dub that cannot be lined up is reported through the error text, even though the other
    // was aligned. The test therefore checks this text and not the ok field.
    EXPECT_TRUE (aligned["error"].toString().contains ("left as it was")) << juce::JSON::toString (aligned);

    auto* host = panelHost();
    ASSERT_NE (host, nullptr);
    auto* telva =
        dynamic_cast<orvantide::panel::PanelContent*> (host->content (orvantide::panel::Product::align));
    ASSERT_NE (telva, nullptr);
    // The view is written as the panel's device would send it. Its track names have to be the ones
    // the clip helper made, "Double track" and "Other track", because the check is looked up by
    // them below.
    const auto view = juce::JSON::parse (R"({"screen": "aligned", "engine": "VocAlign",
        "guide": {"track": "Lead track", "part": "Lead"},
        "dubs": [{"track": "Double track"}, {"track": "Other track"}]})");
    const auto reply = send (
        "panelEvent",
        object ({ { "panel", object ({ { "kind", "view" }, { "product", "align" }, { "view", view } }) } }));
    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
    // An accepted event does not mean that the panel has changed yet, so the loop runs until the
    // aligned screen is there. The check read next belongs to that screen.
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [&] { return telva->alignView().screen == orvantide::panel::AlignScreen::aligned; }, 5s));

    // The check came from the engine's results, through the window.
    const auto& check = telva->alignView().check;
    ASSERT_EQ (check.results.size(), 2u);
    // Lookup is by track name and gives null when no Dub matches, so both pointers are asserted
    // before use.
    const auto* moved = check.findDub ("Double track");
    const auto* kept = check.findDub ("Other track");
    ASSERT_NE (moved, nullptr);
    ASSERT_NE (kept, nullptr);
    EXPECT_TRUE (moved->moved);
    // This Dub was written 40 ms late, so a shift of more than 20 ms shows a real move and leaves
    // the engine room to differ from the exact delay.
    EXPECT_GT (moved->maxShiftMs, 20.0f);
    EXPECT_FALSE (moved->marks.empty());
    EXPECT_TRUE (juce::File (moved->alignedFile).existsAsFile());
    EXPECT_EQ (check.guideFile, store().guideFile ("s1", "life-1").getFullPathName());
    EXPECT_FALSE (kept->moved);

    const auto page = juce::JSON::toString (orvantide::panel::pageToJson (telva->page()), true);
    // The page shows whole milliseconds, so the expected text is rounded in the same way: a shift
    // of 39.6 would read "moved up to 40 ms".
    EXPECT_TRUE (
        page.contains ("moved up to " + juce::String ((int) std::nearbyint (moved->maxShiftMs)) + " ms"))
        << page;
    EXPECT_TRUE (page.contains ("Left as it was")) << page;
    EXPECT_TRUE (page.contains ("\"Aligned\"")) << page;
    // The waves are drawn from the files the check names, as the panel's peaks reader reads them.
    orvantide::panel::PanelPeaks reader;
    orvantide::panel::PanelWave alignedWave;
    alignedWave.file = moved->alignedFile;
    // The peaks are not there on the first call. Each turn asks again until the reader has more
    // than one value for the file.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return reader.peaksFor (alignedWave).size() > 1; }, 5s));
    telva->setSize (440, telva->preferredHeight());
    // The count is taken before the first drawing, because that drawing is what asks for the
    // peaks. A higher count afterwards means that the panel wants to be drawn again, and the
    // picture is kept only after that wait so that it can include the waves.
    const auto painted = telva->repaintRequests();
    (void) telva->createComponentSnapshot (telva->getLocalBounds()); // asks for the peaks
    orvtest::runMessageLoopUntil ([&] { return telva->repaintRequests() > painted; }, 5s);
    EXPECT_TRUE (orvtest::keepSnapshot (*telva, "panel-content", "telva-aligned-built-in-check.png"));
}
} // namespace
