/*
 * Keeps track of the clip an unfinished warped change may have touched, so that the refusal
 * outlives a restart. The record in memory is joined with the transaction's operation id and
 * generation and saved as one JSON line; loading goes the other way, once, and puts the
 * transaction into its uncertain phase. From there acceptHumanRestoredClip releases the lock when
 * a request matches the record, and clearing empties the record and deletes the file. The mutex
 * guards the record and the load-once flag, and it is let go before the transaction, the file or a
 * callback is used, so those calls may come back in here without deadlock.
 */
#include "edit/warped/WarpedPreparationLock.h"

#include "messages/LiveSetLocation.h"

#include <cmath>

using namespace orvantide::messages;

namespace orvantide::edit
{
namespace
{
    // A parsed JSON integer may be held as int or int64 depending on its size, so both count. A
    // bool, a string or a double such as 3.0 does not.
    bool isInteger (const juce::var& value) { return value.isInt() || value.isInt64(); }
    // A beat value written without a decimal point parses as an integer, so integers are accepted
    // here too.
    bool isNumber (const juce::var& value) { return isInteger (value) || value.isDouble(); }

    // A missing key or a value of another type gives an empty string instead of var's own
    // conversion, so a clipId of 12 counts as missing and not as "12".
    juce::String textOf (const juce::var& value)
    {
        return value.isString() ? value.toString() : juce::String();
    }

    juce::String orMissing (const juce::String& text)
    {
        return text.isEmpty() ? juce::String ("<missing>") : text;
    }

    juce::String beatsText (double beats) { return juce::String (beats, 6); }
} // namespace

void WarpedLockRecord::clear()
{
    originalSourcePath.clear();
    clipId.clear();
    sessionId.clear();
    projectPath.clear();
    // Track 0 is a valid index, so "no track" has to be -1; lockMatchesRestoredClip refuses a
    // negative one.
    trackIndex = -1;
    startBeats = 0.0;
    lengthBeats = 0.0;
    hasStart = false;
    clipName.clear();
    trackName.clear();
    timeSigNumerator = 0;
    timeSigDenominator = 0;
}

// The clip name, track name and time signature are left out: they are stored with the lock but do
// not identify the clip.
WarpedLockIdentity WarpedLockRecord::identity() const
{
    WarpedLockIdentity id;
    id.originalSourcePath = originalSourcePath;
    id.clipId = clipId;
    id.sessionId = sessionId;
    id.projectPath = projectPath;
    id.trackIndex = trackIndex;
    id.hasStart = hasStart;
    id.startBeats = startBeats;
    id.lengthBeats = lengthBeats;
    return id;
}

juce::String currentSourceOf (const juce::String& warpedSourcePath, const juce::String& filePath)
{
    return warpedSourcePath.isNotEmpty() ? warpedSourcePath : filePath;
}

// An empty or unset value in the record fails the match instead of standing for anything; the
// project path is the one exception. Length is not compared.
bool lockMatchesRestoredClip (const WarpedLockRecord& record, const WarpedClipRequest& request)
{
    if (record.clipId.isEmpty() || record.clipId != request.clipId)
        return false;

    // A record without a project path skips this test. Once the record has a path, a request
    // without one is refused.
    if (record.projectPath.isNotEmpty()
        && (request.projectPath.isEmpty()
            || normalisedAbsolutePath (record.projectPath) != normalisedAbsolutePath (request.projectPath)))
        return false;

    // Two empty session ids are not a match: the locked one must be known.
    if (record.sessionId.isEmpty() || record.sessionId != request.sessionId)
        return false;

    if (record.trackIndex < 0 || record.trackIndex != request.trackIndex)
        return false;

    // The limit is inclusive and works both ways: with a locked start of 16.0, a clip at 16.04
    // matches and one at 16.06 does not. hasStart is tested because 0.0 is also a real start.
    return record.hasStart && std::isfinite (record.startBeats) && std::isfinite (request.startBeats)
           && std::abs (record.startBeats - request.startBeats) <= 0.05;
}

// Only stores its arguments and reads no file; loadWarpedPreparationLock has to be called for
// that. The transaction is held by reference and must outlive this object.
WarpedPreparationLock::WarpedPreparationLock (WarpedPreparation& preparation,
                                              juce::File kivoSessionsFolder,
                                              std::function<juce::StringArray()> liveLibraryFolders)
    : transaction (preparation)
    , folder (std::move (kivoSessionsFolder))
    , libraryFolders (std::move (liveLibraryFolders))
{
}

juce::File WarpedPreparationLock::lockFile() const { return folder.getChildFile (fileName); }

WarpedLockRecord WarpedPreparationLock::record() const
{
    std::lock_guard<std::mutex> guard (recordLock);
    return lockRecord;
}

void WarpedPreparationLock::setRecord (const WarpedLockRecord& newRecord)
{
    std::lock_guard<std::mutex> guard (recordLock);
    lockRecord = newRecord;
}

// Changes the one flag under the mutex. Doing it with record() and setRecord() could overwrite a
// change another thread made in between.
void WarpedPreparationLock::setConsolidatedFileReported (bool reported)
{
    std::lock_guard<std::mutex> guard (recordLock);
    lockRecord.consolidatedFileReported = reported;
}

void WarpedPreparationLock::log (const juce::String& line)
{
    if (appendRuntimeLog)
        appendRuntimeLog (line);
}

bool WarpedPreparationLock::saveWarpedPreparationLock (const juce::String& reason)
{
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
    {
        log ("\nKIVO: could not create the warped preparation lock directory.");
        if (onTroubleshootingListChanged)
            onTroubleshootingListChanged();
        return false;
    }

    // Works on a copy, so the mutex is not held during the file work below.
    const auto current = record();
    // The object is reference counted; the juce::var built around it below takes ownership.
    auto* object = new juce::DynamicObject();
    object->setProperty ("operationId", transaction.operationId());
    object->setProperty ("generation", (juce::int64) transaction.generation());
    object->setProperty ("reason", reason);
    // Loading does not read the phase back: a restored lock becomes uncertain whatever is written
    // here.
    object->setProperty ("phase", warpedPhaseName (transaction.phase()));
    object->setProperty ("originalSourcePath", current.originalSourcePath);
    object->setProperty ("clipId", current.clipId);
    object->setProperty ("sessionId", current.sessionId);
    object->setProperty ("projectPath", current.projectPath);
    object->setProperty ("trackIndex", current.trackIndex);
    object->setProperty ("startBeats", current.startBeats);
    object->setProperty ("lengthBeats", current.lengthBeats);
    object->setProperty ("hasStart", current.hasStart);
    object->setProperty ("clipName", current.clipName);
    object->setProperty ("trackName", current.trackName);
    object->setProperty ("timeSigNumerator", current.timeSigNumerator);
    object->setProperty ("timeSigDenominator", current.timeSigDenominator);
    // One line, with up to 15 decimals, so a start such as a third of a beat comes back far inside
    // the 0.05 beat tolerance.
    const auto text = juce::JSON::toString (juce::var (object), true, 15) + "\r\n";

    // The new content goes to a temporary file first, so a crash never leaves half a lock.
    const auto target = lockFile();
    const auto temporary = target.getSiblingFile (juce::String (fileName) + ".tmp");
    // The move is tried only after a full write. The text goes out as UTF-8 without a byte order
    // mark, and its line ending is kept as it is.
    const bool written =
        temporary.replaceWithText (text, false, false, nullptr) && temporary.moveFileTo (target);

    if (! written)
        temporary.deleteFile();

    // Told on failure as well as on success.
    if (onTroubleshootingListChanged)
        onTroubleshootingListChanged();

    if (! written)
        log ("\nKIVO: could not persist the warped preparation lock.");

    return written;
}

void WarpedPreparationLock::loadWarpedPreparationLock()
{
    {
        std::lock_guard<std::mutex> guard (recordLock);

        if (loadedOnce)
            return;

        // Set before the file is looked at, so a missing or unreadable file uses up the one read
        // too, and a second thread cannot start another.
        loadedOnce = true;
    }

    const auto file = lockFile();

    if (! file.existsAsFile())
        return;

    const auto parsed = juce::JSON::parse (file.loadFileAsString());
    auto* object = parsed.getDynamicObject();

    // Text that does not parse, or whose top level is not an object, still blocks: the file's
    // presence means a change may be unfinished, so it is not treated as "no lock".
    if (object == nullptr)
    {
        onWarpedLockCorrupt ("The warped preparation lock could not be parsed.");
        return;
    }

    const auto& values = object->getProperties();
    const auto operationId = textOf (values["operationId"]);
    const auto& generation = values["generation"];

    // A file written by the transaction that is still running healthily is its own lock.
    if (isInteger (generation) && transaction.isCurrent (operationId, (int64_t) (juce::int64) generation)
        && ! transaction.isUncertain())
        return;

    // Starts from the present record because the admission time and the reported flag are not in
    // the file and would otherwise be reset.
    WarpedLockRecord restored = record();
    restored.originalSourcePath = textOf (values["originalSourcePath"]);
    restored.clipId = textOf (values["clipId"]);
    restored.sessionId = textOf (values["sessionId"]);
    restored.projectPath = textOf (values["projectPath"]);
    restored.trackIndex =
        isInteger (values["trackIndex"]) ? (int32_t) (juce::int64) values["trackIndex"] : -1;
    restored.startBeats = isNumber (values["startBeats"]) ? (double) values["startBeats"] : 0.0;
    restored.hasStart = values["hasStart"].isBool() && (bool) values["hasStart"];
    restored.clipName = textOf (values["clipName"]);
    restored.trackName = textOf (values["trackName"]);
    restored.timeSigNumerator =
        isInteger (values["timeSigNumerator"]) ? (int32_t) (int) values["timeSigNumerator"] : 0;
    restored.timeSigDenominator =
        isInteger (values["timeSigDenominator"]) ? (int32_t) (int) values["timeSigDenominator"] : 0;
    const double length = isNumber (values["lengthBeats"]) ? (double) values["lengthBeats"] : 0.0;
    // A bad length becomes 0.0 and does not make the lock corrupt: with a length of -4.0 the clip
    // can still be recognised by its other values.
    restored.lengthBeats = std::isfinite (length) && length > 0.0 ? length : 0.0;
    // Stored before the transaction turns uncertain, so a thread that sees the uncertain phase
    // also finds the clip. If a check below fails, onWarpedLockCorrupt empties the identity again.
    setRecord (restored);

    // These are the values needed to recognise the restored clip later, plus the operation's own
    // id and generation. The project path is not required, in line with lockMatchesRestoredClip.
    const bool valid = operationId.isNotEmpty() && isInteger (generation) && (juce::int64) generation > 0
                       && isInteger (values["trackIndex"]) && (juce::int64) values["trackIndex"] >= 0
                       && isNumber (values["startBeats"]) && std::isfinite ((double) values["startBeats"])
                       && values["hasStart"].isBool() && (bool) values["hasStart"]
                       && restored.originalSourcePath.isNotEmpty() && restored.clipId.isNotEmpty()
                       && restored.sessionId.isNotEmpty();

    if (! valid)
    {
        onWarpedLockCorrupt (
            "Required operation, clip, session, track, or Arrangement range identity is missing.");
        return;
    }

    if (! transaction.enterUncertain (
            operationId, (int64_t) (juce::int64) generation, textOf (values["reason"])))
        onWarpedLockCorrupt ("The warped preparation lock could not be restored in memory.");
}

// Fails closed: the transaction is sent to uncertain with an empty identity. Without a clip id no
// request can match, so acceptHumanRestoredClip cannot release this state.
void WarpedPreparationLock::onWarpedLockCorrupt (const juce::String& reason)
{
    {
        std::lock_guard<std::mutex> guard (recordLock);
        lockRecord.clear();
    }

    transaction.enterUncertain ("warped-lock-corrupt", 1, reason);
    log ("\nKIVO: warped preparation lock is invalid; recovery is blocked. " + reason);
}

void WarpedPreparationLock::clearWarpedPreparationLock()
{
    {
        std::lock_guard<std::mutex> guard (recordLock);
        lockRecord.clear();
    }

    const auto file = lockFile();

    // A file that was not there counts as deleted; if the deletion fails, the list is not told.
    if ((! file.exists() || file.deleteFile()) && onTroubleshootingListChanged)
        onTroubleshootingListChanged();
}

bool WarpedPreparationLock::warpedLockMayCoverClip (int32_t trackIndex,
                                                    double startBeats,
                                                    double lengthBeats) const
{
    // The phase decides, not the record: a filled record alone covers nothing.
    if (! transaction.isUncertain())
        return false;

    return record().identity().mayCoverClip (trackIndex, startBeats, lengthBeats);
}

bool WarpedPreparationLock::acceptHumanRestoredClip (
    const WarpedClipRequest& request,
    const std::function<void (const juce::String&, const juce::String&)>& logStep)
{
    if (! transaction.isUncertain())
        return true;

    const auto locked = record();
    // Both halves are needed: the right source at another place, or another source at the right
    // place, does not show that the clip was restored.
    const bool restored =
        sourceIsOriginalOrOwnRender (
            locked.originalSourcePath, request.sourcePath, folder, importedSamplesFolder (locked.projectPath))
        && lockMatchesRestoredClip (locked, request);

    // The transaction is asked only after a match, and if it declines, the record and the file
    // both stay.
    if (! restored || ! transaction.markHumanRestored())
        return false;

    clearWarpedPreparationLock();

    // Uses the copy taken at the start, since the record is empty by now.
    if (logStep)
        logStep ("human-restored", "locked=" + locked.originalSourcePath + " current=" + request.sourcePath);

    return true;
}

juce::String WarpedPreparationLock::describeUnfinishedChange (const WarpedClipRequest& request) const
{
    const auto locked = record();
    const bool complete = locked.identity().isComplete();

    juce::String text =
        complete ? "An earlier change to this clip didn't finish. Check the clip in Live, then try again."
                 : "An earlier change didn't finish, and Orvantide can't tell which clip it was. "
                   "Check your clips in Live first.";

    // Missing values are spelled out so that the line stays readable; a start of 16.5 appears as
    // 16.500000, and an unknown locked track as -1.
    text << " Locked clip=" << orMissing (locked.clipId) << " current clip=" << orMissing (request.clipId)
         << " locked session=" << orMissing (locked.sessionId)
         << " current session=" << orMissing (request.sessionId)
         << " locked track=" << juce::String (locked.trackIndex)
         << " current track=" << juce::String (request.trackIndex)
         << " locked start=" << (locked.hasStart ? beatsText (locked.startBeats) : juce::String ("<missing>"))
         << " current start="
         << (std::isfinite (request.startBeats) ? beatsText (request.startBeats) : juce::String ("<invalid>"))
         << " locked source=" << orMissing (locked.originalSourcePath)
         << " current source=" << orMissing (request.sourcePath);

    const auto reason = transaction.lastReason();

    if (reason.isNotEmpty())
        text << " Reason=" << reason;

    return text;
}

juce::File WarpedPreparationLock::importedSamplesFolder (const juce::String& projectPath) const
{
    if (projectPath.isEmpty())
        return {};

    const auto location =
        checkLiveSetLocation (projectPath, {}, libraryFolders ? libraryFolders() : juce::StringArray());

    // An empty File means "no such folder". A relative or empty media folder ends here too,
    // because juce::File expects an absolute path.
    if (location.keepInOwnStorage || ! juce::File::isAbsolutePath (location.mediaFolder))
        return {};

    return juce::File (location.mediaFolder);
}
} // namespace orvantide::edit
