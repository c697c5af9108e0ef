/*
 * Checks how a raw error message becomes something a panel can show: a text, a code, an action and
 * a flag for whether the message is known. problemFromText takes the message, the product name and
 * the clip name. A recognised sentence keeps its wording even behind a clip name or a count, while
 * anything else, or anything with a file path in it, is replaced by a general text.
 * stripCountPhrases removes the counts and is also tested by itself.
 */
#include "panel/PanelProblems.h"

#include <gtest/gtest.h>

using namespace orvantide::panel;

TEST (PanelProblemsTest, TheDeviceVersionMessageInAnyCaseNamesTheProduct)
{
    for (const auto* message : { "This device and Orvantide are different versions. Install the matching "
                                 "one, then restart Orvantide.",
                                 "THIS DEVICE AND ORVANTIDE ARE DIFFERENT VERSIONS. INSTALL THE MATCHING "
                                 "ONE, THEN RESTART ORVANTIDE." })
    {
        // The text must begin in normal case even for the message in capitals, and must name TELVA
        // where the message said Orvantide. It therefore can't be the incoming message passed
        // through.
        const auto problem = problemFromText (message, "TELVA", {});
        EXPECT_TRUE (problem.known) << message;
        EXPECT_EQ (problem.code, "device-other-copy") << message;
        EXPECT_TRUE (problem.text.startsWith ("This device and TELVA are different versions."))
            << problem.text;
    }
}

TEST (PanelProblemsTest, KnownTextsAreShownAsTheyCameWithTheirCatalogueCode)
{
    struct Case
    {
        const char* message;
        const char* code;
        const char* action;
    };

    // The third and fourth cases put a clip name and a count before a catalogued sentence, and it
    // is still found. An empty code does not mean unknown: two of these messages are known without
    // having one.
    const Case cases[] = {
        { "No clip is open in KIVO. Select a clip in Live, then press Edit.", "no-edit-open", "" },
        { "Orvantide isn't running, so the Orvantide device in Live can't reach it. Open Orvantide, then try "
          "again.",
          "device-not-started",
          "open-orvantide" },
        { "Vox: No clip is open in KIVO. Select a clip in Live, then press Edit.", "no-edit-open", "" },
        { "2 of 3 clips were applied. No clip is open in KIVO. Select a clip in Live, then press Edit.",
          "no-edit-open",
          "" },
        { "A clip has no length.", "", "" },
        { "TELVA could not check its saved copies. Restart Orvantide, then add the Dub again.",
          "",
          "restart-orvantide" },
    };

    for (const auto& c : cases)
    {
        // Vox is passed as the clip name, which is what lets the prefix "Vox: " be accepted.
        const auto problem = problemFromText (c.message, "KIVO", "Vox");
        EXPECT_TRUE (problem.known) << c.message;
        EXPECT_EQ (problem.code, c.code) << c.message;
        EXPECT_EQ (problem.action, c.action) << c.message;
        // Prefixes matter for the lookup alone; the text shown keeps them.
        EXPECT_EQ (problem.text, c.message);
    }
}

TEST (PanelProblemsTest, UnknownTechnicalAndPathTextsBecomeTheUnexpectedProblem)
{
    struct Case
    {
        const char* message;
        const char* clip;
        const char* code;
    };

    // Three cases hold a known sentence with a path behind or before it, and the path alone makes
    // them unknown. The clip name picks the code: with one it is "unexpected", without one
    // "unexpected-no-clip".
    const Case cases[] = {
        { "std::bad_alloc in render()", "", "unexpected-no-clip" },
        { "Totally new words.", "Lead Vox", "unexpected" },
        { "No clip is open in KIVO. Select a clip in Live, then press Edit. C:\\Users\\me\\x.wav",
          "",
          "unexpected-no-clip" },
        { "No clip is open in KIVO. Select a clip in Live, then press Edit. /home/me/secret/x.wav",
          "",
          "unexpected-no-clip" },
        { "/home/me/project: No clip is open in KIVO. Select a clip in Live, then press Edit.",
          "",
          "unexpected-no-clip" },
    };

    for (const auto& c : cases)
    {
        const auto problem = problemFromText (c.message, "KIVO", c.clip);
        EXPECT_FALSE (problem.known) << c.message;
        EXPECT_EQ (problem.code, c.code) << c.message;
        EXPECT_EQ (problem.action, "copy-support-report");
        // The replacement text must carry nothing over from a path, since it could show a user's
        // folder names.
        EXPECT_FALSE (problem.text.contains ("/home")) << problem.text;
        EXPECT_FALSE (problem.text.contains ("Users")) << problem.text;
        EXPECT_TRUE (problem.text.contains ("KIVO")) << problem.text;
    }

    // When a clip name is given, the text names the clip and says to check that one; otherwise it
    // speaks of clips in general.
    EXPECT_TRUE (problemFromText ("Nope.", "KIVO", "Lead Vox").text.contains ("Lead Vox"));
    EXPECT_TRUE (
        problemFromText ("Nope.", "KIVO", "Lead Vox").text.contains ("Check the clip in Live first."));
    EXPECT_TRUE (problemFromText ("Nope.", "KIVO", "").text.contains ("Check your clips in Live."));
}

TEST (PanelProblemsTest, CountPhrasesAreStripped)
{
    struct Case
    {
        const char* in;
        const char* out;
    };

    // A phrase goes together with the space after it, so "a 1 clips were applied. b" becomes "a
    // b", and it is removed wherever it occurs. The form ending in "the rest were not changed." is
    // dropped at the start of the text; with "so " before it, the text stays whole.
    const Case cases[] = {
        { "3 clips were applied. next.", "next." },
        { "2 of 5 clips were reverted. next.", "next." },
        { "a 1 clips were applied. b 2 clips were applied. c", "a b c" },
        { "applied to vox; the rest were not changed. then this.", "then this." },
        { "reverted 2; the rest were not changed. x", "x" },
        { "so applied x; the rest were not changed. y", "so applied x; the rest were not changed. y" },
        { "nothing here.", "nothing here." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (stripCountPhrases (c.in), c.out) << c.in;
}
