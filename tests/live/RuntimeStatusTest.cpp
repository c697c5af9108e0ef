/*
 * Checks the runtime's status record: its starting values, how its setters report a change, and
 * how reset brings it back. A setter returns true and raises the revision by one when the value
 * given differs from the stored one; otherwise it returns false and leaves the revision alone. The
 * revision checks add up over the calls before them, so the order of the steps matters. A table at
 * the end fixes which reason code belongs to which discovery state.
 */
#include "live/RuntimeStatus.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orvantide::live;

TEST (RuntimeStatus, StartsUnstartedWithTheProductDefaults)
{
    const RuntimeStatus status;
    EXPECT_EQ (status.runtimeLifecycleId, "runtime-unstarted");
    EXPECT_EQ (status.revision, 0u);
    EXPECT_EQ (status.connection, RuntimeConnection::starting);
    EXPECT_FALSE (status.leaseActive);

    const auto& align = status.alignIntegration;
    EXPECT_EQ (align.product, IntegrationStatus::Product::align);
    EXPECT_EQ (align.productWord, "TELVA");
    EXPECT_EQ (align.moduleState, ModuleState::starting);
    EXPECT_EQ (align.preferredIntegrationId, "integration.synchroarts.vocalign-pro.vst3");
    EXPECT_EQ (align.reasonCode, 0);
    EXPECT_TRUE (align.message.empty());

    const auto& edit = status.editIntegration;
    EXPECT_EQ (edit.product, IntegrationStatus::Product::edit);
    EXPECT_EQ (edit.productWord, "KIVO");
    EXPECT_EQ (edit.moduleState, ModuleState::unavailable);
    EXPECT_TRUE (edit.preferredIntegrationId.empty());
    // The same code that integrationReasonCode gives for states 0 and 1, as the table in the last
    // test shows.
    EXPECT_EQ (edit.reasonCode, 19);
    EXPECT_EQ (edit.message, "No qualified KIVO integration is available.");
}

TEST (RuntimeStatus, RevisionRisesOnlyOnRealChanges)
{
    RuntimeStatus status;
    EXPECT_TRUE (status.setConnection (RuntimeConnection::ready));
    EXPECT_FALSE (status.setConnection (RuntimeConnection::ready));
    EXPECT_EQ (status.revision, 1u);

    // A copy, so changing it leaves the status alone until it is handed back through the setter.
    auto align = status.alignIntegration;
    EXPECT_FALSE (status.setAlignIntegration (align));
    align.integrationName = "Aligner";
    EXPECT_TRUE (status.setAlignIntegration (align));
    EXPECT_FALSE (status.setAlignIntegration (align));
    EXPECT_EQ (status.revision, 2u);

    auto edit = status.editIntegration;
    edit.reasonCode = 0;
    EXPECT_TRUE (status.setEditIntegration (edit));
    EXPECT_EQ (status.revision, 3u);

    EXPECT_TRUE (status.setLeaseFacts (true, "device-1", "helper-1", 1));
    EXPECT_FALSE (status.setLeaseFacts (true, "device-1", "helper-1", 1));
    // Only the count of owner changes differs, and that is enough. The revision goes from 3 to 4
    // with the first lease call and to 5 with this one.
    EXPECT_TRUE (status.setLeaseFacts (true, "device-1", "helper-1", 2));
    EXPECT_EQ (status.revision, 5u);

    // At its largest value the revision stays put instead of wrapping to 0, yet the setter still
    // reports the change.
    status.revision = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE (status.setConnection (RuntimeConnection::degraded));
    EXPECT_EQ (status.revision, std::numeric_limits<std::uint64_t>::max());
}

TEST (RuntimeStatus, ResetStartsARunOver)
{
    RuntimeStatus status;
    status.setConnection (RuntimeConnection::ready);
    status.setLeaseFacts (true, "device-1", "helper-0", 3);
    auto edit = status.editIntegration;
    edit.moduleState = ModuleState::ready;
    status.setEditIntegration (edit);

    status.reset ("helper-abc");
    EXPECT_EQ (status.runtimeLifecycleId, "helper-abc");
    EXPECT_EQ (status.revision, 0u);
    EXPECT_EQ (status.connection, RuntimeConnection::starting);
    EXPECT_EQ (status.editIntegration, IntegrationStatus::editDefault());
    EXPECT_EQ (status.alignIntegration, IntegrationStatus::alignDefault());
    EXPECT_FALSE (status.leaseActive);
    EXPECT_TRUE (status.leaseOwner.empty());
    EXPECT_TRUE (status.leaseRuntimeLifecycleId.empty());
    EXPECT_EQ (status.leaseOwnerChanges, 0);

    // An empty id is replaced, and by another word than the "runtime-unstarted" of a status that
    // was never reset.
    status.reset ("");
    EXPECT_EQ (status.runtimeLifecycleId, "runtime-unknown");
}

TEST (RuntimeStatus, ReasonCodeFollowsTheDiscoveryState)
{
    // Pairs of state and expected reason. 40 and -1 stand for numbers outside the listed states
    // and share the 25 of state 8.
    const std::pair<int, int> cases[] = { { 0, 19 }, { 1, 19 }, { 2, 20 }, { 3, 0 },   { 4, 20 }, { 5, 21 },
                                          { 6, 22 }, { 7, 0 },  { 8, 25 }, { 40, 25 }, { -1, 25 } };

    for (const auto& [state, reason] : cases)
        EXPECT_EQ (integrationReasonCode (state), reason) << "state " << state;
}
