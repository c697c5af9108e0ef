#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::updates
{
/** The largest manifest that is parsed at all. */
inline constexpr int maxManifestBytes = 65536;

/** The package key of this program's platform in a manifest. */
inline constexpr const char* platformKey = "windows";

/** What a release manifest says, once it passed every check. A rejected manifest has every
    field cleared except the rejection text. */
struct ReleaseManifest
{
    bool valid = false;
    juce::String rejection;
    bool hasPackage = false; ///< the manifest names a package for the platform asked for
    juce::String version, released, summary, notesUrl, downloadUrl, minimumOs, minimumLive, file;
    juce::int64 bytes = 0;
    juce::String sha256;
};

/** MAJOR.MINOR.PATCH, or MAJOR.MINOR.PATCH-label.N. */
struct ReleaseVersion
{
    int major = 0, minor = 0, patch = 0;
    juce::String label; ///< lower case, empty for a release
    int labelNumber = 0;
};

/** Checks a manifest text in a fixed order and stops at the first failure; the size is
    checked before anything is parsed. Pure; any thread. */
ReleaseManifest parseUpdateManifest (const juce::String& text, const juce::String& platform);

bool parseReleaseVersion (const juce::String& text, ReleaseVersion& version);

/** True only for a valid manifest with a package whose version is strictly newer than
    currentVersion. */
bool isNewerThan (const ReleaseManifest& manifest, const juce::String& currentVersion);

/** An https link that the program may show or open: a plain host (no user part, blank or
    backslash) and no blank, control or quote character anywhere; at most 2048 characters. */
bool isAcceptedHttpsUrl (const juce::String& text);

/** True when no array or object in the JSON text lies more than maxDepth levels deep
    (brackets inside strings do not count). The JSON parser recurses once per level, so a
    deep text of a few kilobytes would overflow the thread's stack; such a text is refused
    before it is parsed. */
bool isShallowJson (const juce::String& text, int maxDepth);

/** The deepest nesting that a manifest or the checker's state file may have. */
inline constexpr int maxJsonDepth = 16;

/** Every character at or above U+0020 and not U+007F, and at most maxCharacters of them. */
bool isPlainText (const juce::String& text, int maxCharacters);
} // namespace orvantide::updates
