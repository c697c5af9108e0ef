/*
 * Runs the ARA host and session against a test aligner whose output is known in advance: each take
 * comes back delayed by a fixed number of frames. Generated WAV files go through the session into
 * the aligner's model, the host's instances render them, and the written files are compared sample
 * by sample with that rule. The order matters throughout: factory, document, editor instance,
 * added instances, audio sources, bindings, playback graph, then prepareToPlay. The aligner's
 * control object switches its behaviour and counts what it still holds, which the teardown
 * requires to be nothing.
 */
#include "ara/ARAHost.h"
#include "ara/ARASession.h"
#include "plugins/Vst3AraFactorySource.h"
#include "records/AudioFileHelpers.h"

#include "TestAlignerModule.h"
#include "TestEditorModule.h"
#include "support/BuildPaths.h"
#include "support/ExpectedWav.h"
#include "support/HostileWav.h"
#include "support/LinkPlanting.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace orvantide::records;

using orvantide::ara::ARAHost;
using orvantide::ara::ARASession;

namespace
{
constexpr double rate = 48000.0;
constexpr int dubFrames = 5000; // not a multiple of any block size

/** A distinct, exactly representable sample for every take, channel and frame. */
float takeSample (int take, int channel, int frame)
{
    // Each take starts 7 frames further along the ramp, so frame 10 of take 2 holds ramp position
    // 24. A render that mixed up two takes therefore shows in the samples.
    return orvtest::rampSample (channel, frame + 7 * take);
}

/** The test aligner's known rule for take n: its samples delayed by the take's shift. */
float alignedSample (int take, int channel, int frame)
{
    // Frames before the shift have no source sample and must be silent.
    const auto shifted = frame - static_cast<int> (orvtest::alignerShiftFrames (take));
    return shifted >= 0 ? takeSample (take, channel, shifted) : 0.0f;
}

/** A TELVA host and document with the test aligner; every test ends with the aligner having
    noticed no breach of the layer's rules and holding nothing. */
class ARAHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.registerBasicFormats();
        // The control is shared between tests, and some leave a switch changed, such as the
        // refusal of mono. Each switch is therefore put back before a test starts.
        control.clearFailures();
        control.setOfferedRoles (orvantide::araport::instanceRole::all);
        control.setArchivesOffered (true);
        control.setSilentSecondChannel (false);
        control.setMonoRefused (false);
    }

    void TearDown() override
    {
        // The owner's order: takes out of the renderers, instances gone, then the document.
        host->finishPendingRender();
        session->unbindInstances();
        host->releaseInstances();
        session.reset();
        host.reset();
        // Messages already posted are delivered first, so the failures and counts below are read
        // after any work they still had to do.
        EXPECT_TRUE (orvtest::runPostedMessages());
        EXPECT_EQ (orvtest::testAlignerFailures(), "");
        EXPECT_EQ (control.documentControllerCount(), 0);
        EXPECT_EQ (control.modelObjectCount(), 0);
        EXPECT_EQ (control.boundInstanceCount(), 0);
    }

    juce::File take (const juce::String& name, int number, double takeRate = rate, int channels = 1)
    {
        const auto file = juce::File (folder.path()).getChildFile (name);
        // An existing file of that name is written anew, and its length is dubFrames whatever the
        // rate or channel count. The number picks the samples: 0 is used for the Guide, 1 for the
        // first Dub, and 2 upwards for added ones.
        orvtest::writeFloatWav (file,
                                takeRate,
                                channels,
                                dubFrames,
                                [number] (int c, int f) { return takeSample (number, c, f); });
        return file;
    }

    juce::File output (const juce::String& name) const
    {
        return juce::File (folder.path()).getChildFile (name);
    }

    bool openDocument()
    {
        // The document is built on the host's factory, so the short circuit keeps factory() from
        // being used after a failed creation.
        return host->createFactory (description) && session->createDocument (host->factory());
    }

    /** The whole calling order for a Guide, the first Dub and the added Dubs. */
    bool openSession (int addedDubs, int addedInstances, int channels = 1)
    {
        if (! openDocument() || ! host->createEditorInstance (description, rate))
            return false;

        // A session without added Dubs skips this call altogether.
        if (addedInstances > 0 && ! host->createAddedDubInstances (description, rate, addedInstances))
            return false;

        juce::StringArray added;

        // Added Dubs are numbered from 2, because take 1 is the first Dub. With addedDubs at 2 the
        // loop writes dub2.wav and dub3.wav.
        for (int n = 2; n < addedDubs + 2; ++n)
            added.add (take ("dub" + juce::String (n) + ".wav", n, rate, channels).getFullPathName());

        if (! session->loadAudioSources (
                take ("guide.wav", 0, rate, channels), take ("dub.wav", 1, rate, channels), added)
            || ! session->bindEditorInstance (*host->editorInstance()))
            return false;

        // Added instance 0 serves Dub 2, instance 1 serves Dub 3, and so on. The first Dub is
        // rendered by the editor instance bound above.
        for (int i = 0; i < host->dubInstanceCount(); ++i)
            if (! session->bindDubInstance (*host->dubInstance (i)))
                return false;

        return session->buildPlaybackGraph() && host->prepareToPlay (rate, 512);
    }

    /** Every sample of the file against the aligner's rule for the take. */
    void expectAligned (const juce::File& file, int takeNumber, int channels)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::WavAudioFormat wav;
        // The reader takes over the stream, and the flag deletes the stream if no reader can be
        // made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (file), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, rate);
        ASSERT_EQ (static_cast<int> (reader->numChannels), channels);
        ASSERT_EQ (reader->lengthInSamples, dubFrames);
        juce::AudioBuffer<float> buffer (channels, dubFrames);
        reader->read (&buffer, 0, dubFrames, 0, true, true);
        int mismatches = 0;

        // Exact comparison works because the test samples survive the file formats used here
        // unchanged. Every mismatch is counted, but the increment inside the condition limits the
        // printed ones to the first four.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < dubFrames; ++i)
                if (buffer.getSample (c, i) != alignedSample (takeNumber, c, i) && ++mismatches < 5)
                    ADD_FAILURE() << "channel " << c << " frame " << i << ": " << buffer.getSample (c, i)
                                  << " instead of " << alignedSample (takeNumber, c, i);

        EXPECT_EQ (mismatches, 0);
    }

    orvtest::ITestAraAlignerControl& control = orvtest::testAlignerControl();
    const juce::PluginDescription description = orvtest::testAlignerDescription();
    orvtest::TemporaryFolder folder;
    SharedTempoMap tempoMap;
    juce::AudioFormatManager formats;
    orvantide::plugins::Vst3AraFactorySource factorySource;
    // The host is constructed with the factory source and the session with the tempo map and
    // formats, so those members stand above them and outlive them.
    std::unique_ptr<ARAHost> host = std::make_unique<ARAHost> (factorySource);
    std::unique_ptr<ARASession> session = std::make_unique<ARASession> (tempoMap, formats);
};
} // namespace

TEST_F (ARAHostTest, FactoryComesFromTheAlignersModuleOrAPlainReason)
{
    ASSERT_TRUE (host->createFactory (description));
    EXPECT_EQ (host->statusText(),
               "ARA factory created.\nPlugin: VocAlign\nManufacturer: Synchro Arts\nFactory ID: "
               "com.synchroarts.VocAlign");
    const auto modulePath = host->loadedModulePath();
    EXPECT_TRUE (juce::File (modulePath).existsAsFile());
    // Creating the factory again for the same plug-in succeeds and stays with the module already
    // loaded.
    ASSERT_TRUE (host->createFactory (description));
    EXPECT_EQ (host->loadedModulePath(), modulePath);

    auto renamed = description;
    renamed.name = "No Such Aligner";
    // The module file exists here and only the name is wrong. The failure also drops the factory
    // created before, so a caller cannot go on with the old one.
    EXPECT_FALSE (host->createFactory (renamed));
    EXPECT_FALSE (host->hasFactory());

    // A folder and a path with nothing at it are reported alike, as a code file that was not
    // found.
    for (const auto& path : { juce::String (folder.path()),
                              juce::File (folder.path()).getChildFile ("none.vst3").getFullPathName() })
    {
        auto missing = description;
        missing.fileOrIdentifier = path;
        EXPECT_FALSE (host->createFactory (missing));
        EXPECT_EQ (host->statusText(),
                   "The plug-in's code file could not be found, so TELVA could not open it.");
    }
}

TEST_F (ARAHostTest, InstancesNeedARateAndTheEditorInstanceFirst)
{
    ASSERT_TRUE (openDocument());
    EXPECT_FALSE (host->createAddedDubInstances (description, rate, 1));
    EXPECT_EQ (host->statusText(), "Create the editor instance before the instances for added Dubs.");
    // A rate of zero is refused before any instance is made, so the editor instance stays null.
    EXPECT_FALSE (host->createEditorInstance (description, 0.0));
    EXPECT_EQ (host->statusText(), "A valid audio sample rate is required before creating VocAlign.");
    EXPECT_EQ (host->editorInstance(), nullptr);

    // The rate is shown as a whole number: 44100.4 reads as 44100 Hz.
    ASSERT_TRUE (host->createEditorInstance (description, 44100.4));
    EXPECT_EQ (host->statusText(), "Plugin instance created.\nName: VocAlign\nSample rate: 44100 Hz");
    // Asking for no added instances is a success that creates nothing, while a negative count is
    // an error.
    EXPECT_TRUE (host->createAddedDubInstances (description, rate, 0));
    EXPECT_EQ (host->dubInstanceCount(), 0);
    EXPECT_FALSE (host->createAddedDubInstances (description, rate, -1));
    ASSERT_TRUE (host->createAddedDubInstances (description, rate, 2));
    // Indexes run from 0 to the count less one. With two instances, -1 and 2 both give null.
    EXPECT_EQ (host->dubInstance (-1), nullptr);
    EXPECT_NE (host->dubInstance (1), nullptr);
    EXPECT_EQ (host->dubInstance (2), nullptr);
    EXPECT_FALSE (host->prepareToPlay (rate, 0));
}

TEST_F (ARAHostTest, TakesMustShareOneSampleRate)
{
    ASSERT_TRUE (openDocument());
    EXPECT_FALSE (
        session->loadAudioSources (take ("guide.wav", 0, 44100.0), take ("dub.wav", 1, 48000.0), {}));
    EXPECT_EQ (session->statusText(),
               "Selected files have different sample rates. Please convert them before alignment.");
    EXPECT_EQ (session->statusText(), sampleRateMismatchText());
    EXPECT_FALSE (session->hasAudioSources());
    // A refused load must leave nothing behind in the aligner's model, or the next load would add
    // to half a session.
    EXPECT_EQ (control.modelObjectCount(), 0);

    const auto missing = juce::File (folder.path()).getChildFile ("nowhere.wav").getFullPathName();
    // The missing file is first in the added list, and that entry is Dub 2, which the message
    // names.
    EXPECT_FALSE (session->loadAudioSources (take ("guide.wav", 0), take ("dub.wav", 1), { missing }));
    EXPECT_EQ (session->statusText(), "Could not load the audio file for Dub 2.");
    EXPECT_EQ (control.modelObjectCount(), 0);

    // A difference of 0.4 Hz does not count as a mismatch, and the status shows the common rate as
    // 48000 Hz.
    EXPECT_TRUE (
        session->loadAudioSources (take ("guide.wav", 0, 48000.0), take ("dub.wav", 1, 48000.4), {}));
    EXPECT_TRUE (session->statusText().startsWith (
        "Guide + dub audio sources loaded.\nSample rate: 48000 Hz\nBit depth: 32\nChannels: 1\n"))
        << session->statusText();
}

TEST_F (ARAHostTest, ATakeWithAHostileHeaderNeverReachesAReader)
{
    ASSERT_TRUE (openDocument());
    const auto hostile = output ("hostile.wav");

    // Every hostile header fails the whole load with the general sentence, before a single model
    // object exists.
    for (const auto& format : orvtest::hostileWavFormats())
    {
        SCOPED_TRACE (format.what);
        ASSERT_TRUE (orvtest::writeHostileWav (hostile, format));
        EXPECT_FALSE (session->loadAudioSources (hostile, take ("dub.wav", 1), {}));
        EXPECT_EQ (session->statusText(), "Could not load guide and dub audio files.");
        EXPECT_EQ (control.modelObjectCount(), 0);
    }

    // A take that turns hostile once loaded: the aligner's own readers of it read through the
    // reader the session opened.
    const auto guide = take ("guide.wav", 0);
    const auto dub = take ("dub.wav", 1);
    ASSERT_TRUE (session->loadAudioSources (guide, dub, {})) << session->statusText();

    for (const auto& format : orvtest::hostileWavFormats())
    {
        SCOPED_TRACE (format.what);

        // Where an open file cannot be replaced, the rest has nothing to test. The skip ends the
        // test here, after the load checks above have run.
        if (! orvtest::writeHostileWav (guide, format) || ! orvtest::writeHostileWav (dub, format))
            GTEST_SKIP() << "this system does not replace a file that is open";

        // An ordinary read of 64 frames from the start must still succeed, although the files on
        // disk now carry the hostile header.
        EXPECT_TRUE (control.readThroughHost (false, 0, 64));
    }
}

#if ! defined(_WIN32)
TEST_F (ARAHostTest, ADubRenderCutAtItsLastFlushFailsAndKeepsTheOldFile)
{
    const auto guide = take ("guide.wav", 0, rate, 2);
    const auto dub = take ("dub.wav", 1, rate, 2);
    const auto target = output ("aligned.wav");
    // The render runs in a child process, so the file-size limit given as the last argument does
    // not touch the test's own files. A limit of -1 leaves the render whole.
    const auto run = [&] (const juce::String& bytes)
    {
        juce::ChildProcess child;

        if (! child.start (
                juce::StringArray{ juce::String (orvtest::buildTreePath (ORV_ARA_DUB_RENDER_CHILD)),
                                   orvtest::testAlignerBundle().getFullPathName(),
                                   guide.getFullPathName(),
                                   dub.getFullPathName(),
                                   target.getFullPathName(),
                                   "32",
                                   bytes },
                juce::ChildProcess::wantStdOut))
            return juce::String ("the child did not start");

        // The output is read to its end before waiting, because a child blocked on a full pipe
        // would not exit.
        const auto text = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        // Keeps the text from the last result marker on, marker included, so anything printed
        // earlier is dropped.
        return text.fromLastOccurrenceOf ("result=", true, false).trim();
    };

    // The whole render, to learn the file's size: 5,000 stereo frames of 32 bits are more than
    // the writer's 32 KiB buffer, so their tail reaches the file only in the last flush.
    ASSERT_TRUE (run ("-1").startsWith ("result=0 Offline playback rendered."));
    const auto wholeSize = target.getSize();
    // 5000 frames of two 4-byte samples are 40000 bytes, and the header comes on top.
    ASSERT_GT (wholeSize, 40000);

    // A file-size limit 4 bytes short of it stands for a disk that fills up during that flush.
    ASSERT_TRUE (target.replaceWithText ("the Dub rendered before"));
    // The limit cuts off the very last 4-byte sample, so a render that ignored a failed final
    // flush would look complete except for that sample.
    EXPECT_EQ (run (juce::String (wholeSize - 4)), "result=1 Could not write rendered WAV.");
    EXPECT_EQ (target.loadFileAsString(), "the Dub rendered before");
    EXPECT_FALSE (output ("aligned.wav.partial").exists());
    EXPECT_FALSE (output ("aligned.wav.render").exists());
}
#endif

TEST_F (ARAHostTest, ARenderNeverWritesThroughWhatIsLeftAtItsWorkingNames)
{
    ASSERT_TRUE (openSession (0, 0));
    const auto target = output ("aligned.wav");
    const auto elsewhere = output ("elsewhere.wav");
    ASSERT_TRUE (elsewhere.replaceWithText ("not the render's"));

    // The two names are the working files a render uses beside its target, and both must be
    // handled the same way.
    for (const auto* name : { "aligned.wav.partial", "aligned.wav.render" })
    {
        SCOPED_TRACE (name);
        const auto working = output (name);

        // A folder at the name stays, and the render fails; a link there is removed, never followed.
        ASSERT_TRUE (working.createDirectory());
        ASSERT_TRUE (working.getChildFile ("kept").replaceWithText ("kept"));
        // The folder holds a file, so a render that cleared the name by force would lose it. The
        // check below shows that it is still there.
        EXPECT_FALSE (host->renderDub (*session, 1, target, 24, false));
        EXPECT_TRUE (working.getChildFile ("kept").existsAsFile());
        ASSERT_TRUE (working.deleteRecursively());

        // Makes the working name a link to the other file. A system that does not allow links
        // skips this half.
        if (elsewhere.createSymbolicLink (working, true))
        {
            ASSERT_TRUE (host->renderDub (*session, 1, target, 24, false)) << host->statusText();
            EXPECT_EQ (elsewhere.loadFileAsString(), "not the render's");
            expectAligned (target, 1, 1);
        }
    }
}

TEST_F (ARAHostTest, ALinkPutAtAWorkingNameOnceItIsMadeIsNeverWrittenThroughNorMovedIntoPlace)
{
    ASSERT_TRUE (openSession (0, 0));
    const auto target = output ("aligned.wav");
    const auto victim = output ("the user's file.wav");
    ASSERT_TRUE (victim.replaceWithText ("the user's own audio"));

    for (const auto* name : { ".render", ".partial" })
    {
        SCOPED_TRACE (name);
        // Written again on each pass, so the later check sees this text and not the result of an
        // earlier pass.
        ASSERT_TRUE (target.replaceWithText ("the Dub rendered before"));
        bool rendered = false;
        int planted = 0;
        {
            // The planting acts while this object lives, so the inner block confines it to the one
            // render. The count is read before the block ends.
            const orvtest::ScopedLinkPlanting planting (name, victim.getFullPathName().toStdString());
            rendered = host->renderDub (*session, 1, target, 32, false);
            planted = planting.planted();
        }

        // With nothing planted the render met no link, so the checks below would not apply. The
        // pass is reported as skipped and the loop goes on.
        if (planted == 0)
        {
            std::printf (
                "[ skipped  ] %s: this system keeps a file that is being written from being replaced\n",
                name);
            continue;
        }

        EXPECT_FALSE (rendered);
        EXPECT_EQ (host->statusText(), "Could not write rendered WAV.");
        EXPECT_TRUE (orvtest::fileHolds (victim, "the user's own audio"));
        // The target must be neither the planted link nor a new file: the earlier Dub stays as it
        // was.
        EXPECT_FALSE (target.isSymbolicLink());
        EXPECT_TRUE (orvtest::fileHolds (target, "the Dub rendered before"));

        // The link is checked apart from existence, because a link can be present while what it
        // points to is gone.
        for (const auto* working : { "aligned.wav.render", "aligned.wav.partial" })
            EXPECT_FALSE (output (working).exists() || output (working).isSymbolicLink()) << working;
    }

    // Left alone, the render's bytes are the WAV writer's own for the aligned Dub.
    ASSERT_TRUE (host->renderDub (*session, 1, target, 24, false)) << host->statusText();
    juce::AudioBuffer<float> aligned (1, dubFrames);
    for (int i = 0; i < dubFrames; ++i)
        aligned.setSample (0, i, alignedSample (1, 0, i));
    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    // The whole file is compared, header included, so this also catches a wrong length or format
    // field that a sample check would miss.
    EXPECT_TRUE (written == orvtest::expectedWavBytes (aligned, rate, 24));
}

TEST_F (ARAHostTest, EachAddedDubNeedsItsOwnBoundInstance)
{
    ASSERT_TRUE (openDocument());
    ASSERT_TRUE (host->createEditorInstance (description, rate));
    ASSERT_TRUE (host->createAddedDubInstances (description, rate, 1));
    // Two added Dubs are loaded for one added instance, which leaves Dub 3 without any.
    ASSERT_TRUE (session->loadAudioSources (
        take ("guide.wav", 0),
        take ("dub.wav", 1),
        { take ("dub2.wav", 2).getFullPathName(), take ("dub3.wav", 3).getFullPathName() }));

    // The editor instance has to be bound first. The same call succeeds once that is done.
    EXPECT_FALSE (session->bindDubInstance (*host->dubInstance (0)));
    EXPECT_EQ (session->statusText(), "Bind the editor instance before the instance for Dub 2.");
    ASSERT_TRUE (session->bindEditorInstance (*host->editorInstance()));
    EXPECT_EQ (session->statusText(), "Plugin bound to ARA document (editor view available).");
    ASSERT_TRUE (session->bindDubInstance (*host->dubInstance (0)));
    EXPECT_EQ (session->statusText(), "Instance for Dub 2 bound to the ARA document.");

    // The refusal comes before any region is made, so neither the aligner nor the track list shows
    // a partly built graph.
    EXPECT_FALSE (session->buildPlaybackGraph());
    EXPECT_EQ (session->statusText(), "Each added Dub needs its own bound plug-in instance.");
    EXPECT_FALSE (session->hasPlaybackGraph());
    EXPECT_EQ (control.playbackRegionCount(), 0);
    EXPECT_TRUE (session->listTracks().empty());
}

TEST_F (ARAHostTest, DubsStartedTogetherRenderByTheAlignersRuleAndNameTheMissingInstance)
{
    ASSERT_TRUE (openSession (1, 1));
    // Dub 1 uses the editor instance and Dub 2 the added one, while Dub 3 has none. The folder
    // "out" does not exist yet, so the render has to create it.
    const std::vector<ARAHost::DubRequest> requests{ { 1, output ("out/dub1.wav") },
                                                     { 2, output ("out/dub2.wav") },
                                                     { 3, output ("out/dub3.wav") } };
    std::vector<ARAHost::DubRender> results;
    bool finished = false;

    // One request that cannot be rendered does not stop the group from starting. Its failure
    // arrives as a result beside the others.
    ASSERT_TRUE (host->startDubsTogether (*session,
                                          requests,
                                          32,
                                          false,
                                          [&] (std::vector<ARAHost::DubRender> r)
                                          {
                                              results = std::move (r);
                                              finished = true;
                                          }));
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return finished; }, std::chrono::seconds (30)));

    ASSERT_EQ (results.size(), 3u);
    // Results keep the order of the requests, whichever render ends first.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (results[static_cast<size_t> (i)].dub, i + 1);

    EXPECT_TRUE (results[0].ok) << results[0].message;
    EXPECT_TRUE (results[1].ok) << results[1].message;
    EXPECT_FALSE (results[2].ok);
    EXPECT_EQ (results[2].message, "Dub 3 has no bound plug-in instance to render it.");
    // 5000 samples are numbered from 0, so the last audible one is 4999.
    EXPECT_TRUE (results[0].message.startsWith ("Offline playback rendered.\nOutput: "
                                                + output ("out/dub1.wav").getFullPathName()
                                                + "\nSamples: 5000  Channels: 1  48000 Hz / 32-bit\nOriginal "
                                                  "fast render; last audible sample: 4999"));
    expectAligned (output ("out/dub1.wav"), 1, 1);
    expectAligned (output ("out/dub2.wav"), 2, 1);
    EXPECT_FALSE (output ("out/dub3.wav").exists());
    // Two files in total also means that no working file was left beside them.
    EXPECT_EQ (juce::File (folder.path()).getChildFile ("out").getNumberOfChildFiles (juce::File::findFiles),
               2);
}

TEST_F (ARAHostTest, GroupRenderWaitsAndAFinishedGroupCompletesOnce)
{
    ASSERT_TRUE (openSession (2, 2));
    // This call waits and returns the results in the order asked for, here Dub 3 before Dub 2. The
    // second request for Dub 2 fails, since its instance is already taken within this group.
    const auto results = host->renderDubs (
        *session,
        { { 3, output ("dub3.wav") }, { 2, output ("dub2.wav") }, { 2, output ("again.wav") } },
        32,
        true);
    ASSERT_EQ (results.size(), 3u);
    EXPECT_TRUE (results[0].ok) << results[0].message;
    EXPECT_TRUE (results[1].ok) << results[1].message;
    EXPECT_TRUE (results[1].message.contains ("\nVocAlign 7 paced audio thread (maximum 16x; block 4096)"));
    EXPECT_FALSE (results[2].ok);
    expectAligned (output ("dub3.wav"), 3, 1);
    expectAligned (output ("dub2.wav"), 2, 1);

    // A group completed early by another operation still delivers its completion once, later.
    int completions = 0;
    ASSERT_TRUE (host->startDubsTogether (*session,
                                          { { 2, output ("dub2.wav") } },
                                          32,
                                          false,
                                          [&] (std::vector<ARAHost::DubRender>) { ++completions; }));
    // Preparing again has to finish the group first. Its completion is still not called from
    // inside this call, only later by the message loop, which the zero count below shows.
    ASSERT_TRUE (host->prepareToPlay (rate, 512));
    EXPECT_EQ (completions, 0);
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return completions > 0; }));
    EXPECT_EQ (completions, 1);
    expectAligned (output ("dub2.wav"), 2, 1);

    // When no request in the group can be rendered, the start itself is refused, unlike the
    // earlier group that had one bad request among good ones.
    EXPECT_FALSE (host->startDubsTogether (*session,
                                           { { 7, output ("dub7.wav") } },
                                           32,
                                           false,
                                           [&] (std::vector<ARAHost::DubRender>) { ++completions; }));
}

TEST_F (ARAHostTest, ARenderReplacesAnOldFileOnlyWhenTheNewOneIsWhole)
{
    ASSERT_TRUE (openSession (0, 0));
    const auto file = output ("dub.wav.out");
    ASSERT_TRUE (file.replaceWithText ("the previous render"));

    // A folder in the way of the ".partial" file stops the render before the old file is touched.
    ASSERT_TRUE (file.getSiblingFile (file.getFileName() + ".partial").getChildFile ("blocker").create());
    EXPECT_FALSE (host->renderDub (*session, 1, file, 32, false));
    EXPECT_EQ (host->statusText(), "Could not create output WAV.");
    EXPECT_EQ (file.loadFileAsString(), "the previous render");

    // So does a folder in the way of the scratch file the render streams into, and the instance
    // is left stopped.
    const auto scratch = file.getSiblingFile (file.getFileName() + ".render");
    // Creating the inner file makes the scratch name a folder. The other blocker is still in
    // place, so both have to be removed before the render can succeed.
    ASSERT_TRUE (scratch.getChildFile ("blocker").create());
    EXPECT_FALSE (host->renderDub (*session, 1, file, 32, true));
    EXPECT_EQ (host->statusText(), "Could not create output WAV.");
    EXPECT_EQ (file.loadFileAsString(), "the previous render");
    // The failed render must not leave the instance in offline mode, or later use of it would
    // start in the wrong state.
    EXPECT_FALSE (host->editorInstance()->isNonRealtime());
    ASSERT_TRUE (scratch.deleteRecursively());

    ASSERT_TRUE (file.getSiblingFile (file.getFileName() + ".partial").deleteRecursively());
    ASSERT_TRUE (host->renderDub (*session, 1, file, 32, false));
    expectAligned (file, 1, 1);
    EXPECT_FALSE (file.getSiblingFile (file.getFileName() + ".partial").exists());
    EXPECT_FALSE (file.getSiblingFile (file.getFileName() + ".render").exists());
}

TEST_F (ARAHostTest, ADubThatStartsLaterRendersFromItsRegionsStart)
{
    for (const double dubStart : { 0.0, 0.25, 1.5 })
    {
        SCOPED_TRACE (dubStart);
        // The times are set before the graph is built, because the regions take their start from
        // them.
        session->setRoleTimes (0.5, dubStart);
        ASSERT_TRUE (openSession (1, 1));
        ASSERT_TRUE (host->renderDub (*session, 1, output ("first.wav"), 0, false)) << host->statusText();
        // The file begins where the Dub begins, not at zero on the timeline. At 1.5 seconds that
        // start is frame 72000, and the file must still hold just the 5000 aligned frames with no
        // leading silence.
        expectAligned (output ("first.wav"), 1, 1);
        ASSERT_TRUE (host->renderDub (*session, 2, output ("second.wav"), 0, false)) << host->statusText();
        expectAligned (output ("second.wav"), 2, 1);
        const auto rows = session->listTracks();
        ASSERT_EQ (rows.size(), 3u);
        EXPECT_EQ (rows[1].startSeconds, dubStart);
        // The instances are unbound and released so that openSession can run its whole order again
        // on the same host and session.
        session->unbindInstances();
        host->releaseInstances();
    }
}

TEST_F (ARAHostTest, ASilentChannelGetsTheFirstChannelAndAQuietOneKeepsItsOwn)
{
    ASSERT_TRUE (openSession (0, 0, 2));
    // The aligner now leaves the second channel silent. The switch is put back straight after the
    // render so that the second half starts normally.
    control.setSilentSecondChannel (true);
    ASSERT_TRUE (host->renderDub (*session, 1, output ("silent.wav"), 32, false));
    control.setSilentSecondChannel (false);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (output ("silent.wav")), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 2u);
    juce::AudioBuffer<float> buffer (2, dubFrames);
    reader->read (&buffer, 0, dubFrames, 0, true, true);

    // The right channel is compared with the rule for channel 0, since that is what must have been
    // copied into it. Every 97th frame gives 52 checks over the file.
    for (int i = 0; i < dubFrames; i += 97)
        ASSERT_EQ (buffer.getSample (1, i), alignedSample (1, 0, i)) << i;

    // A right channel a thousand times quieter than the left is the take's own, not silence.
    session->unbindInstances();
    host->releaseInstances();
    ASSERT_TRUE (host->createEditorInstance (description, rate));
    const auto quiet = juce::File (folder.path()).getChildFile ("quiet.wav");
    // The factor is 1/1024, a power of two, so scaling loses no bits and the exact comparison at
    // the end holds.
    orvtest::writeFloatWav (quiet,
                            rate,
                            2,
                            dubFrames,
                            [] (int c, int f)
                            { return takeSample (1, 0, f) * (c == 0 ? 1.0f : 0.0009765625f); });
    // A file of its own: Windows keeps the open session's Guide from being rewritten.
    ASSERT_TRUE (session->loadAudioSources (take ("guide-quiet.wav", 0, rate, 2), quiet, {}))
        << session->statusText();
    ASSERT_TRUE (session->bindEditorInstance (*host->editorInstance()));
    ASSERT_TRUE (session->buildPlaybackGraph());
    ASSERT_TRUE (host->renderDub (*session, 1, output ("quiet-out.wav"), 32, false));
    reader.reset (wav.createReaderFor (new juce::FileInputStream (output ("quiet-out.wav")), true));
    ASSERT_NE (reader, nullptr);
    reader->read (&buffer, 0, dubFrames, 0, true, true);

    // A render that took the quiet channel for silence would put the left channel here, 1024 times
    // too loud.
    for (int i = 0; i < dubFrames; i += 97)
        ASSERT_EQ (buffer.getSample (1, i), alignedSample (1, 0, i) * 0.0009765625f) << i;
}

TEST_F (ARAHostTest, AMonoDubRenderedOnTwoChannelsIsWrittenAsTheirAverage)
{
    // Set before the session opens, so the instance has already refused mono when it is prepared
    // and renders on two channels.
    control.setMonoRefused (true);
    ASSERT_TRUE (openSession (0, 0));

    // With both channels filled, their average equals either one. With a silent right channel a
    // plain average would halve the level, so the full level expected here needs the silence
    // replaced by the first channel before averaging.
    for (const bool silentRight : { false, true })
    {
        SCOPED_TRACE (silentRight);
        control.setSilentSecondChannel (silentRight);
        ASSERT_TRUE (host->renderDub (*session, 1, output ("mono.wav"), 32, false)) << host->statusText();
        EXPECT_TRUE (host->statusText().contains ("Samples: 5000  Channels: 1  48000 Hz / 32-bit"));
        expectAligned (output ("mono.wav"), 1, 1);
    }
}

TEST_F (ARAHostTest, SessionDataReadsBackByteForByte)
{
    ASSERT_TRUE (openSession (2, 2));
    juce::MemoryBlock stored;
    ASSERT_TRUE (session->storeSessionData (stored));
    ASSERT_GT (stored.getSize(), 8u);
    EXPECT_EQ (std::memcmp (stored.getData(), "VAL1", 4), 0);

    const auto restoredBefore = control.restoredArchiveCount();
    ASSERT_TRUE (session->restoreSessionData (stored));
    // The aligner counts restores, so the check is on the difference and not on an absolute
    // number.
    EXPECT_EQ (control.restoredArchiveCount(), restoredBefore + 1);
    std::vector<std::uint8_t> seen (stored.getSize());
    ASSERT_EQ (control.lastRestoredArchive (seen.data(), static_cast<std::int32_t> (seen.size())),
               static_cast<std::int32_t> (stored.getSize()));
    // What the aligner received must match the stored block completely, since wrong framing or a
    // lost byte would make the data useless to it.
    EXPECT_EQ (std::memcmp (seen.data(), stored.getData(), stored.getSize()), 0);

    juce::MemoryBlock again;
    // Storing again right after the restore gives the same bytes, so the round trip changed
    // nothing.
    ASSERT_TRUE (session->storeSessionData (again));
    EXPECT_EQ (again, stored);

    const auto statusBefore = session->statusText();
    // Empty data is refused quietly and leaves the status alone, while data that is present but
    // unusable gets its own message.
    EXPECT_FALSE (session->restoreSessionData ({}));
    EXPECT_EQ (session->statusText(), statusBefore);
    EXPECT_FALSE (session->restoreSessionData (juce::MemoryBlock ("garbage!", 8)));
    EXPECT_EQ (session->statusText(), "The plug-in did not take the session data.");

    control.setArchivesOffered (false);
    EXPECT_FALSE (session->storeSessionData (again));
    EXPECT_EQ (session->statusText(), "The plug-in did not store its session data.");
    // A failed store must not touch the caller's block, which still holds the earlier data.
    EXPECT_EQ (again, stored);
}

TEST_F (ARAHostTest, CaptureSelectionsReportOnlyWhatTheEditorViewTook)
{
    ASSERT_TRUE (openSession (2, 2));
    // Building the graph selects the Guide by itself, hence the second sentence in the status.
    EXPECT_EQ (session->statusText(),
               "Playback graph ready (dub on playback renderer; guide+dub on editor renderer).\nSelected "
               "Guide for VocAlign Capture.");

    struct Case
    {
        std::function<bool()> select;
        bool ok;
        const char* text;
        int regions;
    };

    // The rows run in order and depend on each other. Asking for Dub 4, which does not exist
    // beside Dubs 1 to 3, fails and keeps the previous selection, so its count is still 1.
    const std::vector<Case> cases{
        { [&] { return session->selectForCapture (0); }, true, "Selected Guide for VocAlign Capture.", 1 },
        { [&] { return session->selectDubForCapture (1); }, true, "Selected Dub for VocAlign Capture.", 1 },
        { [&] { return session->selectDubForCapture (3); }, true, "Selected Dub 3 for VocAlign Capture.", 1 },
        { [&] { return session->selectDubForCapture (4); }, false, "There is no Dub 4 in this session.", 1 },
        { [&] { return session->selectAllDubsForCapture(); },
          true,
          "Selected 3 Dubs for VocAlign Capture.",
          3 },
        { [&] { return session->selectGuideAndDubs(); }, true, "Selected Guide and 3 Dubs for VocAlign.", 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.select(), c.ok);
        EXPECT_EQ (session->statusText(), c.text);
        EXPECT_EQ (control.selectedRegionCount(), c.regions);
        // Each take has one region on a sequence of its own, so both counts agree.
        EXPECT_EQ (control.selectedSequenceCount(), c.regions);
    }

    EXPECT_EQ (control.hideRequestCount() > 0, true);
    EXPECT_EQ (session->describeDub (3).role, "Dub 3");
    EXPECT_EQ (session->describeDub (3).fileName, "dub3.wav");
    EXPECT_NEAR (session->describeDub (3).durationSeconds, dubFrames / rate, 1e-12);
    // An unknown Dub gives an empty description, not an error, so callers have to check the path.
    EXPECT_EQ (session->describeDub (5).path, "");
    EXPECT_EQ (session->describeDub (5).durationSeconds, 0.0);

    // An aligner without an editor view: the Guide is not reported as selected.
    session->unbindInstances();
    host->releaseInstances();
    // The roles are limited before new instances are made. The session still opens without an
    // editor view, and only the selection is reported as failed.
    control.setOfferedRoles (orvantide::araport::instanceRole::playbackRenderer
                             | orvantide::araport::instanceRole::editorRenderer);
    ASSERT_TRUE (openSession (0, 0));
    EXPECT_EQ (session->statusText(),
               "Playback graph ready (dub on playback renderer; guide+dub on editor renderer).\n"
               "The Guide could not be selected for VocAlign Capture: the plug-in has no editor view.");
    EXPECT_FALSE (session->selectGuideAndDubs());
    EXPECT_EQ (session->statusText(), "Cannot notify selection: editor view or playback graph missing.");
}

TEST_F (ARAHostTest, TakeSuffixedModificationIdsAndTheReadReport)
{
    session->setTakeSuffix (true);
    ASSERT_TRUE (openSession (1, 1));
    // openSession already built the graph once, so these two calls make it the third build, which
    // is the number in the ids below.
    ASSERT_TRUE (session->buildPlaybackGraph());
    ASSERT_TRUE (session->buildPlaybackGraph());
    const auto rows = session->listTracks();
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0].modificationId, "guide-mod-take3");
    EXPECT_EQ (rows[1].modificationId, "dub-mod-take3");
    EXPECT_EQ (rows[2].modificationId, "dub-mod-2-take3");
    EXPECT_EQ (rows[2].role, "Dub 2");

    // Just Dub 2 is rendered, so the Guide's line must show no reads at all.
    ASSERT_TRUE (host->renderDub (*session, 2, output ("dub2.wav"), 0, false));
    const auto report = juce::StringArray::fromLines (session->audioReadReport());
    ASSERT_EQ (report.size(), 3);
    EXPECT_EQ (report[0], "guide.wav: frames=5000 reads=0 doubleReads=0 failures=0 furthestReadEnd=0");
    EXPECT_TRUE (report[2].startsWith ("dub2.wav: frames=5000 reads=")) << report[2];
    // The aligner delays the take by its shift, so producing 5000 frames needs the source only up
    // to 5000 less that shift.
    EXPECT_TRUE (report[2].endsWith (" doubleReads=0 failures=0 furthestReadEnd="
                                     + juce::String (dubFrames - orvtest::alignerShiftFrames (2))))
        << report[2];
}

TEST_F (ARAHostTest, WideAndOversizedReadsFailAndOnlyWideOnesAreCounted)
{
    ASSERT_TRUE (openSession (0, 0));
    const auto guideLine = [&] { return juce::StringArray::fromLines (session->audioReadReport())[0]; };
    ASSERT_EQ (guideLine(), "guide.wav: frames=5000 reads=0 doubleReads=0 failures=0 furthestReadEnd=0");

    // A wide read fails but is still entered in the report. It starts at 100 and asks for 64
    // frames, which puts the furthest end at 164.
    EXPECT_FALSE (control.readThroughHost (true, 100, 64));
    EXPECT_EQ (guideLine(), "guide.wav: frames=5000 reads=1 doubleReads=1 failures=1 furthestReadEnd=164");
    // A count of 2^31 does not fit a signed 32-bit number, and -1 is no count at all. Both are
    // turned away before the report is touched, so the line stays the same.
    EXPECT_FALSE (control.readThroughHost (false, 0, std::int64_t{ 1 } << 31));
    EXPECT_FALSE (control.readThroughHost (false, 0, -1));
    EXPECT_EQ (guideLine(), "guide.wav: frames=5000 reads=1 doubleReads=1 failures=1 furthestReadEnd=164");
    // 4936 and 64 make exactly 5000, the end of the file, so this read is within range. It adds
    // one to the reads and leaves the failures at 1.
    EXPECT_TRUE (control.readThroughHost (false, 4936, 64));
    EXPECT_EQ (guideLine(), "guide.wav: frames=5000 reads=2 doubleReads=1 failures=1 furthestReadEnd=5000");
}

TEST_F (ARAHostTest, WithoutASharedTempoMapTheAlignerReadsOneTempoOf120In4_4)
{
    ASSERT_TRUE (openSession (0, 0));
    orvantide::araport::TempoEntry entries[8];
    orvantide::araport::BarSignature signatures[8];
    // Two entries describe a constant tempo, since the rate follows from the distance between
    // them.
    ASSERT_EQ (control.tempoEntries (entries, 8), 2);
    EXPECT_EQ (entries[1].quarterPosition / entries[1].timePosition, 2.0); // 120 quarters a minute
    ASSERT_EQ (control.barSignatures (signatures, 8), 2);
    EXPECT_EQ (signatures[0].position, 0.0);
    // Bar positions count quarters, so the second bar of 4/4 starts at 4.
    EXPECT_EQ (signatures[1].position, 4.0);
    EXPECT_EQ (signatures[1].numerator, 4);
    EXPECT_EQ (signatures[1].denominator, 4);
}

TEST (ARAHostRender, BlockSizesAndPaceWaits)
{
    struct BlockCase
    {
        bool paced;
        std::int32_t requested;
        std::int32_t used;
    };

    // Without pacing, 4096 comes down to 512. With pacing the requested size is kept between 512
    // and 8192, so 100 is raised and 20000 is lowered.
    for (const auto [paced, requested, used] : { BlockCase{ false, 4096, 512 },
                                                 BlockCase{ true, 100, 512 },
                                                 BlockCase{ true, 4096, 4096 },
                                                 BlockCase{ true, 20000, 8192 } })
        EXPECT_EQ (ARAHost::renderBlockSize (paced, requested), used) << paced << " " << requested;

    struct PaceCase
    {
        std::int32_t frames;
        double pace;
        double seconds;
    };

    // The wait is frames / rate / pace, within limits. 4800 frames at pace 0.5 wait 0.1 s and not
    // 0.2, so a pace below 1 counts as 1. A pace of 200 counts as 64. 16 frames at pace 16 would
    // wait about 0.02 ms and are raised to 1 ms.
    for (const auto [frames, pace, seconds] : { PaceCase{ 4096, 16.0, 4096.0 / 48000.0 / 16.0 },
                                                PaceCase{ 4800, 0.5, 0.1 },
                                                PaceCase{ 48000, 200.0, 1.0 / 64.0 },
                                                PaceCase{ 16, 16.0, 0.001 } })
        EXPECT_DOUBLE_EQ (ARAHost::paceWaitSeconds (frames, 48000.0, pace), seconds) << frames << " " << pace;
}

TEST (ARAHostRender, ThePlayHeadTellsSamplesSecondsAndPlayingOnly)
{
    ARAHost::SimplePlayHead playHead;
    playHead.sampleRate = 48000.0;
    playHead.position = 72000;
    playHead.playing = true;
    const auto info = playHead.getPosition();
    ASSERT_TRUE (info.hasValue());
    EXPECT_EQ (*info->getTimeInSamples(), 72000);
    // 72000 samples at 48000 Hz are 1.5 seconds.
    EXPECT_DOUBLE_EQ (*info->getTimeInSeconds(), 1.5);
    EXPECT_TRUE (info->getIsPlaying());
    // Tempo, musical position, signature and loop stay unset, so a plug-in is not given invented
    // values for them.
    EXPECT_FALSE (info->getBpm().hasValue());
    EXPECT_FALSE (info->getPpqPosition().hasValue());
    EXPECT_FALSE (info->getTimeSignature().hasValue());
    EXPECT_FALSE (info->getLoopPoints().hasValue());
    EXPECT_FALSE (info->getIsRecording());
}

TEST_F (ARAHostTest, AHostDestroyedAfterItsRendersRanStillWritesThemAndCompletesOnce)
{
    ASSERT_TRUE (openSession (1, 1));
    int completions = 0;
    std::vector<ARAHost::DubRender> results;
    ASSERT_TRUE (host->startDubsTogether (*session,
                                          { { 1, output ("one.wav") }, { 2, output ("two.wav") } },
                                          32,
                                          false,
                                          [&] (std::vector<ARAHost::DubRender> r)
                                          {
                                              results = std::move (r);
                                              ++completions;
                                          }));

    // The render threads finish and post while the message loop does not run; the owner then
    // takes the takes out of the renderers and destroys the host before the post arrives.
    ASSERT_TRUE (
        orvtest::waitUntil ([this] { return host->dubRendersRunning() == 0; }, std::chrono::seconds (30)));
    // Unbinding comes before the host goes, because the host owns the instances that the session
    // is bound to.
    session->unbindInstances();
    host.reset();
    // Destroying the host finishes the files but must not call the completion itself. That still
    // comes once, through the message loop, after the host is gone.
    EXPECT_EQ (completions, 0);
    expectAligned (output ("one.wav"), 1, 1);
    expectAligned (output ("two.wav"), 2, 1);

    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return completions > 0; }));
    EXPECT_EQ (completions, 1);
    ASSERT_EQ (results.size(), 2u);
    EXPECT_TRUE (results[0].ok && results[1].ok);
    // The teardown calls the host, so it needs one again. This one has no instances to release.
    host = std::make_unique<ARAHost> (factorySource);
}
