/*
 * Answers which clips the journal still holds, and keeps the record of the change under way.
 * Unless a result went unrecorded, findHeldRecordForClip reads the journal on each call, while
 * heldClipCount answers from a list in memory that its refresh replaces, so the two can differ for
 * a moment. A change is saved first and its state rewritten later; both steps turn a failure into
 * a log line and false. The mutex guards only the held list and the poster is set without a lock,
 * so useMessageThread has to come before other threads ask for a refresh.
 */
#include "app/kivo/EditRecoveryRecords.h"

#include "edit/EditModule.h"
#include "messages/FormatMessage.h"

using namespace orvantide::records;

namespace orvantide::app
{
EditRecoveryRecords::EditRecoveryRecords (juce::File journal, Log logToUse)
    : journalFolder (std::move (journal))
    , logLine (std::move (logToUse))
{
}

// Posted refreshes share ownership of this flag, so one that runs after the object has gone can
// still read it and return before touching a member.
EditRecoveryRecords::~EditRecoveryRecords() { alive->store (false); }

void EditRecoveryRecords::useMessageThread (Poster posterToUse, std::function<void()> changed)
{
    poster = std::move (posterToUse);
    countChanged = std::move (changed);
}

void EditRecoveryRecords::log (const juce::String& text) const
{
    if (logLine != nullptr)
        logLine (text);
}

//==============================================================================
bool EditRecoveryRecords::findHeldRecordForClip (int trackIndex,
                                                 double startBeats,
                                                 double lengthBeats,
                                                 HeldRecord* recordOut) const
{
    // Tested before the journal is read, because a result that was never recorded may have no file
    // to find; the clip's place is not looked at.
    if (resultNotRecorded.load())
    {
        if (recordOut != nullptr)
        {
            *recordOut = HeldRecord();
            recordOut->trackIndex = -1;
            recordOut->standing = HeldStanding::unverifiedThisRun;
        }

        return true;
    }

    // The first match in loaded order decides, and recordOut stays untouched when nothing matches.
    for (const auto& item : EditRecoveryStore::loadOpenRecords (journalFolder))
    {
        if (item.kind == HeldRecord::record
            && EditRecoveryStore::recordMatchesClip (item, trackIndex, startBeats, lengthBeats))
        {
            if (recordOut != nullptr)
                *recordOut = item;

            return true;
        }
    }

    return false;
}

juce::String EditRecoveryRecords::describeHeldClip (const HeldRecord& record) const
{
    juce::String line ("\nKIVO hold: " + EditRecoveryStore::describeHeldRecord (record));

    if (record.file != juce::File() && record.file.existsAsFile())
        line << ". Record " << record.file.getFullPathName();

    if (record.preparedPath.isNotEmpty())
        line << ", prepared original " << record.preparedPath;

    if (record.pendingPath.isNotEmpty())
        line << ", replacement " << record.pendingPath;

    line << ". Other clips can still be edited. Check this clip in Live, then use Diagnostics > Clear "
            "unfinished changes. Audio files are kept.";
    log (line);

    // Without a clip there is no name to show, so the standing picks the text: unverifiedThisRun,
    // which findHeldRecordForClip's placeholder carries, gives notRecordedText, and any other
    // standing gives unreadableText.
    if (record.hasClip)
        return messages::formatMessage (
            "held-clip",
            { { "clip", record.clipName.isNotEmpty() ? record.clipName : juce::String ("this clip") } });

    return record.standing == HeldStanding::unverifiedThisRun ? juce::String (notRecordedText)
                                                              : juce::String (unreadableText);
}

// The count is taken before the refresh, so with 2 records in the list and 3 in the journal this
// call returns 2, the list is then replaced, and a later call returns 3.
int EditRecoveryRecords::heldClipCount (bool refresh)
{
    int count = 0;
    {
        const std::lock_guard<std::mutex> guard (heldLock);
        count = static_cast<int> (held.size());
    }

    if (! refresh)
        return count;

    auto loaded = EditRecoveryStore::loadOpenRecords (journalFolder);

    auto replace = [this, stillAlive = alive, list = std::move (loaded)]() mutable
    {
        if (! stillAlive->load())
            return;

        bool changed = false;
        {
            // The lock ends before countChanged runs: a callback that asks for heldClipCount takes
            // the same mutex, which would deadlock if it were still held here.
            const std::lock_guard<std::mutex> guard (heldLock);
            // Only the sizes are compared, so one record replaced by a different one updates the
            // list without calling countChanged.
            changed = list.size() != held.size();
            held = std::move (list);
        }

        if (changed && countChanged != nullptr)
            countChanged();
    };

    if (poster != nullptr)
        poster (replace);
    else
        replace();

    return count;
}

//==============================================================================
bool EditRecoveryRecords::saveEditRecoveryRecord (edit::EditModule* module,
                                                  const juce::File& preparedSource,
                                                  records::RecordState state,
                                                  const juce::String& operationId,
                                                  const juce::File& liveFile,
                                                  const juce::String& setPath)
{
    if (module == nullptr)
        return false;

    const auto session = module->sessionSpec();
    // A start that is not above zero becomes 0 and such a length becomes 1, so -2 and 0 are stored
    // as 0 and 1. The set-aside and the new record use the same adjusted values and so speak of
    // the same place.
    const double startBeats = session.startBeats > 0.0 ? session.startBeats : 0.0;
    const double lengthBeats = session.lengthBeats > 0.0 ? session.lengthBeats : 1.0;
    juce::String error;

    // This has to succeed before the new record is written; on failure nothing is saved and the
    // flag stays raised until a later save gets past this step.
    if (! EditRecoveryStore::setAsideUnverified (
            journalFolder, session.trackIndex, startBeats, lengthBeats, error))
    {
        log ("\nKIVO: " + error);
        recordUnsafe.store (true);
        return false;
    }

    // Cleared as soon as the set-aside succeeds, even if writing the new record then fails, since
    // the flag speaks only of the other clip's record.
    recordUnsafe.store (false);

    EditRecoveryStore::SaveRequest request;
    request.sessionId = session.sessionId;
    request.lifecycleId = session.lifecycleId;
    request.projectId = session.projectId;
    request.operationId = operationId;
    request.state = state;
    request.clipName = session.clipName;
    request.trackName = session.trackName;
    // A clip without a track is recorded without a place, so that it holds every clip rather
    // than claiming the first track's.
    request.trackIndex = session.trackIndex;
    request.startBeats = startBeats;
    request.lengthBeats = lengthBeats;
    request.timeSigNumerator = session.signatureNumerator;
    request.timeSigDenominator = session.signatureDenominator;
    request.preparedPath = preparedSource.getFullPathName();
    // The replacement path is kept only if the file is already on disk; otherwise it stays empty
    // and describeHeldClip leaves it out.
    request.pendingPath = liveFile.existsAsFile() ? liveFile.getFullPathName() : juce::String();
    request.setPath = setPath;

    if (! EditRecoveryStore::saveRecord (journalFolder, request, error))
    {
        log ("\nKIVO: could not persist the recovery record. " + error);
        return false;
    }

    return true;
}

bool EditRecoveryRecords::updateEditRecoveryRecord (records::RecordState state,
                                                    const juce::String& operationId)
{
    const auto file = journalFolder.getChildFile (EditRecoveryStore::activeRecordName);

    if (! file.existsAsFile())
        return true;

    RecoveryRecord record;
    juce::String error;

    // A record that does not read is left as it is on disk rather than overwritten.
    if (EditRecoveryStore::readRecord (file, record, error) != RecoveryRecord::valid)
    {
        log ("\nKIVO: could not update the recovery record. " + error);
        return false;
    }

    // Another operation's record is not this answer's to change.
    if (operationId.isNotEmpty() && record.operationId != operationId)
        return true;

    // Only the state changes; the other fields go back as they were read.
    record.state = state;

    if (! RecoveryRecord::write (file, record, error))
    {
        log ("\nKIVO: could not update the recovery record. " + error);
        return false;
    }

    return true;
}
} // namespace orvantide::app
