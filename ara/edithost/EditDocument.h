#pragma once

#include "ara/AudioAccessController.h"
#include "ara/ContentAccessController.h"
#include "ara/LiveTransportFields.h"
#include "ara/EditArchivingController.h"
#include "ara/EditModelUpdateController.h"
#include "ara/EditPlaybackController.h"
#include "ara/SessionRecords.h"
#include "ara/port/AraFactory.h"
#include "ara/port/AraHostDocumentController.h"
#include "records/SharedTempoMap.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace orvantide::ara::edit_ara
{
/** The ARA document of one KIVO session: the host's controllers, the document controller made
    with them, the document's musical context, and the tempo and signature last sent to the
    plug-in through that context. Made for each session and gone with it; the session's other
    ARA objects, and every instance bound to the document, go before it.
    [message thread; the plug-in calls the controllers from its own threads] */
class EditDocument
{
public:
    /** A document of the factory; nullptr, with the status, when the plug-in made none. The
        playback controller takes the editor's transport requests. */
    static std::unique_ptr<EditDocument> create (const araport::AraFactoryWrapper& factory,
                                                 records::SharedTempoMap& tempoMap,
                                                 const LiveTransportFields& live,
                                                 juce::AudioFormatManager& formats,
                                                 std::unique_ptr<EditPlaybackController> playback,
                                                 juce::String& status);
    ~EditDocument();

    EditDocument (const EditDocument&) = delete;
    EditDocument& operator= (const EditDocument&) = delete;

    araport::HostDocumentController& controller() const { return *document; }
    SessionReferences& references() { return refs; }
    const EditModelUpdateController& modelUpdates() const { return modelUpdate; }

    /** Makes the document's musical context, inside the caller's edit cycle. */
    ContextRecord& createMusicalContext();
    ContextRecord* musicalContext() const { return context.get(); }
    void closeMusicalContext() { context.reset(); }

    /** Tells the plug-in that the musical context's timing is what the shared tempo map (or,
        without one, Live's tempo and signature) says now. */
    void sendTiming();
    /** Tells it again when the map was published anew, or Live's tempo or signature changed;
        a new map goes to the log. */
    void followTiming (const std::function<void (const juce::String&)>& log);

    /** Asks the plug-in to analyse every content type it can of the source. */
    void requestAnalysis (const SourceRecord& source);
    /** Lets the plug-in deliver its queued model updates (analysis progress, content changes). */
    void pumpModelUpdates();

private:
    EditDocument (records::SharedTempoMap&,
                  const LiveTransportFields&,
                  juce::AudioFormatManager&,
                  std::unique_ptr<EditPlaybackController>);

    araport::DocumentControllerHostInstance hostInstance();
    void
    noteTimingSent (double tempo, std::int32_t mapVersion, std::int32_t numerator, std::int32_t denominator);

    records::SharedTempoMap& tempoMap;
    const LiveTransportFields& live;

    // The records and the controllers outlive the document controller made with them.
    SessionReferences refs;
    EditModelUpdateController modelUpdate;
    std::unique_ptr<EditPlaybackController> playback;
    ContentAccessController contentAccess;
    EditArchivingController archiving;
    AudioAccessController audioAccess;
    std::unique_ptr<araport::HostDocumentController> document;
    std::unique_ptr<ContextRecord> context;

    double sentTempo = -1.0;
    std::int32_t sentMapVersion = 0;
    std::int32_t sentNumerator = -1;
    std::int32_t sentDenominator = -1;
};
} // namespace orvantide::ara::edit_ara
