/*
 * Tells by exact comparison with a fixed list whether an integration id is one that TELVA's
 * aligners answer to.
 */
#include "align/AlignmentEngineAdapter.h"

namespace orvantide::align
{
bool isKnownAlignEngineId (const juce::String& integrationId)
{
    // An id added here is also taken as one that aligns several Dubs, because takesSeveralDubs
    // relies on this list.
    static const char* const knownIds[] = { "integration.synchroarts.vocalign-pro.vst3",
                                            "integration.synchroarts.vocalign-standard.vst3",
                                            "integration.synchroarts.vocalign-7.vst3",
                                            "integration.waves.sync-vx.ara",
                                            "orvantide.engine.align" };
    for (const auto* id : knownIds)
        if (integrationId == juce::String (id))
            return true;
    return false;
}

bool takesSeveralDubs (const juce::String& integrationId) { return isKnownAlignEngineId (integrationId); }
} // namespace orvantide::align
