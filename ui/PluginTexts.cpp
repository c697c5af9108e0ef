/*
 * Turns flags, state words and raw failure texts into sentences for the user, without keeping any
 * state between calls. The failure functions lower the case of the text and look for known phrases
 * in a fixed order; the first hit decides, so the order of the tests is part of the behaviour. The
 * badge and the detail function read the same state words and must be changed together. Phrases to
 * search for have to be written in lower case, or they never match.
 */
#include "ui/PluginTexts.h"

#include "ui/UserMessageTranslation.h"

#include "messages/FormatMessage.h"
#include "messages/SupportAddress.h"

using namespace orvantide::messages;

namespace orvantide::ui
{
// The flags are ranked: with both interrupted and searching true the stopped text wins, and the
// time is shown only when neither is set.
juce::String pluginSearchStatusText (bool searching, bool interrupted, const juce::String& lastChecked)
{
    if (interrupted)
        return "The plug-in search stopped before it finished. Press Search for Plug-Ins to try again.";

    // The ellipsis is given as UTF-8 bytes, and a juce::String built from a plain char pointer
    // expects ASCII, hence the explicit pointer type.
    if (searching)
        return juce::CharPointer_UTF8 ("Checking plug-ins\xe2\x80\xa6");

    if (lastChecked.isNotEmpty())
        return "Last checked " + lastChecked;

    return {};
}

juce::String noSupportedPluginText (const std::vector<int>& products)
{
    if (products.empty())
        return {};

    juce::StringArray words;

    // Every value but 0 reads as KIVO, and duplicates are not removed: { 0, 1 } gives "TELVA or
    // KIVO", while { 1, 1 } would give "KIVO or KIVO".
    for (const auto product : products)
        words.add (product == 0 ? "TELVA" : "KIVO");

    return "No supported plug-in found for " + words.joinIntoString (" or ")
           + ". TELVA works with VocAlign 6 or 7, Standard or Pro. KIVO works with Melodyne. Install "
             "one, then press "
             "Search for Plug-Ins.";
}

juce::String pluginLocationFailureText (const juce::String& failure)
{
    if (failure.isEmpty())
        return {};

    const auto lower = failure.toLowerCase();

    // Order matters when a text holds several phrases: one with both "interrupted" and "does not
    // contain" is reported as a stopped search. Matching is by substring, so "unreadable" also
    // hits "readable".
    const std::pair<const char*, const char*> meanings[] = {
        { "interrupted",
          "The search stopped before it checked this plug-in. Press Search for Plug-Ins to try again." },
        { "no matching plugin bundle", "No plug-in was found at this location." },
        { "does not contain", "This location holds a different plug-in." },
        { "could not be validated",
          "This version was found but could not be checked. Reinstall it, then press Search for "
          "Plug-Ins." },
        { "readable", "This plug-in could not be read. Reinstall it, then press Search for Plug-Ins." },
        { "no qualified installation", "No supported version is installed." },
    };

    for (const auto& [phrase, text] : meanings)
        if (lower.contains (phrase))
            return text;

    // Reached only when no phrase matched. Technical wording is replaced by a general sentence;
    // any other text is passed on below in its original case.
    if (containsTechnicalWord (failure))
        return "This plug-in is not supported.";

    return failure;
}

// Gives a fragment without capital or full stop, to be set inside a longer sentence. Unlike
// pluginLocationFailureText it never passes an unknown failure through.
juce::String pluginLoadFailureText (const juce::String& failure)
{
    if (failure.isEmpty())
        return {};

    const auto lower = failure.toLowerCase();

    // "version" is tested first, so "version 3 could not be loaded" yields "this version isn't
    // supported", not the loading reason.
    const std::pair<const char*, const char*> reasons[] = {
        { "version", "this version isn't supported" },
        { "could not be loaded", "it could not be loaded" },
        { "not found", "it isn't installed" },
        { "not qualified", "it isn't supported" },
        { "unavailable", "it isn't available right now" },
    };

    for (const auto& [word, reason] : reasons)
        if (lower.contains (word))
            return reason;

    return "it isn't ready";
}

juce::String pluginVersionLine (const juce::String& version, bool addedByHand)
{
    return (version.isEmpty() ? juce::String ("Version unknown") : "Version " + version)
           + juce::String::fromUTF8 (" \xc2\xb7 ") + (addedByHand ? "Added by you" : "Found by search");
}

juce::String editorNote (bool untested)
{
    return untested ? "Not tested by Orvantide. It may not work as expected."
                    : "A tested editor, found outside its usual location.";
}

juce::String editorBadge (bool untested) { return untested ? "Untested" : "Supported"; }

// The words are compared exactly, including case. "none" and any unknown word end at "Not
// installed".
juce::String integrationStateBadge (const juce::String& stateWord)
{
    if (stateWord == "supported" || stateWord == "ready")
        return "Supported";
    if (stateWord == "experimental")
        return "Not fully tested";
    if (stateWord == "unsupportedVersion")
        return "Not yet tested";
    if (stateWord == "detectedUnqualified")
        return "Not supported";
    if (stateWord == "loadFailed")
        return "Won't open";
    return "Not installed";
}

juce::String integrationStateDetail (const juce::String& stateWord,
                                     const juce::String& pluginName,
                                     const juce::String& fallbackDetail,
                                     const juce::String& testedVersions)
{
    if (stateWord == "none" || stateWord == "detectedUnqualified")
        return fallbackDetail;

    if (stateWord == "experimental")
        return "Works, but not tested enough for everyday use.";

    // With testedVersions "6, 7" the sentence reads "like the tested ones (6, 7)."; without
    // versions the brackets are left out.
    if (stateWord == "unsupportedVersion")
        return "Orvantide hasn't tested this version yet. It should work like the tested "
               + (testedVersions.isNotEmpty() ? "ones (" + testedVersions + ")" : juce::String ("ones"))
               + ". If anything doesn't, write to " + orvantide::messages::supportEmailAddress + ".";

    if (stateWord == "loadFailed")
        return "Reinstall " + (pluginName.isNotEmpty() ? pluginName : juce::String ("the plug-in"))
               + juce::String::fromUTF8 (
                   ", or use Choose location\xe2\x80\xa6 if it is installed somewhere else.");

    // "supported", "ready" and unknown words end here with no explanation.
    return {};
}

// Tests run from narrow phrases to broad ones, because the broad words also occur in specific
// failures. Moving a broad test up would hide the more precise advice below it.
juce::String prepareFailureText (const juce::String& failure, bool forAlign)
{
    const juce::String retry = forAlign ? "add the clip again on the TELVA panel" : "press Edit again";
    const auto lower = failure.toLowerCase();
    const auto containsAny = [&lower] (std::initializer_list<const char*> words)
    {
        for (const auto* word : words)
            if (lower.contains (word))
                return true;
        return false;
    };

    if (lower.contains ("not allowed to control"))
    {
        // Searches the original text, since this phrase has capitals that the lowered copy no
        // longer contains. The whole branch must stay ahead of the "accessibility" test further
        // down, which would otherwise catch permission failures.
        const auto controlPhrase = "Device Control and Data Access";
        return formatMessage (
            "permission",
            { { "permission_list", failure.contains (controlPhrase) ? controlPhrase : "Accessibility" } });
    }

    if (lower.contains ("does not corroborate"))
        return formatMessage ("other-clip-selected");

    if (containsAny ({ "not focused", "frontmost" }))
        return "Live needs to be in front, on the Arrangement, to prepare this clip. Click the "
               "Arrangement, then "
               + retry + ".";

    if (containsAny ({ "exactly one", "saw ", "ambiguous" }))
        return formatMessage ("range-selected");

    if (lower.contains ("time signature"))
        return formatMessage ("time-signature");

    // Comes after the tests above because its words are common: "exactly one selection expected"
    // has to end at the range message, not here.
    if (containsAny ({ "timeline", "range", "selection", "accessibility", "ax " }))
        return "Orvantide couldn't read the clip's position from Live. Click the clip once in the "
               "Arrangement, then "
               + retry + ".";

    // Must precede the plain "undo" test, which matches this phrase too.
    if (lower.contains ("undo-state observation"))
        return formatMessage ("edit-menu-unreadable");

    if (lower.contains ("undo"))
        return formatMessage ("consolidate-undo-not-last");

    // An unrecognised failure is shown as it came, so the last sentence is used only for an empty
    // one.
    if (failure.isNotEmpty())
        return failure;

    return "Orvantide couldn't prepare this stretched clip. Consolidate it in Live (Ctrl+J), then " + retry
           + ".";
}
} // namespace orvantide::ui
