#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>

namespace orvantide::edit
{
/** The file paths that Live's side names in its requests, as the KIVO openings use them. */

/** The file's path for std::filesystem, from its UTF-8 text. */
std::filesystem::path pathOf (const juce::File& file);

/** Whether the file's own name is a symbolic link (its target is not looked at). */
bool isLink (const juce::File& file);

/** A request's file path as one absolute, normalised path; no file when the text is empty, not
    absolute or cannot be normalised. */
juce::File canonicalFileOf (const juce::String& text);
} // namespace orvantide::edit
