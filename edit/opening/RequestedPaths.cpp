/*
 * Turns JUCE file text into std::filesystem paths and back as UTF-8, and tells a link from its
 * target without following it.
 */
#include "edit/opening/RequestedPaths.h"

namespace orvantide::edit
{
std::filesystem::path pathOf (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

bool isLink (const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_symlink (std::filesystem::symlink_status (pathOf (file), error));
}

juce::File canonicalFileOf (const juce::String& text)
{
    if (text.trim().isEmpty() || ! juce::File::isAbsolutePath (text))
        return {};

    std::error_code error;
    // Links are resolved in the part of the path that exists, so a file not yet there still gets a
    // path.
    const auto canonical =
        std::filesystem::weakly_canonical (std::filesystem::u8path (text.toStdString()), error);

    if (error)
        return {};

    const auto text8 = canonical.u8string();
    return juce::File (juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (text8.c_str()))));
}
} // namespace orvantide::edit
