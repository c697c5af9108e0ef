#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <map>

namespace orvantide::records
{
/** Whether the TELVA recovery record at this path still needs attention: a record that is there
    but cannot be trusted (empty, over 1 MiB, unreadable, not a JSON object) does, as does one
    whose "state" is "uncertain", "pendingCommit", "pendingRevert" or a word this program does not
    write; "committed", "reverted", "prepared" and "recovered" do not. A missing file does not.
    The state is read from the record's own "state" member, never from words elsewhere in it.
    [any thread] */
bool recoveryFileNeedsAttention (const juce::File& file);

/** What one walk of the data root found, by storage category. */
struct StorageScan
{
    struct Sums
    {
        std::uint64_t bytes = 0;
        std::uint64_t files = 0;
    };

    std::uint64_t totalBytes = 0;
    std::uint64_t totalFiles = 0;
    std::map<int, Sums> categories;      // by StorageCategory code
    std::uint64_t openRecordFolders = 0; // folders whose "recovery.json" needs attention
    bool partial = false;                // the walk stopped at its entry limit
};

/** Walks the folder and its subfolders (links to folders are not followed, folders that cannot
    be opened are skipped), counting files and folders alike up to maxEntries, and sums every
    regular file into its category. Each folder's "recovery.json" is read at most once. When the
    flag given turns true the walk ends early, as partial. [any thread; it only reads] */
StorageScan scanStorageFolder (const juce::File& folder,
                               std::uint64_t maxEntries,
                               const std::atomic<bool>* stop = nullptr);
} // namespace orvantide::records
