/*
 * Checks how a raw alignment failure text is turned into a readable sentence. The first test sends
 * a table of failures through explainAlignFailure with true as the second argument and compares
 * whole strings, so one changed word or space fails its row. The second test passes false and ties
 * the result to the message catalogue through formatMessage.
 */
#include "messages/AlignFailureText.h"
#include "messages/FormatMessage.h"

#include <gtest/gtest.h>

using namespace orvantide::messages;

using orvantide::messages::explainAlignFailure;

TEST (AlignFailureText, KnownFailuresBecomeTheirSentencesWithTheClosingWhereLiveWasUntouched)
{
    // The failures are matched by a phrase inside them, whatever its letter case: "Operation is
    // BUSY right now" still gives the busy sentence with other words around the phrase.
    const struct
    {
        juce::String failure, sentence;
    } cases[] = {
        { "Operation is BUSY right now",
          "TELVA is busy. Wait for the current operation to finish, then try again." },
        { "Sample rate mismatch 44100/48000",
          "Guide and Dub use different sample rates. Convert the clips in Live, then try again." },
        { "could not write rendered file",
          "TELVA could not render the aligned Dub. Match the clips in VocAlign, then press Apply again." },
        { "The prepared Dub changed on disk",
          "The prepared Dub changed, so Apply stopped. Add the Dub again, then press Apply. No Live clip was "
          "changed." },
        { "Could not verify the protected prepared Dub",
          "TELVA could not verify the protected prepared Dub. Add the Dub again. No Live clip was changed." },
        { "recovery storage failed",
          "TELVA could not verify its recovery state. Restart Orvantide, then add the Dub again." },
        // The first matching row wins: "writable" comes before "prepared dub changed".
        { "not writable; prepared dub changed",
          "TELVA could not save its protected audio copy. Check free disk space, then try again. No Live "
          "clip was changed." },
        // An unknown text stays as it is, and one that already reassures gets nothing more.
        { "TELVA recovery is uncertain.", "TELVA recovery is uncertain." },
        { "Prepared dub changed. no live clip was changed.",
          "The prepared Dub changed, so Apply stopped. Add the Dub again, then press Apply. No Live clip was "
          "changed." },
        { "selected dub no longer matches; Revert is blocked",
          "The selected Dub changed, so Apply stopped. Add the Dub again, then press Apply. No Live clip was "
          "changed." },
        { "Something odd; the prepared Dub is safe", "Something odd; the prepared Dub is safe" },
    };

    // The failure text is printed on a mismatch because it is what identifies the row.
    for (const auto& c : cases)
        EXPECT_EQ (explainAlignFailure (c.failure, true), c.sentence) << c.failure;
}

TEST (AlignFailureText, NothingPreparedLeftIsTheCataloguedSentenceAlone)
{
    EXPECT_EQ (explainAlignFailure ("No prepared Dub for this list", false),
               formatMessage ("align-revert-nothing-left"));
    // The literal wording is checked as well, since the comparison above could still pass if the
    // catalogue sentence changed on both sides at once.
    EXPECT_EQ (explainAlignFailure ("No prepared Dub for this list", false),
               "There's no aligned Dub left to revert.");
}
