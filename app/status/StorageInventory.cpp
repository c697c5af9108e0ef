/*
 * Walks a data folder on a background thread, turns the totals found there into display text, and
 * hands the outcome on as a posted step. refresh leaves the wanted places under the lock and
 * starts a worker if none is walking; the worker takes that request, runs takeInventory, posts the
 * result and looks again until nothing is asked for. The request and the two flags beside it are
 * read and written under the lock, because both threads use them. stop ends the cycle for good,
 * and the destructor calls it.
 */
#include "app/status/StorageInventory.h"

#include "records/StorageCategory.h"

#include <algorithm>
#include <cstdio>

using namespace orvantide::records;

namespace orvantide::app
{
namespace
{
    /** Codes beyond the known categories are shown as "Unknown" and "Kept.". */
    bool isKnownCategory (int code) { return code >= 0 && code <= 5; }

    // The code is a plain int from the scan's map, so it is range-checked before the cast; 6 or -1
    // gives "Unknown" instead of an enum value outside the known ones.
    juce::String rowNameOf (int code)
    {
        return isKnownCategory (code) ? storageCategoryLabel (static_cast<StorageCategory> (code))
                                      : juce::String ("Unknown");
    }

    juce::String rowNoteOf (int code)
    {
        return isKnownCategory (code) ? storageCategoryNote (static_cast<StorageCategory> (code))
                                      : juce::String ("Kept.");
    }
} // namespace

juce::String formatByteSize (std::uint64_t bytes)
{
    static const char* const units[] = { "bytes", "KB", "MB", "GB", "TB" };
    auto value = (double) bytes;
    int divisions = 0;

    // 1536 bytes divides once to 1.5 and gives "1.5 KB"; 10485760 divides twice to 10 and gives
    // "10 MB". The limit of four divisions keeps the index inside units, so larger counts stay in
    // TB.
    while (value >= 1024.0 && divisions < 4)
    {
        value /= 1024.0;
        ++divisions;
    }

    char text[64];

    // Plain byte counts are printed from the integer and stay exact. The choice of format looks at
    // the unrounded value, so 9.96 still takes the one-decimal form and reads "10.0".
    if (divisions == 0)
        std::snprintf (text, sizeof (text), "%llu %s", (unsigned long long) bytes, units[0]);
    else
        std::snprintf (text, sizeof (text), value < 10.0 ? "%.1f %s" : "%.0f %s", value, units[divisions]);

    return text;
}

StorageSummary summariseStorage (const StorageScan& scan, const juce::StringArray& heldClips)
{
    StorageSummary summary;
    summary.scanned = true;
    summary.headline = formatByteSize (scan.totalBytes) + "  "
                       + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + "  "
                       + juce::String ((juce::int64) scan.totalFiles) + " files";
    if (scan.partial)
        summary.headline << "  (partial: the folder is unusually large)";

    std::vector<std::pair<int, StorageScan::Sums>> filled;
    // A category without files gets no row, whatever its byte sum says.
    for (const auto& [code, sums] : scan.categories)
        if (sums.files > 0)
            filled.emplace_back (code, sums);

    // Largest first; equal sizes keep the order of their codes (the map's order).
    std::stable_sort (filled.begin(),
                      filled.end(),
                      [] (const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });

    for (const auto& [code, sums] : filled)
        summary.rows.push_back (
            { rowNameOf (code), formatByteSize (sums.bytes), rowNoteOf (code), code == 2 });

    if (scan.openRecordFolders == 1)
        summary.unverifiedNote = "1 operation did not finish verifying. Its files are kept.";
    else if (scan.openRecordFolders > 1)
        summary.unverifiedNote = juce::String ((juce::int64) scan.openRecordFolders)
                                 + " operations did not finish verifying. Their files are kept.";

    summary.note = "Older Sets and Ableton backups can still play audio the current Set no longer uses, so "
                   "nothing here is deleted.";
    summary.heldClips = heldClips;
    return summary;
}

StorageSummary summariseMissingStorage()
{
    StorageSummary summary;
    summary.note = "Orvantide has not created its storage folder yet.";
    return summary;
}

ui::StorageSummaryModel storagePageModel (const StorageSummary& summary)
{
    ui::StorageSummaryModel model;
    model.available = true; // a finished walk has figures, even those of a data root not made yet
    model.headline = summary.headline;
    model.note = summary.note;

    juce::StringArray warning;
    if (summary.unverifiedNote.isNotEmpty())
        warning.add (summary.unverifiedNote);
    warning.addArray (summary.heldClips);
    model.warning = warning.joinIntoString ("\n");

    for (const auto& row : summary.rows)
        model.categories.push_back ({ row.name, row.size, row.note, row.unverified });

    return model;
}

StorageInventory::StorageInventory (const GuardedSteps& guards, Delivery deliver)
    : steps (guards)
    , delivery (std::move (deliver))
{
}

StorageInventory::~StorageInventory() { stop(); }

StorageInventory::Result StorageInventory::takeInventory (const Places& places, const std::atomic<bool>* stop)
{
    Result result;

    // openRecords stays empty here, so keepOpenRecords leaves the list of the previous walk as it
    // is.
    if (! places.dataRoot.isDirectory())
    {
        result.summary = summariseMissingStorage();
        return result;
    }

    const auto scan = scanStorageFolder (places.dataRoot, maximumEntries, stop);
    auto records = EditRecoveryStore::loadOpenRecords (places.editSessionsFolder);
    auto held = EditRecoveryStore::summariseHeldRecords (records);

    if (places.editResultNotRecorded && held.isEmpty())
        held.add ("An KIVO result in this session could not be recorded (every clip)");

    result.summary = summariseStorage (scan, held);
    result.openRecords = std::move (records);
    return result;
}

bool StorageInventory::keepOpenRecords (const Result& result)
{
    if (! result.openRecords.has_value())
        return false;

    // Only the counts are compared: two records replaced by two others are stored, but the answer
    // is false.
    const bool changed = result.openRecords->size() != lastOpenRecords.size();
    lastOpenRecords = *result.openRecords;
    return changed;
}

void StorageInventory::refresh (const Places& places)
{
    std::unique_lock guard (lock);

    if (stopped)
        return;

    // A later request replaces one still pending, so three refreshes during one walk lead to a
    // single further walk, with the places of the last.
    asked = places;

    if (walking)
        return;

    // Set before the thread exists, so that isWalking is already true when refresh returns.
    walking = true;
    guard.unlock();

    // The previous walker has ended its work (walking was false); joining it takes no time.
    if (worker.joinable())
        worker.join();

    // Assigning over a std::thread that is still joinable would terminate the program, hence the
    // join before it.
    worker = std::thread ([this] { walkWhileAsked(); });
}

bool StorageInventory::isWalking() const
{
    const std::scoped_lock guard (lock);
    return walking;
}

void StorageInventory::stop()
{
    {
        // The lock is released before the join below, because the worker needs it to clear walking
        // and end.
        const std::scoped_lock guard (lock);
        stopped = true;
        asked.reset();
    }

    // A walk under way ends at its next entry; its result is not delivered any more.
    stopWalking = true;

    if (worker.joinable())
        worker.join();
}

void StorageInventory::walkWhileAsked()
{
    for (;;)
    {
        Places places;
        {
            const std::scoped_lock guard (lock);

            // Finding no request and clearing walking happen under one lock. A refresh therefore
            // either leaves its request in time for this check or finds walking false and starts a
            // new thread; no request falls between.
            if (! asked.has_value() || stopped)
            {
                walking = false;
                return;
            }

            places = *asked;
            asked.reset();
        }

        auto result = takeInventory (places, &stopWalking);

        if (stopWalking.load())
        {
            const std::scoped_lock guard (lock);
            walking = false;
            return;
        }

        // Posted before the loop can clear walking, which is what isWalking's promise about
        // finished walks rests on.
        steps.postStep (
            [this, result = std::move (result)]
            {
                ++delivered;

                if (delivery)
                    delivery (result);
            });
    }
}
} // namespace orvantide::app
