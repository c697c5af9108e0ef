/*
 * Decides whether audio for a Live Set may go beside the Set or must stay in storage, and reads
 * the User Library folder out of Live's configuration text. checkLiveSetLocation begins with the
 * storage answer and changes it only after its last test, so an early return leaves storage in
 * force. Folder tests compare normalised copies, while the returned paths keep the caller's
 * spelling. The library reader cuts out one section, takes two element values from it and joins
 * them. No state is kept between calls, and the work is on text alone, without looking at the
 * disk.
 */
#include "messages/LiveSetLocation.h"

#include "messages/SharedHelpers.h"

#include <string>
#include <string_view>

namespace orvantide::messages
{
namespace
{
    /** A folder in comparable form: ASCII letters in lower case, backslashes as slashes, no
        trailing slashes. */
    std::string comparableFolder (const juce::String& folder)
    {
        auto text = folder.toStdString();

        // Works on UTF-8 bytes. Those of non-ASCII characters lie above 0x7F and match neither
        // test, so folders that differ only in the case of an accented letter count as different.
        for (auto& c : text)
        {
            if (c >= 'A' && c <= 'Z')
                c = char (c - 'A' + 'a');
            else if (c == '\\')
                c = '/';
        }

        // "C:\Music\" ends as "c:/music", and a bare "/" ends as an empty text.
        while (! text.empty() && text.back() == '/')
            text.pop_back();

        return text;
    }

    bool liesStrictlyInside (const std::string& folder, const std::string& outer)
    {
        // The slash test keeps siblings apart: for outer "c:/live", "c:/live/a" is inside and
        // "c:/live2" is not. The size test comes first so that the index is in range.
        return folder.size() > outer.size() && folder.compare (0, outer.size(), outer) == 0
               && folder[outer.size()] == '/';
    }

    /** The Set folder equals or lies inside one of Live's own folders, or is one of Live's
        "... Temp Project" folders. */
    bool isInLiveOwnFolders (const juce::String& folder, const juce::StringArray& liveFolders)
    {
        const auto candidate = comparableFolder (folder);

        for (const auto& liveFolder : liveFolders)
        {
            const auto outer = comparableFolder (liveFolder);

            // An empty outer folder must be skipped: as a prefix it would match every path that
            // begins with a slash.
            if (! outer.empty() && (candidate == outer || liesStrictlyInside (candidate, outer)))
                return true;
        }

        const auto lastSlash = candidate.rfind ('/');
        const std::string_view lastComponent =
            std::string_view (candidate).substr (lastSlash == std::string::npos ? 0 : lastSlash + 1);
        constexpr std::string_view tempProject{ "temp project" };

        // Strictly longer, so "Untitled Temp Project" matches and a folder named just "Temp
        // Project" does not.
        return lastComponent.size() > tempProject.size()
               && lastComponent.substr (lastComponent.size() - tempProject.size()) == tempProject;
    }

    bool isInsideStorage (const juce::String& folder, const juce::String& storageFolder)
    {
        const auto outer = comparableFolder (storageFolder);
        return ! outer.empty() && liesStrictlyInside (comparableFolder (folder), outer);
    }

    juce::String joinedPath (const juce::String& folder, const juce::String& name)
    {
        if (folder.isEmpty())
            return {};

        if (folder.endsWithChar ('/') || folder.endsWithChar ('\\'))
            return folder + name;

        return folder + pathSeparatorOf (folder) + name;
    }
} // namespace

LiveSetLocation checkLiveSetLocation (const juce::String& setPath,
                                      const juce::String& storageFolder,
                                      const juce::StringArray& liveFolders)
{
    LiveSetLocation location;
    location.mediaFolder = storageFolder;

    if (setPath.isEmpty())
    {
        location.reason = "The Set has not been saved, so it has no project folder.";
        return location;
    }

    // Takes the later of the two kinds, so a path that mixes slashes and backslashes is still cut
    // before its file name.
    const auto lastSeparator = juce::jmax (setPath.lastIndexOfChar ('/'), setPath.lastIndexOfChar ('\\'));

    // -1 means no separator at all; 0 means a file directly under the root, which would leave an
    // empty folder.
    if (lastSeparator <= 0)
    {
        location.reason = "The Set's location could not be read.";
        return location;
    }

    const auto folder = setPath.substring (0, lastSeparator);

    // The order of the two folder tests only settles which reason is reported; both leave the
    // audio in storage.
    if (isInLiveOwnFolders (folder, liveFolders))
    {
        location.reason = "The Set is in one of Live's own temporary locations.";
        return location;
    }

    if (storageFolder.isNotEmpty() && isInsideStorage (folder, storageFolder))
    {
        location.reason = "The Live source is inside Orvantide's own storage.";
        return location;
    }

    // "C:\Sets\A\A.als" gives the media folder "C:\Sets\A\Samples\Imported", in the path's own
    // separator style.
    const auto separator = pathSeparatorOf (setPath);
    location.keepInOwnStorage = false;
    location.projectFolder = folder;
    location.mediaFolder = folder + separator + "Samples" + separator + "Imported";
    location.reason = "The Set is saved, so Live's own reference graph can govern this.";
    return location;
}

juce::String decodeXmlEntities (const juce::String& text)
{
    // The ampersand goes last: "&amp;lt;" must end as "&lt;", but decoding "&amp;" first would
    // turn it into "<".
    return text.replace ("&quot;", "\"")
        .replace ("&apos;", "'")
        .replace ("&lt;", "<")
        .replace ("&gt;", ">")
        .replace ("&amp;", "&");
}

juce::String xmlElementValue (const juce::String& text, const juce::String& elementName)
{
    const auto bytes = text.toStdString();
    const std::string_view view{ bytes };
    std::string opening ("<");
    opening += elementName.toStdString();
    // The blank ends the name, so a search for "ProjectPath" passes over an element whose name
    // merely begins that way.
    opening += ' ';
    const auto elementStart = view.find (opening);

    if (elementStart == std::string_view::npos)
        return {};

    auto elementEnd = view.find ('>', elementStart);

    if (elementEnd == std::string_view::npos)
        elementEnd = view.size();

    const auto attribute = view.find ("Value=\"", elementStart);

    // An attribute beyond the first '>' belongs to a later element. A '>' inside the value does no
    // harm, since only the attribute's start is compared.
    if (attribute == std::string_view::npos || attribute > elementEnd)
        return {};

    const auto valueStart = attribute + 7;
    const auto valueEnd = view.find ('"', valueStart);

    if (valueEnd == std::string_view::npos)
        return {};

    const auto raw = view.substr (valueStart, valueEnd - valueStart);
    return decodeXmlEntities (juce::String::fromUTF8 (raw.data(), (int) raw.size()));
}

juce::String userLibraryFromLibraryCfgText (const juce::String& text)
{
    const auto bytes = text.toStdString();
    const std::string_view view{ bytes };

    // The opening tag sought below is 12 bytes long, so a text this short cannot hold it.
    if (view.size() <= 11)
        return {};

    const auto sectionTag = view.find ("<UserLibrary");

    if (sectionTag == std::string_view::npos)
        return {};

    const auto tagEnd = view.find ('>', sectionTag);

    // A tag closed by "/>" has no content to read.
    if (tagEnd == std::string_view::npos || view[tagEnd - 1] == '/')
        return {};

    const auto closing = view.find ("</UserLibrary>", tagEnd);

    if (closing == std::string_view::npos)
        return {};

    // Searching only this section keeps elements of the same name elsewhere in the text from being
    // picked up.
    const auto sectionBytes = view.substr (tagEnd, closing - tagEnd);
    const auto section = juce::String::fromUTF8 (sectionBytes.data(), (int) sectionBytes.size());
    const auto path = xmlElementValue (section, "ProjectPath");
    const auto name = xmlElementValue (section, "ProjectName");

    if (path.isEmpty() || name.isEmpty())
        return {};

    return joinedPath (path, name);
}
} // namespace orvantide::messages
