/*
 * Converts the panels' preferences and placements to and from JSON text, and reads the switch that
 * turns the panels off. Loading runs from file to parsed object to struct, and a void object
 * passes through the same converters to give the defaults. Saving runs the other way and replaces
 * the whole file, so the struct passed in must hold everything worth keeping. The key names and
 * words in each reader and its writer have to stay in step, or a saved choice comes back as its
 * default.
 */
#include "panel/PanelSettingsFiles.h"

#include "records/FileReplacement.h"

using namespace orvantide::records;

namespace orvantide::panel::settingsfiles
{
namespace
{
    constexpr juce::int64 largestEnabledFile = 4096;
    constexpr int longestEditorId = 200;
    // Keys in the order of the Placements array: index 0 is stored under "edit" and index 1 under
    // "align". Reordering them would swap the two panels' saved places.
    const char* const productKeys[] = { "edit", "align" };

    /** The parsed file: an object, or void when the file is missing or damaged. A damaged file
        is moved aside first. */
    juce::var readObjectFile (const juce::File& file)
    {
        if (! file.existsAsFile())
            return {};

        auto parsed = juce::JSON::parse (file.loadFileAsString());

        if (parsed.isObject())
            return parsed;

        // Valid JSON that is not an object, such as a list, ends up here too. Picking a name not
        // yet in use keeps copies set aside earlier from being overwritten.
        file.moveFileTo (file.getSiblingFile (file.getFileName() + ".damaged").getNonexistentSibling (false));
        return {};
    }

    // The fallback applies only to an absent value; a value of another type is converted to bool,
    // so a stored 0 reads as false.
    bool flag (const juce::var& object, const char* key, bool fallback)
    {
        const auto& value = object[key];
        return value.isVoid() ? fallback : (bool) value;
    }

    // Accepts numeric values only. A number written as a string, such as "0.9", gives the fallback
    // instead of being parsed.
    double number (const juce::var& value, double fallback)
    {
        return value.isDouble() || value.isInt() || value.isInt64() ? (double) value : fallback;
    }

    // The folder is created first because it may not exist before the first save. The result is
    // true only when both steps succeed.
    bool writeText (const juce::File& file, const juce::String& text)
    {
        return file.getParentDirectory().createDirectory() && replaceFileText (file, text);
    }

    // Each new object is handed to a juce::var, which holds it by reference count, so nothing here
    // is deleted by hand.
    juce::var placementObject (const placement::Remembered& remembered)
    {
        auto* displays = new juce::DynamicObject();
        for (const auto& [name, point] : remembered.savedPositions)
        {
            auto* position = new juce::DynamicObject();
            position->setProperty ("x", point.x);
            position->setProperty ("y", point.y);
            displays->setProperty (juce::Identifier (juce::String::fromUTF8 (name.c_str())),
                                   juce::var (position));
        }

        auto* object = new juce::DynamicObject();
        object->setProperty ("lastDisplay", juce::String::fromUTF8 (remembered.lastDisplay.c_str()));
        object->setProperty ("scale", remembered.scale);
        object->setProperty ("displays", juce::var (displays));
        return juce::var (object);
    }

    // Works on void input too: the names come out empty, the scale 1.0 and the positions absent. A
    // stored scale of 2.5 is brought down to 1.3, and a missing coordinate becomes 0.
    placement::Remembered rememberedFromJson (const juce::var& json)
    {
        placement::Remembered remembered;
        remembered.lastDisplay = json["lastDisplay"].toString().toStdString();
        remembered.scale =
            juce::jlimit (placement::minimumScale, placement::maximumScale, number (json["scale"], 1.0));

        if (auto* displays = json["displays"].getDynamicObject())
            for (const auto& member : displays->getProperties())
                remembered.savedPositions[member.name.toString().toStdString()] = {
                    number (member.value["x"], 0.0), number (member.value["y"], 0.0)
                };

        return remembered;
    }
} // namespace

juce::String panelFileText (const juce::var& object)
{
    const auto text = juce::JSON::toString (object, false);
    // Existing "\r\n" pairs are first reduced to "\n"; expanding them directly would produce
    // "\r\r\n". Line breaks inside string values are escaped in JSON, so this changes only the
    // layout.
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n") + "\r\n";
}

// Parses the file directly instead of through readObjectFile, so a damaged file stays where it is
// and the panels stay on. The same goes for "enabled" given as 0 or as the string "false".
bool readPanelsEnabled (const juce::File& dataFolder)
{
    const auto file = dataFolder.getChildFile (enabledFileName);

    if (! file.existsAsFile() || file.getSize() > largestEnabledFile)
        return true;

    const auto parsed = juce::JSON::parse (file.loadFileAsString());
    const auto& enabled = parsed["enabled"];
    return ! (parsed.isObject() && enabled.isBool() && ! (bool) enabled);
}

PanelPrefs preferencesFromJson (const juce::var& json)
{
    PanelPrefs prefs;

    if (! json.isObject())
        return prefs;

    const auto show = json["show"].toString();
    // Unknown or missing words select showAtStart; likewise any explanation word but "short" means
    // guided, and any look but "light" or "dark" means like Live.
    prefs.show = show == "problem" ? PanelPrefs::showOnProblem
                 : show == "never" ? PanelPrefs::showNever
                                   : PanelPrefs::showAtStart;
    prefs.shortExplanations = json["explanations"].toString() == "short";
    // The fallbacks come from the freshly built prefs, so the defaults are defined in the struct
    // alone.
    prefs.prepareStretched = flag (json, "prepareStretched", prefs.prepareStretched);
    prefs.findDubsByName = flag (json, "findDubsByName", prefs.findDubsByName);
    prefs.alignStraightAway = flag (json, "alignStraightAway", prefs.alignStraightAway);
    prefs.compact = flag (json, "compact", prefs.compact);
    prefs.askBeforeStop = flag (json, "askBeforeStop", prefs.askBeforeStop);
    prefs.addBridges = flag (json, "addBridges", prefs.addBridges);
    prefs.bridgesExplained = flag (json, "bridgesExplained", prefs.bridgesExplained);
    const auto look = json["look"].toString();
    prefs.look = look == "light" ? 1 : look == "dark" ? 2 : 0;
    prefs.lastEditEditor = json["lastEditEditor"].toString().substring (0, longestEditorId);
    prefs.splitNotesExplained = flag (json, "splitNotesExplained", prefs.splitNotesExplained);
    return prefs;
}

PanelPrefs loadPreferences (const juce::File& dataFolder)
{
    return preferencesFromJson (readObjectFile (dataFolder.getChildFile (preferencesFileName)));
}

juce::String preferencesText (const PanelPrefs& prefs)
{
    // Both word lists are indexed by the stored number, so their order must follow PanelPrefs.
    // Clamping keeps the index inside the list: a show value of 7 is written as "never".
    static const char* const showWords[] = { "start", "problem", "never" };
    static const char* const lookWords[] = { "live", "light", "dark" };

    auto* object = new juce::DynamicObject();
    object->setProperty ("show", showWords[juce::jlimit (0, 2, prefs.show)]);
    object->setProperty ("explanations", prefs.shortExplanations ? "short" : "guided");
    object->setProperty ("prepareStretched", prefs.prepareStretched);
    object->setProperty ("findDubsByName", prefs.findDubsByName);
    object->setProperty ("alignStraightAway", prefs.alignStraightAway);
    object->setProperty ("compact", prefs.compact);
    object->setProperty ("askBeforeStop", prefs.askBeforeStop);
    object->setProperty ("addBridges", prefs.addBridges);
    object->setProperty ("bridgesExplained", prefs.bridgesExplained);
    object->setProperty ("look", lookWords[juce::jlimit (0, 2, prefs.look)]);
    // An empty editor is omitted, which reads back as the same empty string.
    if (prefs.lastEditEditor.isNotEmpty())
        object->setProperty ("lastEditEditor", prefs.lastEditEditor);
    object->setProperty ("splitNotesExplained", prefs.splitNotesExplained);
    return panelFileText (juce::var (object));
}

bool savePreferences (const juce::File& dataFolder, const PanelPrefs& prefs)
{
    return writeText (dataFolder.getChildFile (preferencesFileName), preferencesText (prefs));
}

// A missing product key yields a void value and so the defaults for that panel, without affecting
// the other one.
Placements placementFromJson (const juce::var& json)
{
    Placements placements;
    for (size_t i = 0; i < placements.size(); ++i)
        placements[i] = rememberedFromJson (json[productKeys[i]]);
    return placements;
}

Placements loadPlacement (const juce::File& dataFolder)
{
    return placementFromJson (readObjectFile (dataFolder.getChildFile (placementFileName)));
}

juce::String placementText (const Placements& placements)
{
    auto* object = new juce::DynamicObject();
    for (size_t i = 0; i < placements.size(); ++i)
        object->setProperty (productKeys[i], placementObject (placements[i]));
    return panelFileText (juce::var (object));
}

// Both panels share this file, so a caller that changes one must also pass the other's current
// placement.
bool savePlacement (const juce::File& dataFolder, const Placements& placements)
{
    return writeText (dataFolder.getChildFile (placementFileName), placementText (placements));
}
} // namespace orvantide::panel::settingsfiles
