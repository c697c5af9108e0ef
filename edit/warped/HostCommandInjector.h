#pragma once

#include "edit/warped/HostCommand.h"

namespace orvantide::edit
{
/** Sends one command to Live after checking that Live and its menu are as the caller expects. */
class IHostCommandInjector
{
public:
    virtual ~IHostCommandInjector() = default;

    virtual HostCommandResult execute (HostCommand command, const ConsolidateGuard& guard) = 0;
};

/** Live's Edit menu driver: finds the one running Live, reads its Edit menu (Consolidate and
    Undo items) and posts the Consolidate menu command to its main window, after re-checking at
    the last moment that neither Live nor the item changed. It holds no state of its own; every
    call looks at Live afresh through the window access it is given.
    execute runs on the message thread; probeConsolidateAvailability on any thread. */
class MacHostCommandAdapter final : public IHostCommandInjector
{
public:
    explicit MacHostCommandAdapter (platform::ILiveWindowAccess& windows);

    HostCommandResult execute (HostCommand command, const ConsolidateGuard& guard) override;

    /** The Edit menu reading now, for callers that only want to read Live. */
    HostObservation probeConsolidateAvailability();

private:
    platform::ILiveWindowAccess& windows;
};

/** One observation of Live: which Live runs, whether it is alone, and its Edit menu. */
HostObservation probeConsolidateAvailability (platform::ILiveWindowAccess& windows);
} // namespace orvantide::edit
