// What the edit engine keeps of a checked selection of clips, and its test whether a clip of
// such a session still plays what was applied.

#include "edit/EditModule.h"

namespace orvantide::edit
{
EditModule::StoredMultiRequest EditModule::storedMultiRequest() const
{
    const juce::ScopedLock sl (lock);
    return multiRequest;
}

juce::String EditModule::sessionRequestTag() const { return session.requestTag(); }

bool EditModule::isChangeTrackingOn() const
{
    const juce::ScopedLock sl (lock);
    return session.isChangeTrackingOn();
}

bool EditModule::isWindowRenderOn() const
{
    const juce::ScopedLock sl (lock);
    return session.isWindowRenderOn();
}

bool EditModule::isClipUnchanged (const SessionClip& clip) const
{
    if (! session.isChangeTrackingOn() || clip.araClipId < 0 || session.isFileLanes())
        return false;

    if (clip.applied)
        return host.clipChangeCount (clip.araClipId) == clip.changeCountAtApply;

    bool preserves = false;
    return host.clipPreservesSource (clip.araClipId, preserves) && preserves;
}
} // namespace orvantide::edit
