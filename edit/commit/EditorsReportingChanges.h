#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <set>

namespace orvantide::edit
{
/** The editors that have reported an analysis start at least once, kept in
    "editors-reporting-changes.txt" (one editor file per line, CR LF after each): an editor that
    never reported one cannot say whether a clip changed, so its clips always count as changed.
    Loaded on first use; its own lock. [any thread] */
class EditorsReportingChanges
{
public:
    /** The file; none keeps the set in memory only. */
    explicit EditorsReportingChanges (juce::File file);

    bool contains (const juce::String& editorFile);

    /** Adds the editor and rewrites the file (creating its folder) when it is new. */
    void remember (const juce::String& editorFile);

private:
    void loadOnce();

    const juce::File file;
    std::mutex lock;
    bool loaded = false;
    std::set<juce::String> editors;
};
} // namespace orvantide::edit
