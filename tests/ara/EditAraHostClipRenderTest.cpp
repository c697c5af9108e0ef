/*
 * Renders single clips of an open session to WAV files with the test editor and compares the files
 * with the known source samples. A render is begun, driven by repeated calls to
 * continueMultiClipRender and written by the call that reports done; renderClip and renderClipPart
 * do all this in one call. Tests edit or spoil the editor's output through the shared control,
 * then check the file, the status text and that the render's regions are gone. Cancelled, failed
 * and interrupted renders must leave an earlier file as it was.
 */
#include "ara/EditAraHost.h"
#include "ara/RenderWavWriter.h"
#include "plugins/Vst3AraFactorySource.h"

#include "TestEditorModule.h"
#include "support/HostileWav.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

using orvantide::ara::EditAraHost;

namespace
{
constexpr double sessionRate = 48000.0;

/** Renders for Apply of clips of a multi-clip session with the test editor; every test ends
    with the editor having noticed no breach and holding nothing. */
class EditAraHostClipRenderTest : public ::testing::Test
{
protected:
    // The control outlives each test, so roles, refusals and render fault are set to their neutral
    // values before the plug-in loads. What an earlier test left set would otherwise change how
    // this one binds or sounds.
    void SetUp() override
    {
        formats.registerBasicFormats();
        control.clearFailures();
        control.setOfferedRoles (orvantide::araport::instanceRole::all);
        control.refuseBindings (0, 0, 0);
        control.setRenderFault (orvtest::renderFault::none, 0.0, 0.0, 0);
        ASSERT_TRUE (host->loadPlugin (orvtest::testEditorBundle(), sessionRate, {})) << host->statusText();
    }

    // The fault is cleared first and the host destroyed second; only then can the counts of
    // controllers, model objects and bound instances be expected at zero.
    void TearDown() override
    {
        control.setRenderFault (orvtest::renderFault::none, 0.0, 0.0, 0);
        host.reset();
        EXPECT_EQ (orvtest::testEditorFailures(), "");
        EXPECT_EQ (control.documentControllerCount(), 0);
        EXPECT_EQ (control.modelObjectCount(), 0);
        EXPECT_EQ (control.boundInstanceCount(), 0);
    }

    // Writes a mono ramp and describes a clip that plays the whole of it. The name is also the
    // file name, so two clips of one name in a test would share and overwrite one source. Tests
    // may shorten the length or add segments before opening.
    EditAraHost::ClipSpec
    clip (const juce::String& name, std::int64_t projectStart, int frames, int bits = 32)
    {
        const auto file = juce::File (folder.path()).getChildFile (name + ".wav");
        orvtest::writeFloatWav (file, sessionRate, 1, frames, orvtest::rampSample, bits);
        EditAraHost::ClipSpec spec;
        spec.source = file;
        spec.name = name;
        spec.projectStart = projectStart;
        spec.length = frames;
        return spec;
    }

    /** Opens one track holding the clips; their ids go to ids. */
    void open (std::vector<EditAraHost::ClipSpec> clips)
    {
        EditAraHost::MultiClipRequest request;
        request.tracks = { { "Lead", std::move (clips) } };
        request.sampleRate = sessionRate;
        request.tempo = 120.0;
        request.numerator = 4;
        request.denominator = 4;
        std::vector<int> trackIds;
        std::vector<std::vector<int>> clipIds;
        ASSERT_TRUE (host->openMultiClipSession (request, trackIds, clipIds)) << host->statusText();
        // There is one track, so the first list holds every clip id, in the order the clips were
        // given. If opening fails, the helper returns before this and ids keeps what it held.
        ids = clipIds.front();
    }

    /** The reference of the region the render made: the one that lies far past every clip. */
    orvantide::araport::PlaybackRegionRef renderRegion()
    {
        // The clips in these tests end within about a second, while a render's region starts at
        // least 60 s later, so the start time alone tells them apart. Null means that no such
        // region exists, which the tests use to see that a render has cleaned up.
        for (int i = 0; i < control.playbackRegionCount(); ++i)
        {
            orvtest::TestEditorRegion region;

            if (control.playbackRegion (i, &region) && region.startInPlaybackTime >= 60.0)
                return control.playbackRegionRef (i);
        }

        return nullptr;
    }

    // Gives an empty buffer and leaves bits untouched when the file cannot be opened, so the
    // callers check the number of samples before they read any. The whole file is loaded, with the
    // channel count it was written with.
    juce::AudioBuffer<float> readBack (const juce::File& file, int& bits)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return {};

        bits = static_cast<int> (reader->bitsPerSample);
        juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels),
                                        static_cast<int> (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    juce::File target (const juce::String& name) const
    {
        return juce::File (folder.path()).getChildFile (name);
    }

    orvtest::ITestAraEditorControl& control = orvtest::testEditorControl();
    orvtest::TemporaryFolder folder;
    SharedTempoMap tempoMap;
    juce::AudioFormatManager formats;
    orvantide::plugins::Vst3AraFactorySource factorySource;
    std::unique_ptr<EditAraHost> host = std::make_unique<EditAraHost> (tempoMap, formats, factorySource);
    std::vector<int> ids;
};
} // namespace

// The source has 16 bits and the render asks for 32, so the depth read back shows that the request
// decided it.
TEST_F (EditAraHostClipRenderTest, APartRenderInSlicesWritesTheWholeEditedSourceAt32Bits)
{
    open ({ clip ("A", 0, 48000, 16) });
    const auto file = target ("A-part.wav");

    ASSERT_TRUE (host->beginClipPartRender (ids[0], file, 32)) << host->statusText();
    EXPECT_TRUE (host->isRendering());
    EXPECT_EQ (control.boundInstanceCount(), 2) << "the main instance and the Apply instance";
    const auto region = renderRegion();
    ASSERT_NE (region, nullptr);
    // Set after the render has begun, because the region does not exist before, and ahead of the
    // first block, so that everything the editor renders carries the edit.
    ASSERT_TRUE (control.setRegionGain (region, -1.0f)) << "the known edit: the polarity inverted";

    // Slices of one block each: the file appears only with the call that reports done.
    int calls = 0;
    bool done = false;

    while (! done && calls < 10000)
    {
        // A budget of 0.0 still renders one block, so each call makes progress and the loop ends.
        // The cap of 10000 calls only guards against a render that never reports done.
        ASSERT_TRUE (host->continueMultiClipRender (0.0, done)) << host->statusText();
        ++calls;
        EXPECT_EQ (file.existsAsFile(), done) << "call " << calls;
    }

    ASSERT_TRUE (done);
    // The editor renders 48000 - 7 = 47993 frames. In blocks of 512 that takes 94, the last one
    // holding 377 frames, and one more call writes the file: 95 calls.
    EXPECT_EQ (calls, (48000 - 7 + 511) / 512 + 1) << "one block per slice, then the write";
    EXPECT_FALSE (host->isRendering());
    EXPECT_FALSE (orvantide::ara::RenderWavWriter::partialFileFor (file).exists());
    EXPECT_EQ (renderRegion(), nullptr) << "the render's region is gone";

    int bits = 0;
    const auto audio = readBack (file, bits);
    ASSERT_EQ (audio.getNumSamples(), 48000);
    EXPECT_EQ (bits, 32);

    // The first 7 frames come from the source itself, the rest from the editor.
    int sourceBits = 0;
    const auto source = readBack (target ("A.wav"), sourceBits);
    ASSERT_EQ (source.getNumSamples(), 48000);
    // Wrong frames are counted rather than asserted one by one, so a broken render gives a single
    // failure. Exact comparison works because changing the sign of a float loses nothing.
    int wrong = 0;

    for (int i = 0; i < 48000; ++i)
    {
        const auto expected = i < 7 ? source.getSample (0, i) : -source.getSample (0, i);

        if (audio.getSample (0, i) != expected)
            ++wrong;
    }

    EXPECT_EQ (wrong, 0);
}

TEST_F (EditAraHostClipRenderTest, ASliceThatCompletesThePassStillLeavesTheWriteToTheNextCall)
{
    open ({ clip ("A", 0, 4800), clip ("B", 9600, 4800) });
    const auto file = target ("B-apply.wav");
    // Region 1 is B's, the second clip opened. The gain is set before the render begins, since
    // this render plays the clip's existing region instead of making its own.
    ASSERT_TRUE (control.setRegionGain (control.playbackRegionRef (1), 0.5f));

    // B has no Apply segments: its own track renders it where it lies, with its edit.
    ASSERT_TRUE (host->beginClipRender (ids[1], file, 24)) << host->statusText();
    EXPECT_EQ (control.boundInstanceCount(), 1) << "no Apply instance for a clip without Apply segments";

    // Starts as true so that the check below proves that the call itself set it to false. However
    // large the budget, the call that finishes the last block stops before the write, and the next
    // one does nothing but write.
    bool done = true;
    ASSERT_TRUE (host->continueMultiClipRender (1.0e6, done));
    EXPECT_FALSE (done);
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (host->isRendering());

    ASSERT_TRUE (host->continueMultiClipRender (1.0e6, done)) << host->statusText();
    EXPECT_TRUE (done);
    EXPECT_EQ (host->statusText(), "Rendered " + file.getFullPathName());

    int bits = 0;
    const auto audio = readBack (file, bits);
    ASSERT_EQ (audio.getNumSamples(), 4800);
    EXPECT_EQ (bits, 32) << "a 32-bit source is written at 32 bits";

    for (const int i : { 0, 1, 2399, 4799 })
        EXPECT_FLOAT_EQ (audio.getSample (0, i), 0.5f * orvtest::rampSample (0, i)) << i;

    // A finished render is no longer there to continue: the call fails, sets its flag to false and
    // replaces the status text.
    bool again = true;
    EXPECT_FALSE (host->continueMultiClipRender (1.0, again));
    EXPECT_FALSE (again);
    EXPECT_EQ (host->statusText(), "No clip is being rendered.");
}

TEST_F (EditAraHostClipRenderTest, AClipWithApplySegmentsRendersThroughItsOwnRegionsFarPastTheSession)
{
    auto spec = clip ("A", 4800, 12000);
    // The clip plays 9600 of the 12000 frames in its source. The 2400 left over are what allows
    // the last segment to play one sample longer, as checked below.
    spec.length = 9600;
    // One unstretched segment as Live plays the clip: source 0.0-0.2 s at 0.1-0.3 s.
    spec.applySegments = { { 0.0, 0.2, 0.1, 0.2 } };
    open ({ spec });
    const auto file = target ("A-apply.wav");

    ASSERT_TRUE (host->beginClipRender (ids[0], file, 24)) << host->statusText();
    orvtest::TestEditorRegion region;
    // The region made last has the highest index, so this is the one the render added behind the
    // clip's own.
    ASSERT_TRUE (control.playbackRegion (control.playbackRegionCount() - 1, &region));
    ASSERT_EQ (control.playbackRegionRef (control.playbackRegionCount() - 1), renderRegion());
    // 60 s after the latest clip end (0.3 s), plus the segment's place within the clip.
    EXPECT_NEAR (region.startInPlaybackTime, 0.3 + 60.0 + 0.1 - 0.1, 1e-9);
    EXPECT_NEAR (region.durationInPlaybackTime, 0.2 + 1.0 / sessionRate, 1e-9)
        << "the last segment plays one sample longer where the source allows";
    EXPECT_NE (region.playbackInstance, 0);

    bool done = false;
    // A negative budget sets no limit: this one call renders every block and writes the file too.
    ASSERT_TRUE (host->continueMultiClipRender (-1.0, done)) << host->statusText();
    EXPECT_TRUE (done);

    int bits = 0;
    const auto audio = readBack (file, bits);
    ASSERT_EQ (audio.getNumSamples(), 9600);

    for (const int i : { 0, 4800, 9599 })
        EXPECT_NEAR (audio.getSample (0, i), orvtest::rampSample (0, i), 1e-6f) << i;

    // Counted before endClipRender, so it is the end of the render that removes the regions.
    // Ending it afterwards does not release the Apply instance either, which leaves two bound
    // instances.
    EXPECT_EQ (control.playbackRegionCount(), 1) << "the Apply regions are gone";
    host->endClipRender();
    EXPECT_EQ (control.boundInstanceCount(), 2) << "the Apply instance stays for the next render";
}

TEST_F (EditAraHostClipRenderTest, ACancelledOrFailedRenderLeavesNoPartialFileAndKeepsTheFinishedOne)
{
    open ({ clip ("A", 0, 48000) });
    const auto file = target ("A-part.wav");
    // The render is written under this name beside the target, so the target is not touched until
    // the new file is whole. Text stands in for the earlier render, since any rewrite of it would
    // show.
    const auto partial = orvantide::ara::RenderWavWriter::partialFileFor (file);
    ASSERT_TRUE (file.replaceWithText ("the Apply file of an earlier render"));

    // Cancelled half way: nothing is written, and only the first cancel finds a render.
    ASSERT_TRUE (host->beginClipPartRender (ids[0], file, 24)) << host->statusText();
    bool done = false;
    // One block is rendered, so the cancel meets a render that has both a region and audio in
    // progress.
    ASSERT_TRUE (host->continueMultiClipRender (0.0, done));
    EXPECT_TRUE (host->cancelRender());
    EXPECT_FALSE (host->cancelRender());
    EXPECT_FALSE (host->isRendering());
    EXPECT_EQ (renderRegion(), nullptr);
    EXPECT_FALSE (partial.exists());
    EXPECT_EQ (file.loadFileAsString(), "the Apply file of an earlier render");

    // A write that fails: the partial name is taken, so nothing can be written beside the file.
    ASSERT_TRUE (partial.createDirectory());
    EXPECT_FALSE (host->renderClipPart (ids[0], file, 24));
    EXPECT_FALSE (host->isRendering());
    EXPECT_EQ (file.loadFileAsString(), "the Apply file of an earlier render");
    ASSERT_TRUE (partial.deleteRecursively());
}

// Both ways of rendering are tried, as a part render and a clip render reach the writer by
// different routes. The earlier file must survive the refusal.
TEST_F (EditAraHostClipRenderTest, ARenderHoldingSamplesThatAreNotNumbersIsNeverWritten)
{
    open ({ clip ("A", 0, 48000) });

    for (const bool part : { false, true })
    {
        SCOPED_TRACE (part ? "part render" : "clip render");
        const auto file = target (part ? "A-part.wav" : "A-apply.wav");
        ASSERT_TRUE (file.replaceWithText ("the Apply file of an earlier render"));

        // Each block of the render, wherever the render plays, comes out with a NaN in it.
        control.setRenderFault (orvtest::renderFault::nonFinite, 0.0, 1.0e9, -1);
        EXPECT_FALSE (part ? host->renderClipPart (ids[0], file, 32) : host->renderClip (ids[0], file, 32));
        EXPECT_EQ (host->statusText(), orvantide::ara::RenderWavWriter::nonFiniteRenderText);
        EXPECT_FALSE (host->isRendering());
        EXPECT_EQ (file.loadFileAsString(), "the Apply file of an earlier render");
        EXPECT_FALSE (orvantide::ara::RenderWavWriter::partialFileFor (file).exists());
        control.setRenderFault (orvtest::renderFault::none, 0.0, 0.0, 0);

        // The same clip and target again without the fault: the refused render must leave nothing
        // behind that stops the next one.
        ASSERT_TRUE (part ? host->renderClipPart (ids[0], file, 32) : host->renderClip (ids[0], file, 32))
            << host->statusText();
    }
}

TEST_F (EditAraHostClipRenderTest, SamplesTheEditorDoubledBetweenTwoTrueOnesAreSetBackInTheApplyRender)
{
    // Single samples among silence, so that a block the editor doubles whole leaves each of
    // them doubled between two samples it rendered right.
    constexpr int frames = 4800;
    // Spikes stand at 20, 30 and so on up to 4770, which is (4800 - 40) / 10 = 476 of them. Zeros
    // lie on both sides of each, and doubling a zero changes nothing, so only the spikes can come
    // out wrong, as 0.5 instead of 0.25. Starting at 20 also keeps them clear of the first 7
    // frames, which a part render takes from the source.
    const auto spikes = [] (int, int i) { return i >= 20 && i < frames - 20 && i % 10 == 0 ? 0.25f : 0.0f; };
    auto spec = clip ("A", 0, frames);
    // Replaces the ramp that clip() wrote. It has to happen before the session opens, so that the
    // editor is given the spikes.
    orvtest::writeFloatWav (spec.source, sessionRate, 1, frames, spikes);
    open ({ spec });
    const auto spikeCount = (frames - 40) / 10;

    for (const bool part : { false, true })
    {
        SCOPED_TRACE (part ? "part render" : "clip render");
        const auto file = target (part ? "A-part.wav" : "A-apply.wav");
        control.setRenderFault (orvtest::renderFault::doubled, 0.0, 1.0e9, -1);
        ASSERT_TRUE (part ? host->renderClipPart (ids[0], file, 32) : host->renderClip (ids[0], file, 32))
            << host->statusText();
        control.setRenderFault (orvtest::renderFault::none, 0.0, 0.0, 0);
        // The count belongs to the latest render and does not build up: both passes expect the
        // same 476, and the render without the fault below expects 0.
        EXPECT_EQ (host->doubledSampleCount(), spikeCount);

        int bits = 0;
        const auto audio = readBack (file, bits);
        ASSERT_EQ (audio.getNumSamples(), frames);
        int wrong = 0;

        for (int i = 0; i < frames; ++i)
            if (audio.getSample (0, i) != spikes (0, i) && ++wrong < 5)
                ADD_FAILURE() << "frame " << i << ": " << audio.getSample (0, i);

        EXPECT_EQ (wrong, 0);
    }

    // A render without the fault has nothing to set back.
    ASSERT_TRUE (host->renderClip (ids[0], target ("A-clean.wav"), 32)) << host->statusText();
    EXPECT_EQ (host->doubledSampleCount(), 0);
}

// The session is opened on a sound source whose file is replaced afterwards. Both renders must
// still succeed, so neither may depend on what the file now holds.
TEST_F (EditAraHostClipRenderTest, ASourceThatTurnedHostileIsNeverReadForTheApplyRender)
{
    open ({ clip ("A", 0, 4800) });
    const auto source = target ("A.wav");

    for (const auto& format : orvtest::hostileWavFormats())
    {
        SCOPED_TRACE (format.what);

        // Where the system refuses to replace a file held open, the case cannot be set up, so the
        // whole test is skipped rather than failed.
        if (! orvtest::writeHostileWav (source, format))
            GTEST_SKIP() << "this system does not replace a file that is open";

        EXPECT_TRUE (host->renderClip (ids[0], target ("A-apply.wav"), 32)) << host->statusText();
        EXPECT_TRUE (host->renderClipPart (ids[0], target ("A-part.wav"), 32)) << host->statusText();
    }
}

TEST_F (EditAraHostClipRenderTest, RendersThatCannotStartSayWhy)
{
    struct Case
    {
        const char* name;
        // Added to a real id, so 1000 gives an id that no clip of the session has.
        int clipOffset; // added to the clip's id
        bool part;
        const char* status;
    };

    const Case cases[] = {
        { "an unknown clip", 1000, false, "No clip to render." },
        { "an unknown clip, part", 1000, true, "No clip to render." },
    };

    // Without a session at all.
    EXPECT_FALSE (host->beginClipRender (1, target ("x.wav"), 24));
    EXPECT_EQ (host->statusText(), "No clip to render.");
    // Starts as true to show that a refused call also sets it to false.
    bool done = true;
    EXPECT_FALSE (host->continueMultiClipRender (1.0, done));
    EXPECT_FALSE (done);

    open ({ clip ("A", 0, 4800) });

    for (const auto& c : cases)
    {
        const auto file = target ("x.wav");
        const bool started = c.part ? host->beginClipPartRender (ids[0] + c.clipOffset, file, 24)
                                    : host->beginClipRender (ids[0] + c.clipOffset, file, 24);
        EXPECT_FALSE (started) << c.name;
        EXPECT_EQ (host->statusText(), c.status) << c.name;
        EXPECT_FALSE (host->isRendering()) << c.name;
    }

    // The clip taken out while its render runs: the render goes with it.
    ASSERT_TRUE (host->beginClipPartRender (ids[0], target ("x.wav"), 24));
    auto second = clip ("B", 9600, 4800);
    ASSERT_GT (host->addClip (host->trackIds().front(), second), 0);
    ASSERT_TRUE (host->removeClip (ids[0]));
    EXPECT_FALSE (host->isRendering());
    EXPECT_FALSE (host->continueMultiClipRender (1.0, done));
}

TEST_F (EditAraHostClipRenderTest, ClosingMidRenderEndsTheRenderAndDestroysEverythingInOrder)
{
    open ({ clip ("A", 0, 48000) });
    ASSERT_TRUE (host->beginClipPartRender (ids[0], target ("A-part.wav"), 24));
    bool done = false;
    // One block only, so that the session closes while the render's region and the Apply instance
    // are both in use.
    ASSERT_TRUE (host->continueMultiClipRender (0.0, done));

    host->closeSession();
    EXPECT_FALSE (host->isRendering());
    EXPECT_FALSE (host->hasSession());
    EXPECT_EQ (control.documentControllerCount(), 0);
    EXPECT_EQ (control.boundInstanceCount(), 0);
    EXPECT_EQ (orvtest::testEditorFailures(), "") << "regions, objects and instances went in order";
    EXPECT_FALSE (target ("A-part.wav").exists());

    // Closing again is harmless, and the host opens the next session with a new instance.
    host->closeSession();
    open ({ clip ("B", 0, 4800) });
    EXPECT_TRUE (host->renderClipPart (ids[0], target ("B-part.wav"), 24)) << host->statusText();
}
