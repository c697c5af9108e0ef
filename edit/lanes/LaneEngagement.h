#pragma once

#include "edit/lanes/BridgeWatch.h"
#include "edit/commit/EditCommitController.h"
#include "edit/lanes/EditLaneBank.h"
#include "edit/filelanes/FileLaneSet.h"
#include "edit/opening/SessionTracks.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace orvantide::edit
{
/** Whether the session's lanes play the edit, and what each lane's renderer publishes of it
    to its Bridge: engaged (the Bridges play what the lanes render) unless a Bridge of another
    build holds the lanes dry; a track's lane dry on its own while its Bridge is missing; every
    lane's listen-to-the-original flag; and a one-clip session's lane 0 state after its Apply.

    Threads: the two flags are atomic and read from any thread; what reaches the renderers is
    set under the engine's lock, since the request thread may publish while the message thread
    drops renderers. */
class LaneEngagement
{
public:
    /** listenChanged runs (under the engine's lock) whenever the listen flag was set. */
    LaneEngagement (juce::CriticalSection& engineLock,
                    EditLaneBank& lanes,
                    const SessionTracks& session,
                    const BridgeWatch& watch,
                    const EditCommitController& oneClipCommit,
                    FileLaneSet& fileLanes,
                    std::function<void()> listenChanged);

    bool isEngaged() const noexcept { return engaged.load(); }
    bool isListeningToOriginal() const noexcept { return listenOriginal.load(); }

    /** Engaged = on, unless a Bridge of another build holds the lanes dry; not yet published. */
    void markEngaged (bool on) noexcept;

    /** markEngaged, then published to every lane. */
    void setEngaged (bool on);

    /** Every track's lane gets the engagement (a one-clip session: lane 0 and its state). */
    void publish();

    /** Each track's lane: playing the edit when engaged and its Bridge is there. */
    void applyToLanes();

    /** The lane of one track, as applyToLanes does it. */
    void refreshLane (int lane);

    /** Every lane's renderer plays its original audio (true) or its edit; file lanes too. */
    void setListenOriginal (bool on);

    /** A file-lane session compares with what the Dubs were before (true) or plays the edits;
        nothing for any other session. */
    void setCompareBefore (bool on);

private:
    void publishLaneZero();

    juce::CriticalSection& lock;
    EditLaneBank& lanes;
    const SessionTracks& session;
    const BridgeWatch& watch;
    const EditCommitController& commit;
    FileLaneSet& fileLaneSet;
    std::function<void()> listenChanged;

    std::atomic<bool> engaged{ false };
    std::atomic<bool> listenOriginal{ false };
};
} // namespace orvantide::edit
