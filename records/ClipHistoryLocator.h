#pragma once

#include "records/ClipHistoryStore.h"

namespace orvantide::records
{
namespace cliphistory
{
    /** A clip as Live reports it now. */
    struct ClipQuery
    {
        juce::String path;
        juce::String trackName;
        int32_t trackIndex = -1;
        double startBeats = 0.0;
        double lengthBeats = 0.0;
    };

    /** Where a clip stands in the histories. */
    struct ClipLocation
    {
        enum class Outcome
        {
            found,      // historyId and stepId say where; an empty stepId: before any step
            unfinished, // an open step may have changed the clip
            none        // the clip starts a new history
        };

        Outcome outcome = Outcome::none;
        juce::String historyId;
        juce::String stepId;
    };

    /** Start and length within 0.001 beat of each other. */
    bool isSamePlace (const Placement& placement, double startBeats, double lengthBeats);

    /** Full paths equal with letter case ignored; an empty path is never the same file. */
    bool isSameFile (const juce::String& a, const juce::String& b);
} // namespace cliphistory

/** Works out which history and step a clip stands at now, from the files the histories recorded
    and where the clip sits, over the store's list as it is at each call (so every save is seen
    at once). [message thread] */
class ClipHistoryLocator
{
public:
    explicit ClipHistoryLocator (const ClipHistoryStore& store);

    cliphistory::ClipLocation locate (const cliphistory::ClipQuery& query) const;

private:
    const ClipHistoryStore& store;
};
} // namespace orvantide::records
