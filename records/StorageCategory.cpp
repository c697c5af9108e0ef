/*
 * Sorts files into storage categories by name and supplies the label and note shown for a
 * category. Classification folds the name to lower case and then walks a ladder of tests in which
 * the first hit wins, so a name that would fit two categories gets the earlier one. The two text
 * functions are switches over the same enumeration and share no state with the classifier.
 */
#include "records/StorageCategory.h"

#include <string>
#include <string_view>

namespace orvantide::records
{
namespace
{
    // Works on UTF-8 bytes and changes just A to Z, so multi-byte characters pass through intact
    // and the result does not depend on the locale.
    std::string asciiLowerCase (const juce::String& text)
    {
        auto bytes = text.toStdString();

        for (auto& c : bytes)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');

        return bytes;
    }

    bool startsWithAny (std::string_view name, std::initializer_list<std::string_view> prefixes)
    {
        for (auto prefix : prefixes)
            if (name.starts_with (prefix))
                return true;

        return false;
    }

    bool equalsAny (std::string_view name, std::initializer_list<std::string_view> names)
    {
        for (auto candidate : names)
            if (name == candidate)
                return true;

        return false;
    }
} // namespace

StorageCategory classifyStorageFile (const juce::String& fileName, bool inUnverifiedOperation)
{
    const auto name = asciiLowerCase (fileName);
    // The view borrows the bytes of name, which therefore has to stay alive until the last test.
    const std::string_view view (name);

    // The order decides: analysis files stay analysis files even inside an unverified operation.
    if (view.ends_with (".asd"))
        return StorageCategory::analysisFiles;

    // The flag outranks the name tests below: "dub.wav" in such a folder is an unverified
    // operation, not a working source.
    if (inUnverifiedOperation)
        return StorageCategory::unverifiedOperations;

    if (startsWithAny (view, { "aligned-", "edited-", "committed-", "reverted-" }))
        return StorageCategory::appliedAudio;

    // Apart from the "prepared-dub" prefix these are whole names, so "prepared.wav.bak" ends up in
    // otherFiles.
    if (view.starts_with ("prepared-dub")
        || equalsAny (view, { "prepared.wav", "recovery.json", "edit-recovery.json" }))
        return StorageCategory::recoveryCopies;

    if (equalsAny (view, { "guide.wav", "dub.wav", "format.json" })
        || startsWithAny (view, { "session-host-rate", "m4l-" }))
        return StorageCategory::workingSources;

    return StorageCategory::otherFiles;
}

juce::String storageCategoryLabel (StorageCategory category)
{
    // There is no default case, so a compiler can warn when a new enumerator has no label.
    switch (category)
    {
        case StorageCategory::appliedAudio:
            return "Applied audio";
        case StorageCategory::recoveryCopies:
            return "Recovery copies";
        case StorageCategory::unverifiedOperations:
            return "Unverified operations";
        case StorageCategory::workingSources:
            return "Working sources";
        case StorageCategory::analysisFiles:
            return "Analysis files";
        case StorageCategory::otherFiles:
            break;
    }

    return "Unknown";
}

juce::String storageCategoryNote (StorageCategory category)
{
    switch (category)
    {
        case StorageCategory::appliedAudio:
            return "Kept: older Sets and Live backups may still play these.";
        case StorageCategory::recoveryCopies:
            return "Kept: these restore your original if an edit goes wrong.";
        case StorageCategory::unverifiedOperations:
            return "Kept: an operation did not finish verifying.";
        case StorageCategory::workingSources:
            return "Kept: working copies of the audio you assigned.";
        case StorageCategory::analysisFiles:
            return "Waveform caches Live and Orvantide regenerate.";
        case StorageCategory::otherFiles:
            break;
    }

    return "Kept: not enough information to say what these are.";
}
} // namespace orvantide::records
