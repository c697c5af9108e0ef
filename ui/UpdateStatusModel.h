#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::ui
{
/** What the Updates page shows of the update check; built by the main window from the
    checker's status. */
struct UpdateStatusModel
{
    int state = 0; ///< 0 not checked yet, 1 up to date, 2 update available, 3 the last check failed
    bool checking = false;
    juce::String latestVersion;
    juce::String summary;
    juce::String requirements;
    bool hasReleaseNotes = false;
    juce::int64 lastCheckedMs = 0; ///< milliseconds since 1970; 0 or less: never
    /** This build makes no update check (it has no update address): the page says so, offers
        no check and shows nothing of the other fields. */
    bool checksOff = false;
};
} // namespace orvantide::ui
