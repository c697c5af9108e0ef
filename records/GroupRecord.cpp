/*
 * Keeps a small JSON file that lists the Dubs one commit or revert touches, and moves the members'
 * recovery records forward or back with it. Reading checks the version, the words used for kind
 * and state, and the member list before it reports valid. The group write puts the file on disk as
 * "pending" before the first member record changes, so an interruption leaves a list of what was
 * under way. Rolling back takes the same member list and works on the member records alone; the
 * group file is not touched there. Nothing is remembered between calls except what is on disk.
 */
#include "records/GroupRecord.h"

#include "records/FileReplacement.h"
#include "records/RecordJson.h"
#include "shared/TestStopPoint.h"

#include <algorithm>

namespace orvantide::records
{
namespace
{
    // Both ends are included: 1 and 99 pass, 0 and 100 are refused.
    constexpr int32_t lowestDubNumber = 1;
    constexpr int32_t highestDubNumber = 99;

    // Returns the code as well as setting the text, so a failed check in read can leave with one
    // statement. Fields already copied into the record stay as they are.
    int refuse (juce::String& errorOut, const juce::String& reason)
    {
        errorOut = reason;
        return RecoveryRecord::invalid;
    }

    bool isKnownKind (const juce::String& kind) { return kind == "commit" || kind == "revert"; }

    bool isKnownState (const juce::String& state)
    {
        return state == "pending" || state == "complete" || state == "partial" || state == "uncertain";
    }

    // Full paths are compared only when both texts are absolute, since juce::File expects an
    // absolute path. Otherwise the plain texts are compared. Case is ignored on every platform, so
    // a doubtful match counts as the same file, which keeps it from being deleted below.
    bool sameFileIgnoringCase (const juce::String& a, const juce::String& b)
    {
        if (a.isEmpty() || b.isEmpty() || ! juce::File::isAbsolutePath (a)
            || ! juce::File::isAbsolutePath (b))
            return a.equalsIgnoreCase (b);

        return juce::File (a).getFullPathName().equalsIgnoreCase (juce::File (b).getFullPathName());
    }

    /** The pending render of a member, when it is a file of its own that may go. */
    std::optional<juce::File> disposablePendingFile (const RecoveryRecord& record)
    {
        const auto& pending = record.pendingPath;

        if (pending.isEmpty() || ! juce::File::isAbsolutePath (pending))
            return std::nullopt;

        // The pending path may name a file the member still uses. With pending "C:\a\Take.wav" and
        // active "c:\a\take.wav" the two match, and nothing is offered for deletion.
        for (const auto* other :
             { &record.preparedPath, &record.activePath, &record.source.path, &record.guidePath })
            if (sameFileIgnoringCase (pending, *other))
                return std::nullopt;

        return juce::File (pending);
    }
} // namespace

bool isPendingOrUncertain (const GroupRecord& record)
{
    return record.state == "pending" || record.state == "uncertain";
}

// The fields are written as they stand, without the checks that read applies, so the caller must
// supply a known kind and state and at least one member.
juce::String groupRecordToJson (const GroupRecord& record)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("version", record.version);
    object->setProperty ("sessionId", record.sessionId);
    object->setProperty ("lifecycleId", record.lifecycleId);
    object->setProperty ("operationId", record.operationId);
    object->setProperty ("kind", record.kind);
    object->setProperty ("state", record.state);

    juce::Array<juce::var> members;

    for (const auto member : record.members)
        members.add (member);

    object->setProperty ("members", members);
    // The var takes over the released object and frees it with its last reference.
    return recordjson::toOneLine (juce::var (object.release()));
}

int GroupRecord::read (const juce::File& file, GroupRecord& recordOut, juce::String& errorOut)
{
    // Clears what an earlier read left; the members are appended below and would otherwise pile
    // up.
    recordOut = GroupRecord();

    if (! file.existsAsFile())
    {
        errorOut = "No group record is present.";
        return RecoveryRecord::noFile;
    }

    const auto json = juce::JSON::parse (file.loadFileAsString());
    // Points into json, which must therefore live as long as object is used.
    const auto* object = json.getDynamicObject();

    if (object == nullptr)
        return refuse (errorOut, "The group record is not valid JSON.");

    const auto get = [object] (const char* key) -> const juce::var& { return object->getProperty (key); };
    const auto versionNumber = recordjson::wholeNumber32 (get ("version"));

    if (! versionNumber || *versionNumber != 1)
        return refuse (errorOut, "The group record version is missing or not supported.");

    // The type is tested before the conversion because toString would also turn a number into text
    // and hide a wrong type.
    for (const auto* key : { "sessionId", "lifecycleId", "operationId", "kind", "state" })
        if (! get (key).isString())
            return refuse (errorOut, "The group record is incomplete.");

    recordOut.version = *versionNumber;
    recordOut.sessionId = get ("sessionId").toString();
    recordOut.lifecycleId = get ("lifecycleId").toString();
    recordOut.operationId = get ("operationId").toString();
    recordOut.kind = get ("kind").toString();
    recordOut.state = get ("state").toString();

    // An empty sessionId or lifecycleId is accepted; an empty operationId is not.
    if (recordOut.operationId.isEmpty() || ! isKnownKind (recordOut.kind) || ! isKnownState (recordOut.state))
        return refuse (errorOut, "The group record is incomplete.");

    const auto* members = get ("members").getArray();

    if (members == nullptr || members->isEmpty())
        return refuse (errorOut, "The group record names no Dubs.");

    for (const auto& member : *members)
    {
        const auto number = recordjson::wholeNumber32 (member);

        // A repeated number is refused as well: [3, 7, 3] fails at its last entry. The list can
        // thus hold at most 99 numbers, so the linear search stays cheap.
        if (! number || *number < lowestDubNumber || *number > highestDubNumber
            || std::find (recordOut.members.begin(), recordOut.members.end(), *number)
                   != recordOut.members.end())
        {
            // No half-read member list reaches the caller.
            recordOut.members.clear();
            return refuse (errorOut, "The group record names an invalid Dub.");
        }

        recordOut.members.push_back (*number);
    }

    return RecoveryRecord::valid;
}

bool GroupRecord::write (const juce::File& file, const GroupRecord& record, juce::String& errorOut)
{
    if (! file.getParentDirectory().createDirectory().wasOk())
    {
        errorOut = "Recovery storage is not writable.";
        return false;
    }

    if (! replaceFileText (file, groupRecordToJson (record) + "\r\n"))
    {
        errorOut = "Could not write the group record.";
        return false;
    }

    return true;
}

bool GroupRecord::writeWithMembers (const juce::File& groupFile,
                                    const GroupRecord& record,
                                    const std::vector<GroupMember>& members,
                                    juce::String& errorOut,
                                    bool& cleanupOut)
{
    // Starts true because no member has been changed yet, so there is nothing to put back if the
    // group file cannot be written.
    cleanupOut = true;
    // A copy, so that "pending" reaches the disk whatever state the caller passed in.
    auto pendingGroup = record;
    pendingGroup.state = "pending";

    if (! write (groupFile, pendingGroup, errorOut))
        return false;

    shared::stopHereIfAsked ("group-pending-written");

    // The index names the failing member once a write returns false. With three members and the
    // last one failing it is 2, and members 0 and 1 are put back.
    for (size_t failed = 0; failed < members.size(); ++failed)
    {
        if (RecoveryRecord::write (members[failed].recoveryFile, members[failed].newRecord, errorOut))
        {
            shared::stopHereIfAsked ("group-member-written");
            continue;
        }

        // Put back the members already written; the one that failed is left as its write left it.
        for (size_t i = 0; i < failed; ++i)
        {
            const auto& member = members[i];
            // Kept apart from errorOut, which must go on naming the write that started the
            // undoing.
            juce::String restoreError;
            const auto restored =
                member.previousRecordRead
                    ? RecoveryRecord::write (member.recoveryFile, member.previousRecord, restoreError)
                    : member.recoveryFile.deleteFile();
            // The restore has already run when the flags are combined, so one failed restore does
            // not keep the later ones from being tried.
            cleanupOut = cleanupOut && restored;
        }

        // The group file goes last and only after every restore succeeded. Otherwise it stays as
        // "pending" and still names the members involved.
        if (cleanupOut)
            cleanupOut = groupFile.deleteFile();

        return false;
    }

    return true;
}

bool GroupRecord::rollBackMembers (const std::vector<GroupMember>& members,
                                   int firstIndex,
                                   juce::String& errorOut)
{
    auto allWritten = true;

    // A negative index counts as 0. An index at or past the end leaves nothing to do, and the
    // result is true.
    for (auto i = (size_t) std::max (0, firstIndex); i < members.size(); ++i)
    {
        const auto& member = members[i];

        // The outcome of this delete does not affect the return value, which speaks of the record
        // writes alone.
        if (const auto pending = disposablePendingFile (member.newRecord); pending && pending->existsAsFile())
            pending->deleteFile();

        auto restored = member.previousRecord;

        if (! member.previousRecordRead)
        {
            // Without a previous record the new one is kept, but its pending fields are emptied so
            // that it no longer names the render removed above.
            restored = member.newRecord;
            restored.state = RecordState::prepared;
            restored.pendingPath.clear();
            restored.pending = {};
        }

        juce::String writeError;

        if (! RecoveryRecord::write (member.recoveryFile, restored, writeError))
        {
            // The first failure is the one reported; later ones change the result only.
            if (allWritten)
                errorOut = writeError;

            allWritten = false;
        }
    }

    return allWritten;
}
} // namespace orvantide::records
