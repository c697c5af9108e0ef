/*
 * Reads and writes one plug-in's window bounds in a JSON file shared by all plug-ins. Saving reads
 * the whole file, changes one entry and writes everything back, and both directions apply the same
 * minimum size.
 */
#include "ara/EditorWindowPositions.h"

namespace orvantide::ara
{
namespace
{
    bool isLargeEnough (int width, int height)
    {
        return width >= EditorWindowPositions::minimumWidth && height >= EditorWindowPositions::minimumHeight;
    }
} // namespace

EditorWindowBounds EditorWindowPositions::load (const juce::File& file, const juce::String& name)
{
    EditorWindowBounds bounds;

    // The name becomes a juce::Identifier below, which must not be empty.
    if (name.isEmpty() || ! file.existsAsFile())
        return bounds;

    // Indexing a var that is not an object gives a void var, so unparsable text or a missing key
    // ends at the isObject test below.
    const auto entry = juce::JSON::parse (file.loadFileAsString())["editors"][juce::Identifier (name)];

    if (! entry.isObject())
        return bounds;

    // A missing number converts to 0. An entry without a height therefore fails the size test and
    // stays invalid, while one without x is placed at 0.
    bounds.x = static_cast<int> (entry["x"]);
    bounds.y = static_cast<int> (entry["y"]);
    bounds.width = static_cast<int> (entry["width"]);
    bounds.height = static_cast<int> (entry["height"]);
    bounds.valid = isLargeEnough (bounds.width, bounds.height);
    return bounds;
}

bool EditorWindowPositions::save (const juce::File& file,
                                  const juce::String& name,
                                  const juce::Rectangle<int>& bounds)
{
    if (name.isEmpty() || ! isLargeEnough (bounds.getWidth(), bounds.getHeight()))
        return false;

    juce::var root;

    if (file.existsAsFile())
        root = juce::JSON::parse (file.loadFileAsString());

    if (! root.isObject())
        root = juce::var (new juce::DynamicObject());

    // root keeps the object alive by reference count; this pointer is valid only as long as root
    // holds it.
    auto* object = root.getDynamicObject();

    // Replaces only a missing or malformed "editors" value; the other top-level properties stay.
    if (! object->getProperty ("editors").isObject())
        object->setProperty ("editors", juce::var (new juce::DynamicObject()));

    auto* entry = new juce::DynamicObject();
    entry->setProperty ("x", bounds.getX());
    entry->setProperty ("y", bounds.getY());
    entry->setProperty ("width", bounds.getWidth());
    entry->setProperty ("height", bounds.getHeight());
    object->getProperty ("editors").getDynamicObject()->setProperty (juce::Identifier (name),
                                                                     juce::var (entry));
    object->setProperty ("version", 1);

    if (! file.getParentDirectory().createDirectory())
        return false;

    // JUCE writes to a temporary file and then swaps it in, so a failed write leaves the old file
    // in place. The two false flags give UTF-8 without a byte order mark.
    return file.replaceWithText (juce::JSON::toString (root), false, false, "\r\n");
}
} // namespace orvantide::ara
