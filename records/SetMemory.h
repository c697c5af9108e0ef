#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace orvantide::records
{
/** Remembers, for each Live Set and each Guide track in it, which Dub tracks the user last
    aligned to that Guide, so that TELVA can offer the same Dubs again.

    Saved Sets live in "dub-tracks.json" in the data root, read once per run on first use and
    rewritten whole (temporary file, then moved over the old one) after every change; a Set that
    Live has not saved yet (no path) is remembered for this run only. At most 32 Guides per Set
    and 200 Sets per list are kept; the one changed longest ago goes first.

    Every operation holds the lock throughout, reading and writing the file included, so any
    thread may call it. */
class SetMemory
{
public:
    struct GuideEntry
    {
        juce::String track;
        std::vector<juce::String> dubs;
        std::int64_t used = 0;
    };

    struct SetEntry
    {
        juce::String path;
        std::vector<GuideEntry> guides;
        std::int64_t used = 0;
    };

    static constexpr size_t maxGuidesPerSet = 32;
    static constexpr size_t maxSets = 200;

    /** A memory over the file with empty lists; nothing is read yet. */
    explicit SetMemory (const juce::File& file);

    /** The Dub track names remembered for the Set (exact path) and the Guide track (ignoring
        case); empty when nothing is. Changes no use numbers. */
    std::vector<juce::String> lookup (const juce::String& setPath, const juce::String& guideTrack);

    /** Remembers the Dub tracks of a Guide track in a Set; an empty Guide name or Dub list
        changes nothing. False only when the file could not be written (the change is kept in
        memory all the same). */
    bool remember (const juce::String& setPath,
                   const juce::String& guideTrack,
                   const std::vector<juce::String>& dubTracks);

    const juce::File& getFile() const noexcept { return file; }

private:
    void loadIfNeeded();
    bool save() const;

    const juce::File file;
    juce::CriticalSection lock;
    bool loaded = false;
    std::vector<SetEntry> sets;
    std::vector<SetEntry> unsavedSets;
    std::int64_t counter = 0;

    JUCE_DECLARE_NON_COPYABLE (SetMemory)
};
} // namespace orvantide::records
