/*
 * Reads the recovery journal to find which records are still open, whether one concerns a given
 * clip, and which commits belong to a given set. loadOpenRecords turns each open file into a
 * HeldRecord through readHeldRecord or readWarpedLock; the place tests and text builders then work
 * on those items without touching the disk again. The set queries start from validRecords instead,
 * which also covers settled records. Both readers set hasClip when a record names a usable place,
 * and the place tests and line builders check it before they use the track or start.
 */
#include "records/EditRecoveryStore.h"

#include "messages/FormatMessage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace orvantide::messages;

namespace orvantide::records
{
// The read-only queries over the KIVO recovery journal and the user texts they build.

namespace
{
    // Tolerance in beats, so that rounding in a stored start does not part a record from its clip
    // or make clips that merely touch overlap.
    constexpr double placeSlack = 0.001;
    // Added before each floor in the bar arithmetic: a quotient of 1.9999999999 must count as 2,
    // or a clip on a bar line would be shown in the bar before.
    constexpr double barSlack = 0.000000001;

    // summariseHeldRecords finds the end of a line's head by this text, so no head may contain it.
    const juce::String& dash()
    {
        static const juce::String text = juce::String::fromUTF8 (" \xe2\x80\x94 ");
        return text;
    }

    // Tested before a cast, because a juce::var holding text or a bool also converts to a number
    // without complaint.
    bool isNumber (const juce::var& value) { return value.isInt() || value.isInt64() || value.isDouble(); }
    bool isInteger (const juce::var& value) { return value.isInt() || value.isInt64(); }

    bool isOpenActiveItem (const HeldRecord& item)
    {
        return item.standing == HeldStanding::unreadable || RecoveryRecord::isUnverified (item.state);
    }

    // The order matters: an unreadable record has no state to ask for, so it is named first. The
    // states left at the end, such as uncertain, do not tell an apply from a revert, so the
    // operation id's prefix decides.
    juce::String headOf (const HeldRecord& item)
    {
        if (item.kind == HeldRecord::warpedLock)
            return "Consolidate didn't finish";

        if (item.standing == HeldStanding::unreadable)
            return "Record couldn't be read";

        if (item.state == RecordState::pendingRevert)
            return "Revert didn't finish";

        if (item.state == RecordState::pendingCommit)
            return "Apply didn't finish";

        return item.operationId.startsWith ("editRevert") ? "Revert didn't finish" : "Apply didn't finish";
    }

    // Makes a key for comparing set paths, not a path to open: "C:/Sets/A/" and "c:\sets\A" both
    // become "c:\sets\a".
    juce::String normalisedSetPath (const juce::String& path)
    {
        auto text = path.replaceCharacter ('/', '\\');

        while (text.endsWithChar ('\\'))
            text = text.dropLastCharacters (1);

        return text.toLowerCase();
    }

    /** Every valid record of the journal's record files, as the journal reads them. */
    std::vector<RecoveryRecord> validRecords (const juce::File& journalFolder)
    {
        std::vector<RecoveryRecord> records;

        for (const auto& file : EditRecoveryStore::listRecordFiles (journalFolder))
        {
            RecoveryRecord record;
            juce::String ignored;

            // Files that do not parse are left out without a message; loadOpenRecords is where
            // unreadable ones show up.
            if (EditRecoveryStore::readRecord (file, record, ignored) == RecoveryRecord::valid)
                records.push_back (std::move (record));
        }

        return records;
    }
} // namespace

std::vector<HeldRecord> EditRecoveryStore::loadOpenRecords (const juce::File& journalFolder)
{
    std::vector<HeldRecord> items;

    if (! journalFolder.isDirectory())
        return items;

    // A finished record can stay in the active file, so this file counts as open when it is
    // unreadable or unverified and is passed over otherwise.
    if (const auto active = journalFolder.getChildFile (activeRecordName); active.existsAsFile())
        if (auto item = readHeldRecord (active); isOpenActiveItem (item))
            items.push_back (std::move (item));

    juce::Array<juce::File> held;

    // Not recursive, so records moved to settled, ended or discarded are not found. A held file is
    // listed whatever its state, which is why moveSettledAside has to move it away.
    for (const auto& entry : juce::RangedDirectoryIterator (journalFolder, false, "*", juce::File::findFiles))
        if (const auto name = entry.getFile().getFileName();
            name.startsWith (heldRecordPrefix) && name.endsWith (".json"))
            held.add (entry.getFile());

    std::sort (held.begin(),
               held.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    for (const auto& file : held)
        items.push_back (readHeldRecord (file));

    if (const auto lock = journalFolder.getChildFile (warpedLockName); lock.existsAsFile())
        items.push_back (readWarpedLock (lock));

    return items;
}

// On failure the item carries just its kind, file and unreadable standing, so callers must look at
// the standing before the state.
HeldRecord EditRecoveryStore::readHeldRecord (const juce::File& recordFile)
{
    HeldRecord item;
    item.kind = HeldRecord::record;
    item.file = recordFile;

    RecoveryRecord record;
    juce::String ignored;

    if (readRecord (recordFile, record, ignored) != RecoveryRecord::valid)
    {
        item.standing = HeldStanding::unreadable;
        return item;
    }

    item.state = record.state;
    item.preparedPath = record.preparedPath;
    item.pendingPath = record.pendingPath;
    item.operationId = record.operationId;
    item.clipName = record.clipName;
    item.timeSigNumerator = record.timeSigNumerator;
    item.timeSigDenominator = record.timeSigDenominator;
    item.trackIndex = record.trackIndex;
    item.startBeats = record.startBeats;
    item.lengthBeats = record.lengthBeats;
    // saveRecord writes start -1 and length 0 for a clip of unknown place. That fails here, and
    // recordMatchesClip then treats the record as concerning every clip.
    item.hasClip = record.trackIndex >= 0 && std::isfinite (record.startBeats) && record.startBeats >= 0.0
                   && std::isfinite (record.lengthBeats) && record.lengthBeats > 0.0;
    return item;
}

HeldRecord EditRecoveryStore::readWarpedLock (const juce::File& lockFile)
{
    HeldRecord item;
    item.kind = HeldRecord::warpedLock;
    item.file = lockFile;
    item.standing = HeldStanding::warped;

    const auto json = juce::JSON::parse (lockFile.loadFileAsString());

    // Still returned with its file and warped standing, so a lock that cannot be parsed stays in
    // the open list and releaseRecords can move it.
    if (json.getDynamicObject() == nullptr)
        return item;

    item.preparedPath = json["originalSourcePath"].toString();
    item.clipName = json["clipName"].toString();
    item.trackName = json["trackName"].toString();

    const auto& numerator = json["timeSigNumerator"];
    const auto& denominator = json["timeSigDenominator"];

    if (isInteger (numerator) && isInteger (denominator))
    {
        // Compared as 64-bit values before narrowing: 4294967300 would become 4 as an int32_t and
        // pass. Both numbers are taken or neither.
        const auto n = (juce::int64) numerator;
        const auto d = (juce::int64) denominator;

        if (n >= 1 && n <= 64 && d >= 1 && d <= 64)
        {
            item.timeSigNumerator = (int32_t) n;
            item.timeSigDenominator = (int32_t) d;
        }
    }

    const auto& track = json["trackIndex"];
    const auto& start = json["startBeats"];
    const auto& hasStart = json["hasStart"];

    // A start number alone is not enough: startBeats 0 with hasStart false yields no place. The
    // upper bound on the track keeps the narrowing to int32_t exact.
    if (isInteger (track) && (juce::int64) track >= 0
        && (juce::int64) track <= std::numeric_limits<int32_t>::max() && isNumber (start)
        && std::isfinite ((double) start) && (double) start >= 0.0 && hasStart.isBool() && (bool) hasStart)
    {
        item.hasClip = true;
        item.trackIndex = (int32_t) (juce::int64) track;
        item.startBeats = (double) start;

        // Unlike in readHeldRecord, the length is optional: a lock without one keeps hasClip, and
        // recordMatchesClip has a branch for a length that is not above 0.
        if (const auto& length = json["lengthBeats"];
            isNumber (length) && std::isfinite ((double) length) && (double) length > 0.0)
            item.lengthBeats = (double) length;
    }

    return item;
}

// Asks whether the record may concern the clip and answers yes in doubt: if either place is
// unknown, the clip counts as affected. recordIsClipsOwn is the strict form.
bool EditRecoveryStore::recordMatchesClip (const HeldRecord& item,
                                           int32_t trackIndex,
                                           double startBeats,
                                           double lengthBeats)
{
    if (! item.hasClip || trackIndex < 0 || ! std::isfinite (startBeats) || ! std::isfinite (lengthBeats))
        return true;

    if (item.trackIndex != trackIndex)
        return false;

    const auto s = item.startBeats;

    // Written as a negation so that NaN takes this branch too. The record is then a point that
    // must lie inside the clip: for a clip at 8 of length 4, from 7.999 up to but not including
    // 11.999.
    if (! (item.lengthBeats > 0.0))
        return s >= startBeats - placeSlack && s < std::max (lengthBeats, 0.0) + startBeats - placeSlack;

    // A record at 8 of length 4 ends at 11.999 here, so a clip starting at 12 does not match.
    const auto end = s + item.lengthBeats - placeSlack;

    if (lengthBeats <= 0.0)
        return startBeats >= s - placeSlack && startBeats < end;

    // Two ranges overlap when each starts before the other ends; both ends are shortened by the
    // slack, so touching clips stay apart in either order.
    return startBeats < end && s < startBeats + lengthBeats - placeSlack;
}

// Turns doubt into no by requiring both places first. setAsideUnverified relies on this, because a
// wrong yes would let another clip's record be overwritten.
bool EditRecoveryStore::recordIsClipsOwn (const HeldRecord& item,
                                          int32_t trackIndex,
                                          double startBeats,
                                          double lengthBeats)
{
    const auto clipHasPlace =
        trackIndex >= 0 && std::isfinite (startBeats) && startBeats >= 0.0 && std::isfinite (lengthBeats);
    return item.hasClip && clipHasPlace && recordMatchesClip (item, trackIndex, startBeats, lengthBeats);
}

// Takes quarter-note beats and counts from 1, with the beat in units of the denominator. In 4/4,
// 9.5 gives "3.2"; in 6/8 a bar is 3.0 long, so 4.0 gives "2.3". Unusable input gives an empty
// string, which callers test for.
juce::String EditRecoveryStore::formatBarBeat (double beats, int32_t numerator, int32_t denominator)
{
    if (numerator <= 0 || denominator <= 0 || ! std::isfinite (beats) || beats < 0.0)
        return {};

    const auto beatLength = 4.0 / denominator;
    const auto barLength = numerator * beatLength;
    const auto bar = std::floor (beats / barLength + barSlack);
    // The slack may have rounded the bar up and left a remainder just below zero: 7.999999997 in
    // 4/4 gives bar 2 and beat -1. The clamp makes the beat 0, so "3.1" is shown and not "3.0".
    const auto beat = std::clamp (
        std::floor ((beats - bar * barLength) / beatLength + barSlack), 0.0, (double) numerator - 1.0);

    return juce::String ((juce::int64) bar + 1) + "." + juce::String ((juce::int64) beat + 1);
}

// Parts that are not known drop out of the text. Clip "Kick" with no track name, track index 1 and
// start 9.5 in 4/4 gives "Kick (track 2, bar 3)", or "bar 3.2" when precise.
juce::String EditRecoveryStore::describeClipPlace (const juce::String& clipName,
                                                   const juce::String& trackName,
                                                   int32_t trackIndex,
                                                   double startBeats,
                                                   int32_t numerator,
                                                   int32_t denominator,
                                                   bool precise)
{
    const auto name = clipName.isNotEmpty() ? clipName : juce::String ("Clip");
    juce::String position;

    if (std::isfinite (startBeats) && startBeats >= 0.0)
    {
        const auto n = numerator > 0 ? numerator : 4;
        const auto d = denominator > 0 ? denominator : 4;

        // The coarse form divides by at least one quarter note: a 1/16 bar, 0.25 long, counts as
        // 1.0 here, while formatBarBeat uses its true length.
        if (precise)
            position = formatBarBeat (startBeats, n, d);
        else
            position = juce::String (
                (juce::int64) std::floor (startBeats / std::max (n * 4.0 / d, 1.0) + barSlack) + 1);
    }

    const auto barText = position.isNotEmpty() ? "bar " + position : juce::String();

    const auto withBar = [&] (const juce::String& text)
    { return barText.isNotEmpty() ? text + " (" + barText + ")" : text; };

    // A track named like its clip would only repeat the word, so it is left out; case and outer
    // spaces do not count.
    if (trackName.isNotEmpty() && trackName.trim().equalsIgnoreCase (name.trim()))
        return withBar (name);

    juce::String trackText = trackName;

    if (trackText.isEmpty() && trackIndex >= 0)
        trackText = "track " + juce::String ((juce::int64) trackIndex + 1);

    if (trackText.isEmpty())
        return withBar (name);

    return name + " (" + trackText + (barText.isNotEmpty() ? ", " + barText : juce::String()) + ")";
}

juce::String EditRecoveryStore::describeHeldRecord (const HeldRecord& item)
{
    const auto head = headOf (item);

    // Matches the rule in recordMatchesClip, where a record without a place matches every clip.
    if (! item.hasClip)
        return head + dash() + "clip unknown, so no clip can be changed until this is cleared";

    if (item.kind == HeldRecord::warpedLock)
        return formatMessage ("hold-line",
                              { { "clip",
                                  describeClipPlace (item.clipName,
                                                     item.trackName,
                                                     item.trackIndex,
                                                     item.startBeats,
                                                     item.timeSigNumerator,
                                                     item.timeSigDenominator,
                                                     true) } });

    auto line = head + dash() + "track " + juce::String ((juce::int64) item.trackIndex + 1);

    if (item.clipName.isNotEmpty())
        line << ", " << item.clipName;

    // Without a usable time signature the start is shown as a beat counted from 1: 9.5 becomes
    // beat 10.
    if (const auto barBeat = formatBarBeat (item.startBeats, item.timeSigNumerator, item.timeSigDenominator);
        barBeat.isNotEmpty())
        line << ", at bar " << barBeat;
    else
        line << ", at beat " << juce::String ((juce::int64) std::floor (item.startBeats) + 1);

    return line;
}

// Joins records with the same head and track into one line, placed where the group's first item
// stood. Three unfinished applies on track index 1 at 0, 8 and 16 in 4/4 end in "track 2: 3 clips,
// bars 1.1 to 5.1", with the clip name added when all share it.
juce::StringArray EditRecoveryStore::summariseHeldRecords (const std::vector<HeldRecord>& items)
{
    juce::StringArray lines;
    std::vector<bool> used (items.size(), false);

    // Takes the head back out of the finished line. upToFirstOccurrenceOf returns a text without
    // the dash whole, so such a line groups only with an identical one.
    const auto headOfLine = [] (const HeldRecord& item)
    { return describeHeldRecord (item).upToFirstOccurrenceOf (" " + dash().trim(), false, false); };

    for (size_t i = 0; i < items.size(); ++i)
    {
        if (used[i])
            continue;

        used[i] = true;
        const auto& first = items[i];

        if (! first.hasClip)
        {
            lines.add (describeHeldRecord (first));
            continue;
        }

        const auto head = headOfLine (first);
        std::vector<const HeldRecord*> group{ &first };

        // Every item before i is already used, so the search can start after it.
        for (size_t j = i + 1; j < items.size(); ++j)
        {
            if (used[j] || ! items[j].hasClip || items[j].trackIndex != first.trackIndex
                || headOfLine (items[j]) != head)
                continue;

            used[j] = true;
            group.push_back (&items[j]);
        }

        if (group.size() == 1)
        {
            lines.add (describeHeldRecord (first));
            continue;
        }

        // Puts the ends of the range at front and back for the text below. hasClip implies a
        // finite start, which this ordering needs.
        std::stable_sort (group.begin(),
                          group.end(),
                          [] (const HeldRecord* a, const HeldRecord* b)
                          { return a->startBeats < b->startBeats; });

        const auto sameName =
            std::all_of (group.begin(),
                         group.end(),
                         [&] (const HeldRecord* item) { return item->clipName == group.front()->clipName; });

        auto line = head + dash() + "track " + juce::String ((juce::int64) first.trackIndex + 1);

        if (sameName && group.front()->clipName.isNotEmpty())
            line << ", " << group.front()->clipName;

        line << ": " << (int) group.size() << " clips";

        const auto* earliest = group.front();
        const auto* latest = group.back();
        const auto from =
            formatBarBeat (earliest->startBeats, earliest->timeSigNumerator, earliest->timeSigDenominator);
        const auto to =
            formatBarBeat (latest->startBeats, latest->timeSigNumerator, latest->timeSigDenominator);

        // A missing time signature at either end drops the range; the clip count stays.
        if (from.isNotEmpty() && to.isNotEmpty())
            line << ", bars " << from << " to " << to;

        lines.add (line);
    }

    return lines;
}

// Counts operations, not records: three pending records of one commit give 1.
int EditRecoveryStore::countUnsavedCommits (const juce::File& journalFolder)
{
    std::set<juce::String> operations;

    for (const auto& record : validRecords (journalFolder))
        if (record.operationId.startsWith ("editCommit") && record.setPath == "(unsaved)"
            && record.state == RecordState::pendingCommit)
            operations.insert (record.operationId);

    return (int) operations.size();
}

std::vector<SetCommitRecord> EditRecoveryStore::commitRecordsForSet (const juce::File& journalFolder,
                                                                     const juce::String& setPath)
{
    std::vector<SetCommitRecord> result;

    if (! journalFolder.isDirectory() || setPath.isEmpty())
        return result;

    const auto wanted = normalisedSetPath (setPath);

    for (const auto& record : validRecords (journalFolder))
    {
        // "(unsaved)" is a marker that does not identify one set, so it matches nothing, not even
        // itself.
        if (! record.operationId.startsWith ("editCommit") || record.setPath.isEmpty()
            || record.setPath == "(unsaved)" || setPath == "(unsaved)"
            || normalisedSetPath (record.setPath) != wanted)
            continue;

        if (record.state != RecordState::pendingCommit && record.state != RecordState::committed
            && record.state != RecordState::uncertain)
            continue;

        SetCommitRecord entry;
        entry.operationId = record.operationId;
        entry.state = record.state;
        entry.trackName = record.trackName;
        entry.clipName = record.clipName;
        entry.setPath = record.setPath;
        entry.warpRoute = record.warpRoute;
        entry.trackIndex = record.trackIndex;
        entry.startBeats = record.startBeats;
        entry.lengthBeats = record.lengthBeats;
        entry.preparedPath = record.preparedPath;
        entry.pendingPath = record.pendingPath;
        result.push_back (std::move (entry));
    }

    // Needs the complete list, so it runs after the loop. The filter let three states through, so
    // an operation with no pending or committed entry has uncertain ones alone. One committed and
    // two uncertain entries give false for all three.
    for (auto& entry : result)
        entry.allUncertain = std::none_of (result.begin(),
                                           result.end(),
                                           [&] (const SetCommitRecord& other)
                                           {
                                               return other.operationId == entry.operationId
                                                      && (other.state == RecordState::pendingCommit
                                                          || other.state == RecordState::committed);
                                           });

    // Keeps the entries of one operation together, in track order and then by start.
    std::sort (result.begin(),
               result.end(),
               [] (const SetCommitRecord& a, const SetCommitRecord& b)
               {
                   if (const auto order = a.operationId.compare (b.operationId); order != 0)
                       return order < 0;

                   if (a.trackIndex != b.trackIndex)
                       return a.trackIndex < b.trackIndex;

                   return a.startBeats < b.startBeats;
               });

    return result;
}
} // namespace orvantide::records
