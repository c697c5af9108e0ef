/*
 * Tests the controllers a host hands to an ARA document: musical content, audio samples and change
 * notifications. The first test checks the functions that turn a tempo map, or the live transport
 * values, into content events. The fixture then builds a real document of the test editor, whose
 * context and source records share one SessionReferences with the controllers, and calls the
 * controllers directly with handles as a plug-in would. Handles that are unknown or already
 * destroyed must be refused. Each fixture test ends by destroying the records before the document
 * and expecting an empty failure log.
 */
#include "ara/ContentAccessController.h"
#include "ara/EditArchivingController.h"
#include "ara/AudioAccessController.h"
#include "ara/EditModelUpdateController.h"

#include "TestEditorModule.h"
#include "support/HostileWav.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;
using namespace orvantide::shared;

using namespace orvantide::ara;
namespace araport = orvantide::araport;

TEST (ContentEvents, TempoEntriesAndSignaturesFromTheMapOrLive)
{
    struct Case
    {
        const char* name;
        orvedit::TempoMap map;
        double liveTempo;
        int liveNumerator, liveDenominator;
        std::vector<std::pair<double, double>> entries; // empty: not checked
        std::vector<std::tuple<int, int, double>> signatures;
    };

    auto constant120 = orvedit::TempoMap::fromPoints ({ { 0.0, 120.0 } });
    auto zeroDenominator = constant120;
    // The denominator of 0 checks that the bar length is still finite: the second signature is
    // expected at quarter 12, which is what 3 * 4 / 1 gives.
    zeroDenominator.signatures = { { 0.0, 3, 0 } };
    auto noSegmentsButSignatures = orvedit::TempoMap();
    // This map has a signature but no tempo segments, so it counts as no map and its 7/8 must not
    // appear in the result.
    noSegmentsButSignatures.signatures = { { 0.0, 7, 8 } };

    // Each list holds a start and one later point. At 90 bpm four quarters take 240 / 90 seconds,
    // at 120 bpm 2.0 seconds, and a 3/4 bar puts the second signature at quarter 3. A map with
    // tempo wins over the live values, even for the signature, where it yields 4/4 if it has none.
    // With neither a map nor live values the result is 120 bpm in 4/4.
    const Case cases[] = {
        { "no map, Live at 90 bpm 3/4",
          {},
          90.0,
          3,
          4,
          { { 0.0, 0.0 }, { 240.0 / 90.0, 4.0 } },
          { { 3, 4, 0.0 }, { 3, 4, 3.0 } } },
        { "one constant segment",
          constant120,
          90.0,
          3,
          4,
          { { 0.0, 0.0 }, { 2.0, 4.0 } },
          { { 4, 4, 0.0 }, { 4, 4, 4.0 } } },
        { "a signature over 0", zeroDenominator, 120.0, 4, 4, {}, { { 3, 0, 0.0 }, { 3, 0, 12.0 } } },
        { "signatures of a map without tempo are not used",
          noSegmentsButSignatures,
          0.0,
          0,
          0,
          { { 0.0, 0.0 }, { 2.0, 4.0 } },
          { { 4, 4, 0.0 }, { 4, 4, 4.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto entries = edit_ara::tempoEntriesFor (c.map, c.liveTempo);

        for (std::size_t i = 0; i < c.entries.size() && i < entries.size(); ++i)
        {
            EXPECT_NEAR (entries[i].timePosition, c.entries[i].first, 1e-12);
            EXPECT_NEAR (entries[i].quarterPosition, c.entries[i].second, 1e-12);
        }

        const auto signatures = edit_ara::barSignaturesFor (c.map, c.liveNumerator, c.liveDenominator);
        ASSERT_EQ (signatures.size(), c.signatures.size());

        for (std::size_t i = 0; i < signatures.size(); ++i)
        {
            EXPECT_EQ (signatures[i].numerator, std::get<0> (c.signatures[i]));
            EXPECT_EQ (signatures[i].denominator, std::get<1> (c.signatures[i]));
            EXPECT_EQ (signatures[i].position, std::get<2> (c.signatures[i]));
        }
    }
}

namespace
{
/** The host controllers around a document of the test editor, with one musical context and
    one audio source, built through the layer as the KIVO host builds them. */
class ControllersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control.clearFailures();
        formats.registerBasicFormats();
        file = juce::File (folder.path()).getChildFile ("source.wav");
        // Two channels of 1000 samples whose values follow from channel and position, so a read
        // can be checked at any offset. The file must exist before the source record below gets
        // its reader.
        orvtest::writeFloatWav (file, 48000.0, 2, 1000, orvtest::rampSample);
        document = araport::HostDocumentController::create (
            orvtest::testEditorFactory(), hostInstance(), "Orvantide");
        // A fatal failure here keeps the test body from running; TearDown still runs and copes
        // with the empty pointers.
        ASSERT_NE (document, nullptr);
        context = std::make_unique<ContextRecord> (*document, references, "Orvantide", 0);
        source = std::make_unique<SourceRecord> (
            *document,
            references,
            file,
            "edit-poc-clip",
            std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file)));
    }

    void TearDown() override
    {
        // The records were built on the document, so they go first. The log is read only after the
        // document is gone, so faults during the teardown fail the test as well.
        source.reset();
        context.reset();
        document.reset();
        EXPECT_EQ (orvtest::testEditorFailures(), "");
    }

    araport::DocumentControllerHostInstance hostInstance()
    {
        // These are raw pointers to members of the fixture, which therefore have to outlive the
        // document.
        return { &audioAccess, &archiving, &contentAccess, &modelUpdate, nullptr };
    }

    araport::MusicalContextHostRef contextRef() const
    {
        // The host reference is simply the record's address, which is what the controllers are
        // given to look up.
        return reinterpret_cast<araport::MusicalContextHostRef> (context.get());
    }

    araport::AudioSourceHostRef sourceRef() const
    {
        return reinterpret_cast<araport::AudioSourceHostRef> (source.get());
    }

    /** A reader made now reads the ramp the source held when the session made it. */
    void expectANewReaderReadsTheRamp()
    {
        auto* reader = audioAccess.createAudioReaderForSource (sourceRef(), false);
        ASSERT_NE (reader, nullptr);

        std::vector<float> left (4), right (4);
        void* buffers[] = { left.data(), right.data() };
        EXPECT_TRUE (audioAccess.readAudioSamples (reader, 100, 4, buffers));
        // The read starts at sample 100, so index 3 holds sample 103. Checking both channels also
        // catches swapped buffers.
        EXPECT_EQ (left[3], orvtest::rampSample (0, 103));
        EXPECT_EQ (right[3], orvtest::rampSample (1, 103));
        audioAccess.destroyAudioReader (reader);
    }

    orvtest::ITestAraEditorControl& control = orvtest::testEditorControl();
    orvtest::TemporaryFolder folder;
    juce::File file;
    juce::AudioFormatManager formats;
    SharedTempoMap tempoMap;
    edit_ara::LiveTransportFields live;
    // The declaration order matters: the controllers below are constructed with references to this
    // object, the formats, the tempo map and the live fields. The document and the records come
    // last, so they are destroyed before anything they use.
    SessionReferences references;
    AudioAccessController audioAccess{ references, formats };
    edit_ara::EditArchivingController archiving;
    edit_ara::ContentAccessController contentAccess{ references, tempoMap, live };
    edit_ara::EditModelUpdateController modelUpdate{ references };
    std::unique_ptr<araport::HostDocumentController> document;
    std::unique_ptr<ContextRecord> context;
    std::unique_ptr<SourceRecord> source;
};
} // namespace

TEST_F (ControllersTest, AReaderKeepsItsSnapshotWhileLaterReadersSeeANewMap)
{
    auto* early = contentAccess.createMusicalContextContentReader (
        contextRef(), araport::contentType::tempoEntries, nullptr);
    // No map has been published and the live fields are at their defaults, so the reader holds the
    // two fallback entries, with quarter 4 at 2.0 seconds.
    ASSERT_EQ (contentAccess.getContentReaderEventCount (early), 2);
    const auto* earlyLast =
        static_cast<const araport::TempoEntry*> (contentAccess.getContentReaderDataForEvent (early, 1));
    ASSERT_NE (earlyLast, nullptr);
    EXPECT_EQ (earlyLast->timePosition, 2.0);

    // At 60 bpm four quarters take 4.0 seconds, so the new map can be told from the 2.0 of the
    // first reader.
    tempoMap.publish (orvedit::TempoMap::fromPoints ({ { 0.0, 60.0 } }), "test");
    auto* late = contentAccess.createMusicalContextContentReader (
        contextRef(), araport::contentType::tempoEntries, nullptr);
    const auto* lateLast =
        static_cast<const araport::TempoEntry*> (contentAccess.getContentReaderDataForEvent (late, 1));
    ASSERT_NE (lateLast, nullptr);
    EXPECT_EQ (lateLast->timePosition, 4.0);
    // Reads through the pointer fetched before the new map was published, so a reader's events
    // must neither be rewritten nor moved in memory while it is open.
    EXPECT_EQ (earlyLast->timePosition, 2.0) << "the earlier reader's events stay as they were";

    contentAccess.destroyContentReader (early);
    EXPECT_EQ (contentAccess.getContentReaderEventCount (early), 0) << "a destroyed reader is refused";
    EXPECT_EQ (contentAccess.getContentReaderDataForEvent (early, 0), nullptr);
    contentAccess.destroyContentReader (late);
    // The count covers the editor's own readers too, so this also shows that the editor left none
    // open.
    EXPECT_EQ (contentAccess.openReaderCount(), 0);
}

TEST_F (ControllersTest, ContentQuestionsAboutUnknownThingsGetNothing)
{
    EXPECT_TRUE (
        contentAccess.isMusicalContextContentAvailable (contextRef(), araport::contentType::barSignatures));
    EXPECT_FALSE (
        contentAccess.isMusicalContextContentAvailable (contextRef(), araport::contentType::staticTuning));

    // A type that is not available still gets a reader, one without events. It is a real handle
    // and has to be destroyed like the others.
    auto* otherType = contentAccess.createMusicalContextContentReader (
        contextRef(), araport::contentType::staticTuning, nullptr);
    ASSERT_NE (otherType, nullptr);
    EXPECT_EQ (contentAccess.getContentReaderEventCount (otherType), 0);
    contentAccess.destroyContentReader (otherType);

    // Its address stands in for a context and then for a reader, neither of which the controller
    // has ever seen.
    int notAContext = 0;
    EXPECT_EQ (contentAccess.createMusicalContextContentReader (
                   reinterpret_cast<araport::MusicalContextHostRef> (&notAContext),
                   araport::contentType::tempoEntries,
                   nullptr),
               nullptr);
    EXPECT_EQ (contentAccess.getContentReaderEventCount (
                   reinterpret_cast<araport::ContentReaderHostRef> (&notAContext)),
               0);
    // The source is a known one here; the refusal is about the content, as the host offers none
    // for audio sources.
    EXPECT_EQ (
        contentAccess.createAudioSourceContentReader (sourceRef(), araport::contentType::notes, nullptr),
        nullptr);
}

TEST_F (ControllersTest, AudioReadersReadTheSourceAndRefuseWhatTheyDoNotKnow)
{
    // The editor holds one reader of its own while its sample access is enabled.
    EXPECT_EQ (audioAccess.openReaderCount(), 1);

    std::vector<float> left (10), right (10);
    void* buffers[] = { left.data(), right.data() };
    auto* reader = audioAccess.createAudioReaderForSource (sourceRef(), false);
    ASSERT_NE (reader, nullptr);
    ASSERT_TRUE (audioAccess.readAudioSamples (reader, 5, 10, buffers));

    for (int i = 0; i < 10; ++i)
    {
        // The read began at sample 5, so index i holds sample 5 + i.
        EXPECT_EQ (left[static_cast<std::size_t> (i)], orvtest::rampSample (0, 5 + i));
        EXPECT_EQ (right[static_cast<std::size_t> (i)], orvtest::rampSample (1, 5 + i));
    }

    // The count is 2147483648, one more than a 32-bit int can hold. It has to be refused before
    // any sample is written, since the buffers have room for only 10.
    EXPECT_FALSE (audioAccess.readAudioSamples (reader, 0, std::int64_t (1) << 31, buffers))
        << "over 2^31 - 1";
    EXPECT_FALSE (audioAccess.readAudioSamples (reader, 0, 10, nullptr));

    // Asking for 64-bit samples still yields a handle; the refusal comes with the read. The float
    // buffers are therefore never filled with doubles.
    auto* wide = audioAccess.createAudioReaderForSource (sourceRef(), true);
    ASSERT_NE (wide, nullptr);
    EXPECT_FALSE (audioAccess.readAudioSamples (wide, 0, 10, buffers)) << "64-bit readers never read";
    audioAccess.destroyAudioReader (wide);

    int notASource = 0;
    EXPECT_EQ (audioAccess.createAudioReaderForSource (
                   reinterpret_cast<araport::AudioSourceHostRef> (&notASource), false),
               nullptr);
    EXPECT_FALSE (audioAccess.readAudioSamples (
        reinterpret_cast<araport::AudioReaderHostRef> (&notASource), 0, 10, buffers));

    audioAccess.destroyAudioReader (reader);
    EXPECT_FALSE (audioAccess.readAudioSamples (reader, 0, 10, buffers)) << "a destroyed reader is refused";
    // Destroying the same handle twice must do nothing the second time: the count stays at 1, the
    // editor's own reader, and does not drop to 0.
    audioAccess.destroyAudioReader (reader);
    EXPECT_EQ (audioAccess.openReaderCount(), 1);
}

TEST_F (ControllersTest, ReadsOfARegisteredSourceAreCountedAndOnlyThose)
{
    std::vector<float> left (64), right (64);
    void* buffers[] = { left.data(), right.data() };
    auto* reader = audioAccess.createAudioReaderForSource (sourceRef(), false);
    auto* wide = audioAccess.createAudioReaderForSource (sourceRef(), true);
    ASSERT_NE (reader, nullptr);
    ASSERT_NE (wide, nullptr);

    // This read succeeds before any counters are registered, which is why the first case below
    // expects a count of 1 and not 2.
    EXPECT_TRUE (audioAccess.readAudioSamples (reader, 0, 64, buffers)) << "not counted: no counters yet";

    auto counters = std::make_shared<ReadCounters>();
    audioAccess.registerSource (*source, counters);
    const auto counted = [&counters]
    {
        // Takes the four values under the lock that guards them, so they belong to the same
        // moment.
        const std::scoped_lock guard (counters->statsLock);
        return std::vector<std::int64_t>{
            counters->reads, counters->doubleReads, counters->failures, counters->furthestReadEnd
        };
    };

    struct Case
    {
        const char* name;
        bool wide;
        std::int64_t position, count;
        bool reads;
        std::vector<std::int64_t> countedAfter; // reads, 64-bit reads, failures, furthest end
    };

    // The counters are not reset between the cases, so each expectation builds on the one before
    // and the order must stay. The furthest end is position plus count: 100 + 64 = 164, then 900 +
    // 64 = 964, which moves even though that read fails. The last read ends at 10 + 20 = 30 and
    // leaves 964 in place.
    const Case cases[] = {
        { "a read", false, 100, 64, true, { 1, 0, 0, 164 } },
        { "a 64-bit read fails and counts as one", true, 900, 64, false, { 2, 1, 1, 964 } },
        { "an oversized read is refused uncounted",
          false,
          0,
          std::int64_t{ 1 } << 31,
          false,
          { 2, 1, 1, 964 } },
        { "a negative count is refused uncounted", false, 0, -1, false, { 2, 1, 1, 964 } },
        { "an earlier read keeps the furthest end", false, 10, 20, true, { 3, 1, 1, 964 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (audioAccess.readAudioSamples (c.wide ? wide : reader, c.position, c.count, buffers),
                   c.reads);
        EXPECT_EQ (counted(), c.countedAfter);
    }

    audioAccess.unregisterSource (*source);
    EXPECT_TRUE (audioAccess.readAudioSamples (reader, 0, 64, buffers));
    // The last case left the final totals, so equality with it means that the read just made
    // changed nothing. The reader itself goes on working without counters.
    EXPECT_EQ (counted(), cases[4].countedAfter) << "an unregistered source's reads are not counted";
    audioAccess.destroyAudioReader (wide);
    audioAccess.destroyAudioReader (reader);
}

TEST_F (ControllersTest, AReaderOfADeletedFileReadsThroughTheSourcesOwnReader)
{
    // Some systems refuse to delete the file while the source's reader holds it open; the
    // situation cannot be set up there, so the test is skipped.
    if (! file.deleteFile())
        GTEST_SKIP() << "this system does not delete a file that is open";

    // With the file gone a new reader cannot open it by path, so the samples have to come from the
    // reader that SetUp gave the source record.
    expectANewReaderReadsTheRamp();
}

TEST_F (ControllersTest, AFileThatTurnedHostileIsReadThroughTheSourcesOwnReader)
{
    for (const auto& format : orvtest::hostileWavFormats())
    {
        SCOPED_TRACE (format.what);

        // The skip leaves the whole test, not just this format. Otherwise each pass overwrites the
        // file with the next header while the source keeps the reader it opened on the original
        // ramp.
        if (! orvtest::writeHostileWav (file, format))
            GTEST_SKIP() << "this system does not replace a file that is open";

        expectANewReaderReadsTheRamp();
    }
}

TEST_F (ControllersTest, ModificationChangesCountOnTheirRecord)
{
    // A local of the test body, so it is destroyed before TearDown releases the source it was
    // built on.
    ModificationRecord modification (*document, references, *source, "edit-poc-mod");
    modelUpdate.notifyAudioModificationContentChanged (
        reinterpret_cast<araport::AudioModificationHostRef> (&modification), nullptr, 0);
    // The second notification names a modification no record exists for. It must not touch the
    // known record, though it still counts in the controller's total.
    int unknown = 0;
    modelUpdate.notifyAudioModificationContentChanged (
        reinterpret_cast<araport::AudioModificationHostRef> (&unknown), nullptr, 0);
    modelUpdate.notifyAudioSourceAnalysisProgress (
        sourceRef(), araport::AnalysisProgressState::started, 0.0f);
    modelUpdate.notifyAudioSourceAnalysisProgress (
        sourceRef(), araport::AnalysisProgressState::updated, 0.5f);

    // One of the two notifications reached the record, while the total counts both. The progress
    // calls add one start, and the update in between does not pass for a completion.
    EXPECT_EQ (modification.changeCount.load(), 1u);
    EXPECT_EQ (modelUpdate.modificationContentChanged.load(), 2u);
    EXPECT_EQ (modelUpdate.analysisStarted.load(), 1u);
    EXPECT_EQ (modelUpdate.analysisCompleted.load(), 0u);
}
