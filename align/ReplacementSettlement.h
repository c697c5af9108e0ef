#pragma once

#include "align/AlignRun.h"
#include "align/AlignerControl.h"
#include "align/AlignmentEngineAdapter.h"
#include "align/ReplacementAwait.h"
#include "align/ReplacementVerdict.h"
#include "align/TelvaLifecycle.h"
#include "align/TelvaReports.h"
#include "align/TelvaWorkingAudio.h"
#include "live/LiveBridgeServer.h"
#include "live/ReplacementFinalization.h"
#include "records/AlignOperationGate.h"
#include "records/GroupRecord.h"
#include "records/SessionStore.h"
#include "records/SetMemory.h"

#include <mutex>
#include <optional>
#include <vector>

namespace orvantide::align
{
/** Acts on what Live answers to TELVA's Apply and Revert: the Dub's recovery record written in
    its new state, the group of several Dubs Live reports one by one (group.json and its
    members), the operation gate ended, recovery marked uncertain when the disk no longer says
    what Live plays, and the answer's words. Also settles, at a list change, the records an
    earlier run left unsettled. ReplacementVerdict says what an answer means; this class reads
    the files it needs and does what the verdict says. [message thread] unless said otherwise. */
class ReplacementSettlement
{
public:
    /** What the settlement uses; each outlives it. */
    struct Services
    {
        TelvaReports& reports;
        /** Hides the aligner plug-in's editor after a verified result. */
        AlignerControl& aligner;
        ReplacementAwait& replacements;
        TelvaLifecycle& lifecycle;
        /** The recovery-uncertain latch. */
        AlignRun& run;
        /** The Dub tracks remembered for the Guide's track of a Set after an Apply. */
        records::SetMemory& setMemory;
        records::AlignOperationGate& gate;
        const records::SessionStore& store;
        live::LiveBridgeServer& bridge;
        TelvaWorkingAudio& working;
    };

    explicit ReplacementSettlement (Services services);

    //==============================================================================
    // Live's answer

    /** Settles Live's answer to the running Apply or Revert of one Dub (or of a group's next
        member) and fills the reply; true when Live plays what it was asked to. The aligner's
        clips are released once the operation verified. */
    bool finishReplacementResult (const bridge::CommandRequest& request,
                                  const bridge::LiveSession& list,
                                  bool revert,
                                  bridge::CommandResponse& reply,
                                  AlignmentEngineAdapter* aligner);

    /** What the files on disk say about the record's files and the clip Live reports. */
    static ReplacementVerdict::Files observeFiles (const records::RecoveryRecord& record,
                                                   const bridge::CommandRequest& answer);

    /** The last TELVA request whose result was settled. */
    const juce::String& lastSettledRequestId() const { return lastRequestId; }

    //==============================================================================
    // The group

    /** Writes group.json in state "pending" with its members' new records, so that either
        every member's record is written or none is; the group then awaits Live's answers.
        cleanedUp is false when a failed write could not put the disk back as it was. */
    bool beginGroup (const bridge::LiveSession& list,
                     const juce::String& operationId,
                     bool revert,
                     const juce::String& lifecycleId,
                     const juce::String& projectPath,
                     const std::vector<records::GroupMember>& members,
                     juce::String& errorOut,
                     bool& cleanedUp);

    /** The Dub of the running group Live reports next for the operation, or 0. [any thread] */
    int groupMemberForOperation (const juce::String& operationId);

    /** Writes the group's summary in that state and drops the group; members Live has not
        reported go back to what they were. [any thread] */
    void endGroup (const juce::String& state);

    //==============================================================================
    // Records left unsettled

    /** Settles from the Dubs of a list, as Live reports them now, the records that an Apply or
        Revert left unsettled (the program ended, or gave up waiting, before Live's answer was
        settled), and then their group. A record that cannot be settled is left as it was. Runs
        while a list change holds the gate, so no operation of this run holds such a record. */
    void settleUnfinishedRecords (const bridge::LiveSession& list);

    /** After a preparation made the working Guide again from Live's Guide clip, the settled
        records of the lifecycle that name it take its new facts: the Guide was set again, so
        it is the one the next Align and Apply work with. */
    void followRemadeWorkingGuide (const bridge::LiveSession& list);

private:
    /** The one Apply or Revert of several Dubs whose results Live reports one by one. */
    struct PendingGroup
    {
        juce::String operationId;
        bool revert = false;
        juce::String lifecycleId;
        juce::String projectPath;
        juce::File groupFile;
        std::vector<records::GroupMember> members;
        size_t cursor = 0;
    };

    /** One answer being settled. */
    struct Answer
    {
        const bridge::CommandRequest& request;
        const bridge::LiveSession& list;
        bool revert;
        bridge::CommandResponse& reply;
        ReplacementVerdict::Position position;
        juce::String groupLifecycle;
        juce::File file;
        records::RecoveryRecord record;
    };

    bool checkOperationActive (const Answer& answer);
    void findPosition (Answer& answer);
    bool readRecord (Answer& answer);
    bool writeRecord (Answer& answer);
    void finishOperation (Answer& answer);
    bool settleVerified (Answer& answer,
                         const ReplacementVerdict::Verdict& verdict,
                         AlignmentEngineAdapter* aligner);
    bool settleNextMember (Answer& answer, const ReplacementVerdict::Verdict& verdict);
    void endVerifiedGroup (Answer& answer);
    bool settleLeftAsItWas (Answer& answer, const ReplacementVerdict::Verdict& verdict);
    bool settleUnverified (Answer& answer,
                           const ReplacementVerdict::Verdict& verdict,
                           const live::ReplacementExpectation& expected);
    void settleUnfinishedGroup (const bridge::LiveSession& list);
    juce::File groupFileOf (const bridge::LiveSession& list) const;

    Services services;

    juce::String lastRequestId;

    std::mutex groupLock;
    std::optional<PendingGroup> pendingGroup;

    JUCE_DECLARE_NON_COPYABLE (ReplacementSettlement)
};
} // namespace orvantide::align
