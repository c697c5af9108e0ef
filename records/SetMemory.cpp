/*
 * Looks up and records the Dub names of a Guide in two lists of Sets, one mirrored in the JSON
 * file and one for Sets without a path. Both public operations take the lock first, then let an
 * empty or non-empty path choose the list, loading the file before the saved list is touched. The
 * private load and save take no lock themselves and rely on their caller holding it. A change
 * stamps the Set and its Guide with a fresh use number, trims by those numbers and writes the
 * whole saved list back.
 */
#include "records/SetMemory.h"

#include "records/FileReplacement.h"

#include <algorithm>

namespace orvantide::records
{
namespace
{
    /** Removes the entry with the smallest use number (the first such) while there are too many. */
    template <typename Entry>
    void trimOldest (std::vector<Entry>& entries, size_t limit)
    {
        // A loop rather than one removal, because loading applies no limit: a file with 205 Sets
        // comes down to 200 at the next change to a saved Set already in it.
        while (entries.size() > limit)
            entries.erase (std::min_element (entries.begin(),
                                             entries.end(),
                                             [] (const Entry& a, const Entry& b)
                                             { return a.used < b.used; }));
    }

    SetMemory::GuideEntry readGuide (const juce::var& object)
    {
        // A missing property reads as an empty text or 0, so a malformed element gives an empty
        // entry instead of an error; the callers drop such entries.
        SetMemory::GuideEntry guide;
        guide.track = object["track"].toString();
        guide.used = (juce::int64) object["used"];

        if (const auto* dubs = object["dubs"].getArray())
            for (const auto& dub : *dubs)
                if (dub.isString() && dub.toString().isNotEmpty())
                    guide.dubs.push_back (dub.toString());

        return guide;
    }

    SetMemory::SetEntry readSet (const juce::var& object)
    {
        SetMemory::SetEntry set;
        set.path = object["path"].toString();
        set.used = (juce::int64) object["used"];

        if (const auto* guides = object["guides"].getArray())
            for (const auto& element : *guides)
                if (auto guide = readGuide (element); guide.track.isNotEmpty() && ! guide.dubs.empty())
                    set.guides.push_back (std::move (guide));

        return set;
    }

    juce::var writeSet (const SetMemory::SetEntry& set)
    {
        juce::Array<juce::var> guides;

        for (const auto& guide : set.guides)
        {
            juce::Array<juce::var> dubs;

            for (const auto& dub : guide.dubs)
                dubs.add (dub);

            auto object = std::make_unique<juce::DynamicObject>();
            object->setProperty ("track", guide.track);
            object->setProperty ("dubs", dubs);
            object->setProperty ("used", (juce::int64) guide.used);
            // The var takes over the released object and counts its references, so nothing here
            // deletes it.
            guides.add (juce::var (object.release()));
        }

        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("path", set.path);
        object->setProperty ("used", (juce::int64) set.used);
        object->setProperty ("guides", guides);
        return juce::var (object.release());
    }
} // namespace

SetMemory::SetMemory (const juce::File& fileToUse)
    : file (fileToUse)
{
}

void SetMemory::loadIfNeeded()
{
    if (loaded)
        return;

    // Set before the file is tried, so a missing or unusable one leaves the list empty for the run
    // and is not parsed again on every call.
    loaded = true;
    sets.clear();

    if (! file.existsAsFile())
        return;

    const auto json = juce::JSON::parse (file.loadFileAsString());
    const auto& version = json["version"];
    const auto* list = json["sets"].getArray();

    // The version must be a JSON integer equal to 1; the text "1" or the number 1.0 is refused.
    if (! (version.isInt() || version.isInt64()) || (juce::int64) version != 1 || list == nullptr)
        return;

    for (const auto& element : *list)
        if (auto set = readSet (element); set.path.isNotEmpty() && ! set.guides.empty())
            sets.push_back (std::move (set));
}

std::vector<juce::String> SetMemory::lookup (const juce::String& setPath, const juce::String& guideTrack)
{
    const juce::ScopedLock guard (lock);

    if (setPath.isNotEmpty())
        loadIfNeeded();

    // Entries in the unsaved list have an empty path, so the comparison below finds them with the
    // same code.
    const auto& list = setPath.isNotEmpty() ? sets : unsavedSets;

    for (const auto& set : list)
    {
        if (set.path != setPath)
            continue;

        for (const auto& guide : set.guides)
            if (guide.track.equalsIgnoreCase (guideTrack))
                return guide.dubs;

        break;
    }

    return {};
}

bool SetMemory::remember (const juce::String& setPath,
                          const juce::String& guideTrack,
                          const std::vector<juce::String>& dubTracks)
{
    if (guideTrack.isEmpty() || dubTracks.empty())
        return true;

    const juce::ScopedLock guard (lock);

    if (setPath.isNotEmpty())
        loadIfNeeded();

    auto& list = setPath.isNotEmpty() ? sets : unsavedSets;

    // Numbers continue above both this run's counter and the largest in the list, so the order of
    // use survives a restart: with the counter at 0 and 41 as the largest in the file, this change
    // gets 42.
    auto useNumber = counter;

    for (const auto& set : list)
        useNumber = std::max (useNumber, set.used);

    counter = ++useNumber;

    auto set = std::find_if (
        list.begin(), list.end(), [&] (const SetEntry& entry) { return entry.path == setPath; });

    if (set == list.end())
    {
        list.push_back ({ setPath, {}, 0 });
        // Adding to the vector may move its elements, so the iterator is taken again.
        set = std::prev (list.end());
    }

    set->used = useNumber;

    auto guide =
        std::find_if (set->guides.begin(),
                      set->guides.end(),
                      [&] (const GuideEntry& entry) { return entry.track.equalsIgnoreCase (guideTrack); });

    // The entry is replaced whole, not merged: "lead vox" after "Lead Vox" leaves one Guide with
    // the new spelling and only the new Dubs.
    if (guide != set->guides.end())
        *guide = { guideTrack, dubTracks, useNumber };
    else
        set->guides.push_back ({ guideTrack, dubTracks, useNumber });

    // The Guides go first because trimming the list erases from it, after which the iterator to
    // the Set may no longer be used.
    trimOldest (set->guides, maxGuidesPerSet);
    trimOldest (list, maxSets);

    return setPath.isEmpty() || save();
}

bool SetMemory::save() const
{
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::Array<juce::var> list;

    for (const auto& set : sets)
        list.add (writeSet (set));

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("version", 1);
    object->setProperty ("sets", list);

    return replaceFileText (file, juce::JSON::toString (juce::var (object.release()), true) + "\r\n");
}
} // namespace orvantide::records
