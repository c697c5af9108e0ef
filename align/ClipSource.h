#pragma once

#include "records/LiveClip.h"

#include <juce_core/juce_core.h>

namespace orvantide::align
{
/** Which file of a TELVA clip is its audio, and whether a path text from Live's side may be
    read. One rule for the import of the working audio, the protection of a Dub and its Apply:
    the clip's "liveFilePath" (the file Live plays) when it names a usable source, else its
    "filePath". [any thread] */
class ClipSource
{
public:
    /** The source of a clip by the rule above; an empty file value when neither path is a
        usable source (the caller then reports the clip's "filePath" as missing). */
    static juce::File sourceFileOf (const bridge::LiveClip& clip);

    /** The path text as an absolute, normalised file, or an empty file value when the text is
        empty, relative, or holds a control character. */
    static juce::File canonicalFile (const juce::String& pathText);

    /** Empty when the file may be read as a clip's audio: a regular file (not a folder or a
        device), reached through no link another user made, that opens as audio; otherwise
        why not, in plain words for the log. */
    static juce::String whyNotUsable (const juce::File& file);
};
} // namespace orvantide::align
