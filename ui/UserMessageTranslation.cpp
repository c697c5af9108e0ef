/*
 * Turns an internal problem or status text into the sentence the user sees. translateUserMessage
 * runs the stages in a fixed order: trim, let known user texts pass, replace by the text's
 * beginning, rewrite phrases, then test what is left for technical words. The first stage that
 * settles the text ends the work, and a text that fails the last test gets one of two general
 * sentences. In the tables of beginnings and phrases the order of the entries changes the result;
 * in the word lists it decides at most which word is reported.
 */
#include "ui/UserMessageTranslation.h"

#include "messages/KnownUserTexts.h"

using namespace orvantide::messages;

namespace orvantide::ui
{
namespace
{
    // An entry of the two word lists below; containsWord does the matching.
    struct TechnicalWord
    {
        const char* word;
        // Set for short capital names that would otherwise turn up inside ordinary words: in any
        // case, "ARA" would match "separate".
        bool exactCase;
    };

    // In this order; "protocol" is listed twice, as the list has always had it.
    const TechnicalWord technicalWordsA[] = {
        { "qualified", false },
        { "protocol", false },
        { "qualification", false },
        { "protocol", false },
        { "candidate", false },
        { "M4L", true },
        { "integration", false },
        { "P10", true },
        { "generation", false },
        { "module", false },
        { "acknowledge", false },
        { "state revision", false },
        { "lifecycle", false },
        { "runtime", false },
        { "Discovery", false },
        { "Cached", false },
        { ".amxd", false },
        { ".vst3", false },
        { "F40", true },
        { "ARA", true },
        { "VST3", true },
        { "rescan", false },
        { "locate", false },
        { "platform", false },
        { "render", false },
        { "staging", false },
        { "transaction", false },
        { "proof", false },
        { "shared region", false },
        { "bounce", false },
        { "prepared source", false },
        { "session", false },
    };

    // Matched as substrings ("Unknown " keeps its blank); "ARA", "VST3" and "IPlugIn" only in
    // that case, so that a lower-case "iplugin" (already "iplug-in" by then) does not count.
    const TechnicalWord technicalWordsB[] = {
        { "transaction", false },
        { "proof", false },
        { "lifecycle", false },
        { "identity", false },
        { "authoriz", false },
        { "persist", false },
        { "generation", false },
        { "metadata", false },
        { "snapshot", false },
        { "immutable", false },
        { "prepared source", false },
        { "prepared original", false },
        { "lease", false },
        { "adapter", false },
        { "instance", false },
        { "factory", false },
        { "renderer", false },
        { "render", false },
        { "shared region", false },
        { "refused", false },
        { "rejected", false },
        { "integration", false },
        { "runtime", false },
        { "verification", false },
        { "validated", false },
        { "unverified", false },
        { "record", false },
        { "stale", false },
        { "deferred", false },
        { "observation", false },
        { "ARA", true },
        { "VST3", true },
        { "IPlugIn", true },
        { "controller", false },
        { "replacement", false },
        { "Unknown ", false },
        { "Unexpected", false },
        { "Duplicate", false },
        { "Qualify", false },
        { "mid-way", false },
        { "engine", false },
    };

    // Finds the entry anywhere in the text, without regard to word boundaries: "render" also
    // matches "rendered", and the stem "authoriz" matches "authorized". A short new entry can
    // therefore catch harmless words and send good sentences to the fallback.
    bool containsWord (const juce::String& text, const TechnicalWord& entry)
    {
        return entry.exactCase ? text.contains (entry.word) : text.containsIgnoreCase (entry.word);
    }

    // One fixed answer for the texts that begin in a certain way.
    struct Translation
    {
        // Compared with the start of the trimmed text, in exact case. Whatever follows is dropped,
        // so "Render failed: code 5" still finds "Render failed" and the detail is not shown.
        const char* key;
        // Read as UTF-8, which lets an entry hold an ellipsis written as bytes. It is returned as
        // it stands: neither the rewrites nor the technical word test run over it, so it must
        // already be a finished sentence.
        const char* replacement;
    };

    // The sentences from here to choosePluginItself each serve more than one key of the table, so
    // a change to one shows up for all the failures that share it.
    const char* const changeNotConfirmed = "Live didn't confirm the change in time. Your audio is safe. "
                                           "Quit and reopen Orvantide, then try again.";
    // Shared by five keys, which tell apart selected, prepared and active Dubs; the user has to do
    // the same thing in each case.
    const char* const dubChanged =
        "The Dub clip changed after you added it. Your audio is safe. Add the Dub again.";
    // Serves both the missing "prepared original" and the missing "prepared source".
    const char* const originalMissing = "Orvantide can't find its copy of the original clip, so it "
                                        "changed nothing. Your audio is safe. See "
                                        "Troubleshooting.";
    const char* const closing = "Orvantide is closing, so nothing was changed in Live.";
    // Three keys lead here. "Offline render failed" needs its own entry next to "Render failed",
    // because a key matches only at the start of the text.
    const char* const alignedDubUnfinished = "VocAlign didn't finish the aligned Dub, so nothing in Live "
                                             "was changed. Your audio is safe. Press Apply "
                                             "again.";
    const char* const choosePluginItself = "Choose the plug-in itself, not a folder or another file.";

    // A text that begins with a key is replaced whole; longer keys stand before the shorter
    // keys they begin with.
    const Translation translationPairs[] = {
        { "Another operation is already running; Commit",
          "Another change is still running. Wait for it to finish, then press Apply again." },
        { "Commit/Revert verification", changeNotConfirmed },
        { "The prepared Guide changed",
          "The Guide clip changed after you set it. Your audio is safe. Set the Guide again." },
        { "The selected Dub no longer matches", dubChanged },
        { "The selected Dub changed", dubChanged },
        { "The prepared Dub changed", dubChanged },
        { "The prepared Live Dub changed", dubChanged },
        { "The active TELVA Dub changed", dubChanged },
        { "The prepared original is missing", originalMissing },
        { "Cmd+J was posted",
          "Live may have consolidated the clip. Check it in Live and press Undo if needed, then try "
          "again." },
        { "TELVA could not open VocAlign in time",
          "VocAlign didn't open in time, so nothing in Live was changed. Your audio is safe. Press Align "
          "again." },
        { "TELVA is shutting down", closing },
        { "KIVO is shutting down", closing },
        { "Finish the current TELVA or KIVO replacement",
          "Wait for the current Apply or Revert to finish, then choose a different clip." },
        { "TELVA recovery is uncertain",
          "TELVA couldn't confirm the last change. Your audio is safe. Quit and reopen Orvantide, then "
          "check the "
          "Dub in Live." },
        { "Commit timed out waiting for Live",
          "Live didn't confirm the change in time and may have changed the clip. Your audio files are "
          "kept. "
          "Check the clip in Live, then see Troubleshooting." },
        { "Commit timed out", changeNotConfirmed },
        { "Render failed", alignedDubUnfinished },
        { "Offline render failed", alignedDubUnfinished },
        { "Rendered file rejected",
          "The aligned Dub didn't pass Orvantide's check, so nothing in Live was changed. Your audio is "
          "safe. "
          "Press Apply again." },
        { "Revert file rejected",
          "The original Dub didn't pass Orvantide's check, so nothing in Live was changed. Your audio is "
          "safe. "
          "See Troubleshooting." },
        { "TELVA is busy", "TELVA is still busy with the last step. Wait for it to finish, then try again." },
        { "TELVA received an unreadable reply",
          "Orvantide didn't understand Live's reply. Press the same button again; Orvantide starts by "
          "itself." },
        { "Warped clip preparation timed out",
          "Preparing the stretched clip took too long. Check the clip in Live and press Undo if Live "
          "consolidated it, then try again." },
        { "KIVO timed out while preparing this warped clip",
          "Preparing the stretched clip took too long. Check the clip in Live and press Undo if Live "
          "consolidated it, then press Edit again." },
        { "Live Undo failed", "Live didn't undo the last step. Check the clip in Live, then try again." },
        { "Windows blocked Orvantide from controlling VocAlign",
          "Windows didn't let Orvantide control VocAlign, so nothing in Live was changed. Your audio is "
          "safe. "
          "Quit and reopen Orvantide, then try again." },
        { "KIVO could not read this clip's identity",
          "KIVO couldn't tell which clip this is, so it changed nothing. Your audio is safe. Click the "
          "clip in "
          "Live, then press Edit again." },
        { "This clip's Live identity could not be read",
          "Orvantide couldn't tell which clip this is, so it changed nothing. Your audio is safe. Click "
          "the clip "
          "in Live, then try again." },
        { "The Dub clip identity is incomplete",
          "Orvantide couldn't tell which clip the Dub is. Your audio is safe. Add the Dub again." },
        { "TELVA could not render the aligned Dub", alignedDubUnfinished },
        { "TELVA could not start its device lease",
          "TELVA couldn't connect to the Orvantide device in Live. Your audio is safe. Quit and reopen "
          "Orvantide, then try again." },
        { "A pending TELVA render is incomplete",
          "The last aligned Dub didn't finish, so nothing in Live was changed. Your audio is safe. Press "
          "Align "
          "again." },
        { "A protected prepared Dub already exists",
          "Orvantide still keeps a copy of this Dub from an earlier change. Your audio is safe. Add the "
          "Dub "
          "again." },
        { "Choose a .vst3 plug-in", choosePluginItself },
        { "Choose the exact VST3 plug-in", choosePluginItself },
        { "Choose an installed VocAlign integration",
          "Choose a VocAlign that is installed on this computer." },
        { "Only an installed VocAlign integration",
          "Only a VocAlign that is installed on this computer can be chosen." },
        { "Close the KIVO session and finish the current work, then add the editor",
          "Stop editing in KIVO first, then add the editor." },
        { "Close the KIVO session and finish the current work, then search again",
          "Stop editing in KIVO first, then search for plug-ins again." },
        { "No KIVO session is open",
          "KIVO doesn't have a clip open. In Live, click a clip, then press Edit." },
        { "Integration change rejected while the current TELVA session is active",
          "Finish or stop the current TELVA work first, then choose another plug-in." },
        { "Wait for plugin discovery to finish before choosing an KIVO editor",
          "Wait for the plug-in search to finish, then choose an editor." },
        { "Wait for plugin discovery to finish before selecting an integration",
          "Wait for the plug-in search to finish, then choose a plug-in." },
        { "The selected TELVA integration is not available",
          "The chosen TELVA plug-in isn't available. Choose another one in Plug-Ins." },
        { "Waiting for Live to release the consolidated audio",
          "Waiting for Live to finish with the consolidated clip\xe2\x80\xa6" },
        { "Live Undo observation is not available",
          "Orvantide couldn't read Live's Undo, so it changed nothing. Your audio is safe. Click the "
          "Arrangement in Live, then try again." },
        { "Session material is incomplete",
          "Some audio for this change is missing, so nothing in Live was changed. Your audio is safe. "
          "See "
          "Troubleshooting." },
        { "The prepared source is missing", originalMissing },
        { "The prepared audio could not be validated",
          "Orvantide couldn't check its copy of the clip, so nothing in Live was changed. Your audio is "
          "safe. "
          "Try again." },
        { "The fresh aligned render could not be validated",
          "Orvantide couldn't check the aligned Dub, so nothing in Live was changed. Your audio is safe. "
          "Press "
          "Align again." },
        { "Could not persist the warped KIVO safety lock",
          "Orvantide couldn't save its safety copy of the stretched clip, so it changed nothing. Your "
          "audio is "
          "safe. Check the free space on your disk, then try again." },
        { "Some KIVO records could not be moved",
          "Some unfinished changes couldn't be cleared. Nothing was deleted. Try again." },
        { "The TELVA device in Live is older",
          "The Orvantide device in this Live Set is older than Orvantide. Replace it with the current "
          "device, "
          "then try again." },
    };

    // One replacement inside a text; unlike a Translation it leaves the words around it alone.
    struct Rewrite
    {
        // Matched in exact case, which is why "Restart Orvantide" and "restart Orvantide" are
        // separate entries: each keeps the right capital for its place in the sentence.
        const char* from;
        // Later entries also see this wording, so it must not contain a phrase that a later entry
        // would change again by mistake.
        const char* to;
    };

    // Takes the place of five different internal phrases, so that the user reads the same promise
    // whichever part reported the failure.
    const char* const nothingChanged = "Nothing in Live was changed. Your audio is safe.";
    // Replaces the two full sentences about quitting. They stand before the bare "Audio was
    // kept;", which would otherwise change their first half and leave "quitting is safe." behind.
    const char* const safeToQuit = "Your audio is safe, and you can quit now.";

    // Applied in this order, each to every occurrence; longer phrases stand before their parts.
    const Rewrite phraseRewrites[] = {
        { "No Live clip was changed.", nothingChanged },
        { "No Live change was made.", nothingChanged },
        { "Live was not touched and the prepared source is intact.", nothingChanged },
        { "Live was not changed.", nothingChanged },
        { "Files were kept and no Live clip was changed.", nothingChanged },
        { "Audio was kept; quitting now is safe.", safeToQuit },
        { "Audio was kept; quitting is safe.", safeToQuit },
        { "Audio was kept;", "Your audio is safe;" },
        { "Files were kept.", "Your audio is safe." },
        { "Restart Orvantide", "Quit and reopen Orvantide" },
        { "restart Orvantide", "quit and reopen Orvantide" },
        { "press TELVA again", "press Align again" },
        { "press TELVA.", "press Align." },
        { "then Open KIVO again", "then press Edit again" },
        { "then Open KIVO", "then press Edit again" },
        { "Set Guide and Set Dub again", "Set the Guide and add the Dubs again" },
        { "Set Dub again", "add the Dub again" },
        { "set Dub again", "add the Dub again" },
        { "Close Session", "Stop editing" },
        { "Verify the", "Check the" },
        { "Verify Live", "Check Live" },
        { " in Plugins", " in Plug-Ins" },
        { "See Plugins", "See Plug-Ins" },
        { "in Diagnostics", "in Troubleshooting" },
        { "plugin", "plug-in" },
    };

    // Looks the text up in its normalised form, first in the catalogue and then among the fixed
    // texts; a match in either is enough. Such a text may hold words that the technical lists
    // would reject, so it has to be recognised before they are asked.
    bool isKnownUserText (const juce::String& text)
    {
        const auto& known = knownUserTexts();
        const auto normalised = normaliseUserText (text);
        return known.matches (KnownUserTexts::List::catalogue, normalised, false).found
               || known.matches (KnownUserTexts::List::fixed, normalised, false).found;
    }

    /** The sentence for a text that still reads as technical, chosen on the original text:
        wording that hints Live may have changed something gets the "couldn't confirm" one. */
    juce::String fallbackFor (const juce::String& original)
    {
        // Lower-cased once, so the hints below must be written in lower case to match at all.
        const auto lower = original.toLowerCase();

        // One hint is enough. "Lease timed out" gets the sentence that asks the user to check the
        // clip, while "Lease rejected" gets the one saying the Live Set wasn't changed. A new text
        // that leaves the outcome open needs a hint here, or the user is told that nothing
        // changed.
        for (const char* hint : { "may have", "timed out", "uncertain", "cmd+j was posted" })
            if (lower.contains (hint))
                return "Orvantide couldn't confirm what happened in Live. Your audio files are kept. "
                       "Check the clip "
                       "in Live, then see Troubleshooting.";

        // Needs fromUTF8 for the curly apostrophe in its bytes; the sentence above is plain ASCII
        // and converts by itself.
        return juce::String::fromUTF8 (
            "Something went wrong, so Orvantide didn\xe2\x80\x99t change your Live "
            "Set. Your audio is safe. Try again, or see Troubleshooting.");
    }
} // namespace

// Tests the first word list alone; isStillTechnical adds the second. When nothing is found,
// matched keeps whatever it held before.
bool containsTechnicalWord (const juce::String& text, juce::String* matched)
{
    for (const auto& entry : technicalWordsA)
    {
        if (containsWord (text, entry))
        {
            // Reports the entry as the list spells it, not as the text does: "RUNTIME error" gives
            // "runtime". The first hit is by list order, not by place in the text, so "render
            // protocol" gives "protocol".
            if (matched != nullptr)
                *matched = entry.word;

            return true;
        }
    }

    return false;
}

bool isStillTechnical (const juce::String& text)
{
    // "session" is in the first list in any case, so the button name has to go before the test.
    // The replacement is in exact case: "close session" in a running sentence still counts as
    // technical.
    const auto rest = text.replace ("Close Session", "");

    if (containsTechnicalWord (rest))
        return true;

    // Reached when the first list found nothing, so it decides for words that stand only here,
    // such as "snapshot" or "lease".
    for (const auto& entry : technicalWordsB)
        if (containsWord (rest, entry))
            return true;

    return false;
}

// Runs the stages from the most exact to the most general. Blank input gives an empty string; any
// other text ends as itself, a table sentence, a rewritten text or a fallback.
juce::String translateUserMessage (const juce::String& text)
{
    // Leading blanks would defeat the startsWith test below, so every later stage works on the
    // trimmed text.
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return {};

    // Comes before the tables so that a finished sentence is neither replaced nor reworded.
    if (isKnownUserText (trimmed))
        return trimmed;

    // The first match wins. "Commit timed out waiting for Live" must be met before "Commit timed
    // out": both keys fit such a text, but only the longer one's sentence says that Live may have
    // changed the clip.
    for (const auto& pair : translationPairs)
        if (trimmed.startsWith (pair.key))
            return juce::String::fromUTF8 (pair.replacement);

    auto rewritten = trimmed;

    // Each entry works on the result of the ones before it. If "then Open KIVO" ran ahead of "then
    // Open KIVO again", the longer phrase would come out as "then press Edit again again".
    for (const auto& rewrite : phraseRewrites)
        rewritten = rewritten.replace (rewrite.from, rewrite.to);

    // Tested after the rewrites, which can remove the technical part: "Live was not touched and
    // the prepared source is intact." holds "prepared source", but passes once it is reworded. A
    // colon at the end, as in "Could not open:", announces a detail that isn't there, so the text
    // is given up too. The fallback gets the trimmed original, whose hints the rewrites haven't
    // touched.
    if (isStillTechnical (rewritten) || rewritten.endsWithChar (':') || rewritten.endsWithChar (' '))
        return fallbackFor (trimmed);

    return rewritten;
}
} // namespace orvantide::ui
