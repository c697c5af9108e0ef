#pragma once

#include "live/BridgeRecords.h"
#include "records/GroupRecord.h"
#include "records/SessionStore.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace orvantide::app
{
/** The TELVA working files of a Live list by role, so that the folder layout is decided in one
    place: the session folder of the list's session id and its lifecycle key (the Dub's
    lifecycle id, else the Guide's, else "legacy"). Dub numbers of 1 or less mean the first
    Dub. [any thread] */
namespace alignfiles
{
    juce::String lifecycleKey (const bridge::LiveSession& list);
    juce::File guideFileFor (const records::SessionStore& store, const bridge::LiveSession& list);
    juce::File dubFileFor (const records::SessionStore& store, const bridge::LiveSession& list);
    juce::File
    alignDubFile (const records::SessionStore& store, const bridge::LiveSession& list, int dubNumber);
    juce::File alignSessionRecoveryFile (const records::SessionStore& store, const bridge::LiveSession& list);
    juce::File
    alignRecoveryFile (const records::SessionStore& store, const bridge::LiveSession& list, int dubNumber);
    juce::File alignGroupFile (const records::SessionStore& store, const bridge::LiveSession& list);

    /** The Dub's clip name, else "Dub " + its number. */
    juce::String dubDisplayName (const bridge::LiveSession& list, int dubNumber);
} // namespace alignfiles

/** The group record of a multi-Dub TELVA Apply or Revert and the group in flight, which Live's
    side may stop part of the way. Write failures latch TELVA recovery as uncertain, which
    blocks further TELVA changes until a restart; audio files are never touched here.
    [message thread, TELVA's jobs; the pending group under its own lock] */
class AlignGroupRecords final
{
public:
    /** The group in flight: set by the TELVA workflow when it sends the group to Live. */
    struct PendingGroup
    {
        juce::String operationId;
        bool revert = false;
        std::vector<records::GroupMember> members;
        int stoppedAt = 0; // index of the member at which Live's side stopped
    };

    /** markUncertain latches TELVA recovery as uncertain; appendLog adds to the runtime log. */
    AlignGroupRecords (const records::SessionStore& store,
                       std::function<void()> markUncertain,
                       std::function<void (const juce::String&)> appendLog);

    /** Writes the group record (pending) and every member's recovery record before the group
        is sent to Live; false with the writer's text when that failed. */
    bool writeGroupRecord (const bridge::LiveSession& list,
                           const juce::String& operationId,
                           bool revert,
                           const std::vector<records::GroupMember>& members,
                           juce::String& errorOut);

    void setPendingGroup (PendingGroup group);
    void setStoppedMember (int index);
    bool hasPendingGroup() const;

    /** Live's side stopped the group part of the way (or did not answer): the members after the
        stop go back to their earlier records and the group record is written "partial", or
        "uncertain" when asked or when that failed. Nothing without a pending group. Also known
        as the description of a group's result. */
    void settleStoppedAlignGroup (const bridge::LiveSession& list, bool uncertain);
    void describeAlignGroupResult (const bridge::LiveSession& list, bool uncertain)
    {
        settleStoppedAlignGroup (list, uncertain);
    }

private:
    const records::SessionStore& store;
    std::function<void()> markUncertain;
    std::function<void (const juce::String&)> appendLog;

    mutable std::mutex groupLock;
    std::optional<PendingGroup> pending; // guarded by groupLock
};
} // namespace orvantide::app
