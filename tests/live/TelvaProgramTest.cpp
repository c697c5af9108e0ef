// TELVA's Apply, Live's result and Revert seen from Live's side, against the built program: it
// runs under Xvfb with a home and a runtime folder of its own and its link ports moved
// (ORVANTIDE_TEST_PORT_BASE), and the simulated device sets a Guide and a Dub that really lags
// it, aligns them with the built-in engine, applies, reports Live's result, asks again with the
// same request, reverts and reports that. Every wait is bounded; the program is ended by its id.

#include "align/SyntheticVoice.h"
#include "platform/ChildProcess.h"
#include "records/RecoveryRecord.h"
#include "records/SessionStore.h"
#include "sim/SimLease.h"
#include "sim/SimTelva.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

using namespace std::chrono_literals;
using orvantide::records::RecoveryRecord;

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 6.0;
// 6 seconds at 2 beats per second give 12 beats. The commit requests below pass 120.0 as well, so
// the two must change together.
constexpr double lengthBeats = seconds * 2.0; // at 120 bpm

// Looks only at whether DISPLAY is set; no connection to a display is tried.
bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

/** A 48 kHz mono 16-bit WAV of the generated voice, delayed by the given seconds. */
juce::File writeTake (const juce::File& file, double delaySeconds)
{
    orvtest::VoiceSpec spec;
    spec.sampleRate = rate;
    spec.seconds = seconds;
    // The Guide and the Dub use the same seed, so they are the same voice and differ only by the
    // delay. A delay of 0.04 seconds is 0.04 * 48000 = 1920 samples.
    spec.seed = 7;
    const auto samples =
        orvtest::delayed (orvtest::makeVoice (spec), (std::int64_t) (delaySeconds * rate), true);

    // SetUp does not make the audio folder, so the take makes it; without the folder no output
    // stream could be opened.
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer (1, (int) samples.size());
    buffer.copyFrom (0, 0, samples.data(), (int) samples.size());
    // The writer goes at the end of the function, and that is when JUCE completes the WAV header.
    // The file is therefore whole once the caller has it back.
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

// The whole file, header included, so equal blocks mean the same file byte for byte. A file that
// cannot be read gives an empty block, which differs from that of a real take.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** The program, running with its own home and ports until the object goes. */
class RunningProgram
{
public:
    // The variables are set in the initialiser list, ahead of the start in the body, because a
    // child process takes its environment over when it starts.
    RunningProgram (const juce::File& homeFolder, const juce::File& runtimeFolder, int portBase)
        : home ("HOME", homeFolder.getFullPathName().toStdString())
        , config ("XDG_CONFIG_HOME", std::nullopt)
        , runtime ("XDG_RUNTIME_DIR", runtimeFolder.getFullPathName().toStdString())
        , ports ("ORVANTIDE_TEST_PORT_BASE", std::to_string (portBase))
    {
        // Only noted here, since a constructor cannot use ASSERT; startProgram checks it.
        started = child.start ({ ORV_PROGRAM_PATH }, {});
    }

    // The body runs before the members go, so the program is ended while its environment is still
    // in place.
    ~RunningProgram() { child.kill(); }

    /** Takes what the program printed, so that its pipe never fills. */
    void drain()
    {
        // There is no reading thread: this runs at the start of each send and on each attempt to
        // claim the lease. It reads until a call returns nothing more.
        char buffer[4096];
        while (child.readOutput (buffer, sizeof (buffer)) > 0)
        {
        }
    }

    bool started = false;
    orvantide::platform::ChildProcess child;

private:
    orvtest::ScopedEnvironment home, config, runtime, ports;
};

// Each test gets folders, ports and a program of its own. SetUp picks the ports and starts the
// program; a test may call startProgram again to go on with the same home and ports. Requests go
// through send, and record reads from disk what the program noted about the operation.
class TelvaProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here leaves the members null and the test body out, but TearDown still runs.
        if (! hasDisplay())
            GTEST_SKIP() << "the program needs a display (the tests run under Xvfb)";

        ASSERT_TRUE (homeFolder.createDirectory().wasOk());
        // The runtime folder is meant for its owner alone under the XDG rules, hence the mode 0700
        // set right after it is made.
        ASSERT_TRUE (runtimeFolder.createDirectory().wasOk());
        ::chmod (runtimeFolder.getFullPathName().toRawUTF8(), 0700);

        // The request port free for UDP and TCP, the reply and lease ports free as well.
        for (int attempt = 0; attempt < 50 && replies == nullptr; ++attempt)
        {
            const auto base = orvsim::findFreePort();

            // The search can come back without a port, and a base above 65000 is passed over so
            // that base + 3 stays well below the limit of 65535.
            if (base <= 0 || base > 65000)
                continue;

            // Ports are counted from the base: requests at base, replies at base + 1, the lease at
            // base + 3.
            auto endpoint = std::make_unique<orvsim::UdpEndpoint> (base + 1);
            // Only a probe: it closes at the end of the round, so the program can take the port
            // itself. The reply endpoint is kept open instead, because the test listens on it.
            orvsim::UdpEndpoint leaseProbe (base + 3);

            if (endpoint->isOpen() && leaseProbe.isOpen())
            {
                // Both are set together, and only when both ports opened. Otherwise the endpoints
                // close and the next attempt begins with another base.
                requestPort = base;
                replies = std::move (endpoint);
            }
        }

        ASSERT_NE (replies, nullptr);
        device = std::make_unique<orvsim::LeaseDevice> ("telva-device-01", requestPort + 3);
        startProgram();
    }

    /** The program on the home, its device lease claimed by the device, and its runtime id. */
    void startProgram()
    {
        // On a restart the old device must fall silent and the old program end before stale
        // answers are thrown away, or a late one could pass for the new program's.
        device->stopRenewing();
        // Ended explicitly, as assigning alone would build the new program while the old one still
        // holds the same ports. On the first start there is nothing to end.
        program.reset();

        // Answers of an earlier program are not this one's.
        while (device->waitForAnswer (0ms))
        {
        }

        program = std::make_unique<RunningProgram> (homeFolder, runtimeFolder, requestPort);
        ASSERT_TRUE (program->started);
        // Each run has its own id. The old one must go, both because send puts it into its
        // requests and because the ping loop below runs only while it is empty.
        runId.clear();
        std::optional<juce::var> claimed;

        for (int attempt = 0; attempt < 100 && ! claimed; ++attempt)
        {
            program->drain();
            // Claimed anew each round, since a datagram sent before the program listens is simply
            // lost. 100 rounds of up to 200 ms give it about 20 seconds.
            device->claim();
            claimed = device->waitForAnswer (200ms);
        }

        ASSERT_TRUE (claimed.has_value()) << "the program's device lease never answered";
        // From here the lease is kept up in the background, so that it outlasts long steps such as
        // the wait for Align.
        device->startRenewing (200ms, 5000);

        // The runtime's id, from the answer to a ping.
        orvsim::UdpEndpoint liveSide;

        for (int attempt = 0; attempt < 50 && runId.empty(); ++attempt)
        {
            // The ping goes to the request port, but its answer arrives at the separate reply port
            // that SetUp keeps open. The run id field is empty because the id is what is being
            // asked for.
            liveSide.send (requestPort,
                           orvsim::request::oscString (orvsim::deviceRequestText (
                               "ping", "ping-" + std::to_string (attempt), "", device->owner())));

            // Picked by command, so another message on the reply port is not taken for the answer.
            if (const auto pong = replies->waitFor (
                    [] (const juce::var& reply) { return reply["cmd"].toString() == "ping"; }, 200ms))
                runId = (*pong)["runtimeLifecycleId"].toString().toStdString();
        }

        ASSERT_FALSE (runId.empty());
    }

    void TearDown() override
    {
        // The device is still null when SetUp skipped the test or failed before making it.
        if (device != nullptr)
            device->stopRenewing();

        // Ended here, before the members are destroyed, so the program no longer runs when its
        // folders go.
        program.reset();
    }

    /** One request over TCP and its reply line. */
    juce::var send (const std::string& command,
                    const juce::var& fields,
                    const std::string& id = {},
                    std::chrono::milliseconds limit = 60s)
    {
        program->drain();
        // Without an id each call counts as a new request, such as "align-3". Passing an id lets a
        // test repeat a request on purpose.
        const auto requestId = id.empty() ? command + "-" + std::to_string (++requests) : id;
        const auto line = orvsim::tcpRequest (
            requestPort,
            orvsim::deviceRequestText (command, requestId, runId, device->owner(), fields),
            limit);
        // No reply within the limit gives a void value. Its "ok" then reads as false, so the
        // caller's check fails with a plain message.
        return line ? juce::JSON::parse (juce::String::fromUTF8 (line->c_str())) : juce::var();
    }

    // Reads the record from disk instead of asking the program, so it shows what would survive the
    // program's end. "sim-set" is the list id that the tests put into their requests.
    RecoveryRecord record()
    {
        RecoveryRecord parsed;
        juce::String error;
        EXPECT_EQ (RecoveryRecord::parse (store.recoveryFile ("sim-set", "life-1"), parsed, error),
                   RecoveryRecord::valid)
            << error;
        return parsed;
    }

    // Declared first because the paths below are built from it. Members are destroyed in reverse
    // order, so it also goes last.
    orvtest::TemporaryFolder folder;
    const juce::File homeFolder = juce::File (folder.path()).getChildFile ("home");
    const juce::File runtimeFolder = juce::File (folder.path()).getChildFile ("run");
    const juce::File audio = juce::File (folder.path()).getChildFile ("audio");
    // Has to point to where the program keeps its records under the HOME it is given; otherwise
    // record would find nothing.
    const orvantide::records::SessionStore store{ homeFolder.getChildFile ("Music/Orvantide") };
    int requestPort = 0;
    std::unique_ptr<orvsim::UdpEndpoint> replies;
    std::unique_ptr<RunningProgram> program;
    std::unique_ptr<orvsim::LeaseDevice> device;
    std::string runId;
    int requests = 0;
};

TEST_F (TelvaProgramTest, AnAlignedDubGoesIntoLiveIsSettledAndComesBackByteForByte)
{
    const auto dubFile = writeTake (audio.getChildFile ("dub.wav"), 0.04);
    // Read before the program has seen the file; the later comparisons with the original are made
    // against these bytes.
    const auto original = bytesOf (dubFile);

    orvsim::TelvaClip guide;
    guide.name = guide.track = "Lead";
    guide.trackIndex = 0;
    guide.lengthBeats = lengthBeats;
    guide.filePath = writeTake (audio.getChildFile ("guide.wav"), 0.0).getFullPathName().toStdString();

    // Name, track and track index stay at the simulated clip's defaults; only length and file
    // matter here.
    orvsim::TelvaClip dub;
    dub.lengthBeats = lengthBeats;
    dub.filePath = dubFile.getFullPathName().toStdString();

    auto reply = send ("setGuide", orvsim::telvaListFields ("sim-set", rate, guide));
    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
    reply = send ("setDub", orvsim::telvaListFields ("sim-set", rate, dub));
    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);

    // Align once the program knows its aligner: the built-in engine, once its plug-in scan ended.
    for (int attempt = 0; attempt < 60; ++attempt)
    {
        // Each attempt gets an id of its own, so a refusal is not the answer to a repeated
        // request.
        reply = send ("align", orvsim::telvaAlignFields ("sim-set"));

        if ((bool) reply["ok"])
            break;

        // 60 attempts with half a second between them allow about 30 seconds, plus the time the
        // replies take.
        std::this_thread::sleep_for (500ms);
    }

    // Judged after the loop, so when no attempt succeeds the last refusal is printed.
    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
    EXPECT_EQ (reply["message"].toString(), "Aligned. Press Apply to put it in Live.");

    // Apply: a protected copy, a new aligned file, and the record waiting for Live.
    const auto applied = send ("commit", orvsim::telvaCommitFields ("sim-set", 120.0));
    ASSERT_TRUE ((bool) applied["ok"]) << juce::JSON::toString (applied);
    EXPECT_EQ (applied["state"].toString(), "applying");
    EXPECT_EQ (applied["message"].toString(), "Applying aligned Dub...");
    const juce::File commitFile (applied["commitPath"].toString());
    // The name is "aligned-", eight digits, a dash and six digits, for example
    // aligned-00000000-000000.wav.
    EXPECT_TRUE (
        std::regex_match (commitFile.getFileName().toStdString(), std::regex (R"(aligned-\d{8}-\d{6}\.wav)")))
        << commitFile.getFileName();
    EXPECT_TRUE (commitFile.existsAsFile());
    EXPECT_FALSE (bytesOf (commitFile) == original) << "the Dub really moved";
    auto now = record();
    // The record already says that Live's answer is due when the reply arrives, which is what lets
    // a later run pick the operation up.
    EXPECT_EQ (now.state, orvantide::records::RecordState::pendingCommit);
    EXPECT_EQ (now.pendingPath, commitFile.getFullPathName());
    EXPECT_EQ (applied["backupPath"].toString(), now.preparedPath);
    EXPECT_TRUE (bytesOf (juce::File (now.preparedPath)) == original) << "the protected copy is the Dub";
    // Kept now, because the record is read again below; it serves to send this very Apply a second
    // time.
    const auto applyRequest = now.requestId.toStdString();

    // Live plays the aligned file now and says so.
    auto played = dub;
    // The same clip with only its file changed, as Live would report it after the swap.
    played.filePath = commitFile.getFullPathName().toStdString();
    // The operation id from the Apply's reply ties this result to that operation.
    const auto settled = send (
        "commitResult",
        orvsim::telvaResultFields ("sim-set", applied["operationId"].toString().toStdString(), 1, played));
    ASSERT_TRUE ((bool) settled["ok"]) << juce::JSON::toString (settled);
    EXPECT_EQ (settled["state"].toString(), "committed");
    EXPECT_EQ (settled["message"].toString(), "Applied. The aligned Dub is in Live.");
    EXPECT_EQ (settled["commitPath"].toString(), commitFile.getFullPathName());
    now = record();
    EXPECT_EQ (now.state, orvantide::records::RecordState::committed);
    EXPECT_EQ (now.activePath, commitFile.getFullPathName());

    // The same Apply again changes nothing.
    const auto again = send ("commit", orvsim::telvaCommitFields ("sim-set", 120.0), applyRequest);
    // Once Live's result is in, the repeated Apply is refused. While the result is still awaited,
    // a repeat gets the first reply again, as the last test shows.
    EXPECT_FALSE ((bool) again["ok"]);
    EXPECT_EQ (again["error"].toString(),
               "This TELVA request was already completed. No Live change was made.");
    EXPECT_EQ (record().state, orvantide::records::RecordState::committed);

    // Revert: Live is given a fresh copy of the protected original.
    const auto reverting = send ("revert", orvsim::telvaRevertFields ("sim-set"));
    ASSERT_TRUE ((bool) reverting["ok"]) << juce::JSON::toString (reverting);
    EXPECT_EQ (reverting["state"].toString(), "applying");
    EXPECT_EQ (reverting["message"].toString(), "Applying prepared Dub...");
    const juce::File revertFile (reverting["targetPath"].toString());
    // Unlike the pattern for the aligned file, this one also allows a number in brackets, such as
    // " (2)" before ".wav".
    EXPECT_TRUE (std::regex_match (revertFile.getFileName().toStdString(),
                                   std::regex (R"(reverted-\d{8}-\d{6}( \(\d+\))?\.wav)")))
        << revertFile.getFileName();
    // Live gets a copy, so the protected file stays out of use; it is compared once more at the
    // end.
    EXPECT_TRUE (bytesOf (revertFile) == original) << "the Dub's own audio, byte for byte";
    EXPECT_EQ (record().state, orvantide::records::RecordState::pendingRevert);

    played.filePath = revertFile.getFullPathName().toStdString();
    const auto back = send (
        "revertResult",
        orvsim::telvaResultFields ("sim-set", reverting["operationId"].toString().toStdString(), 1, played));
    ASSERT_TRUE ((bool) back["ok"]) << juce::JSON::toString (back);
    EXPECT_EQ (back["state"].toString(), "reverted");
    EXPECT_EQ (back["message"].toString(), "Originals are back.");
    now = record();
    EXPECT_EQ (now.state, orvantide::records::RecordState::reverted);
    // The active file is now the copy handed out for the Revert, not the Dub's first path.
    EXPECT_EQ (now.activePath, revertFile.getFullPathName());

    // Nothing of the user's audio changed on the way.
    EXPECT_TRUE (bytesOf (dubFile) == original) << "the clip's own file is only read";
    EXPECT_TRUE (bytesOf (juce::File (now.preparedPath)) == original);
    // The program has to come through the whole exchange without ending on its own.
    EXPECT_TRUE (program->child.isRunning());
}

// The first run leaves a pending Apply on disk and no result is ever sent for it. The second run
// has to settle it from the file that the Dub plays when it is set again.
TEST_F (TelvaProgramTest, AProgramKilledWhileLiveTookTheApplySettlesItWhenTheDubIsSetAgain)
{
    const auto dubFile = writeTake (audio.getChildFile ("dub.wav"), 0.04);
    const auto original = bytesOf (dubFile);

    orvsim::TelvaClip guide;
    guide.name = guide.track = "Lead";
    guide.trackIndex = 0;
    guide.lengthBeats = lengthBeats;
    guide.filePath = writeTake (audio.getChildFile ("guide.wav"), 0.0).getFullPathName().toStdString();

    orvsim::TelvaClip dub;
    dub.lengthBeats = lengthBeats;
    dub.filePath = dubFile.getFullPathName().toStdString();

    /** The Guide and the Dub set on the TELVA panel, then Align once the program knows its
        aligner (the built-in engine, once its plug-in scan ended). */
    const auto setAndAlign = [this, &guide] (const orvsim::TelvaClip& dubNow)
    {
        // Sent again after the restart too, as the new program is given its Guide and Dub from the
        // start.
        auto reply = send ("setGuide", orvsim::telvaListFields ("sim-set", rate, guide));
        EXPECT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
        reply = send ("setDub", orvsim::telvaListFields ("sim-set", rate, dubNow));
        EXPECT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);

        for (int attempt = 0; attempt < 60; ++attempt)
        {
            reply = send ("align", orvsim::telvaAlignFields ("sim-set"));

            if ((bool) reply["ok"])
                break;

            std::this_thread::sleep_for (500ms);
        }

        EXPECT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
    };

    setAndAlign (dub);
    const auto applied = send ("commit", orvsim::telvaCommitFields ("sim-set", 120.0));
    ASSERT_TRUE ((bool) applied["ok"]) << juce::JSON::toString (applied);
    const juce::File commitFile (applied["commitPath"].toString());
    // The case depends on this: with the record already settled, the restart would have nothing to
    // resolve.
    ASSERT_EQ (record().state, orvantide::records::RecordState::pendingCommit);

    // Live puts the aligned Dub in; the program is killed before Live's answer reaches it.
    program->child.kill();
    // The old process must be gone before the next one takes the same ports and home.
    ASSERT_TRUE (program->child.waitForExit (10000));
    // The home stays the same, so the pending record is still there, while the lease and the run
    // id are new.
    startProgram();

    // The Dub as Live reports it now: it plays the aligned file.
    auto played = dub;
    played.filePath = commitFile.getFullPathName().toStdString();
    // Setting the Dub with the aligned file's path is the only sign that Live made the change. No
    // commitResult is sent before the record is read.
    setAndAlign (played);
    auto now = record();
    EXPECT_EQ (now.state, orvantide::records::RecordState::committed)
        << "settled from what Live plays, not left uncertain";
    EXPECT_EQ (now.activePath, commitFile.getFullPathName());

    // A new Apply and a new Revert go through.
    const auto again = send ("commit", orvsim::telvaCommitFields ("sim-set", 120.0));
    ASSERT_TRUE ((bool) again["ok"]) << juce::JSON::toString (again);
    // The second Apply expects Live to be playing the first aligned file, not the original Dub.
    EXPECT_EQ (again["expectedPath"].toString(), commitFile.getFullPathName());
    const juce::File secondFile (again["commitPath"].toString());
    played.filePath = secondFile.getFullPathName().toStdString();
    auto settled = send (
        "commitResult",
        orvsim::telvaResultFields ("sim-set", again["operationId"].toString().toStdString(), 1, played));
    ASSERT_TRUE ((bool) settled["ok"]) << juce::JSON::toString (settled);
    EXPECT_EQ (record().state, orvantide::records::RecordState::committed);

    const auto reverting = send ("revert", orvsim::telvaRevertFields ("sim-set"));
    ASSERT_TRUE ((bool) reverting["ok"]) << juce::JSON::toString (reverting);
    const juce::File revertFile (reverting["targetPath"].toString());
    // After two Applies the Revert still leads to the first audio, not to the aligned file in
    // between.
    EXPECT_TRUE (bytesOf (revertFile) == original) << "the Dub's own audio, byte for byte";
    played.filePath = revertFile.getFullPathName().toStdString();
    settled = send (
        "revertResult",
        orvsim::telvaResultFields ("sim-set", reverting["operationId"].toString().toStdString(), 1, played));
    ASSERT_TRUE ((bool) settled["ok"]) << juce::JSON::toString (settled);
    EXPECT_EQ (record().state, orvantide::records::RecordState::reverted);
    EXPECT_TRUE (bytesOf (dubFile) == original) << "the clip's own file is only read";
    EXPECT_TRUE (program->child.isRunning());
}

/** What a reply says about the operation, without the runtime block that each reply renews. */
juce::String answerOf (const juce::var& reply)
{
    // The counted pointer owns the object, and the var made from it below shares it.
    juce::DynamicObject::Ptr kept = new juce::DynamicObject();

    // Going through a fixed list puts the keys in the same order each time, so two answers can be
    // compared as text. A key missing from the reply stays out, so missing and null remain
    // different.
    for (const auto* key : { "id",
                             "ok",
                             "state",
                             "message",
                             "error",
                             "operationId",
                             "commitPath",
                             "backupPath",
                             "expectedPath",
                             "targetPath",
                             "clipName",
                             "trackIndex",
                             "startBeats",
                             "dubNumber",
                             "replacements",
                             "session" })
        if (reply.hasProperty (key))
            kept->setProperty (key, reply[key]);

    return juce::JSON::toString (juce::var (kept.get()), true);
}

/** The files of that name pattern anywhere under the folder. */
int filesNamed (const juce::File& folder, const juce::String& pattern)
{
    // Searches subfolders too, so the count does not depend on where in the home the program puts
    // its files.
    return folder.findChildFiles (juce::File::findFiles, true, pattern).size();
}

// Each of the four steps is sent twice with one id, to show that a repeat neither makes another
// file nor changes the record. A Revert with a new id then has to be refused.
TEST_F (TelvaProgramTest, AskedAgainTheProgramAnswersAsItDidAndARevertedDubStaysAsItIs)
{
    const auto dubFile = writeTake (audio.getChildFile ("dub.wav"), 0.04);

    orvsim::TelvaClip guide;
    guide.name = guide.track = "Lead";
    guide.trackIndex = 0;
    guide.lengthBeats = lengthBeats;
    guide.filePath = writeTake (audio.getChildFile ("guide.wav"), 0.0).getFullPathName().toStdString();

    orvsim::TelvaClip dub;
    dub.lengthBeats = lengthBeats;
    dub.filePath = dubFile.getFullPathName().toStdString();

    auto reply = send ("setGuide", orvsim::telvaListFields ("sim-set", rate, guide));
    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
    reply = send ("setDub", orvsim::telvaListFields ("sim-set", rate, dub));
    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);

    // Align once the program knows its aligner: the built-in engine, once its plug-in scan ended.
    for (int attempt = 0; attempt < 60; ++attempt)
    {
        reply = send ("align", orvsim::telvaAlignFields ("sim-set"));

        if ((bool) reply["ok"])
            break;

        std::this_thread::sleep_for (500ms);
    }

    ASSERT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);

    /** A request, then the same request (same id, same fields) once its reply came. */
    const auto sentTwice = [this] (const std::string& command, const juce::var& fields, const std::string& id)
    {
        const auto first = send (command, fields, id);
        // Read between the two requests, so a change made by the second would show. The raw text
        // is compared, which covers fields that record is not asked about.
        const auto recordBefore = store.recoveryFile ("sim-set", "life-1").loadFileAsString();
        const auto again = send (command, fields, id);
        EXPECT_EQ (answerOf (again), answerOf (first)) << command;
        EXPECT_EQ (store.recoveryFile ("sim-set", "life-1").loadFileAsString(), recordBefore)
            << command << ": the record is as the first left it";
        return first;
    };

    // Apply, asked again while Live's answer is awaited: one aligned file, the same reply.
    const auto applied = sentTwice ("commit", orvsim::telvaCommitFields ("sim-set", 120.0), "apply-1");
    ASSERT_TRUE ((bool) applied["ok"]) << juce::JSON::toString (applied);
    EXPECT_TRUE (applied["commitPath"].toString().isNotEmpty());
    // Two requests, one file: the second Apply was answered from the first and not carried out
    // again.
    EXPECT_EQ (filesNamed (homeFolder, "aligned-*.wav"), 1);

    auto played = dub;
    played.filePath = applied["commitPath"].toString().toStdString();
    // The result has an id of its own but names the Apply's operation id, which is how the two
    // belong together.
    const auto committed = sentTwice (
        "commitResult",
        orvsim::telvaResultFields ("sim-set", applied["operationId"].toString().toStdString(), 1, played),
        "apply-1-result");
    EXPECT_TRUE ((bool) committed["ok"]) << juce::JSON::toString (committed);
    EXPECT_EQ (committed["message"].toString(), "Applied. The aligned Dub is in Live.");
    EXPECT_EQ (record().state, orvantide::records::RecordState::committed);

    const auto reverting = sentTwice ("revert", orvsim::telvaRevertFields ("sim-set"), "revert-1");
    ASSERT_TRUE ((bool) reverting["ok"]) << juce::JSON::toString (reverting);
    EXPECT_EQ (filesNamed (homeFolder, "reverted-*.wav"), 1);

    played.filePath = reverting["targetPath"].toString().toStdString();
    const auto back = sentTwice (
        "revertResult",
        orvsim::telvaResultFields ("sim-set", reverting["operationId"].toString().toStdString(), 1, played),
        "revert-1-result");
    EXPECT_TRUE ((bool) back["ok"]) << juce::JSON::toString (back);
    EXPECT_EQ (back["message"].toString(), "Originals are back.");
    EXPECT_EQ (record().state, orvantide::records::RecordState::reverted);

    // Revert pressed once more: the Dub is back already, and no other copy of it is made.
    const auto recordBefore = store.recoveryFile ("sim-set", "life-1").loadFileAsString();
    // A new id, so this is no repeat that could be answered with the earlier reply. It is refused
    // because the record already says reverted.
    const auto once = send ("revert", orvsim::telvaRevertFields ("sim-set"), "revert-2");
    EXPECT_FALSE ((bool) once["ok"]);
    EXPECT_EQ (once["error"].toString(), "This Dub is already back to its original.");
    // Still the one copy from the first Revert, and the record's text is unchanged as well.
    EXPECT_EQ (filesNamed (homeFolder, "reverted-*.wav"), 1);
    EXPECT_EQ (store.recoveryFile ("sim-set", "life-1").loadFileAsString(), recordBefore);
    EXPECT_TRUE (program->child.isRunning());
}
} // namespace
