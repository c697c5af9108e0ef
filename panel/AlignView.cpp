/*
 * Reads the loosely typed view sent by Live into an AlignView. Missing or odd values fall back on
 * defaults and some numbers are limited, so the screens can use the record directly. Fields filled
 * by the panel host are left untouched.
 */
#include "panel/AlignView.h"

#include "panel/ViewValues.h"

namespace orvantide::panel
{
AlignScreen alignScreenFromWord (const juce::String& word)
{
    // A word's position is its AlignScreen value, so this table and the enum must keep the same
    // order.
    static const char* const words[] = { "empty",   "finding",  "dubs",    "aligning",
                                         "aligned", "applying", "applied", "reverted" };

    for (int i = 0; i < (int) std::size (words); ++i)
        if (word == words[i])
            return (AlignScreen) i;

    return AlignScreen::empty;
}

AlignView readAlignView (const juce::var& view)
{
    AlignView record;

    if (! isViewObject (view))
        return record;

    record.screen = alignScreenFromWord (viewText (view, "screen", 24));

    // An empty name leaves the default engine name in place.
    if (const auto engine = viewText (view, "engine", 60); engine.isNotEmpty())
        record.engine = engine;

    record.guide = readClipRef (view["guide"]);
    record.newGuide = readClipRef (view["newGuide"]);
    forEachViewObject (view["dubs"],
                       AlignView::maxDubRows,
                       [&] (const juce::var& row) { record.dubs.push_back (readDubRow (row)); });
    record.manual = viewBool (view, "manual");
    // Unlike the other flags, a missing one counts as true.
    record.findDubsByName = ! view.hasProperty ("findDubsByName") || viewBool (view, "findDubsByName");
    // A sent 12 becomes 8 and a 0 becomes 1.
    record.maxDubs = juce::jlimit (1, 8, viewInt (view, "maxDubs", 8));
    record.addedOne = viewBool (view, "addedOne");
    record.preparing = juce::jlimit (0, 8, viewInt (view, "preparing", 0));
    record.prepStretched = viewBool (view, "prepStretched");
    record.prepWaitingLong = viewBool (view, "prepWaitingLong");
    record.prepCancelledInLive = viewBool (view, "prepCancelledInLive");
    record.toast = viewText (view, "toast", 300);

    if (const auto& selected = view["selectedDub"]; isViewObject (selected))
    {
        record.selectedDubTrack = viewText (selected, "track", 120);
        record.selectedDubReverted = viewBool (selected, "reverted");
    }

    // Not limited here; the applied screen caps it at the number of selected Dubs.
    record.appliedLeft = viewInt (view, "appliedLeft", 0);
    record.reverting = viewBool (view, "reverting");
    return record;
}
} // namespace orvantide::panel
