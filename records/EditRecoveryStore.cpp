/*
 * Writes recovery records and moves them between the journal's folders as their state changes.
 * saveRecord fills the single active file, after setAsideUnverified has moved an unverified record
 * of another clip to a held file. From there a record can go to "settled", where searches still
 * find it, or to "ended" or "discarded", where they do not. The searches share the file order of
 * listRecordFiles and take the first match. Files are moved, not deleted, and the one state kept
 * in memory is a locked cache of the places read from files other than the active one.
 */
#include "records/EditRecoveryStore.h"

#include <algorithm>

#include <cmath>
#include <map>
#include <mutex>

namespace orvantide::records
{
namespace
{
    // Largest difference in beats at which two starts still name the same place: 8.0 and 8.0005
    // match, 8.0 and 8.01 do not.
    constexpr double placeSlack = 0.001;
    constexpr size_t maxCachedPlaces = 4096;

    // Exact to the second, so two calls can give the same text; callers pass it through
    // getNonexistentChildFile to get a free name.
    juce::String timeStamp (juce::Time time) { return time.formatted ("%Y%m%d-%H%M%S"); }

    bool isHeldName (const juce::String& name)
    {
        return name.startsWith (EditRecoveryStore::heldRecordPrefix) && name.endsWith (".json");
    }

    juce::File settledFolderOf (const juce::File& journalFolder)
    {
        return journalFolder.getChildFile ("settled");
    }

    /** Held files directly in a folder, sorted by full path ignoring case. */
    juce::Array<juce::File> heldFilesIn (const juce::File& folder)
    {
        juce::Array<juce::File> files;

        // The settled folder does not exist until something is moved there, so a missing folder is
        // an empty list and not an error.
        if (! folder.isDirectory())
            return files;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            if (isHeldName (entry.getFile().getFileName()))
                files.add (entry.getFile());

        std::sort (files.begin(),
                   files.end(),
                   [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
        return files;
    }

    /** Renames a file into a folder under its own name, or the next free one; false when the
        rename failed or the file is still where it was. */
    bool moveInto (const juce::File& file, const juce::File& folder, juce::File* movedTo = nullptr)
    {
        // The folder must exist already: callers create it first or pass the journal folder
        // itself.
        const auto target = folder.getNonexistentChildFile (
            file.getFileNameWithoutExtension(), file.getFileExtension(), false);

        // The second test catches a move that leaves the source behind, which would put one record
        // in two places.
        if (! file.moveFileTo (target) || file.exists())
            return false;

        // Must stay the last use of file: holdClipRecord passes the same object as file and
        // movedTo, so this assignment changes both.
        if (movedTo != nullptr)
            *movedTo = target;

        return true;
    }

    /** The operation id as a folder name: what a file name cannot hold removed; a name that
        would leave "ended" (nothing left, or only dots) becomes "operation". */
    juce::String operationFolderName (const juce::String& operationId)
    {
        const auto name = juce::File::createLegalFileName (operationId);
        // containsOnly is also true for an empty string, so one test covers both cases. Ids that
        // differ only in removed characters share a folder; moveInto then gives each file a free
        // name.
        return name.containsOnly (".") ? juce::String ("operation") : name;
    }

    /** The given clip has a place that a record can be compared with. */
    bool clipPlaceIsKnown (int32_t trackIndex, double startBeats, double lengthBeats)
    {
        return trackIndex >= 0 && std::isfinite (startBeats) && startBeats >= 0.0
               && std::isfinite (lengthBeats);
    }

    // Compares starts and not ranges, unlike recordMatchesClip. A negative track matches nothing,
    // not even the same negative number.
    bool namesPlace (int32_t recordTrack, double recordStart, int32_t trackIndex, double startBeats)
    {
        return recordTrack >= 0 && recordTrack == trackIndex
               && std::abs (recordStart - startBeats) <= placeSlack;
    }

    // The place a file named when it had this modification time and size; an entry whose time or
    // size differs from the file's is ignored and later replaced.
    struct CachedPlace
    {
        juce::int64 modified = 0;
        juce::int64 size = 0;
        int32_t trackIndex = -1;
        double startBeats = 0.0;
    };

    // Guards placeCache. It is taken for the map access alone and not while a file is read, so two
    // threads may read the same file and both store its place.
    std::mutex placeCacheLock;
    std::map<juce::String, CachedPlace> placeCache;
} // namespace

// Accepts records without a place, so a valid result can still lack one; readRecordPlace tests for
// that itself.
int EditRecoveryStore::readRecord (const juce::File& recordFile,
                                   RecoveryRecord& recordOut,
                                   juce::String& errorOut)
{
    return RecoveryRecord::parse (recordFile, recordOut, errorOut, RecoveryRecord::Place::mayBeUnknown);
}

// The order is part of the contract: the searches return their first match, so the active record
// wins over held ones and held ones over settled ones. Files under ended and discarded are not
// listed, which takes them out of every search here.
juce::Array<juce::File> EditRecoveryStore::listRecordFiles (const juce::File& journalFolder)
{
    juce::Array<juce::File> files;
    const auto active = journalFolder.getChildFile (activeRecordName);

    if (active.existsAsFile())
        files.add (active);

    files.addArray (heldFilesIn (journalFolder));
    files.addArray (heldFilesIn (settledFolderOf (journalFolder)));
    return files;
}

// Replaces the active record with one built from the request. If the old record cannot be set
// aside, nothing is written and the old one stays.
bool EditRecoveryStore::saveRecord (const juce::File& journalFolder,
                                    const SaveRequest& request,
                                    juce::String& errorOut,
                                    juce::Time now)
{
    // Must come before the write below, which goes to the same active file and would destroy
    // another clip's unverified record.
    if (! setAsideUnverified (
            journalFolder, request.trackIndex, request.startBeats, request.lengthBeats, errorOut, now))
        return false;

    RecoveryRecord record;
    record.version = 1;
    record.sessionId = request.sessionId.isNotEmpty() ? request.sessionId : juce::String ("edit-session");
    record.lifecycleId =
        request.lifecycleId.isNotEmpty() ? request.lifecycleId : juce::String ("edit-lifecycle");
    record.projectId = request.projectId;
    record.requestId = request.operationId;
    record.operationId = request.operationId;
    record.state = request.state;
    record.trackName = request.trackName;
    record.clipName = request.clipName;
    record.timeSigNumerator = request.timeSigNumerator;
    record.timeSigDenominator = request.timeSigDenominator;

    if (clipPlaceIsKnown (request.trackIndex, request.startBeats, request.lengthBeats))
    {
        record.trackIndex = request.trackIndex;
        record.startBeats = request.startBeats;
        // readHeldRecord needs a length above 0 to accept a place, so a clip without one is stored
        // as one beat long.
        record.lengthBeats = request.lengthBeats > 0.0 ? request.lengthBeats : 1.0;
    }
    else
    {
        // Never a made-up place: a record that claimed track 1, beat 1 would hold the wrong clip
        // and release the right one.
        record.trackIndex = RecoveryRecord::unknownTrack;
        record.startBeats = -1.0;
        record.lengthBeats = 0.0;
    }

    record.setPath = request.setPath;
    record.warpRoute = request.warpRoute;
    record.preparedPath = request.preparedPath;
    record.activePath = request.preparedPath;

    // Captured once for all three fields, so they agree even if the file changes meanwhile.
    const auto preparedFacts = AudioFileFacts::capture (juce::File (request.preparedPath));
    record.prepared = preparedFacts;
    record.active = preparedFacts;
    record.source = preparedFacts;

    if (request.pendingPath.isNotEmpty())
    {
        record.pendingPath = request.pendingPath;
        record.pending = AudioFileFacts::capture (juce::File (request.pendingPath));
    }

    juce::String writeError;

    if (! RecoveryRecord::write (journalFolder.getChildFile (activeRecordName), record, writeError))
    {
        errorOut = "KIVO could not save its recovery record. " + writeError;
        return false;
    }

    return true;
}

// Makes the active file free to overwrite. With an uncertain record of track 0 at 8, length 4, a
// save for the same place leaves it to be overwritten, while a save at 16 first moves it to a held
// file. Returning true means that the write may go ahead, not that something was moved.
bool EditRecoveryStore::setAsideUnverified (const juce::File& journalFolder,
                                            int32_t trackIndex,
                                            double startBeats,
                                            double lengthBeats,
                                            juce::String& errorOut,
                                            juce::Time now)
{
    const auto active = journalFolder.getChildFile (activeRecordName);

    if (! active.existsAsFile())
        return true;

    const auto item = readHeldRecord (active);

    // A readable record that is no longer unverified may be lost to the next save, so it is not
    // held.
    if (item.standing != HeldStanding::unreadable && ! RecoveryRecord::isUnverified (item.state))
        return true;

    // Only a record known to be this clip's own may be overwritten by its next save. One that
    // cannot be read, names no place, or meets a clip of unknown place may be another clip's
    // only trace, so it is held.
    if (recordIsClipsOwn (item, trackIndex, startBeats, lengthBeats))
        return true;

    // The prefix and ".json" are what isHeldName looks for; without them the record would drop out
    // of every list.
    const auto held =
        journalFolder.getNonexistentChildFile (heldRecordPrefix + timeStamp (now), ".json", false);

    if (! active.moveFileTo (held) || active.exists())
    {
        errorOut = "KIVO could not set aside the unverified record for another clip.";
        return false;
    }

    return true;
}

// Makes the clip's record of this operation uncertain, bringing it back from settled if needed, so
// that loadOpenRecords reports it again.
bool holdClipRecord (const juce::File& journalFolder,
                     const juce::String& operationId,
                     int32_t trackIndex,
                     double startBeats,
                     juce::String& errorOut)
{
    RecoveryRecord record;
    auto file =
        EditRecoveryStore::findOperationRecord (journalFolder, operationId, trackIndex, startBeats, record);

    if (file == juce::File())
    {
        errorOut = "holdClipRecord: no record of " + operationId + " at track " + juce::String (trackIndex)
                   + " beat " + juce::String (startBeats);
        return false;
    }

    record.state = RecordState::uncertain;

    // loadOpenRecords does not look inside settled. The move comes before the write, so if the
    // write fails the record already lies among the held files, which are listed whatever their
    // state. Its name keeps the held prefix, and file now points to the new location.
    if (file.getParentDirectory() == settledFolderOf (journalFolder))
    {
        if (! moveInto (file, journalFolder, &file))
        {
            errorOut = "holdClipRecord: could not move " + file.getFileName() + " out of settled/";
            return false;
        }
    }

    return RecoveryRecord::write (file, record, errorOut);
}

// Moves the one given file to "ended/<operation>" and leaves its content alone, state included.
// Callers with several records call it once for each.
bool settleOperationRecords (const juce::File& journalFolder,
                             const juce::String& operationId,
                             const juce::File& recordFile,
                             juce::String& errorOut)
{
    const auto folder = journalFolder.getChildFile ("ended").getChildFile (operationFolderName (operationId));

    if (! folder.createDirectory().wasOk())
    {
        errorOut = "settleOperationRecords: no ended/ folder for " + operationId + "; records left in place";
        return false;
    }

    if (! moveInto (recordFile, folder))
    {
        errorOut = "settleOperationRecords: could not move " + recordFile.getFileName()
                   + " to ended/; it and the rest left in place";
        return false;
    }

    return true;
}

// Ends a single clip's record; other clips of the same operation keep theirs. settleOperation does
// the same for a whole operation.
bool settleClipRecord (const juce::File& journalFolder,
                       const juce::String& operationId,
                       int32_t trackIndex,
                       double startBeats,
                       juce::String& errorOut)
{
    RecoveryRecord record;
    const auto file =
        EditRecoveryStore::findOperationRecord (journalFolder, operationId, trackIndex, startBeats, record);

    if (file == juce::File())
    {
        errorOut = "settleClipRecord: no record of " + operationId + " at track " + juce::String (trackIndex)
                   + " beat " + juce::String (startBeats);
        return false;
    }

    return settleOperationRecords (journalFolder, operationId, file, errorOut);
}

// Ends the operation's records one by one and stops at the first failed move. countOut then holds
// the moves already made: if the second of three fails, the result is false with a count of 1.
bool EditRecoveryStore::settleOperation (const juce::File& journalFolder,
                                         const juce::String& operationId,
                                         bool finishedOnly,
                                         int& countOut,
                                         juce::String& errorOut)
{
    countOut = 0;

    if (operationId.isEmpty())
        return true;

    // The list is complete before the first move, so moving files does not disturb the loop.
    // Records that cannot be read are passed over, since their operation is unknown.
    for (const auto& file : listRecordFiles (journalFolder))
    {
        RecoveryRecord record;
        juce::String ignored;

        if (readRecord (file, record, ignored) != RecoveryRecord::valid || record.operationId != operationId)
            continue;

        // With finishedOnly, a record whose outcome is still unverified stays in place, so it
        // remains visible as open.
        if (finishedOnly && RecoveryRecord::isUnverified (record.state))
            continue;

        if (! settleOperationRecords (journalFolder, operationId, file, errorOut))
            return false;

        ++countOut;
    }

    return true;
}

// Gives the clip's record a new state, then moves it to settled when that state is no longer
// unverified. The state is saved first, so if the move fails the error is returned although the
// file already holds the new state.
bool EditRecoveryStore::moveSettledAside (const juce::File& journalFolder,
                                          int32_t trackIndex,
                                          double startBeats,
                                          RecordState newState,
                                          juce::String& errorOut)
{
    const auto file = findRecordFileForClip (journalFolder, trackIndex, startBeats);

    if (file == juce::File())
    {
        errorOut = "No KIVO record matches that clip.";
        return false;
    }

    RecoveryRecord record;

    if (readRecord (file, record, errorOut) != RecoveryRecord::valid)
        return false;

    record.state = newState;

    if (! RecoveryRecord::write (file, record, errorOut))
        return false;

    // An unverified record must stay where loadOpenRecords can find it.
    if (RecoveryRecord::isUnverified (newState))
        return true;

    const auto current = findRecordFileForClip (journalFolder, trackIndex, startBeats);

    // The active file may stay: setAsideUnverified lets the next save overwrite a record that is
    // no longer unverified. A held file must go, because loadOpenRecords lists it in any state.
    if (current == juce::File() || current.getFileName() == activeRecordName)
        return true;

    const auto settled = settledFolderOf (journalFolder);
    const auto target =
        settled.getNonexistentChildFile (current.getFileNameWithoutExtension(), ".json", false);

    // The tests run from left to right, so the folder exists before the move is tried.
    if (! settled.createDirectory().wasOk() || ! current.moveFileTo (target) || current.exists())
    {
        errorOut = "KIVO could not move a settled record aside.";
        return false;
    }

    return true;
}

// Moves every open item, unreadable records and the warped lock included, into a new folder under
// "discarded". With nothing open it succeeds, creates no folder and gives back an empty File.
bool EditRecoveryStore::releaseRecords (const juce::File& journalFolder,
                                        juce::Time time,
                                        juce::File& releaseFolderOut,
                                        juce::String& errorOut)
{
    releaseFolderOut = juce::File();
    const auto open = loadOpenRecords (journalFolder);

    if (open.empty())
        return true;

    const auto folder =
        journalFolder.getChildFile ("discarded").getNonexistentChildFile (timeStamp (time), {}, false);

    if (! folder.createDirectory().wasOk())
    {
        errorOut = "KIVO could not create the folder for released records.";
        return false;
    }

    // Set before the moves, so the caller learns where files went even when some could not be
    // moved.
    releaseFolderOut = folder;
    auto complete = true;

    // moveInto stands on the left of &&, so it runs for every item; with the operands swapped, the
    // first failure would stop the remaining moves.
    for (const auto& item : open)
        complete = moveInto (item.file, folder) && complete;

    // Reads the folder again, so an item that appeared during the moves also counts as a failure.
    if (complete && loadOpenRecords (journalFolder).empty())
        return true;

    errorOut = "Some KIVO records could not be moved; nothing was deleted.";
    return false;
}

// Finds a folder name that no open item's prepared or pending file lies under, so that new files
// do not mix with those a record still refers to. If "take" and "take-2" are both named, the
// result is "take-3". Whether the folder exists on disk is not tested.
juce::File EditRecoveryStore::folderNoOpenItemNames (const juce::File& journalFolder,
                                                     const juce::File& folder)
{
    const auto open = loadOpenRecords (journalFolder);
    const auto named = [&open] (const juce::File& candidate)
    {
        // The absolute-path test comes first because juce::File expects a full path; it also rules
        // out an empty one.
        const auto inside = [&candidate] (const juce::String& path)
        { return juce::File::isAbsolutePath (path) && juce::File (path).isAChildOf (candidate); };

        return std::any_of (open.begin(),
                            open.end(),
                            [&inside] (const HeldRecord& item)
                            { return inside (item.preparedPath) || inside (item.pendingPath); });
    };

    auto candidate = folder;

    // Ends because a path can lie under only one of these sibling folders, and the open items name
    // a finite number of paths.
    for (int n = 2; named (candidate); ++n)
        candidate = folder.getSiblingFile (folder.getFileName() + "-" + juce::String (n));

    return candidate;
}

// Asks for the operation as well as the place, because several operations can leave records for
// one clip. recordOut is written on a match alone; otherwise an empty File is returned.
juce::File EditRecoveryStore::findOperationRecord (const juce::File& journalFolder,
                                                   const juce::String& operationId,
                                                   int32_t trackIndex,
                                                   double startBeats,
                                                   RecoveryRecord& recordOut)
{
    for (const auto& file : listRecordFiles (journalFolder))
    {
        RecoveryRecord record;
        juce::String ignored;

        if (readRecord (file, record, ignored) == RecoveryRecord::valid && record.operationId == operationId
            && namesPlace (record.trackIndex, record.startBeats, trackIndex, startBeats))
        {
            recordOut = record;
            return file;
        }
    }

    return {};
}

// Takes the first record at this place whatever its operation or state, so a match in the active
// file hides held and settled ones.
juce::File EditRecoveryStore::findRecordFileForClip (const juce::File& journalFolder,
                                                     int32_t trackIndex,
                                                     double startBeats)
{
    for (const auto& file : listRecordFiles (journalFolder))
    {
        int32_t track = -1;
        double start = 0.0;

        if (readRecordPlace (file, track, start) && namesPlace (track, start, trackIndex, startBeats))
            return file;
    }

    return {};
}

// Gives a record's place, from the cache when the file looks unchanged. False means that the file
// is unreadable or names no place; that answer is not cached, so the file is read again next time.
bool EditRecoveryStore::readRecordPlace (const juce::File& recordFile,
                                         int32_t& trackIndexOut,
                                         double& startBeatsOut)
{
    // The active file is rewritten under the same path for different clips, and two writes could
    // share a time and size, so it is read each time. Other files can be rewritten with a new
    // state, but holdClipRecord and moveSettledAside keep the place.
    const auto cacheable = recordFile.getFileName() != activeRecordName;
    const auto path = recordFile.getFullPathName();
    // Taken before the file is read: if it changes in between, the entry is stored with the old
    // time and size and a later call reads the file again.
    const auto modified = recordFile.getLastModificationTime().toMilliseconds();
    const auto size = recordFile.getSize();

    if (cacheable)
    {
        const std::lock_guard<std::mutex> guard (placeCacheLock);

        if (const auto found = placeCache.find (path);
            found != placeCache.end() && found->second.modified == modified && found->second.size == size)
        {
            trackIndexOut = found->second.trackIndex;
            startBeatsOut = found->second.startBeats;
            return true;
        }
    }

    RecoveryRecord record;
    juce::String ignored;

    if (readRecord (recordFile, record, ignored) != RecoveryRecord::valid || record.placeIsUnknown())
        return false;

    trackIndexOut = record.trackIndex;
    startBeatsOut = record.startBeats;

    if (cacheable)
    {
        const std::lock_guard<std::mutex> guard (placeCacheLock);

        // Dropping everything is enough to limit the size: entries for moved files would otherwise
        // pile up, and those still needed are read again.
        if (placeCache.size() > maxCachedPlaces)
            placeCache.clear();

        placeCache[path] = { modified, size, record.trackIndex, record.startBeats };
    }

    return true;
}
} // namespace orvantide::records
