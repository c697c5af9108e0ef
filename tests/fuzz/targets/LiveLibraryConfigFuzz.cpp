// Live's "Library.cfg", as the installer and the script watch read it for the User Library: the
// input is the file, loaded as they load it and read by both readers (the XML one the installer
// trusts, the text one the watch's folder list uses). Neither names a folder through "..".
// The XML check that guards the parser counts at least as deep as the parser nests: a text it
// lets through at a small depth parses into no deeper a document.

#include "FuzzInput.h"

#include "messages/LiveSetLocation.h"
#include "platform/LiveLibraryConfig.h"
#include "shared/Utf8Text.h"
#include "shared/XmlShape.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace orvantide;

namespace
{
constexpr int smallDepth = 4;

/** The levels of a parsed document, its root being the first. */
int depthOf (const juce::XmlElement& root)
{
    int deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, int>> open{ { &root, 1 } };

    while (! open.empty())
    {
        const auto [element, level] = open.back();
        open.pop_back();
        deepest = std::max (deepest, level);

        for (const auto* child : element->getChildIterator())
            open.emplace_back (child, level + 1);
    }

    return deepest;
}

void checkTheDepthCount (std::string_view bytes)
{
    const auto text = shared::decodeUtf8Text (bytes.data(), bytes.size());

    if (! shared::inspectXml (text, smallDepth).parsable())
        return;

    // An element the count leaves out is one that closes at once ("/>"): one level below the
    // deepest it counts.
    if (const auto root = juce::parseXML (text))
        fuzz::require (depthOf (*root) <= smallDepth + 1,
                       "a text the XML check passes nests no deeper than the check counted");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto bytes = fuzz::bytesOf (data, size);
    const auto text = fuzz::writeScratchFile ("Preferences/Library.cfg", bytes).loadFileAsString();
    const auto library = platform::userLibraryFromLibraryCfg (text.toStdString());
    fuzz::require (library.find ("..") == std::string::npos,
                   "the User Library read from Library.cfg holds no \"..\"");
    juce::ignoreUnused (messages::userLibraryFromLibraryCfgText (text));
    checkTheDepthCount (bytes);
    return 0;
}
