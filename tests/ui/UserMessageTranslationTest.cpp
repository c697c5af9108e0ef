/*
 * Feeds message texts to translateUserMessage and compares the sentence that comes back. The tests
 * follow the ways a text can take: a known sentence is returned trimmed, a known internal failure
 * is swapped for its fixed sentence, other wording is rewritten phrase by phrase, and what still
 * reads technical gives way to a fallback sentence. The last test puts isStillTechnical to the
 * question by itself.
 */
#include "ui/UserMessageTranslation.h"

#include <gtest/gtest.h>

namespace
{
// Expected where the input hints that Live may have acted, as in "The lease timed out" or "Live
// may have moved the lease": here the user must not be told that nothing changed.
const juce::String unsure =
    "Orvantide couldn't confirm what happened in Live. Your audio files are kept. Check the "
    "clip in Live, then see Troubleshooting.";
// The general fallback, which does say the Live Set is unchanged. Its apostrophe is the curly one,
// three bytes in UTF-8, so the text is built with fromUTF8; a straight apostrophe would not
// compare equal.
const juce::String unchanged =
    juce::String::fromUTF8 ("Something went wrong, so Orvantide didn\xe2\x80\x99t change "
                            "your Live Set. Your audio is safe. Try again, or see "
                            "Troubleshooting.");

struct Case
{
    const char* text;
    // A String, because some expected texts hold characters outside ASCII; plain literals still
    // convert by themselves.
    juce::String expected;
};

void expectTranslations (std::initializer_list<Case> cases)
{
    // EXPECT rather than ASSERT, so one wrong sentence doesn't hide the rows after it. The input
    // is printed to tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ (orvantide::ui::translateUserMessage (juce::String::fromUTF8 (c.text)), c.expected)
            << c.text;
}
} // namespace

TEST (UserMessageTranslation, KnownUserSentencesPassTrimmed)
{
    // Blank input gives an empty string, not a fallback sentence.
    expectTranslations ({
        { "", "" },
        { "   \n", "" },
        { "  A change to a clip didn't finish. Your audio is safe. See Troubleshooting.  ",
          "A change to a clip didn't finish. Your audio is safe. See Troubleshooting." },
        // A catalogue sentence with its placeholder filled is known too.
        { "\tKIVO couldn't open Take 3.\n", "KIVO couldn't open Take 3." },
        // Known sentences are judged first, before a failure key they begin with.
        { "TELVA could not open VocAlign in time. Restart Orvantide, then press Align again.",
          "TELVA could not open VocAlign in time. Restart Orvantide, then press Align again." },
    });
}

TEST (UserMessageTranslation, KnownInternalFailuresTakeTheirFixedSentence)
{
    // The first two rows share the words "Commit timed out" but expect different advice, so the
    // longer wording has to be recognised before the shorter one can claim it. Details such as "30
    // s", "clip 7" or "code 3" don't reach the user.
    expectTranslations ({
        { "Commit timed out waiting for Live after 30 s",
          "Live didn't confirm the change in time and may have changed the clip. Your audio files are kept. "
          "Check "
          "the clip in Live, then see Troubleshooting." },
        { "Commit timed out (no ack)",
          "Live didn't confirm the change in time. Your audio is safe. Quit and reopen Orvantide, then try "
          "again." },
        { "Commit/Revert verification failed for clip 7",
          "Live didn't confirm the change in time. Your audio is safe. Quit and reopen Orvantide, then try "
          "again." },
        { "The prepared Live Dub changed between steps",
          "The Dub clip changed after you added it. Your audio is safe. Add the Dub again." },
        { "The prepared source is missing from the store",
          "Orvantide can't find its copy of the original clip, so it changed nothing. Your audio is safe. "
          "See "
          "Troubleshooting." },
        { "Offline render failed: code 3",
          "VocAlign didn't finish the aligned Dub, so nothing in Live was changed. Your audio is safe. Press "
          "Apply "
          "again." },
        { "Waiting for Live to release the consolidated audio (2 s)",
          juce::String::fromUTF8 ("Waiting for Live to finish with the consolidated clip\xe2\x80\xa6") },
        { "No KIVO session is open right now",
          "KIVO doesn't have a clip open. In Live, click a clip, then press Edit." },
    });
}

TEST (UserMessageTranslation, EngineeringWordingIsRewrittenInOrder)
{
    // Order matters where one phrase contains another: replacing a bare "Open KIVO" first would
    // turn the second row into "press Edit again again." The plural "plugins" becomes "plug-ins"
    // with either first letter, while the singular in "Plugin folder" stays.
    expectTranslations ({
        { "Take 2 broke. No Live clip was changed. Try later.",
          "Take 2 broke. Nothing in Live was changed. Your audio is safe. Try later." },
        { "Something odd, then Open KIVO again.", "Something odd, then press Edit again." },
        { "Something odd, then Open KIVO.", "Something odd, then press Edit again." },
        { "Now Set Guide and Set Dub again.", "Now Set the Guide and add the Dubs again." },
        // "lease" stands in the list of technical words, and so in "Please".
        { "Please try again, then Set Dub again.", unchanged },
        { "Restart Orvantide and look in Diagnostics.",
          "Quit and reopen Orvantide and look in Troubleshooting." },
        { "Install the plugins again. See Plugins.", "Install the plug-ins again. See Plug-Ins." },
        { "The Plugin folder is empty.", "The Plugin folder is empty." },
        { "Press Close Session in the panel.", "Press Stop editing in the panel." },
    });
}

TEST (UserMessageTranslation, WhatStillReadsTechnicalFallsBack)
{
    // Letter case separates "IPlugIn", which falls back, from "iPlugin", which passes. "Take 2
    // said:" falls back for no technical word, just its closing colon.
    expectTranslations ({
        { "Something odd happened in the VST3 scanner", unchanged },
        { "The IPlugIn could not answer", unchanged },
        { "The iPlugin view could not answer", "The iPlugin view could not answer" },
        { "The built-in Engine failed to start", unchanged },
        { "Take 2 said:", unchanged },
        // The fallback is chosen on the original text.
        { "The lease timed out", unsure },
        { "Live may have moved the lease", unsure },
        { "Cmd+J was posted",
          "Live may have consolidated the clip. Check it in Live and press Undo if needed, then try again." },
        // Technical wording in a known-failure key still takes the key's sentence.
        { "TELVA could not start its device lease: port busy",
          "TELVA couldn't connect to the Orvantide device in Live. Your audio is safe. Quit and reopen "
          "Orvantide, "
          "then try again." },
        // The button name "Close Session" does not make a text technical, "session" elsewhere does.
        { "Press Close Session twice.", "Press Stop editing twice." },
        { "The session broke.", unchanged },
    });
}

TEST (UserMessageTranslation, StillTechnicalWordsAndTheirCase)
{
    // Two pairs differ in one detail each: "ARA" and "ara" in case, "Unknown value" and
    // "Unknownvalue" in the space.
    const std::pair<const char*, bool> cases[] = {
        { "An ARA host", true },          { "An ara host", false },
        { "The take.vst3 file", true }, // ".vst3" in any case
        { "A VST3 plug-in", true },       { "Unknown value", true },
        { "Unknownvalue", false },        { "A stale record", true },
        { "Press Close Session", false }, { "Ready to align.", false },
    };

    for (const auto& [text, technical] : cases)
        EXPECT_EQ (orvantide::ui::isStillTechnical (text), technical) << text;
}
