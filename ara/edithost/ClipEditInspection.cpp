/*
 * Finds out how far a clip's modification has departed from its source. The inspection gathers the
 * plug-in's answers into one state and returns early where the plug-in has no notes to offer, so
 * the flags in the state tell which of its other fields hold results. The classification then
 * works from that state alone, without asking the plug-in again.
 */
#include "ara/edithost/ClipEditInspection.h"

#include "ara/ClipNoteComparison.h"
#include "ara/edithost/EditClip.h"

#include <vector>

namespace orvantide::ara::edit_ara
{
namespace
{
    /** Every note of a content reader, which is destroyed once read. */
    std::vector<ClipNote> readNotes (araport::IContentReading& reading, araport::ContentReaderRef reader)
    {
        std::vector<ClipNote> notes;
        const auto count = reading.getContentReaderEventCount (reader);

        // An event without data is skipped, so the vector can be shorter than the reported count.
        for (std::int32_t i = 0; i < count; ++i)
            if (const auto* data = static_cast<const araport::ContentNote*> (
                    reading.getContentReaderDataForEvent (reader, i)))
                notes.push_back ({ data->startPosition,
                                   data->attackDuration,
                                   data->noteDuration,
                                   data->signalDuration,
                                   data->frequency });

        // The notes are copied out before this, as the event data belongs to the reader; the
        // caller's pointer is dead from here on.
        reading.destroyContentReader (reader);
        return notes;
    }
} // namespace

bool ClipEditInspection::preservesSource (araport::IDocumentController& controller, const EditClip& clip)
{
    return controller.isAudioModificationPreservingAudioSourceSignal (clip.modification->modification->ref());
}

ClipEditState ClipEditInspection::inspect (araport::IDocumentController& controller, const EditClip& clip)
{
    ClipEditState state;
    state.preservationAsked = true;
    state.preservesSource = preservesSource (controller, clip);

    auto* reading = controller.contentReading();
    const auto source = clip.source->audioSource->ref();
    const auto modification = clip.modification->modification->ref();

    // The null test comes first because the last test calls through reading. The state returned
    // here holds the preservation answer, with notesCompared still false.
    if (reading == nullptr || ! controller.isAudioSourceContentAvailable (source, araport::contentType::notes)
        || ! reading->isAudioModificationContentAvailable (modification, araport::contentType::notes))
        return state;

    // Each reader is made, read whole and destroyed within this call.
    auto* sourceReader =
        reading->createAudioSourceContentReader (source, araport::contentType::notes, nullptr);
    auto* modificationReader =
        reading->createAudioModificationContentReader (modification, araport::contentType::notes, nullptr);
    // Settled before the reading, which destroys the readers. If just one reader was made, it is
    // still read below, so that it is destroyed too.
    state.notesCompared = sourceReader != nullptr && modificationReader != nullptr;
    const auto sourceNotes =
        sourceReader != nullptr ? readNotes (*reading, sourceReader) : std::vector<ClipNote>{};
    const auto modificationNotes =
        modificationReader != nullptr ? readNotes (*reading, modificationReader) : std::vector<ClipNote>{};

    if (! state.notesCompared)
        return state;

    const auto difference = ClipNoteComparison::compare (sourceNotes, modificationNotes);
    state.sourceNoteCount = difference.sourceNoteCount;
    state.modificationNoteCount = difference.modificationNoteCount;
    state.largestMoveSeconds = difference.largestMoveSeconds;
    state.largestPitchCents = difference.largestPitchCents;
    return state;
}

int ClipEditInspection::classify (const ClipEditState& state)
{
    constexpr double keptMoveSeconds = 0.002;

    if (! state.preservationAsked)
        return 0;

    if (state.preservesSource)
        return 1;

    // With 12 notes on both sides, a largest move of 0.0015 s gives 2, while 0.002 s or a
    // differing count gives 3. Pitch plays no part, and a state without a note comparison also
    // ends at 3.
    if (state.notesCompared && state.sourceNoteCount == state.modificationNoteCount
        && state.largestMoveSeconds < keptMoveSeconds)
        return 2;

    return 3;
}
} // namespace orvantide::ara::edit_ara
