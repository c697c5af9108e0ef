#pragma once

#include "records/RecoveryRecord.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::records
{
/** The journal's own words for an open item, apart from a record's state: a record that could be
    read, one that could not ("unreadable"), the warped-preparation lock ("warped"), and the
    placeholder that holds every clip while a change of this run went unrecorded
    ("unverified-this-run"). */
enum class HeldStanding
{
    readable,
    unreadable,
    warped,
    unverifiedThisRun
};

/** One open item of the KIVO recovery journal: a record that still holds its clip, or the lock
    of a warped-clip preparation whose outcome is uncertain. */
struct HeldRecord
{
    enum Kind
    {
        record = 0,
        warpedLock = 1
    };

    int32_t kind = record;
    juce::File file;
    /** The item names a clip place (track, start and a length). */
    bool hasClip = false;
    int32_t trackIndex = -1;
    double startBeats = 0.0;
    /** 0 when the item has none. */
    double lengthBeats = 0.0;
    /** A readable record, or the journal's word for an item that is none. */
    HeldStanding standing = HeldStanding::readable;
    /** The state of a readable record; unknown for the other two. */
    RecordState state = RecordState::unknown;
    /** The record's prepared path; for the lock its "originalSourcePath". */
    juce::String preparedPath;
    juce::String pendingPath;
    juce::String operationId;
    juce::String clipName;
    /** Filled only from the lock. */
    juce::String trackName;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
};

/** One Apply record of a Live Set. */
struct SetCommitRecord
{
    juce::String operationId;
    RecordState state = RecordState::unknown;
    juce::String trackName;
    juce::String clipName;
    juce::String setPath;
    juce::String warpRoute;
    int32_t trackIndex = -1;
    double startBeats = 0.0;
    double lengthBeats = 0.0;
    juce::String preparedPath;
    juce::String pendingPath;
    /** No record of the same operation in the list is "pendingCommit" or "committed". */
    bool allUncertain = false;
};

/** The KIVO recovery journal: one recovery record per clip that KIVO is changing or has
    changed, in the journal folder ("sessions/edit" under the data root), whose place there
    tells its standing:

    - "edit-recovery.json", the active record: the clip the latest Apply or Revert started on;
    - "edit-recovery-held-<time stamp>.json", held: an earlier record set aside unverified so
      that another clip could be changed;
    - "settled/": held records whose clip reached a final state;
    - "ended/<operation>/": records of finished operations;
    - "discarded/<time stamp>/": what the user released;
    - "warped-prep-uncertain.lock": a warped-clip preparation left uncertain (written by the KIVO
      workflow, read here as one more open item).

    Records only ever move by renames within the data root or are rewritten whole; nothing here
    deletes one, and an unverified record of another clip, or one that cannot be read, is held
    rather than overwritten. A clip whose place is unknown is recorded as such (see
    RecoveryRecord::Place) and then holds every clip until it is cleared.

    The operations take no lock of their own: callers never run two on one journal folder at the
    same time. They run on the caller's thread. Texts that begin with an operation's name and a
    colon are for the logs; texts that begin with "KIVO" are shown to the user. */
class EditRecoveryStore
{
public:
    /** What the caller gives saveRecord. */
    struct SaveRequest
    {
        juce::String sessionId, lifecycleId, projectId, operationId;
        RecordState state = RecordState::unknown;
        juce::String trackName, clipName;
        int32_t timeSigNumerator = 0;
        int32_t timeSigDenominator = 0;
        int32_t trackIndex = -1;
        double startBeats = 0.0;
        double lengthBeats = 0.0;
        juce::String preparedPath, pendingPath, setPath, warpRoute;
    };

    static constexpr const char* activeRecordName = "edit-recovery.json";
    static constexpr const char* heldRecordPrefix = "edit-recovery-held-";
    static constexpr const char* warpedLockName = "warped-prep-uncertain.lock";

    //==============================================================================
    // Journal operations

    /** The record files: the active one when it exists, then the held ones of the journal
        folder, then those in "settled". */
    static juce::Array<juce::File> listRecordFiles (const juce::File& journalFolder);

    /** Sets another clip's unverified record aside, then writes this clip's record as the
        active one. */
    static bool saveRecord (const juce::File& journalFolder,
                            const SaveRequest& request,
                            juce::String& errorOut,
                            juce::Time now = juce::Time::getCurrentTime());

    /** Moves an active record that is unreadable, uncertain or pending to a held file, unless it
        is known to be this clip's own (both places known and overlapping). */
    static bool setAsideUnverified (const juce::File& journalFolder,
                                    int32_t trackIndex,
                                    double startBeats,
                                    double lengthBeats,
                                    juce::String& errorOut,
                                    juce::Time now = juce::Time::getCurrentTime());

    /** Ends every valid record of the operation; with finishedOnly, pending and uncertain ones
        stay. The first failure stops the walk. */
    static bool settleOperation (const juce::File& journalFolder,
                                 const juce::String& operationId,
                                 bool finishedOnly,
                                 int& countOut,
                                 juce::String& errorOut);

    /** Rewrites the state of the clip's record; a final state moves a held record into "settled". */
    static bool moveSettledAside (const juce::File& journalFolder,
                                  int32_t trackIndex,
                                  double startBeats,
                                  RecordState newState,
                                  juce::String& errorOut);

    /** Moves every open item into a new "discarded/<time stamp>" folder (the folder goes to
        releaseFolderOut; empty when nothing was open). Deletes nothing. */
    static bool releaseRecords (const juce::File& journalFolder,
                                juce::Time time,
                                juce::File& releaseFolderOut,
                                juce::String& errorOut);

    /** The first valid record file of the operation that names the place, or an empty file. */
    static juce::File findOperationRecord (const juce::File& journalFolder,
                                           const juce::String& operationId,
                                           int32_t trackIndex,
                                           double startBeats,
                                           RecoveryRecord& recordOut);

    /** The first record file (active, held, settled; each sorted by path ignoring case) that
        names the place, whatever its operation, or an empty file. */
    static juce::File
    findRecordFileForClip (const juce::File& journalFolder, int32_t trackIndex, double startBeats);

    /** The track index and start of a valid record that names a place; false otherwise. Held and
        settled files are remembered by time and size, so an unchanged file is read only once.
        [any thread] */
    static bool readRecordPlace (const juce::File& recordFile, int32_t& trackIndexOut, double& startBeatsOut);

    /** A journal record file read as the journal trusts it: any valid record, including one
        whose clip place is unknown. */
    static int readRecord (const juce::File& recordFile, RecoveryRecord& recordOut, juce::String& errorOut);

    //==============================================================================
    // Queries and texts (read only)

    /** The open items: the active record while unreadable, uncertain or pending, every held
        record of the journal folder, and the warped-preparation lock. */
    static std::vector<HeldRecord> loadOpenRecords (const juce::File& journalFolder);

    static HeldRecord readHeldRecord (const juce::File& recordFile);
    static HeldRecord readWarpedLock (const juce::File& lockFile);

    /** The session folder, or, when an open item names a file inside it (its prepared original
        or its replacement), the first of "<folder>-2", "<folder>-3", ... that none names: a new
        session never writes over a file that a held record points the user to. */
    static juce::File folderNoOpenItemNames (const juce::File& journalFolder, const juce::File& folder);

    /** Whether an open item may hold the asked clip; an item or a clip without a place counts
        as a match, so an item whose clip is unknown holds every clip. */
    static bool
    recordMatchesClip (const HeldRecord& item, int32_t trackIndex, double startBeats, double lengthBeats);

    /** Both sides name a place and they overlap: the item is that clip's own. */
    static bool
    recordIsClipsOwn (const HeldRecord& item, int32_t trackIndex, double startBeats, double lengthBeats);

    /** "bar.beat" (both from 1), or empty for an unusable signature or position. */
    static juce::String formatBarBeat (double beats, int32_t numerator, int32_t denominator);

    /** The clip's name with its track and bar, as the user sees it. */
    static juce::String describeClipPlace (const juce::String& clipName,
                                           const juce::String& trackName,
                                           int32_t trackIndex,
                                           double startBeats,
                                           int32_t numerator,
                                           int32_t denominator,
                                           bool precise);

    /** One user line about an open item. */
    static juce::String describeHeldRecord (const HeldRecord& item);

    /** User lines for many items: items of one kind on one track share a line. */
    static juce::StringArray summariseHeldRecords (const std::vector<HeldRecord>& items);

    /** The number of Apply operations of an unsaved Set still pending. */
    static int countUnsavedCommits (const juce::File& journalFolder);

    /** The Apply records (pending, committed or uncertain) of one saved Live Set, sorted. */
    static std::vector<SetCommitRecord> commitRecordsForSet (const juce::File& journalFolder,
                                                             const juce::String& setPath);
};

/** Marks the operation's record of a clip "uncertain" again and brings it back from "settled". */
bool holdClipRecord (const juce::File& journalFolder,
                     const juce::String& operationId,
                     int32_t trackIndex,
                     double startBeats,
                     juce::String& errorOut);

/** Ends the operation's record of a clip. */
bool settleClipRecord (const juce::File& journalFolder,
                       const juce::String& operationId,
                       int32_t trackIndex,
                       double startBeats,
                       juce::String& errorOut);

/** Moves one record file into "ended/<operation>" under its own name (next free name). */
bool settleOperationRecords (const juce::File& journalFolder,
                             const juce::String& operationId,
                             const juce::File& recordFile,
                             juce::String& errorOut);
} // namespace orvantide::records
