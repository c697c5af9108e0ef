#pragma once

#include "records/EditRecoveryStore.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace orvantide::edit
{
class EditModule;
}

namespace orvantide::app
{
/** The program's side of the KIVO recovery journal for one clip at a time: which clip an
    unfinished change still holds and why, the count of held clips for the status views, and
    "edit-recovery.json" saved before Live is asked to change the clip and updated as Live's
    answer settles it. The journal's own operations (EditRecoveryStore) do the file work; every
    record is written whole through a temporary file.

    Two flags last for the run: a KIVO result that could not be recorded (then every clip is
    held), and a save that could not keep another clip's unverified record safe.

    Threads: the queries may be called from any thread; saving and updating run on the message
    thread; heldClipCount's refresh reads on the caller's thread and hands the list to the
    message thread through the poster. */
class EditRecoveryRecords final
{
public:
    using Log = std::function<void (const juce::String&)>;
    using Poster = std::function<void (std::function<void()>)>;

    static constexpr const char* notRecordedText =
        "A change didn't finish and couldn't be recorded, so no clip can be changed. See Diagnostics.";
    static constexpr const char* unreadableText =
        "A record couldn't be read, so no clip can be changed. See Diagnostics.";

    /** log gets runtime-log pieces as they are (each begins with a line break). */
    EditRecoveryRecords (juce::File journalFolder, Log log);

    /** A refresh posted before this goes finds nothing to change. */
    ~EditRecoveryRecords();

    /** Where the refreshed held list goes (the message thread) and what runs there when its
        count changed; without a poster the refresh replaces the list at once. */
    void useMessageThread (Poster poster, std::function<void()> countChanged);

    /** An open record holds the clip (or, while a result went unrecorded, every clip is held by
        a placeholder that stands as unverifiedThisRun). [any thread] */
    bool findHeldRecordForClip (int trackIndex,
                                double startBeats,
                                double lengthBeats,
                                records::HeldRecord* recordOut = nullptr) const;

    /** The user's text for a held clip; the details go to the runtime log. [any thread] */
    juce::String describeHeldClip (const records::HeldRecord& record) const;

    /** The number of held records in the list the status views show; with refresh the journal
        is read again and the new list shows on the next call. [any thread] */
    int heldClipCount (bool refresh);

    /** Before Live is asked to change the session's clip: sets another clip's unverified record
        aside, then writes this clip's record in the given state. False, with the reason in the
        runtime log, when either fails; a failed set-aside also raises the record-unsafe flag.
        The prepared source is the one-clip commit controller's. [message thread] */
    bool saveEditRecoveryRecord (edit::EditModule* module,
                                 const juce::File& preparedSource,
                                 records::RecordState state,
                                 const juce::String& operationId,
                                 const juce::File& liveFile,
                                 const juce::String& setPath);

    /** Rewrites the state of "edit-recovery.json" when it reads and belongs to the operation
        (any operation when the id is empty). True when the record now holds the state or there
        is no record; false, logged, when the write failed or the record does not read.
        [message thread] */
    bool updateEditRecoveryRecord (records::RecordState state, const juce::String& operationId = {});

    /** The last save could not keep another clip's record safe. [any thread] */
    bool isRecordUnsafe() const { return recordUnsafe.load(); }

    /** A KIVO result could not be recorded in this run / the user released the held clips. */
    void markResultNotRecorded() { resultNotRecorded.store (true); }
    bool isResultNotRecorded() const { return resultNotRecorded.load(); }
    void forgetResultNotRecorded() { resultNotRecorded.store (false); }

    const juce::File& journal() const noexcept { return journalFolder; }

private:
    void log (const juce::String& text) const;

    const juce::File journalFolder;
    Log logLine;
    Poster poster;
    std::function<void()> countChanged;
    std::atomic<bool> resultNotRecorded{ false };
    std::atomic<bool> recordUnsafe{ false };

    mutable std::mutex heldLock;
    std::vector<records::HeldRecord> held;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE (EditRecoveryRecords)
};
} // namespace orvantide::app
