#pragma once

#include "ara/LiveTransportFields.h"
#include "ara/SessionRecords.h"
#include "ara/port/AraHostControllers.h"
#include "records/SharedTempoMap.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orvantide::ara::edit_ara
{
/** The tempo entries of a musical context: the shared tempo map sampled (0.5 ms tolerance, at
    most 4096 points), or one 4/4 bar at Live's tempo when that gives fewer than two. */
std::vector<araport::TempoEntry> tempoEntriesFor (const shared::orvedit::TempoMap& map, double liveTempo);

/** The bar signatures of a musical context: the map's signatures when it has tempo segments,
    else Live's signature at 0; a lone signature is repeated one bar later. */
std::vector<araport::BarSignature> barSignaturesFor (const shared::orvedit::TempoMap& map,
                                                     std::int32_t liveNumerator,
                                                     std::int32_t liveDenominator);

/** Answers the plug-in's questions about a musical context: tempo entries (type 20) and bar
    signatures (type 21), built afresh from the shared tempo map and Live's transport for each
    reader. Every reader holds its own immutable snapshot, so a later reader never changes or
    frees what an earlier one handed out. Readers name only contexts the session holds and are
    looked up before use. Audio sources have no content here. [plug-in threads] */
class ContentAccessController final : public araport::IContentAccessController
{
public:
    ContentAccessController (SessionReferences&, records::SharedTempoMap&, const LiveTransportFields&);
    ~ContentAccessController() override;

    bool isMusicalContextContentAvailable (araport::MusicalContextHostRef, araport::ContentType) override;
    araport::ContentGrade getMusicalContextContentGrade (araport::MusicalContextHostRef,
                                                         araport::ContentType) override;
    araport::ContentReaderHostRef
    createMusicalContextContentReader (araport::MusicalContextHostRef context,
                                       araport::ContentType type,
                                       const araport::ContentTimeRange*) override;
    bool isAudioSourceContentAvailable (araport::AudioSourceHostRef, araport::ContentType) override;
    araport::ContentGrade getAudioSourceContentGrade (araport::AudioSourceHostRef,
                                                      araport::ContentType) override;
    araport::ContentReaderHostRef createAudioSourceContentReader (araport::AudioSourceHostRef,
                                                                  araport::ContentType,
                                                                  const araport::ContentTimeRange*) override;
    std::int32_t getContentReaderEventCount (araport::ContentReaderHostRef reader) override;
    const void* getContentReaderDataForEvent (araport::ContentReaderHostRef reader,
                                              std::int32_t index) override;
    void destroyContentReader (araport::ContentReaderHostRef reader) override;

    /** Readers handed out and not yet destroyed. */
    int openReaderCount() const;

private:
    struct Snapshot
    {
        araport::ContentType type = 0;
        std::vector<araport::TempoEntry> tempoEntries;
        std::vector<araport::BarSignature> barSignatures;
    };

    std::shared_ptr<const Snapshot> findReader (araport::ContentReaderHostRef reader) const;

    SessionReferences& references;
    records::SharedTempoMap& tempoMap;
    const LiveTransportFields& live;
    mutable std::mutex lock;
    std::map<const void*, std::shared_ptr<const Snapshot>> readers;
};
} // namespace orvantide::ara::edit_ara
