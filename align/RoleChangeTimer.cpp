/*
 * Measures the time from construction to destruction and hands the writer one line with the
 * elapsed milliseconds and the Dub count.
 */
#include "align/RoleChangeTimer.h"

namespace orvantide::align
{
RoleChangeTimer::RoleChangeTimer (LineWriter writer, juce::String what, DubCount count, double started)
    : captureLog (std::move (writer))
    , description (std::move (what))
    , dubCount (std::move (count))
    , startedMs (started)
{
}

RoleChangeTimer::~RoleChangeTimer()
{
    if (captureLog == nullptr)
        return;

    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - startedMs;
    // Both callbacks run inside a destructor, which is noexcept by default, so neither may throw.
    // A missing dubCount logs 0.
    const auto dubs = dubCount != nullptr ? dubCount() : 0;
    captureLog ("role change " + description + " took " + juce::String (elapsed) + " ms, leaving "
                + juce::String (dubs) + " Dub(s)");
}

RoleChangeTimer::DubCount RoleChangeTimer::dubCountOf (const bridge::LiveSession& session)
{
    return [&session] { return session.clipRangeCount(); };
}
} // namespace orvantide::align
