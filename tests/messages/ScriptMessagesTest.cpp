/*
 * Follows a script state on its way to the user: scriptStateName turns a number into a word, and
 * scriptSlotMessage turns that word into a sentence. The words are the link between the two, so
 * renaming one means changing both tables here.
 */
#include "messages/ScriptMessages.h"

#include <gtest/gtest.h>

using namespace orvantide::messages;

namespace
{
TEST (ScriptMessages, StateWords)
{
    // Numbers outside the known range, here 10 and -1, fall back to "not-connected", the same word
    // as 6.
    const std::vector<std::pair<int, const char*>> cases{
        { 0, "connected" },     { 1, "waiting-for-live" }, { 2, "turned-off" },
        { 3, "slots-full" },    { 4, "needs-restart" },    { 5, "needs-reinstall" },
        { 6, "not-connected" }, { 7, "pick-by-hand" },     { 8, "slots-full-by-hand" },
        { 9, "getting-ready" }, { 10, "not-connected" },   { -1, "not-connected" },
    };

    for (const auto& [code, word] : cases)
        EXPECT_EQ (scriptStateName (code), word) << code;
}

TEST (ScriptMessages, SentencesByStateWord)
{
    // The escaped bytes are the UTF-8 form of the small arrow between menu names, so these strings
    // need fromUTF8.
    const auto pick = juce::String::fromUTF8 ("In Options \xE2\x80\xBA Settings \xE2\x80\xBA Tempo & MIDI, "
                                              "set a free Control Surface to Orvantide.");
    const auto full =
        juce::String::fromUTF8 ("All six Control Surface slots in Live are in use. In Options \xE2\x80\xBA "
                                "Settings \xE2\x80\xBA Tempo & MIDI, "
                                "set one you don't use to Orvantide, and its Input and Output to None.");
    const juce::String reinstall =
        "The last install didn't reach your User Library. Install Orvantide again to finish. "
        "If it stops again, press Copy support report and send it to support@orvantide.com.";

    // The by-hand words share their sentence with the plain ones. States that ask nothing of the
    // user give an empty text, as does an empty word.
    const std::vector<std::pair<const char*, juce::String>> cases{
        { "turned-off", pick },
        { "pick-by-hand", pick },
        { "slots-full", full },
        { "slots-full-by-hand", full },
        { "needs-restart", "Restart Live once to finish installing Orvantide." },
        { "needs-reinstall", reinstall },
        { "connected", "" },
        { "waiting-for-live", "" },
        { "getting-ready", "" },
        { "not-connected", "" },
        { "", "" },
    };

    for (const auto& [word, sentence] : cases)
        EXPECT_EQ (scriptSlotMessage (word), sentence) << word;

    // The direct call must match the text for "turned-off".
    EXPECT_EQ (scriptPickMessage(), pick);
}
} // namespace
