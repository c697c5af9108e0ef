#pragma once

#include "app/GuardedSteps.h"
#include "records/EditRecoveryStore.h"
#include "records/StorageScan.h"
#include "ui/StorageSummaryModel.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvantide::app
{
/** What the Troubleshooting page shows of the data root: one row per category that holds
    files, the largest first. */
struct StorageSummary
{
    struct Row
    {
        juce::String name, size, note;
        bool unverified = false;
    };

    juce::String headline;
    juce::String unverifiedNote; // empty when no operation is left unverified
    juce::String note;
    std::vector<Row> rows;
    juce::StringArray heldClips; // one line per open KIVO record
    bool scanned = false;        // the data root existed and was walked
};

/** A byte count for people: "1023 bytes", "1.5 KB", "10 MB" (up to TB). */
juce::String formatByteSize (std::uint64_t bytes);

/** The summary of a walk, with the lines of the held KIVO clips. */
StorageSummary summariseStorage (const records::StorageScan& scan, const juce::StringArray& heldClips);

/** The summary of a data root that does not exist yet. */
StorageSummary summariseMissingStorage();

/** The page's model of a summary: the rows, with the unverified note and the held clips as
    its warning lines. */
ui::StorageSummaryModel storagePageModel (const StorageSummary& summary);

/** The storage inventory: walks the data root and reloads the open KIVO records on a thread of
    its own, so that the message thread never waits for the disk, and hands the result to the
    message thread. A refresh asked for while a walk runs is made once that walk ends. */
class StorageInventory final
{
public:
    /** One walk's outcome. */
    struct Result
    {
        StorageSummary summary;
        std::optional<std::vector<records::HeldRecord>> openRecords; // none when the root is missing
    };

    /** Where a refresh walks. */
    struct Places
    {
        juce::File dataRoot;
        juce::File editSessionsFolder;
        bool editResultNotRecorded = false;
    };

    /** Receives every finished walk on the message thread, while the steps are live. */
    using Delivery = std::function<void (const Result&)>;

    StorageInventory (const GuardedSteps& steps, Delivery delivery);

    /** Joins the walk when one runs. */
    ~StorageInventory();

    /** Starts a walk, or notes one to follow the running one. [message thread] */
    void refresh (const Places& places);

    /** Waits for the running walk and starts no more. [message thread] */
    void stop();

    /** The walk itself, with its limit of 200,000 entries; it ends early once stop is set.
        [any thread] */
    static Result takeInventory (const Places& places, const std::atomic<bool>* stop = nullptr);

    /** The open KIVO records as the last walk loaded them. [message thread] */
    const std::vector<records::HeldRecord>& openEditRecords() const { return lastOpenRecords; }

    /** The number of walks handed to the message thread so far. [message thread] */
    int deliveredWalks() const { return delivered; }

    /** A walk runs, or follows the one that ends; once false, every walk made so far has been
        handed to the message thread. [any thread] */
    bool isWalking() const;

    /** Keeps a finished walk's records; true when their number changed. [message thread] */
    bool keepOpenRecords (const Result& result);

    static constexpr std::uint64_t maximumEntries = 200000;

private:
    void walkWhileAsked();

    const GuardedSteps& steps;
    Delivery delivery;

    mutable std::mutex lock;
    std::optional<Places> asked; // guarded by lock
    bool walking = false;        // guarded by lock
    bool stopped = false;        // guarded by lock
    std::atomic<bool> stopWalking{ false };
    std::thread worker;

    std::vector<records::HeldRecord> lastOpenRecords;
    int delivered = 0;

    JUCE_DECLARE_NON_COPYABLE (StorageInventory)
};
} // namespace orvantide::app
