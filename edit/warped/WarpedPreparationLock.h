#pragma once

#include "edit/warped/WarpedPreparation.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

namespace orvantide::edit
{
/** The clip a warped preparation may have left consolidated in Live. */
struct WarpedLockRecord
{
    juce::String originalSourcePath;
    int64_t admittedAtMs = 0;
    bool consolidatedFileReported = false;
    juce::String clipId;
    juce::String sessionId;
    juce::String projectPath;
    int32_t trackIndex = -1;
    double startBeats = 0.0;
    double lengthBeats = 0.0;
    bool hasStart = false;
    juce::String clipName;
    juce::String trackName;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;

    /** Empties the identity; the admission time and the reported flag stay. */
    void clear();

    /** The identity the open guards and the decision test use. */
    WarpedLockIdentity identity() const;
};

/** The clip of a request, as the lock's tests read it. sourcePath is the request's
    "warpedSourcePath" when given, else the clip's "filePath" (see currentSourceOf). */
using WarpedClipRequest = WarpedRequestIdentity;

/** "warpedSourcePath" when non-empty, else the clip's "filePath". */
juce::String currentSourceOf (const juce::String& warpedSourcePath, const juce::String& filePath);

/** The lock of a warped preparation that may have changed a clip in Live: the record in memory
    and the file "warped-prep-uncertain.lock" in the KIVO sessions folder, one JSON line, so
    that after a crash or restart the clip is still refused until it is seen restored or the user
    clears the unfinished change. The record has its own lock; the bridge request thread and the
    message thread both use it. */
class WarpedPreparationLock
{
public:
    static constexpr const char* fileName = "warped-prep-uncertain.lock";

    WarpedPreparationLock (WarpedPreparation& transaction,
                           juce::File sessionsFolder,
                           std::function<juce::StringArray()> liveLibraryFolders);

    /** Told when the Troubleshooting list may have changed, and given runtime-log lines. */
    std::function<void()> onTroubleshootingListChanged;
    std::function<void (const juce::String&)> appendRuntimeLog;

    juce::File lockFile() const;
    juce::File sessionsFolder() const { return folder; }

    WarpedLockRecord record() const;
    void setRecord (const WarpedLockRecord& record);
    void setConsolidatedFileReported (bool reported);

    /** Writes the file from the transaction and the record; false when it could not. */
    bool saveWarpedPreparationLock (const juce::String& reason);

    /** Restores the record and an uncertain transaction from the file. It reads the file once,
        at start: later calls do nothing, so a rescan or a later update cannot turn a healthy
        preparation uncertain. A file that names the transaction under way is left to it. */
    void loadWarpedPreparationLock();

    /** Forgets the record and deletes the file; the transaction's phase stays. */
    void clearWarpedPreparationLock();

    /** Whether the lock may cover a clip at that place (only while uncertain). */
    bool warpedLockMayCoverClip (int32_t trackIndex, double startBeats, double lengthBeats) const;

    /** True when nothing is locked, or the request shows the locked clip restored: then the
        preparation ends as human-restored and the lock is deleted. logStep receives
        ("human-restored", detail) for the preparation log. */
    bool acceptHumanRestoredClip (
        const WarpedClipRequest& request,
        const std::function<void (const juce::String&, const juce::String&)>& logStep = {});

    /** The user text for an unfinished change, with the locked and current values after it. */
    juce::String describeUnfinishedChange (const WarpedClipRequest& request) const;

    /** The Set's "Samples/Imported" folder for a project path; none when the Set is unsaved or
        in one of Live's own or temporary places. */
    juce::File importedSamplesFolder (const juce::String& projectPath) const;

private:
    void onWarpedLockCorrupt (const juce::String& reason);
    void log (const juce::String& line);

    WarpedPreparation& transaction;
    const juce::File folder;
    std::function<juce::StringArray()> libraryFolders;
    mutable std::mutex recordLock;
    WarpedLockRecord lockRecord;
    bool loadedOnce = false;
};

/** The request shows the locked clip: same clip, project, session and track, and a start within
    0.05 beat. */
bool lockMatchesRestoredClip (const WarpedLockRecord& record, const WarpedClipRequest& request);
} // namespace orvantide::edit
