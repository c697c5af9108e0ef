// The tempo map read from a file (the file that "ORVANTIDE_TEMPO_MAP_FILE" names, read as the
// shared tempo map re-reads it): the input is the file. A map that is used converts every finite
// beat to finite seconds and back and samples to a bounded number of points, as the lanes, the
// Bridge and the panels ask of it.

#include "FuzzInput.h"

#include "records/SharedTempoMap.h"

using namespace orvantide;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::silenceLog();
    const auto file = fuzz::writeScratchFile ("tempo-map.json", fuzz::bytesOf (data, size));
    records::SharedTempoMap shared (file, [] { return (std::uint32_t) 100000; });
    shared.reloadIfChanged();

    const auto map = shared.usableMap();

    if (map == nullptr)
        return 0;

    for (const double beat : { -4.0, 0.0, 1.5, 64.0, 1.0e7 })
    {
        const auto seconds = map->beatsToSeconds (beat);
        fuzz::require (std::isfinite (seconds) && std::isfinite (map->secondsToBeats (seconds))
                           && std::isfinite (map->tempoAtBeat (beat)),
                       "a tempo map converts finite beats to finite seconds and back");
        juce::ignoreUnused (map->timeSignatureAt (beat));
    }

    fuzz::require (map->sample (0.001, 256).size() <= 257,
                   "a tempo map samples to at most maxPoints + 1 points");
    return 0;
}
