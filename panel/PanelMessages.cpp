/*
 * Turns panel state and user actions into the JSON lines pushed to Live's side, and checks the
 * words and colours that go with them. Each builder fills a juce::DynamicObject, endPush adds the
 * common closing fields, and oneLine takes ownership of the object and prints it, so that order
 * must be kept. panelActionJson does not consult the list behind isLiveAction; a caller that needs
 * the check makes it separately. No state changes between calls: the list of action words is built
 * once and only read.
 */
#include "panel/PanelMessages.h"

#include "messages/ProblemCatalogue.h"

using namespace orvantide::messages;

namespace orvantide::panel::panelmessages
{
namespace
{
    // Counted in characters, not bytes, so an argument with accented letters may take more than 64
    // bytes once encoded.
    constexpr int longestArgument = 64;

    // The list is built on the first call and shared by later ones, hence the const reference.
    // Adding a word here is enough for isLiveAction to accept it.
    const juce::StringArray& liveActions()
    {
        static const juce::StringArray words{ // Work that Live's side carries out.
                                              "setGuide",
                                              "addDub",
                                              "align",
                                              "alignCommit",
                                              "alignRevert",
                                              "alignRevertDub",
                                              "alignStop",
                                              "editOpenEditor",
                                              "editTrack",
                                              "editAddClip",
                                              "editCommit",
                                              "editRevert",
                                              "editRevertClip",
                                              "editCloseSession",
                                              "editNext",
                                              // Choices and page changes on Live's side.
                                              "editTickRun",
                                              "editTickDouble",
                                              "editOnlyRun",
                                              "editShowTrack",
                                              "editCheckBridge",
                                              "editAddBridge",
                                              "editSelectEditor",
                                              "editShowEditor",
                                              "editRemoveRow",
                                              "editMovedRemove",
                                              "editMovedBack",
                                              "editOriginal",
                                              "editDone",
                                              "alignTickDub",
                                              "alignClearList",
                                              "alignRefind",
                                              "alignChangeGuide",
                                              "alignNew",
                                              "alignMakeGuide",
                                              "editCancelPrep",
                                              "alignCancelGuide",
                                              "editTickAllDoubles",
                                              "alignTickAllDubs",
                                              "editStopAligning",
                                              "editRevertStopped",
                                              "alignKeepGoing"
        };
        return words;
    }

    void endPush (juce::DynamicObject& object)
    {
        // Called last by both builders, because the properties are printed in the order they were
        // set and these three close the line.
        object.setProperty ("v", 1);
        object.setProperty ("ok", true);
        object.setProperty ("push", true);
    }

    // Wrapping the raw pointer in a juce::var makes it reference-counted, so the object is freed
    // when this returns. Callers must not touch it afterwards or pass it twice.
    juce::String oneLine (juce::DynamicObject* object)
    {
        return juce::JSON::toString (juce::var (object), true);
    }

    juce::String settingsPick (const char* code)
    {
        // The menu path holds non-ASCII bytes, so the rendered text has to be read as UTF-8; the
        // plain const char* constructor of juce::String expects ASCII.
        return juce::String::fromUTF8 (
            renderProblem (code, { { "settings", "Options \xE2\x80\xBA Settings" } }, false).c_str());
    }
} // namespace

// The false turns off case-insensitive matching: "setGuide" is accepted, "setguide" and an empty
// word are not.
bool isLiveAction (const juce::String& action) { return liveActions().contains (action, false); }

juce::String panelActionJson (const juce::String& action,
                              const juce::String& argument,
                              int number,
                              const juce::String* helperLifecycleId)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("cmd", "panelAction");
    object->setProperty ("action", action);
    // Tested before the cut, so an empty argument adds no "arg" at all, while one of 70 characters
    // is sent as its first 64.
    if (argument.isNotEmpty())
        object->setProperty ("arg", argument.substring (0, longestArgument));
    object->setProperty ("actionId", "pa-" + juce::String (number));
    // Only a null pointer leaves the field out; a pointer to an empty string still sends an empty
    // id.
    if (helperLifecycleId != nullptr)
        object->setProperty ("helperLifecycleId", *helperLifecycleId);
    endPush (*object);
    return oneLine (object);
}

juce::String panelHostJson (const HostFacts& facts)
{
    auto* open = new juce::DynamicObject();
    open->setProperty ("edit", facts.editOpen);
    open->setProperty ("align", facts.alignOpen);

    auto* options = new juce::DynamicObject();
    options->setProperty ("prepWarp", facts.prefs.prepareStretched);
    options->setProperty ("findDubs", facts.prefs.findDubsByName);
    options->setProperty ("quick", facts.prefs.alignStraightAway);
    options->setProperty ("addBridges", facts.prefs.addBridges);

    auto* object = new juce::DynamicObject();
    object->setProperty ("cmd", "panelHost");
    object->setProperty ("enabled", true);
    object->setProperty ("reduceMotion", facts.reduceMotion);
    object->setProperty ("theme", facts.themeKnown);
    // The var shares ownership of the nested object, so it is freed together with the outer one in
    // oneLine.
    object->setProperty ("open", juce::var (open));
    object->setProperty ("options", juce::var (options));
    object->setProperty ("liveScript", facts.liveScript);
    // Derived from the same word as "liveScript" just above, so state and advice in one push
    // cannot disagree.
    object->setProperty ("liveScriptFix", liveScriptFix (facts.liveScript));
    endPush (*object);
    return oneLine (object);
}

// Words are compared exactly. Any state not listed, including the default "not-connected", falls
// through to an empty text.
juce::String liveScriptFix (const juce::String& stateWord)
{
    if (stateWord == "turned-off" || stateWord == "pick-by-hand")
        return settingsPick ("script-pick-free");
    if (stateWord == "slots-full" || stateWord == "slots-full-by-hand")
        return settingsPick ("script-slots-full-pick");
    if (stateWord == "needs-restart")
        return "Restart Live once to finish installing Orvantide.";
    if (stateWord == "needs-reinstall")
        return juce::String::fromUTF8 (renderProblem ("script-install-failed", {}, false).c_str());
    return {};
}

bool parseThemeColour (const juce::var& value, juce::uint32& colour)
{
    // A numeric var such as 123456 would turn into six valid digits as text, so the type is
    // checked first.
    if (! value.isString())
        return false;

    // Spaces go before the '#' is looked for, and only one '#' is removed: "##1c1d21" keeps seven
    // characters and fails the length check.
    auto text = value.toString().trim();
    if (text.startsWithChar ('#'))
        text = text.substring (1);

    // Needed before the conversion, since getHexValue32 skips characters that are not hex digits
    // instead of failing.
    if (text.length() != 6 || ! text.containsOnly ("0123456789abcdefABCDEF"))
        return false;

    // The top byte makes the colour opaque: "1c1d21" becomes 0xff1c1d21. On each false return
    // colour keeps the caller's value.
    colour = 0xff000000u | (juce::uint32) text.getHexValue32();
    return true;
}
} // namespace orvantide::panel::panelmessages
