/*
 * Gives the plug-in tempo and bar signature events for a musical context, and nothing for audio
 * sources. createMusicalContextContentReader builds the events from the current tempo map, or from
 * live transport values where the map has none, into a Snapshot kept in a map under its address.
 * Count and data calls find that snapshot again by its reference, so later tempo changes do not
 * alter a reader already open. The two free functions build the event lists and make sure that
 * each holds two entries or more.
 */
#include "ara/ContentAccessController.h"

#include <algorithm>

using namespace orvantide::records;
using namespace orvantide::shared;

namespace orvantide::ara::edit_ara
{
std::vector<araport::TempoEntry> tempoEntriesFor (const orvedit::TempoMap& map, double liveTempo)
{
    std::vector<araport::TempoEntry> entries;

    if (! map.segments.empty())
        for (const auto& point : map.sample (0.0005, 4096))
            entries.push_back ({ point.seconds, point.beat });

    // Tempo is the slope between two entries, so a list with a single point says nothing and is
    // replaced whole. Four beats last 240 / tempo seconds: at 120 the second entry lies at 2.0 s,
    // at 90 at about 2.67 s.
    if (entries.size() < 2)
    {
        // Zero, negative and NaN tempos fail this test and become 120, which also keeps the next
        // line from dividing by zero.
        const auto tempo = liveTempo > 0.0 ? liveTempo : 120.0;
        entries = { { 0.0, 0.0 }, { 240.0 / tempo, 4.0 } };
    }

    return entries;
}

std::vector<araport::BarSignature>
barSignaturesFor (const orvedit::TempoMap& map, std::int32_t liveNumerator, std::int32_t liveDenominator)
{
    std::vector<araport::BarSignature> signatures;

    // A map without segments counts as no map: its signatures are passed over and the live ones
    // used.
    if (! map.segments.empty())
        for (const auto& signature : map.signatures)
            signatures.push_back ({ signature.numerator, signature.denominator, signature.beat });

    // Each live value falls back to 4 on its own, so 3 over 0 becomes 3/4 at beat 0.
    if (signatures.empty())
        signatures.push_back (
            { liveNumerator >= 1 ? liveNumerator : 4, liveDenominator >= 1 ? liveDenominator : 4, 0.0 });

    if (signatures.size() == 1)
    {
        auto next = signatures.front();
        // Positions count quarter notes, so a 6/8 bar is 6 * 4 / 8 = 3 long and the repeated
        // signature lands 3 after the first. The max keeps a denominator of 0 from dividing by
        // zero.
        next.position += next.numerator * 4.0 / std::max (next.denominator, 1);
        signatures.push_back (next);
    }

    return signatures;
}

ContentAccessController::ContentAccessController (SessionReferences& referencesIn,
                                                  SharedTempoMap& tempoMapIn,
                                                  const LiveTransportFields& liveIn)
    : references (referencesIn)
    , tempoMap (tempoMapIn)
    , live (liveIn)
{
}

ContentAccessController::~ContentAccessController() = default;

bool ContentAccessController::isMusicalContextContentAvailable (araport::MusicalContextHostRef,
                                                                araport::ContentType type)
{
    return type == araport::contentType::tempoEntries || type == araport::contentType::barSignatures;
}

araport::ContentGrade ContentAccessController::getMusicalContextContentGrade (araport::MusicalContextHostRef,
                                                                              araport::ContentType)
{
    return araport::ContentGrade::initial;
}

// The time range is left unnamed and unused, so a reader covers the whole list. A type other than
// the two served still gets a reader, whose event count is 0.
araport::ContentReaderHostRef
ContentAccessController::createMusicalContextContentReader (araport::MusicalContextHostRef context,
                                                            araport::ContentType type,
                                                            const araport::ContentTimeRange*)
{
    if (references.contexts.find (context) == nullptr)
        return nullptr;

    auto snapshot = std::make_shared<Snapshot>();
    snapshot->type = type;
    const auto map = tempoMap.get();

    if (type == araport::contentType::tempoEntries)
        snapshot->tempoEntries = tempoEntriesFor (*map, live.tempo.load());
    else if (type == araport::contentType::barSignatures)
        snapshot->barSignatures = barSignaturesFor (*map, live.numerator.load(), live.denominator.load());

    const std::scoped_lock guard (lock);
    const void* address = snapshot.get();
    // Moving the shared_ptr into the map leaves the Snapshot where it is, so the address taken
    // just before stays valid as key and as reference.
    readers.emplace (address, std::move (snapshot));
    return static_cast<araport::ContentReaderHostRef> (const_cast<void*> (address));
}

bool ContentAccessController::isAudioSourceContentAvailable (araport::AudioSourceHostRef,
                                                             araport::ContentType)
{
    return false;
}

araport::ContentGrade ContentAccessController::getAudioSourceContentGrade (araport::AudioSourceHostRef,
                                                                           araport::ContentType)
{
    return araport::ContentGrade::initial;
}

araport::ContentReaderHostRef
ContentAccessController::createAudioSourceContentReader (araport::AudioSourceHostRef,
                                                         araport::ContentType,
                                                         const araport::ContentTimeRange*)
{
    return nullptr;
}

std::shared_ptr<const ContentAccessController::Snapshot>
ContentAccessController::findReader (araport::ContentReaderHostRef reader) const
{
    const std::scoped_lock guard (lock);
    const auto found = readers.find (reader);
    return found != readers.end() ? found->second : nullptr;
}

std::int32_t ContentAccessController::getContentReaderEventCount (araport::ContentReaderHostRef reader)
{
    const auto snapshot = findReader (reader);

    if (snapshot == nullptr)
        return 0;

    if (snapshot->type == araport::contentType::tempoEntries)
        return static_cast<std::int32_t> (snapshot->tempoEntries.size());

    if (snapshot->type == araport::contentType::barSignatures)
        return static_cast<std::int32_t> (snapshot->barSignatures.size());

    return 0;
}

const void* ContentAccessController::getContentReaderDataForEvent (araport::ContentReaderHostRef reader,
                                                                   std::int32_t index)
{
    const auto snapshot = findReader (reader);

    // A negative index is refused before the cast, which would turn -1 into a huge unsigned value.
    if (snapshot == nullptr || index < 0)
        return nullptr;

    const auto at = static_cast<std::size_t> (index);

    // The snapshot stays alive in the reader map until the plug-in destroys the reader.
    if (snapshot->type == araport::contentType::tempoEntries && at < snapshot->tempoEntries.size())
        return &snapshot->tempoEntries[at];

    if (snapshot->type == araport::contentType::barSignatures && at < snapshot->barSignatures.size())
        return &snapshot->barSignatures[at];

    return nullptr;
}

void ContentAccessController::destroyContentReader (araport::ContentReaderHostRef reader)
{
    // Declared before the guard so that it is destroyed after it: locals go in reverse order, and
    // the snapshot's vectors are then freed with the mutex already released.
    std::shared_ptr<const Snapshot> released;
    const std::scoped_lock guard (lock);
    const auto found = readers.find (reader);

    if (found != readers.end())
    {
        released = std::move (found->second);
        readers.erase (found);
    }
}

int ContentAccessController::openReaderCount() const
{
    const std::scoped_lock guard (lock);
    return static_cast<int> (readers.size());
}
} // namespace orvantide::ara::edit_ara
