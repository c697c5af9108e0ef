#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::ui
{
/** One category of what the program keeps on disk. */
struct StorageCategoryModel
{
    juce::String name;
    juce::String size; ///< already formatted
    juce::String detail;
    bool attention = false;
};

/** What the Troubleshooting page shows of the audio files kept on disk. */
struct StorageSummaryModel
{
    juce::String headline;
    juce::String note;
    juce::String warning;
    std::vector<StorageCategoryModel> categories;
    std::vector<juce::String> unfinishedItems; ///< the unfinished changes, one text each
    bool available = false;                    ///< the storage figures could be computed
};
} // namespace orvantide::ui
