#include "platform/LiveLibraryConfig.h"

#include "shared/Utf8Text.h"
#include "shared/XmlShape.h"

#include <juce_core/juce_core.h>

namespace orvantide::platform
{
namespace
{
    /** Live's file nests a handful of elements. */
    constexpr int maxLibraryCfgDepth = 64;

    const juce::XmlElement* findUserLibrary (const juce::XmlElement& element)
    {
        if (element.getTagName().equalsIgnoreCase ("UserLibrary"))
            return &element;

        for (const auto* child : element.getChildIterator())
            if (const auto* found = findUserLibrary (*child))
                return found;

        return nullptr;
    }

    const juce::XmlElement* childNamed (const juce::XmlElement& element, const juce::String& name)
    {
        for (const auto* child : element.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (name))
                return child;

        return nullptr;
    }

    bool looksAbsolute (const juce::String& path)
    {
        if (path.startsWithChar ('\\') || (path.length() >= 2 && path[1] == ':'))
            return true;

#if ! JUCE_WINDOWS
        if (path.startsWithChar ('/'))
            return true;
#endif

        return false;
    }

    bool holdsParentStep (const juce::String& text) { return text.contains (".."); }
} // namespace

std::string userLibraryFromLibraryCfg (const std::string& libraryCfgText)
{
    // Live wrote the file, but anything may stand in it: only well-formed text that the
    // framework's parser cannot hang or recurse too deep on is handed to it.
    const auto text = shared::decodeUtf8Text (libraryCfgText.data(), libraryCfgText.size());

    if (! shared::inspectXml (text, maxLibraryCfgDepth).parsable())
        return {};

    const auto root = juce::parseXML (text);

    if (root == nullptr)
        return {};

    const auto* library = findUserLibrary (*root);

    if (library == nullptr)
        return {};

    juce::String projectPath, projectName;

    for (const auto* child : library->getChildIterator())
    {
        if (const auto* path = childNamed (*child, "ProjectPath"))
            projectPath = path->getStringAttribute ("Value");

        if (const auto* name = childNamed (*child, "ProjectName"))
            projectName = name->getStringAttribute ("Value");
    }

    if (projectPath.isEmpty() || projectName.isEmpty() || ! looksAbsolute (projectPath))
        return {};

    if (holdsParentStep (projectPath) || holdsParentStep (projectName))
        return {};

    // The name is joined under the path; one that is a path of its own would replace it.
    if (projectName.startsWithChar ('/') || looksAbsolute (projectName)
        || juce::File::isAbsolutePath (projectName))
        return {};

    // A Windows path on another system is no path here at all.
    if (! juce::File::isAbsolutePath (projectPath))
        return {};

    const juce::File folder (projectPath);

    if (! folder.isDirectory())
        return {};

    return folder.getChildFile (projectName).getFullPathName().toStdString();
}
} // namespace orvantide::platform
