/*
 * Lists candidate names without duplicates, the preferred one first, then each plug-in name
 * followed by its "Ara" variants.
 */
#include "ara/AraFactoryCandidates.h"

namespace orvantide::ara
{
juce::StringArray araFactoryCandidateNames (const juce::String& preferredName,
                                            const juce::StringArray& pluginNames)
{
    juce::StringArray names;

    if (preferredName.isNotEmpty())
        names.add (preferredName);

    const auto addNew = [&names] (const juce::String& name)
    {
        if (! names.contains (name))
            names.add (name);
    };

    for (const auto& name : pluginNames)
    {
        addNew (name);
        addNew (name + "Ara");
        // Drops what follows " VST", so "Foo VST3" gives "Foo VSTAra"; without " VST" this repeats
        // the previous candidate and addNew skips it.
        const auto cut = name.indexOfIgnoreCase (" VST");
        addNew ((cut >= 0 ? name.substring (0, cut + 4) : name) + "Ara");
    }

    return names;
}
} // namespace orvantide::ara
