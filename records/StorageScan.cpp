/*
 * Walks a folder tree and adds up file sizes by storage category. The state of a folder's recovery
 * record is settled at the first file met there and then passed to the classifier for the folder's
 * files, so one open record changes how its neighbours are counted. Reading a record leans towards
 * caution: whatever cannot be understood counts as needing attention.
 */
#include "records/StorageScan.h"

#include "records/JsonValue.h"
#include "records/RecoveryRecord.h"
#include "records/StorageCategory.h"

#include <optional>
#include <vector>

namespace orvantide::records
{
namespace
{
    constexpr juce::int64 largestRecordBytes = 1024 * 1024;

    /** The answer of a state word; none for a word this program does not write. */
    std::optional<bool> attentionOfState (const std::string& word)
    {
        // A juce::String ends at its first NUL, so "committed" followed by a NUL and more text
        // would otherwise pass for "committed".
        if (word.find ('\0') != std::string::npos)
            return std::nullopt;

        const auto state = RecoveryRecord::stateOf (juce::String::fromUTF8 (word.data(), (int) word.size()));

        if (state == RecordState::unknown)
            return std::nullopt;

        return RecoveryRecord::isUnverified (state);
    }
} // namespace

bool recoveryFileNeedsAttention (const juce::File& file)
{
    if (! file.exists())
        return false;

    const auto size = file.getSize();
    // The size is tested before loading, which keeps an oversized record out of memory. A folder
    // with the record's name exists but is not a file, so it needs attention too.
    if (size <= 0 || size > largestRecordBytes || ! file.existsAsFile())
        return true;

    juce::MemoryBlock bytes;
    // A length that differs from the size asked for earlier means the file changed or was read in
    // part.
    if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() != size)
        return true;

    const auto document = JsonValue::parseDocument (
        std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    if (! document.has_value() || document->kind != JsonValue::Kind::object || document->hasRepeatedMember)
        return true;

    const auto* state = document->member ("state");
    if (state == nullptr || state->kind != JsonValue::Kind::string)
        return true;

    return attentionOfState (state->text).value_or (true);
}

StorageScan
scanStorageFolder (const juce::File& folder, std::uint64_t maxEntries, const std::atomic<bool>* stop)
{
    StorageScan scan;

    if (! folder.isDirectory())
        return scan;

    // An explicit stack replaces recursion, so a deep tree does not use up the call stack.
    std::vector<juce::File> pending{ folder };
    std::uint64_t entries = 0;

    while (! pending.empty() && ! scan.partial)
    {
        const auto current = pending.back();
        pending.pop_back();

        // The folder's own record is read once, and only when the folder holds a file.
        std::optional<bool> openRecord;

        for (const auto& entry : juce::RangedDirectoryIterator (
                 current, false, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        {
            // Counting comes before the comparison: with a limit of 3, three entries complete the
            // walk and a fourth marks it partial without being summed.
            if (++entries > maxEntries || (stop != nullptr && stop->load (std::memory_order_relaxed)))
            {
                scan.partial = true;
                break;
            }

            const auto file = entry.getFile();

            if (entry.isDirectory())
            {
                if (! file.isSymbolicLink())
                    pending.push_back (file);
                continue;
            }

            if (file.isSymbolicLink())
                continue;

            if (! openRecord.has_value())
            {
                openRecord = recoveryFileNeedsAttention (current.getChildFile ("recovery.json"));
                if (*openRecord)
                    ++scan.openRecordFolders;
            }

            const auto size = entry.getFileSize();
            // A negative size would wrap to a huge number in the unsigned sums.
            if (size < 0)
                continue;

            const auto code = static_cast<int> (classifyStorageFile (file.getFileName(), *openRecord));
            // The map gains a category at its first file, so categories that were not met have no
            // entry.
            auto& sums = scan.categories[code];
            sums.bytes += (std::uint64_t) size;
            sums.files += 1;
            scan.totalBytes += (std::uint64_t) size;
            scan.totalFiles += 1;
        }
    }

    return scan;
}
} // namespace orvantide::records
