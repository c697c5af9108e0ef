#pragma once

namespace orvantide::edit
{
class SessionOpening;

/** Waits on a worker thread, at most limitMs, for the editor of a session just opened to
    settle: asks on the message thread every 20 ms, each ask bounded to pollLimitMs (a late ask
    still runs); an ask that cannot run in time ends the wait. */
void waitForEditorToSettle (SessionOpening& openings, double limitMs, int pollLimitMs);
} // namespace orvantide::edit
