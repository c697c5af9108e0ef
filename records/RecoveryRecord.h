#pragma once

#include "records/AudioFileFacts.h"
#include "records/LiveClip.h"

#include <juce_core/juce_core.h>

namespace orvantide::records
{
/** Where a recovery record stands. The stored word of each is its name ("pendingCommit", ...);
    only RecoveryRecord turns words into states and back. unknown is any other word, the empty
    one included: the record keeps that word (RecoveryRecord::unknownStateWord) and writes it back
    as it was, so a record from a newer build never loses its state. */
enum class RecordState
{
    prepared,
    pendingCommit,
    committed,
    pendingRevert,
    reverted,
    recovered,
    uncertain,
    unknown
};

/** What the program will do, or did, to one clip in Live, written to disk before Live is changed
    so that after a crash, a timeout or a restart the clip can be brought to a known state.
    "recovery.json" of a TELVA session or Dub folder, and each record file of the KIVO journal.

    One JSON object on one line followed by "\r\n", moved into place only once it was written
    whole, so a failed or interrupted write leaves the previous record as it was. The reader
    refuses anything it cannot trust with one user-ready sentence per cause.
*/
struct RecoveryRecord
{
    enum ParseResult
    {
        valid = 0,
        noFile = 1,
        invalid = 2
    };

    int32_t version = 1;
    juce::String sessionId;
    juce::String lifecycleId;
    juce::String projectId;
    juce::String requestId;
    juce::String operationId;
    /** A record that was never given a state is unknown with an empty word, and writes "". */
    RecordState state = RecordState::unknown;
    /** The stored word of an unknown state; ignored for every other state. */
    juce::String unknownStateWord;
    juce::String preparedPath;
    juce::String activePath;
    juce::String pendingPath;
    juce::String guidePath;
    juce::String trackName;
    int32_t trackIndex = -1;
    double startBeats = 0.0;
    double lengthBeats = 0.0;
    juce::String clipName;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
    juce::String setPath;
    juce::String warpRoute;
    bridge::LiveClip clipSnapshot;
    AudioFileFacts prepared;
    AudioFileFacts active;
    AudioFileFacts pending;
    AudioFileFacts source;
    AudioFileFacts guide;

    /** Whether a record must name its clip's place. The KIVO journal also keeps records whose
        clip place was unknown when they were saved: they carry the track index unknownTrack
        (and start -1, length 0), so they never claim a place they do not have. */
    enum class Place
    {
        required,
        mayBeUnknown
    };

    static constexpr int32_t unknownTrack = -1;

    /** Reads and checks a record file: 0 valid, 1 no file, 2 invalid (with the reason). */
    static int parse (const juce::File& file,
                      RecoveryRecord& recordOut,
                      juce::String& errorOut,
                      Place place = Place::required);

    /** The record names no clip place (track index unknownTrack). */
    bool placeIsUnknown() const noexcept { return trackIndex == unknownTrack; }

    /** Writes any record as it is (the reader decides what it trusts). */
    static bool write (const juce::File& file, const RecoveryRecord& record, juce::String& errorOut);

    /** Finds the valid record of one operation among the session folders of the "sessions" folder. */
    static bool checkOperation (const juce::File& sessionsFolder,
                                const juce::String& sessionId,
                                const juce::String& operationId,
                                RecoveryRecord& recordOut,
                                juce::File& fileOut,
                                juce::String& errorOut);

    /** The state words a record may hold. */
    static const juce::StringArray& stateWords();

    /** The state a stored word names; unknown for any other word. */
    static RecordState stateOf (const juce::String& word);

    /** The stored word of a known state; empty for unknown. */
    static juce::String wordOf (RecordState state);

    /** The word this record stores for its state: its known word, or the unknown word it keeps. */
    juce::String stateWord() const;

    /** Sets the state from a stored word, keeping an unknown word as it is. */
    void setStateWord (const juce::String& word);

    /** An Apply or a Revert was sent and its outcome is not yet known. */
    static bool isPending (RecordState state) noexcept
    {
        return state == RecordState::pendingCommit || state == RecordState::pendingRevert;
    }

    /** The clip's outcome is not verified: pending, or uncertain. */
    static bool isUnverified (RecordState state) noexcept
    {
        return isPending (state) || state == RecordState::uncertain;
    }
};

/** The one-line JSON text of a record, without its line end. */
juce::String recoveryRecordToJson (const RecoveryRecord& record);
} // namespace orvantide::records
