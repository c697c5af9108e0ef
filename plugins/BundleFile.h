#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace orvantide::plugins
{
/** The most bytes of a file inside a plug-in bundle that the scan reads ("moduleinfo.json",
    "Info.plist"); real ones hold a few kilobytes. */
inline constexpr std::size_t bundleFileByteLimit = 65536;

/** The deepest nesting of a bundle's JSON file that is handed to the framework's parser, which
    recurses once per level: the limit of the bridge's requests. */
inline constexpr int bundleJsonDepthLimit = 64;

/** A file of a bundle as the scan read it. */
struct BundleFileText
{
    enum class Status
    {
        absent,  // nothing at the path
        refused, // not a plain file, larger than bundleFileByteLimit, or unreadable: not read
        read
    };

    Status status = Status::absent;
    juce::String text; // decoded as the framework's file reader decodes a file (byte-order marks)
};

/** Reads one file of a plug-in bundle without ever waiting on what lies at the path: only a
    regular file (the one a link leads to included) of at most bundleFileByteLimit bytes. A
    refusal is logged, naming the file and, in withoutIt, what the scan does with the bundle
    instead ("its bundle is not read as a plug-in"). Any thread. */
BundleFileText readBundleFile (const juce::File& file, const juce::String& withoutIt);

/** Logs that one of a bundle's files was refused (the reason names the file) and what the scan
    does without it: one line, written with its line break in one piece, so that the lines of
    the search's probing threads never run together. Any thread. */
void logBundleRefusal (const juce::String& reason, const juce::String& withoutIt);
} // namespace orvantide::plugins
