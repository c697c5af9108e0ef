/*
 * Decides where the working files of a Live list lie and keeps the on-disk record of a multi-Dub
 * group in step with what happened to it. A group is first recorded through writeGroupRecord(),
 * then held as the pending group while it is in flight, with setStoppedMember() noting how far it
 * came. settleStoppedAlignGroup() takes that pending group out, rolls back the members after the
 * stop and rewrites the group record. The lock covers only the pending group, not the file work.
 */
#include "app/telva/AlignGroupRecords.h"

using namespace orvantide::records;

namespace orvantide::app
{
namespace alignfiles
{
    // The path helpers below all depend on this key, so a list whose Dub gains a lifecycle id
    // moves to other files than those used under the Guide's id.
    juce::String lifecycleKey (const bridge::LiveSession& list)
    {
        if (list.dub.lifecycleId.isNotEmpty())
            return list.dub.lifecycleId;

        if (list.guide.lifecycleId.isNotEmpty())
            return list.guide.lifecycleId;

        return "legacy";
    }

    juce::File guideFileFor (const SessionStore& store, const bridge::LiveSession& list)
    {
        return store.guideFile (list.sessionId, lifecycleKey (list));
    }

    juce::File dubFileFor (const SessionStore& store, const bridge::LiveSession& list)
    {
        return store.dubFile (list.sessionId, lifecycleKey (list));
    }

    juce::File alignDubFile (const SessionStore& store, const bridge::LiveSession& list, int dubNumber)
    {
        return store.dubFolder (list.sessionId, lifecycleKey (list), dubNumber).getChildFile ("dub.wav");
    }

    juce::File alignSessionRecoveryFile (const SessionStore& store, const bridge::LiveSession& list)
    {
        return store.recoveryFile (list.sessionId, lifecycleKey (list));
    }

    juce::File alignRecoveryFile (const SessionStore& store, const bridge::LiveSession& list, int dubNumber)
    {
        return store.dubFolder (list.sessionId, lifecycleKey (list), dubNumber)
            .getChildFile ("recovery.json");
    }

    juce::File alignGroupFile (const SessionStore& store, const bridge::LiveSession& list)
    {
        // Derived from the session recovery file, so the group record follows it wherever the
        // store puts it.
        return alignSessionRecoveryFile (store, list).getSiblingFile ("group.json");
    }

    juce::String dubDisplayName (const bridge::LiveSession& list, int dubNumber)
    {
        juce::String name;

        // Number 1 is list.dub, 2 is extraDubs[0] and 3 is extraDubs[1]. The cast is reached only
        // from 2 upwards, so the index cannot wrap. A number past the end leaves the name empty
        // and gives, say, "Dub 5".
        if (dubNumber <= 1)
            name = list.dub.name;
        else if ((size_t) (dubNumber - 2) < list.extraDubs.size())
            name = list.extraDubs[(size_t) (dubNumber - 2)].name;

        return name.isNotEmpty() ? name : "Dub " + juce::String (dubNumber);
    }
} // namespace alignfiles

// The store is kept by reference and must outlive this object. Either callback may be empty, as
// each is tested before it is called.
AlignGroupRecords::AlignGroupRecords (const SessionStore& sessionStore,
                                      std::function<void()> latchUncertain,
                                      std::function<void (const juce::String&)> logAppender)
    : store (sessionStore)
    , markUncertain (std::move (latchUncertain))
    , appendLog (std::move (logAppender))
{
}

namespace
{
    // Leaves the state at the record's default; settleStoppedAlignGroup() sets it before writing
    // its own version.
    GroupRecord groupRecordFor (const bridge::LiveSession& list,
                                const juce::String& operationId,
                                bool revert,
                                const std::vector<GroupMember>& members)
    {
        GroupRecord record;
        record.version = 1;
        record.sessionId = list.sessionId;
        record.lifecycleId = alignfiles::lifecycleKey (list);
        record.operationId = operationId;
        record.kind = revert ? "revert" : "commit";

        for (const auto& member : members)
            record.members.push_back (member.dubNumber);

        return record;
    }
} // namespace

bool AlignGroupRecords::writeGroupRecord (const bridge::LiveSession& list,
                                          const juce::String& operationId,
                                          bool revert,
                                          const std::vector<GroupMember>& members,
                                          juce::String& errorOut)
{
    bool cleanedUp = true;

    if (GroupRecord::writeWithMembers (alignfiles::alignGroupFile (store, list),
                                       groupRecordFor (list, operationId, revert, members),
                                       members,
                                       errorOut,
                                       cleanedUp))
        return true;

    // A failed write that was cleaned up is an ordinary error for the caller. Only leftovers make
    // the recovery state doubtful enough to latch.
    if (! cleanedUp && markUncertain)
        markUncertain();

    return false;
}

void AlignGroupRecords::setPendingGroup (PendingGroup group)
{
    const std::scoped_lock guard (groupLock);
    pending = std::move (group);
}

void AlignGroupRecords::setStoppedMember (int index)
{
    const std::scoped_lock guard (groupLock);
    // Without a pending group the index is dropped, so a stop that arrives after settling has no
    // effect.
    if (pending.has_value())
        pending->stoppedAt = index;
}

bool AlignGroupRecords::hasPendingGroup() const
{
    const std::scoped_lock guard (groupLock);
    return pending.has_value();
}

void AlignGroupRecords::settleStoppedAlignGroup (const bridge::LiveSession& list, bool uncertain)
{
    // Swapping the group out under the lock lets only one caller settle it. The file work and
    // callbacks then run unlocked, so a callback may use this class without deadlocking on the
    // non-recursive mutex.
    std::optional<PendingGroup> group;
    {
        const std::scoped_lock guard (groupLock);
        group.swap (pending);
    }

    if (! group.has_value())
        return;

    juce::String rollBackError, writeError;
    // With three members and stoppedAt 1, the rollback starts at index 2 and the log says "1 of 3
    // verified".
    const bool restored = GroupRecord::rollBackMembers (group->members, group->stoppedAt + 1, rollBackError);

    auto record = groupRecordFor (list, group->operationId, group->revert, group->members);
    // "partial" needs both a caller who is certain and a complete rollback.
    record.state = ! uncertain && restored ? "partial" : "uncertain";
    const bool written = GroupRecord::write (alignfiles::alignGroupFile (store, list), record, writeError);

    // The caller's uncertain flag alone does not latch here; it only changes the recorded state.
    if ((! written || ! restored) && markUncertain)
        markUncertain();

    // The index is stored unchecked, so it is tested before use. A negative one becomes a huge
    // size_t and fails the test too.
    const auto stoppedDub = (size_t) group->stoppedAt < group->members.size()
                                ? group->members[(size_t) group->stoppedAt].dubNumber
                                : 0;

    if (appendLog)
        appendLog ("\n\nLive bridge: group " + record.kind + " stopped at "
                   + alignfiles::dubDisplayName (list, stoppedDub) + " (" + juce::String (group->stoppedAt)
                   + " of " + juce::String ((int) group->members.size()) + " verified); group record "
                   + record.state + ".");
}
} // namespace orvantide::app
