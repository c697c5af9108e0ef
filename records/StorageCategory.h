#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::records
{
/** What a file under the data root is kept for, as the storage inventory adds it up. */
enum class StorageCategory : int
{
    appliedAudio = 0,
    recoveryCopies = 1,
    unverifiedOperations = 2,
    workingSources = 3,
    analysisFiles = 4,
    otherFiles = 5
};

/** The kind of one file from its name alone (no folder) and whether it belongs to an operation
    that did not finish verifying. Case is ignored for ASCII letters. */
StorageCategory classifyStorageFile (const juce::String& fileName, bool inUnverifiedOperation);

/** The inventory's row label of a category, e.g. "Applied audio". */
juce::String storageCategoryLabel (StorageCategory category);

/** The inventory's note on why files of a category are kept. */
juce::String storageCategoryNote (StorageCategory category);
} // namespace orvantide::records
