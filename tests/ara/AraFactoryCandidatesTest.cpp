/*
 * Checks, from a table of cases, which factory names come from a preferred name and the described
 * names, and in what order.
 */
#include "ara/AraFactoryCandidates.h"

#include <gtest/gtest.h>

TEST (AraFactoryCandidates, NamesInTheOrderTheyAreTried)
{
    struct Case
    {
        // Empty means no preference, and then the expected list holds no entry for it.
        const char* preferred;
        juce::StringArray described;
        juce::StringArray expected;
    };

    // The cut keeps the matched letters: "Melodyne VST3" also gives "Melodyne VST" plus "Ara",
    // while "Vovious" has no " VST" and gives just two names.
    const Case cases[] = {
        { "", { "Melodyne VST3" }, { "Melodyne VST3", "Melodyne VST3Ara", "Melodyne VSTAra" } },
        { "Picked",
          { "Melodyne VST3" },
          { "Picked", "Melodyne VST3", "Melodyne VST3Ara", "Melodyne VSTAra" } },
        { "", { "Vovious" }, { "Vovious", "VoviousAra" } },
        // The cut is made at the first " VST" in any letter case; a name is tried once.
        { "", { "Tune vst Pro VST3" }, { "Tune vst Pro VST3", "Tune vst Pro VST3Ara", "Tune vstAra" } },
        { "VoviousAra", { "Vovious", "Vovious" }, { "VoviousAra", "Vovious" } },
    };

    for (const auto& c : cases)
    {
        // Tells the cases apart on failure, as they share one assertion.
        SCOPED_TRACE (c.expected.joinIntoString ("|"));
        EXPECT_EQ (orvantide::ara::araFactoryCandidateNames (c.preferred, c.described), c.expected);
    }
}
