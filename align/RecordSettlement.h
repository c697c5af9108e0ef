#pragma once

#include "records/LiveClip.h"
#include "records/RecoveryRecord.h"

#include <juce_core/juce_core.h>

namespace orvantide::align
{
/** What a Dub clip as Live reports it and the files on disk say about the Dub's recovery record:
    the clip and file checks of Live's answer to an Apply or Revert, and the verdict on a record
    that an Apply or Revert left unsettled because the program ended (or gave up waiting) before
    Live's answer was settled. The verdict only reads files; acting on it is the caller's.
    [any thread] */
class RecordSettlement
{
public:
    /** Both texts name the same file on disk (neither is empty). */
    static bool sameFile (const juce::String& a, const juce::String& b);

    /** The clip sits where the record put it: the same track, an Arrangement clip, its start
        within 0.08 beat and its length within 0.2 beat. Strict, with a captured snapshot, also
        compares the name, gain, colour, mute and pitch with the snapshot. */
    static bool
    clipMatchesRecord (const records::RecoveryRecord& record, const bridge::LiveClip& clip, bool strict);

    /** The clip plays the file at the path, matches the record strictly, and the file still
        matches the facts. */
    static bool liveClipPlaysExpectedFile (const records::RecoveryRecord& record,
                                           const bridge::LiveClip& clip,
                                           const juce::String& path,
                                           const records::AudioFileFacts& facts);

    /** "pendingCommit", "pendingRevert" or "uncertain": what Live plays was never settled. */
    static bool isUnsettled (records::RecordState state);

    /** A verdict on an unsettled record. */
    struct Verdict
    {
        /** The record could be settled: `record` holds its new state. */
        bool settled = false;
        records::RecoveryRecord record;
        /** What Live plays, or why that cannot be told, in words for the runtime log. */
        juce::String reason;
    };

    /** Settles an unsettled record from the Dub clip as Live reports it now. The clip must sit
        where the record put it; then the file it plays decides, when that file still matches
        the facts the record signed: the pending file (an Apply's aligned Dub or a Revert's
        copy) settles the operation as done ("committed", "reverted"); the file it played
        before settles it as left as it was ("reverted", "prepared" or "committed", as the
        active file says); the protected copy settles it as "recovered". The pending file and
        facts are cleared, every other field and every file is kept. Anything else is not
        settled and the record is returned as it was. */
    static Verdict settle (const records::RecoveryRecord& record, const bridge::LiveClip& clip);

    /** The state a record gets when Live left its clip on the active file. */
    static records::RecordState stateLeftAsItWas (const records::RecoveryRecord& record);

    /** The same, told whether the active file is the protected original. [pure] */
    static records::RecordState stateLeftAsItWas (const records::RecoveryRecord& record,
                                                  bool activeIsPrepared);
};
} // namespace orvantide::align
