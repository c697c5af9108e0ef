/*
 * Tells whether the open session holds a given clip, asking the track list for a selection and the
 * stored request for a single clip.
 */
#include "edit/EditModule.h"

#include <cmath>

namespace orvantide::edit
{
EditModule::EditModule (EditEngineCore& pieces)
    : core (pieces)
{
}

bool EditModule::holdsClip (int trackIndex, const juce::String& clipId, double startBeats) const
{
    if (! core.session.isOpen() || trackIndex < 0)
        return false;

    if (core.session.isMultiClip())
        return core.session.holdsClip (trackIndex, clipId, startBeats);

    const juce::ScopedLock sl (core.lock);
    const auto& spec = core.session.spec();
    // Either test is enough: for a clip at beat 16.0, a start of 16.04 matches whatever the id,
    // 16.1 does not.
    return spec.trackIndex == trackIndex
           && ((clipId.isNotEmpty() && clipId == spec.clipId)
               || std::abs (startBeats - spec.startBeats) <= 0.05);
}
} // namespace orvantide::edit
