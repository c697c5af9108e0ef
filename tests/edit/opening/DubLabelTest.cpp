// The short label of a Dub: its display name, cut past 28 characters.

#include "edit/opening/DubLabel.h"

#include <gtest/gtest.h>

using namespace orvantide::edit;

namespace
{
// Names go in by position: the first becomes list.dub and later ones go to extraDubs, so label
// number 1 reads dub and number 2 reads extraDubs[0].
orvantide::bridge::LiveSession listWithDubs (std::initializer_list<const char*> names)
{
    orvantide::bridge::LiveSession list;

    for (const auto* name : names)
    {
        orvantide::bridge::LiveClip clip;
        clip.name = juce::String::fromUTF8 (name);

        if (! list.hasDub)
        {
            list.hasDub = true;
            list.dub = clip;
        }
        else
        {
            list.extraDubs.push_back (clip);
        }
    }

    return list;
}

const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
} // namespace

TEST (DubLabel, ANameOf28CharactersStaysAndLongerOnesAreCut)
{
    const juce::String name28 = "Lead vocal take seven double";
    ASSERT_EQ (name28.length(), 28);
    const auto name29 = name28 + "s";

    const auto list = listWithDubs ({ name28.toRawUTF8(), name29.toRawUTF8() });
    EXPECT_EQ (shortDubLabel (list, 1), name28);
    // 29 characters are one too many: 27 stay and the ellipsis takes the 28th place, so a cut
    // label is as long as the longest uncut one.
    EXPECT_EQ (shortDubLabel (list, 2), name28.substring (0, 27) + ellipsis);
    EXPECT_EQ (shortDubLabel (list, 2).length(), 28);
}

TEST (DubLabel, TheCutDropsTrailingSpaceAndCountsCharactersNotBytes)
{
    // The 27th character is a space: it goes before the ellipsis.
    const auto spaced = listWithDubs ({ "Backing vocals left and    right side" });
    // "Backing vocals left and" is 23 characters and four spaces follow, so the cut at 27 leaves a
    // run of spaces at its end, which is dropped whole.
    EXPECT_EQ (shortDubLabel (spaced, 1), "Backing vocals left and" + ellipsis);

    // 28 two-byte characters are not cut.
    juce::String umlauts;
    for (int i = 0; i < 28; ++i)
        umlauts += juce::String::fromUTF8 ("\xc3\xa4");
    EXPECT_EQ (shortDubLabel (listWithDubs ({ umlauts.toRawUTF8() }), 1), umlauts);
}

TEST (DubLabel, ADubWithoutANameIsCalledByItsNumber)
{
    const auto list = listWithDubs ({ "", "" });
    EXPECT_EQ (shortDubLabel (list, 1), "Dub 1");
    EXPECT_EQ (shortDubLabel (list, 2), "Dub 2");
    // The number is used as given, even though the list holds just two Dubs.
    EXPECT_EQ (shortDubLabel (list, 5), "Dub 5");
}
