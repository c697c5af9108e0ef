// The aligner plug-ins' session data as the VocAlign adapter reads it back from the plug-in:
// a VocAlign 7 archive (its framing, its first compressed block inflated up to the 64 MiB limit,
// its XML) and a Sync Vx archive (JSON up to its first zero byte), read for the roles and, for
// Sync Vx, rewritten with the Guide as the reference. A rewritten copy reads as set.

#include "FuzzInput.h"

#include "align/AlignerSessionData.h"

using namespace orvantide;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock stored (data, size);
    const std::vector<align::SessionTrackRow> rows{ { "guide-mod", "Guide", 0.0, 4.0 },
                                                    { "dub-mod", "Dub", 0.0, 3.5 } };

    const auto vocAlign = align::readVocAlign7Session (stored);
    juce::ignoreUnused (vocAlign.holdsTracks (rows));

    juce::ignoreUnused (align::syncVxGuideIsReference (stored));
    const auto copy = align::setSyncVxGuideReference (stored);

    if (! copy.isEmpty())
        fuzz::require (align::syncVxGuideIsReference (copy),
                       "a Sync Vx copy made with the Guide as reference reads so");

    return 0;
}
