/*
 * Ties the host's controllers to the plug-in's document controller and keeps the plug-in's idea of
 * tempo and signature current. The factory method builds the host side first, as the document
 * controller is given pointers into it. Once a musical context has been made, timing is sent
 * through it: what was sent last is remembered, and a later check notifies the plug-in again only
 * when the tempo map or Live's values differ from that.
 */
#include "ara/edithost/EditDocument.h"

#include "shared/TempoMap.h"

#include <cmath>

namespace orvantide::ara::edit_ara
{
namespace
{
    // Smaller differences count as no change: after 120 BPM, a tempo of 120.005 is not sent,
    // 120.02 is.
    constexpr double tempoChangeThreshold = 0.01;
}

EditDocument::EditDocument (records::SharedTempoMap& tempoMapIn,
                            const LiveTransportFields& liveIn,
                            juce::AudioFormatManager& formats,
                            std::unique_ptr<EditPlaybackController> playbackIn)
    : tempoMap (tempoMapIn)
    , live (liveIn)
    , modelUpdate (refs)
    , playback (std::move (playbackIn))
    , contentAccess (refs, tempoMapIn, liveIn)
    , audioAccess (refs, formats)
{
}

EditDocument::~EditDocument()
{
    // The context was made through the document controller, so it has to go while that still
    // exists.
    context.reset();
    document.reset();
}

std::unique_ptr<EditDocument> EditDocument::create (const araport::AraFactoryWrapper& factory,
                                                    records::SharedTempoMap& tempoMap,
                                                    const LiveTransportFields& live,
                                                    juce::AudioFormatManager& formats,
                                                    std::unique_ptr<EditPlaybackController> playback,
                                                    juce::String& status)
{
    // The constructor is private, which rules out std::make_unique. The object must exist before
    // the next line, which hands out the addresses of its members.
    std::unique_ptr<EditDocument> made (new EditDocument (tempoMap, live, formats, std::move (playback)));
    made->document = araport::HostDocumentController::create (factory, made->hostInstance(), "Orvantide");

    if (made->document != nullptr)
        return made;

    status = "Plug-in did not create an ARA document controller.";
    return nullptr;
}

araport::DocumentControllerHostInstance EditDocument::hostInstance()
{
    return { &audioAccess, &archiving, &contentAccess, &modelUpdate, playback.get() };
}

ContextRecord& EditDocument::createMusicalContext()
{
    context = std::make_unique<ContextRecord> (*document, refs, "Orvantide", 0);
    return *context;
}

// Records the values, then notifies. The notification carries no tempo, just that timing changed.
// The context is used unchecked, so it must have been made.
void EditDocument::noteTimingSent (double tempo,
                                   std::int32_t mapVersion,
                                   std::int32_t numerator,
                                   std::int32_t denominator)
{
    sentTempo = tempo;
    sentMapVersion = mapVersion;
    sentNumerator = numerator;
    sentDenominator = denominator;
    context->context->notifyContentChanged (nullptr, araport::contentUpdate::onlyTimingChanged);
}

void EditDocument::sendTiming()
{
    // Version 0 stands for "no map sent", in which case Live's own tempo and signature apply.
    const bool hasSegments = ! tempoMap.get()->segments.empty();
    noteTimingSent (live.tempoOrDefault(),
                    hasSegments ? tempoMap.getVersion() : 0,
                    live.numeratorOrDefault(),
                    live.denominatorOrDefault());
}

void EditDocument::followTiming (const std::function<void (const juce::String&)>& log)
{
    // Map and version are fetched together, so that the version belongs to this very map.
    const auto [map, version] = tempoMap.getWithVersion();

    if (context == nullptr)
        return;

    const bool hasSegments = ! map->segments.empty();
    const auto tempo = live.tempoOrDefault();
    const auto numerator = live.numeratorOrDefault();
    const auto denominator = live.denominatorOrDefault();

    // The first case is a map that is new or replaced. The second is a map that went away: if
    // version 4 was sent and version 5 has no segments, Live's tempo is recorded and the sent
    // version returns to 0.
    if ((hasSegments && version != sentMapVersion)
        || (! hasSegments && sentMapVersion != 0 && version != sentMapVersion))
    {
        log ("tempo map " + juce::String (version) + " to the editor: " + shared::describeTempoMap (*map));
        // While a map rules, -1 is recorded in place of a tempo.
        noteTimingSent (hasSegments ? -1.0 : tempo, hasSegments ? version : 0, numerator, denominator);
        return;
    }

    // Reached with no new map to report. Live's tempo and signature count only without a map, so
    // changes to them are ignored while one has segments.
    if (! hasSegments
        && (std::abs (tempo - sentTempo) > tempoChangeThreshold || numerator != sentNumerator
            || denominator != sentDenominator))
        noteTimingSent (tempo, sentMapVersion, numerator, denominator);
}

void EditDocument::requestAnalysis (const SourceRecord& source)
{
    const auto types = document->factory().analyzeableContentTypes();

    // A plug-in that can analyse nothing gets no request.
    if (! types.empty())
        document->get().requestAudioSourceContentAnalysis (
            source.audioSource->ref(), static_cast<std::int32_t> (types.size()), types.data());
}

void EditDocument::pumpModelUpdates() { document->get().notifyModelUpdates(); }
} // namespace orvantide::ara::edit_ara
