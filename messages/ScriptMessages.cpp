/*
 * Maps script state codes to fixed words, and those words to the sentence the user sees. The words
 * tie the two steps together: scriptSlotMessage compares them literally, so a word changed in one
 * function must change in the other too.
 */
#include "messages/ScriptMessages.h"

#include "messages/ProblemCatalogueLink.h"

namespace orvantide::messages
{
namespace
{
    /** Where Live's settings are on Windows, named in the sentences. */
    const char* const liveSettingsMenuPath = "Options \xE2\x80\xBA Settings";
} // namespace

juce::String scriptStateName (int stateCode)
{
    switch (stateCode)
    {
        case 0:
            return "connected";
        case 1:
            return "waiting-for-live";
        case 2:
            return "turned-off";
        case 3:
            return "slots-full";
        case 4:
            return "needs-restart";
        case 5:
            return "needs-reinstall";
        case 7:
            return "pick-by-hand";
        case 8:
            return "slots-full-by-hand";
        case 9:
            return "getting-ready";
        default:
            return "not-connected";
    }
}

juce::String scriptPickMessage()
{
    // The path holds non-ASCII bytes, so it must go through fromUTF8; the plain char constructor
    // of juce::String expects ASCII.
    return orvantide::messages::problemCatalogueText (
        "script-pick-free", { { "settings", juce::String::fromUTF8 (liveSettingsMenuPath) } });
}

juce::String scriptSlotMessage (const juce::String& stateWord)
{
    // The "by-hand" states share the sentences of their plain counterparts.
    if (stateWord == "turned-off" || stateWord == "pick-by-hand")
        return scriptPickMessage();

    if (stateWord == "slots-full" || stateWord == "slots-full-by-hand")
        return orvantide::messages::problemCatalogueText (
            "script-slots-full-pick", { { "settings", juce::String::fromUTF8 (liveSettingsMenuPath) } });

    if (stateWord == "needs-restart")
        return "Restart Live once to finish installing Orvantide.";

    if (stateWord == "needs-reinstall")
        return orvantide::messages::problemCatalogueText ("script-install-failed");

    // "connected", "waiting-for-live", "getting-ready" and "not-connected" end here, as does an
    // unknown word.
    return {};
}
} // namespace orvantide::messages
