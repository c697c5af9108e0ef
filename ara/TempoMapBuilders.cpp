/*
 * Builds tempo maps by handing beat-and-seconds or beat-and-bpm pairs to the matching factory
 * function of orvedit::TempoMap, which does the work.
 */
#include "ara/TempoMapBuilders.h"

using namespace orvantide::shared;

namespace orvantide::ara
{
orvedit::TempoMap tempoMapFromBeatTimes (const std::vector<std::pair<double, double>>& beatSeconds)
{
    return orvedit::TempoMap::fromEntries (beatSeconds);
}

orvedit::TempoMap tempoMapFromTempoPoints (std::vector<std::pair<double, double>> beatBpm)
{
    return orvedit::TempoMap::fromPoints (beatBpm);
}
} // namespace orvantide::ara
