#pragma once

namespace orvtest
{
/** Claims a block of six link ports for this test process and returns its first port, or 0
    when none could be claimed. Blocks never overlap, and a block stays claimed until the
    process ends (a lock file the system releases on exit), so test processes running side by
    side, of this run or of another checkout, never share a port. */
int claimLinkPortSlot();
} // namespace orvtest
