/*
 * Joins and compares folder paths, and tells whether a set folder lies in a temporary place. Two
 * kinds of comparison work side by side: one asks the file system to resolve links and dots, the
 * other compares plain text without regard to ASCII case or the kind of slash. checkLiveSetFolder
 * accepts a hit from either, then falls back on the folder's name.
 */
#include "messages/FolderPaths.h"

#include <filesystem>
#include <iterator>

namespace orvantide::messages
{
namespace
{
    juce::String lastComponent (const juce::String& normalized)
    {
        return normalized.fromLastOccurrenceOf ("/", false, false);
    }

    std::filesystem::path canonicalPath (const juce::String& text)
    {
        std::error_code error;
        // The char8_t cast makes the path read the bytes as UTF-8 rather than in the system's
        // narrow encoding.
        const auto path = std::filesystem::path (reinterpret_cast<const char8_t*> (text.toRawUTF8()));
        auto canonical = std::filesystem::weakly_canonical (path, error);
        // When the file system reports an error, dots are still removed, but links stay
        // unresolved.
        return error ? path.lexically_normal() : canonical;
    }

    /** The set folder equals the folder or lies inside it, both with links and dots resolved as
        far as they exist. */
    bool sameOrInsideCanonical (const juce::String& setFolder, const juce::String& folder)
    {
        const auto set = canonicalPath (setFolder);
        const auto temporary = canonicalPath (folder);

        auto s = set.begin();
        // Whole components are compared, so "/tmp/ab" is not taken to be inside "/tmp/a".
        for (auto t = temporary.begin(); t != temporary.end(); ++t, ++s)
        {
            if (t->empty() && std::next (t) == temporary.end())
                break; // a trailing separator

            if (s == set.end() || *s != *t)
                return false;
        }

        return true;
    }
} // namespace

juce::String joinPath (const juce::String& folder, const juce::String& name)
{
    if (folder.isEmpty())
        return {};

    if (folder.endsWithChar ('/') || folder.endsWithChar ('\\'))
        return folder + name;

    const auto separator = folder.containsChar ('\\') && ! folder.containsChar ('/') ? "\\" : "/";
    return folder + separator + name;
}

juce::String normalizeFolderPath (const juce::String& path)
{
    juce::String result;

    for (auto c : path)
    {
        if (c >= 'A' && c <= 'Z')
            c = c - 'A' + 'a';
        else if (c == '\\')
            c = '/';

        result += juce::String::charToString (c);
    }

    // A path of slashes alone becomes empty.
    while (result.endsWithChar ('/'))
        result = result.dropLastCharacters (1);

    return result;
}

bool liveSetHasMixedFolders (const juce::String& path, const juce::String& folder)
{
    if (folder.isEmpty())
        return false;

    const auto p = normalizeFolderPath (path);
    const auto f = normalizeFolderPath (folder);
    // The separator test keeps "c:/live 2/x" out of "c:/live": the character at index 7 is a
    // blank. The length test comes first so that this index exists.
    return p.length() > f.length() && p.startsWith (f) && p[f.length()] == '/';
}

bool checkLiveSetFolder (const juce::String& setFolder, const juce::StringArray& liveTemporaryFolders)
{
    const auto normalizedSet = normalizeFolderPath (setFolder);

    for (const auto& folder : liveTemporaryFolders)
    {
        if (folder.isEmpty())
            continue;

        if (sameOrInsideCanonical (setFolder, folder))
            return true;

        if (normalizedSet == normalizeFolderPath (folder) || liveSetHasMixedFolders (setFolder, folder))
            return true;
    }

    const auto name = lastComponent (normalizedSet);
    // "temp project" has 12 characters, so at least one more must stand in front: "my temp
    // project" counts, the bare name does not.
    return name.length() >= 13 && name.endsWith ("temp project");
}
} // namespace orvantide::messages
