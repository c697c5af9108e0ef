/*
 * Keeps a set of editor names in memory and mirrors it to a text file: both public methods take
 * the lock, then load the file once before touching the set.
 */
#include "edit/commit/EditorsReportingChanges.h"

namespace orvantide::edit
{
EditorsReportingChanges::EditorsReportingChanges (juce::File fileToUse)
    : file (std::move (fileToUse))
{
}

void EditorsReportingChanges::loadOnce()
{
    if (loaded)
        return;

    // Set before the file is looked at, so a missing file counts as loaded, and later changes on
    // disk are not read.
    loaded = true;

    if (file == juce::File() || ! file.existsAsFile())
        return;

    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        if (const auto entry = line.trim(); entry.isNotEmpty())
            editors.insert (entry);
}

bool EditorsReportingChanges::contains (const juce::String& editorFile)
{
    const std::lock_guard<std::mutex> guard (lock);
    loadOnce();
    return editors.count (editorFile) > 0;
}

void EditorsReportingChanges::remember (const juce::String& editorFile)
{
    const std::lock_guard<std::mutex> guard (lock);
    loadOnce();

    // The insert comes before the file test, so a set without a file still grows; a known editor
    // causes no rewrite.
    if (editorFile.isEmpty() || ! editors.insert (editorFile).second || file == juce::File())
        return;

    juce::String text;

    for (const auto& editor : editors)
        text << editor << "\r\n";

    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, nullptr);
}
} // namespace orvantide::edit
