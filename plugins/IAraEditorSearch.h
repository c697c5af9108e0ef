#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace orvantide::plugins
{
/** An ARA editor or aligner found by the editor search or added by hand. */
struct AraEditorRecord
{
    juce::String id; // "ara." + vendor key + "." + name key
    juce::String name;
    juce::String vendor;
    juce::String version;
    juce::String path;
    juce::String araClass;
    bool manual = false; // added by hand
};

/** What the main window reads of the ARA editor search. Every call takes the search's own lock
    and hands out copies. AraEditorSearch is the program's implementation; tests use a fake. */
class IAraEditorSearch
{
public:
    virtual ~IAraEditorSearch() = default;

    /** The found and hand-added editors. */
    virtual std::vector<AraEditorRecord> editors() const = 0;

    /** The aligner plug-ins the search kept apart. */
    virtual std::vector<AraEditorRecord> alignerEntries() const = 0;

    /** The first editor with exactly this id. */
    virtual std::optional<AraEditorRecord> findEditor (const juce::String& id) const = 0;

    /** Forgets every editor with this id; true when one was removed and the list was saved. */
    virtual bool removeEditor (const juce::String& id) = 0;
};
} // namespace orvantide::plugins
