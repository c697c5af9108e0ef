/*
 * Keeps the revision in step with the stored facts: a setter compares first, and only a differing
 * value is stored and counted. The single-value setters share one helper, while the lease facts
 * are compared and stored as a group. A reset replaces the whole value, so the count returns to 0
 * without passing through the setters. Nothing here locks, so callers on several threads must hold
 * a lock of their own.
 */
#include "live/RuntimeStatus.h"

#include <limits>

namespace orvantide::live
{
IntegrationStatus IntegrationStatus::alignDefault() { return {}; }

IntegrationStatus IntegrationStatus::editDefault()
{
    IntegrationStatus status;
    status.product = Product::edit;
    status.productWord = "KIVO";
    status.moduleState = ModuleState::unavailable;
    status.preferredIntegrationId.clear();
    status.reasonCode = 19;
    status.message = "No qualified KIVO integration is available.";
    return status;
}

void RuntimeStatus::reset (const std::string& lifecycleId)
{
    *this = RuntimeStatus();
    // The argument must not refer to this object's own id, which the assignment above has already
    // overwritten.
    runtimeLifecycleId = lifecycleId.empty() ? std::string (unknownLifecycleId) : lifecycleId;
}

void RuntimeStatus::raiseRevision() noexcept
{
    // Stopping at the maximum keeps the count from wrapping to 0, which would look like a step
    // back.
    if (revision < std::numeric_limits<std::uint64_t>::max())
        ++revision;
}

namespace
{
    template <typename Value>
    bool storeIfDifferent (Value& stored, const Value& newValue, RuntimeStatus& status)
    {
        // For an integration this compares every field, so a new message text alone raises the
        // revision.
        if (stored == newValue)
            return false;

        stored = newValue;
        status.raiseRevision();
        return true;
    }
} // namespace

bool RuntimeStatus::setConnection (RuntimeConnection newConnection)
{
    return storeIfDifferent (connection, newConnection, *this);
}

bool RuntimeStatus::setAlignIntegration (const IntegrationStatus& newStatus)
{
    return storeIfDifferent (alignIntegration, newStatus, *this);
}

bool RuntimeStatus::setEditIntegration (const IntegrationStatus& newStatus)
{
    return storeIfDifferent (editIntegration, newStatus, *this);
}

bool RuntimeStatus::setLeaseFacts (bool active,
                                   const std::string& owner,
                                   const std::string& lifecycleId,
                                   std::int64_t ownerChanges)
{
    // One revision covers the group: a new owner together with a higher change count raises it by
    // 1, not 2.
    if (leaseActive == active && leaseOwner == owner && leaseRuntimeLifecycleId == lifecycleId
        && leaseOwnerChanges == ownerChanges)
        return false;

    leaseActive = active;
    leaseOwner = owner;
    leaseRuntimeLifecycleId = lifecycleId;
    leaseOwnerChanges = ownerChanges;
    raiseRevision();
    return true;
}

std::uint16_t integrationReasonCode (int discoveryStateCode) noexcept
{
    // States 3 and 7 carry no reason (0); a negative code or one above 7 gives 25.
    switch (discoveryStateCode)
    {
        case 0:
        case 1:
            return 19;
        case 2:
        case 4:
            return 20;
        case 3:
        case 7:
            return 0;
        case 5:
            return 21;
        case 6:
            return 22;
        default:
            return 25;
    }
}
} // namespace orvantide::live
