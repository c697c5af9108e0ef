#pragma once

#include "live/BridgeRecords.h"
#include "records/RecoveryRecord.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace orvantide::align
{
/** What Live's answer to an Apply or Revert of one Dub means: from the Dub's recovery record,
    the answer with the clip Live reports, and what the files on disk were found to say, the
    outcome, the record's new state, the file Live now plays and the words the answer gets.
    Pure: it reads no file and changes nothing; ReplacementSettlement gathers the file facts and
    acts on the verdict. [any thread] */
class ReplacementVerdict
{
public:
    enum class Outcome
    {
        /** Live plays the new file: the operation is done (its only or last Dub). */
        verified,
        /** A Dub of a group plays its new file; Live reports the next Dub now. */
        memberVerified,
        /** Live left the clip as it was. */
        leftAsItWas,
        /** The group stopped at its first Dub before it changed any clip. */
        stoppedBeforeChange,
        /** The group stopped after some of its Dubs went in (or back); this one was left. */
        partial,
        /** Live put the protected original back. */
        recovered,
        /** Nothing verifies: what Live plays is not known. */
        uncertain
    };

    /** Where the answer stands in its operation: the Dub of a group (0 for a single Dub), the
        number of group members Live reported before it and the group's size. */
    struct Position
    {
        int member = 0;
        size_t cursor = 0;
        size_t count = 0;
    };

    /** What the files on disk said when the answer came. */
    struct Files
    {
        /** The clip plays the pending file, and that file still matches its facts. */
        bool clipPlaysPending = false;
        bool pendingIntact = false;
        /** Live plays a copy of the pending file under its own path (the clip's liveFilePath):
            its facts, when the copy reads complete. */
        std::optional<records::AudioFileFacts> liveCopy;
        /** The facts of the file the clip plays, when it reads complete. */
        std::optional<records::AudioFileFacts> clipFile;
        /** The clip plays the active file, and that file still matches its facts. */
        bool clipPlaysActive = false;
        bool activeIntact = false;
        /** The clip plays the file it had when the Dub was added. */
        bool clipPlaysAddedClip = false;
        /** The clip plays the protected original, and that file still matches its facts. */
        bool clipPlaysPrepared = false;
        bool preparedIntact = false;
        /** The record's active file is its protected original. */
        bool activeIsPrepared = false;
    };

    struct Verdict
    {
        Outcome outcome = Outcome::uncertain;
        /** The record's new state: committed, reverted, prepared, recovered or uncertain. */
        records::RecordState state = records::RecordState::uncertain;
        /** The file Live plays now and its facts, when the verdict settles it (verified, recovered). */
        juce::String activePath;
        records::AudioFileFacts active;
        /** The answer's message when verified, else its error. */
        juce::String text;
        /** The answer's state word, where it has one: the record's state when verified,
            "unchanged" or "partial" when the group stopped. */
        juce::String answerState;
    };

    static Verdict judge (const records::RecoveryRecord& record,
                          const bridge::CommandRequest& answer,
                          const bridge::LiveSession& list,
                          bool revert,
                          const Position& position,
                          const Files& files);

    /** The Dub that stopped a group before any clip changed (1 when Live named none). */
    static int stoppingDub (const bridge::CommandRequest& answer, const bridge::LiveSession& list);

    /** True for the outcomes that end the operation with the file Live now plays settled. */
    static bool isVerified (Outcome outcome)
    {
        return outcome == Outcome::verified || outcome == Outcome::memberVerified;
    }

private:
    static std::optional<Verdict> verified (const records::RecoveryRecord& record,
                                            const bridge::CommandRequest& answer,
                                            bool revert,
                                            const Position& position,
                                            const Files& files);
    static std::optional<Verdict> leftAsItWas (const records::RecoveryRecord& record,
                                               const bridge::CommandRequest& answer,
                                               const bridge::LiveSession& list,
                                               bool revert,
                                               const Position& position,
                                               const Files& files);
    static Verdict notVerified (const records::RecoveryRecord& record,
                                const bridge::CommandRequest& answer,
                                const bridge::LiveSession& list,
                                bool revert,
                                const Position& position,
                                const Files& files);
};
} // namespace orvantide::align
