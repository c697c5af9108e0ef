/*
 * Drives the host side of the ARA model against the test editor and compares the failure log the
 * editor keeps with an exact expected text. Model builds one document over SilentHost and passes
 * it raw pointers to that host, so the host is declared first and outlives the model. One test
 * builds and destroys everything in order; the others break a rule on purpose and expect the
 * matching line. The editor's control object is shared between the tests, so each clears the log
 * before it builds a model, and those that provoke failures clear it again at the end.
 */
#include "ara/port/AraHostModel.h"
#include "ara/port/AraPlugInEntryPoint.h"
#include "plugins/Vst3Probe.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include "TestEditorModule.h"

#include <gtest/gtest.h>

using namespace orvantide::plugins;

namespace araport = orvantide::araport;

namespace
{
/** Host controllers that answer nothing: enough for a document the tests misuse on purpose. */
struct SilentHost final : araport::IAudioAccessController,
                          araport::IContentAccessController,
                          araport::IModelUpdateController
{
    araport::AudioReaderHostRef createAudioReaderForSource (araport::AudioSourceHostRef source, bool) override
    {
        // The source's own reference doubles as the reader handle, so nothing is allocated and
        // destroyAudioReader has nothing to release.
        return reinterpret_cast<araport::AudioReaderHostRef> (source);
    }
    bool readAudioSamples (araport::AudioReaderHostRef, std::int64_t, std::int64_t, void* const*) override
    {
        return false;
    }
    void destroyAudioReader (araport::AudioReaderHostRef) override {}

    bool isMusicalContextContentAvailable (araport::MusicalContextHostRef, araport::ContentType type) override
    {
        // Tempo is the one content type offered, and only when a test has filled the vector; with
        // an empty vector the document is told there is no content at all.
        return type == araport::contentType::tempoEntries && ! tempo.empty();
    }
    araport::ContentGrade getMusicalContextContentGrade (araport::MusicalContextHostRef,
                                                         araport::ContentType) override
    {
        return araport::ContentGrade::initial;
    }
    araport::ContentReaderHostRef
    createMusicalContextContentReader (araport::MusicalContextHostRef,
                                       araport::ContentType,
                                       const araport::ContentTimeRange*) override
    {
        // The handle is the address of the vector itself, not a copy, and the requested type and
        // range are ignored. The vector must therefore stay unchanged while a document may still
        // read from it.
        return reinterpret_cast<araport::ContentReaderHostRef> (&tempo);
    }
    bool isAudioSourceContentAvailable (araport::AudioSourceHostRef, araport::ContentType) override
    {
        return false;
    }
    araport::ContentGrade getAudioSourceContentGrade (araport::AudioSourceHostRef,
                                                      araport::ContentType) override
    {
        return araport::ContentGrade::initial;
    }
    araport::ContentReaderHostRef createAudioSourceContentReader (araport::AudioSourceHostRef,
                                                                  araport::ContentType,
                                                                  const araport::ContentTimeRange*) override
    {
        return nullptr;
    }
    std::int32_t getContentReaderEventCount (araport::ContentReaderHostRef) override
    {
        return static_cast<std::int32_t> (tempo.size());
    }
    const void* getContentReaderDataForEvent (araport::ContentReaderHostRef, std::int32_t index) override
    {
        // A bad index throws std::out_of_range instead of reading past the end; a negative one
        // becomes a huge std::size_t and throws too. The pointer stays valid until the vector
        // changes.
        return &tempo.at (static_cast<std::size_t> (index));
    }
    void destroyContentReader (araport::ContentReaderHostRef) override {}

    void notifyAudioSourceAnalysisProgress (araport::AudioSourceHostRef,
                                            araport::AnalysisProgressState,
                                            float) override
    {
    }
    void notifyAudioSourceContentChanged (araport::AudioSourceHostRef,
                                          const araport::ContentTimeRange*,
                                          araport::ContentUpdateFlags) override
    {
    }
    void notifyAudioModificationContentChanged (araport::AudioModificationHostRef,
                                                const araport::ContentTimeRange*,
                                                araport::ContentUpdateFlags) override
    {
    }
    void notifyPlaybackRegionContentChanged (araport::PlaybackRegionHostRef,
                                             const araport::ContentTimeRange*,
                                             araport::ContentUpdateFlags) override
    {
    }
    void notifyDocumentDataChanged() override {}

    // The second and fifth slots stay null because this host implements neither interface; the
    // other three all point at this one object.
    araport::DocumentControllerHostInstance instance() { return { this, nullptr, this, this, nullptr }; }

    /** The tempo entries it hands out; none: no tempo content. */
    std::vector<araport::TempoEntry> tempo;
};

araport::AudioSourceProperties sourceProperties (double sampleRate)
{
    // With 48000 samples, a rate of 48000.0 gives exactly one second, which matches the 1.0 second
    // region that Model lays over it. The rate is the parameter because one case needs an invalid
    // one.
    araport::AudioSourceProperties properties;
    properties.name = "take.wav";
    properties.sampleCount = 48000;
    properties.sampleRate = sampleRate;
    properties.channelCount = 1;
    return properties;
}

/** One document of the test editor with a source, a context, a sequence, a modification and
    a region, built in order; the table's cases then break one rule each. */
struct Model
{
    explicit Model (SilentHost& host)
        : document (araport::HostDocumentController::create (orvtest::testEditorFactory(),
                                                             host.instance(),
                                                             "Orvantide"))
    {
        auto& d = *document;
        source = std::make_unique<araport::AudioSource> (d, nullptr, sourceProperties (48000.0));
        araport::MusicalContextProperties contextProperties;
        context = std::make_unique<araport::MusicalContext> (d, nullptr, contextProperties);
        araport::RegionSequenceProperties sequenceProperties;
        // The sequence refers to the context by reference, so the context has to exist first. The
        // region below needs both references, and the modification as well.
        sequenceProperties.musicalContext = context->ref();
        sequence = std::make_unique<araport::RegionSequence> (d, nullptr, sequenceProperties);
        modification = std::make_unique<araport::AudioModification> (
            d, *source, nullptr, araport::AudioModificationProperties{});
        araport::PlaybackRegionProperties regionProperties;
        regionProperties.durationInModificationTime = 1.0;
        regionProperties.durationInPlaybackTime = 1.0;
        regionProperties.musicalContext = context->ref();
        regionProperties.regionSequence = sequence->ref();
        region = std::make_unique<araport::PlaybackRegion> (d, *modification, nullptr, regionProperties);
    }

    /** Destroys what is left in the right order. */
    void tearDown()
    {
        // Dependents go before what they refer to: the region before its modification and
        // sequence, the sequence before its context, the modification before its source, and the
        // document last. Resetting an empty pointer does nothing, so a test may already have
        // dropped some of them.
        region.reset();
        modification.reset();
        sequence.reset();
        context.reset();
        source.reset();
        document.reset();
    }

    // The declaration order matters. Members are destroyed in reverse, so a Model that goes out of
    // scope without tearDown() still releases the region first and the document last.
    std::unique_ptr<araport::HostDocumentController> document;
    std::unique_ptr<araport::AudioSource> source;
    std::unique_ptr<araport::MusicalContext> context;
    std::unique_ptr<araport::RegionSequence> sequence;
    std::unique_ptr<araport::AudioModification> modification;
    std::unique_ptr<araport::PlaybackRegion> region;
};
} // namespace

TEST (AraHostModel, BuiltAndDestroyedInOrderTheEditorFindsNoFault)
{
    auto& control = orvtest::testEditorControl();
    control.clearFailures();
    SilentHost host;
    Model model (host);
    ASSERT_TRUE (model.region->isValid());
    // The five are the source, context, sequence, modification and region; the document controller
    // has a count of its own, checked below.
    EXPECT_EQ (control.modelObjectCount(), 5);
    model.tearDown();
    EXPECT_EQ (control.modelObjectCount(), 0);
    EXPECT_EQ (control.documentControllerCount(), 0);
    EXPECT_EQ (orvtest::testEditorFailures(), "");
}

TEST (AraHostModel, TheEditorsStrictChecksCatchEachBrokenRule)
{
    struct Case
    {
        // The whole log is compared with this text, including its final line break, so a case that
        // triggers a second failure does not pass.
        const char* failure;
        std::function<void (Model&)> breakRule;
    };

    const Case cases[] = {
        { "audio source creation outside an edit cycle\n",
          [] (Model& m)
          {
              const auto properties = sourceProperties (48000.0);
              // No edit guard is open here, which is the broken rule. The guard comes only
              // afterwards, so that the matching destroy call is legal and adds no second line to
              // the log.
              auto ref = m.document->get().createAudioSource (nullptr, &properties);
              const araport::EditGuard edit (*m.document);
              m.document->get().destroyAudioSource (ref);
          } },
        { "audio source with a sample rate of 0.000000\n",
          [] (Model& m) { araport::AudioSource zeroRate (*m.document, nullptr, sourceProperties (0.0)); } },
        { "audio modification destroyed before its playback regions\n",
          [] (Model& m)
          {
              m.modification.reset();
              // The region's modification is gone, so the region is left to the editor: the
              // wrapper's memory goes back without its destructor, which would destroy the
              // region in the document.
              ::operator delete (static_cast<void*> (m.region.release()));
          } },
        { "unknown playback region reference\n",
          [] (Model& m)
          {
              // The address of a local integer serves as a reference the editor never handed out.
              // The edit guard is open so that the unknown reference is the only thing wrong with
              // the call.
              int notARegion = 0;
              const araport::EditGuard edit (*m.document);
              m.document->get().destroyPlaybackRegion (
                  reinterpret_cast<araport::PlaybackRegionRef> (&notARegion));
          } },
        { "endEditing outside an edit cycle\n", [] (Model& m) { m.document->get().endEditing(); } },
    };

    auto& control = orvtest::testEditorControl();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.failure);
        // The Model of the previous case is destroyed at the end of the loop body, after its log
        // was checked. Whatever that teardown of a damaged document reported is dropped here.
        control.clearFailures();
        SilentHost host;
        Model model (host);
        // Building the model must leave the log empty, otherwise the text checked after breakRule
        // could not be put down to the broken rule.
        ASSERT_EQ (orvtest::testEditorFailures(), "");
        c.breakRule (model);
        EXPECT_EQ (orvtest::testEditorFailures(), c.failure);
    }

    // Drops what the last case's teardown may have logged, so it does not reach the next test.
    control.clearFailures();
}

TEST (AraHostModel, TheEditorCatchesTempoEntriesThatDoNotRise)
{
    auto& control = orvtest::testEditorControl();
    control.clearFailures();
    SilentHost host;
    // The last two entries share the first value 2.0 while the second value rises from 4.0 to 8.0,
    // so an equal position is already enough to break the strict rise. The entries are set before
    // the model is built because the report is expected as soon as construction ends.
    host.tempo = { { 0.0, 0.0 }, { 2.0, 4.0 }, { 2.0, 8.0 } };
    Model model (host);
    EXPECT_EQ (orvtest::testEditorFailures(), "tempo entry positions do not rise strictly\n");
    model.tearDown();
    control.clearFailures();
}

TEST (AraHostModel, TheEditorCatchesADocumentControllerDestroyedBeforeItsBoundInstance)
{
    auto& control = orvtest::testEditorControl();
    control.clearFailures();
    SilentHost host;
    // Declared before the plug-in instance, so a failed assertion further down that leaves the
    // test early destroys the instance first and the document after it, which is the legal order.
    Model model (host);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, orvtest::testEditorBundle().getFullPathName());
#if defined(_WIN32)
    // Where the bundle path yields no plug-in types, the search is repeated with the path of the
    // module file that belongs to the bundle.
    if (found.isEmpty())
        format.findAllTypesForFile (found,
                                    moduleFileForBundle (orvtest::testEditorBundle().getFullPathName()));
#endif
    ASSERT_FALSE (found.isEmpty());
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found.getFirst(), 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    struct Finder final : juce::ExtensionsVisitor
    {
        // getExtensions calls this back when the instance is a VST3 client; for other formats the
        // pointer stays null and the assertion below stops the test.
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } finder;
    instance->getExtensions (finder);
    ASSERT_NE (finder.component, nullptr);
    void* entry = nullptr;
    // A successful queryInterface adds a reference, which the release() after the binding gives
    // back.
    ASSERT_EQ (finder.component->queryInterface (araport::plugInEntryPointIid, &entry), Steinberg::kResultOk);
    auto* entryPoint = static_cast<araport::IPlugInEntryPoint*> (entry);
    ASSERT_NE (entryPoint->bindToDocumentControllerWithRoles (
                   &model.document->get(), araport::instanceRole::all, araport::instanceRole::all),
               nullptr);
    entryPoint->release();
    // The binding does not depend on the entry point reference just released: the editor still
    // counts one bound instance.
    EXPECT_EQ (control.boundInstanceCount(), 1);

    // The document goes first: the wrong order.
    model.region.reset();
    // The model objects are still taken down in their proper order, so the only rule broken is
    // that the document controller goes while the instance is bound to it.
    model.modification.reset();
    model.sequence.reset();
    model.context.reset();
    model.source.reset();
    model.document.reset();
    EXPECT_EQ (orvtest::testEditorFailures(),
               "document controller destroyed before an instance bound to it\n");
    // Destroying the instance after its document must still remove the binding from the editor's
    // count.
    instance.reset();
    EXPECT_EQ (control.boundInstanceCount(), 0);
    control.clearFailures();
}
