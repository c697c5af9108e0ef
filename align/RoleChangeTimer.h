#pragma once

#include "live/BridgeRecords.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace orvantide::align
{
/** Times one change of the TELVA Guide and Dub roles (a list command from Live): when it goes
    out of scope, one capture-log line says how long the change took and how many Dubs it left.
    The Dub count is read at that moment, so that it tells what the change left. [the thread
    that made it] */
class RoleChangeTimer final
{
public:
    using LineWriter = std::function<void (const juce::String&)>;
    using DubCount = std::function<int()>;

    /** `startedMs` is a reading of the high-resolution millisecond counter. */
    RoleChangeTimer (LineWriter captureLog,
                     juce::String description,
                     DubCount dubCount,
                     double startedMs = juce::Time::getMillisecondCounterHiRes());
    ~RoleChangeTimer();

    /** The Dubs of a session as it is when asked: 0 without a Dub, else 1 plus the further
        Dubs. The session must outlive the timer. */
    static DubCount dubCountOf (const bridge::LiveSession& session);

private:
    LineWriter captureLog;
    juce::String description;
    DubCount dubCount;
    double startedMs;

    JUCE_DECLARE_NON_COPYABLE (RoleChangeTimer)
};
} // namespace orvantide::align
