#pragma once

#include <cstdint>
#include <string>

namespace orvantide::live
{
/** The bridge runtime's connection with Live's side. */
enum class RuntimeConnection : std::uint8_t
{
    starting = 0,
    ready = 1,
    degraded = 2,
    disconnected = 3,
    shuttingDown = 4,
    stopped = 5
};

/** The state of one product module (TELVA or KIVO) as replies report it. */
enum class ModuleState : std::uint8_t
{
    unavailable = 0,
    starting = 1,
    blocked = 2,
    ready = 3,
    degraded = 4,
    failed = 5,
    hidden = 6
};

/** What the bridge knows of one product's integration (the plug-in it works through).
    Texts are UTF-8. */
struct IntegrationStatus
{
    enum class Product : std::uint8_t
    {
        align = 0, ///< TELVA
        edit = 1   ///< KIVO
    };

    Product product = Product::align;
    std::string productWord = "TELVA";
    ModuleState moduleState = ModuleState::starting;
    std::string integrationId;
    std::string integrationName;
    std::string preferredIntegrationId = "integration.synchroarts.vocalign-pro.vst3";
    std::uint16_t reasonCode = 0;
    std::string message;

    /** The TELVA integration before anything is known of it. */
    static IntegrationStatus alignDefault();

    /** The KIVO integration before anything is known of it: unavailable. */
    static IntegrationStatus editDefault();

    bool operator== (const IntegrationStatus&) const = default;
};

/** What the bridge server knows about the program itself. Every real change raises `revision`
    by one (it stays at the largest value once there), so Live's side can tell from successive
    replies that something changed; a setter given the value already stored changes nothing.
    A plain value: the server guards its one instance with its status lock. Texts are UTF-8. */
struct RuntimeStatus
{
    static constexpr const char* unstartedLifecycleId = "runtime-unstarted";
    static constexpr const char* unknownLifecycleId = "runtime-unknown";

    std::string runtimeLifecycleId = unstartedLifecycleId;
    std::uint64_t revision = 0;
    RuntimeConnection connection = RuntimeConnection::starting;
    IntegrationStatus alignIntegration = IntegrationStatus::alignDefault();
    IntegrationStatus editIntegration = IntegrationStatus::editDefault();
    bool leaseActive = false;
    std::string leaseOwner;
    std::string leaseRuntimeLifecycleId;
    std::int64_t leaseOwnerChanges = 0;

    /** Starts over for a run: the given lifecycle id ("runtime-unknown" when empty), revision 0,
        connection starting, both integrations at their defaults, no lease facts. */
    void reset (const std::string& lifecycleId);

    /** Each stores the value and raises the revision when it differs; true when it did. */
    bool setConnection (RuntimeConnection newConnection);
    bool setAlignIntegration (const IntegrationStatus& newStatus);
    bool setEditIntegration (const IntegrationStatus& newStatus);
    bool setLeaseFacts (bool active,
                        const std::string& owner,
                        const std::string& lifecycleId,
                        std::int64_t ownerChanges);

    /** Raises the revision by one, unless it already holds the largest value. */
    void raiseRevision() noexcept;
};

/** The reason code of an integration in a given discovery state (0 none, 1 notDetected,
    2 detectedUnqualified, 3 supported, 4 experimental, 5 unsupportedVersion, 6 loadFailed,
    7 ready; anything else is unknown). */
std::uint16_t integrationReasonCode (int discoveryStateCode) noexcept;
} // namespace orvantide::live
