#include "messages/CpuQuietDetector.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvantide::messages;

namespace
{
struct Verdict
{
    int32_t value = CpuQuietDetector::keepWatching;
    double time = -1.0;
};

/** Feeds samples every 100 ms (skipping the times in a pause) from the CPU curve and returns
    the first non-zero verdict. */
Verdict watch (const std::function<double (double)>& cpuAt, double pauseFrom = -1.0, double pauseTo = -1.0)
{
    CpuQuietDetector detector;

    for (int tick = 0; tick <= 1300; ++tick)
    {
        const auto time = tick / 10.0;

        if (time > pauseFrom && time < pauseTo)
            continue;

        if (const auto verdict = detector.addSample (time, cpuAt (time));
            verdict != CpuQuietDetector::keepWatching)
            return { verdict, time };
    }

    return {};
}

TEST (CpuQuietDetector, FirstSampleKeepsWatching)
{
    CpuQuietDetector detector;
    EXPECT_EQ (detector.addSample (0.0, 0.0), CpuQuietDetector::keepWatching);
    EXPECT_EQ (detector.rateOver (0.25, false), -1.0);
}

TEST (CpuQuietDetector, BusyThenIdleIsQuietSoonAfterTheBurst)
{
    // Two cores busy for the first second, then almost nothing.
    const auto verdict = watch ([] (double t) { return t <= 1.0 ? 2.0 * t : 2.0 + 0.01 * (t - 1.0); });
    EXPECT_EQ (verdict.value, CpuQuietDetector::quiet);
    EXPECT_GT (verdict.time, 1.0);
    EXPECT_LE (verdict.time, 1.45);
}

TEST (CpuQuietDetector, IdleFromTheStartIsQuietAfterOneSecond)
{
    const auto verdict = watch ([] (double) { return 0.0; });
    EXPECT_EQ (verdict.value, CpuQuietDetector::quiet);
    EXPECT_DOUBLE_EQ (verdict.time, 1.0);
}

TEST (CpuQuietDetector, SteadyLoadNeverQuietAndGivesUpAt120Seconds)
{
    const auto verdict = watch ([] (double t) { return 0.9 * t; });
    EXPECT_EQ (verdict.value, CpuQuietDetector::giveUp);
    EXPECT_DOUBLE_EQ (verdict.time, 120.0);
}

TEST (CpuQuietDetector, PauseInTheSamplingDelaysTheVerdictAndHidesLoadAcrossIt)
{
    // Idle, then no samples between 0.5 s and 1.0 s, during which a second of CPU time was
    // spent: a load of 2 measured across the pause must not count as a burst.
    const auto verdict = watch ([] (double t) { return t < 0.75 ? 0.0 : 1.0; }, 0.5, 1.0);
    EXPECT_EQ (verdict.value, CpuQuietDetector::quiet);
    EXPECT_DOUBLE_EQ (verdict.time, 2.5);
}

TEST (CpuQuietDetector, RateOverAWindow)
{
    CpuQuietDetector detector;
    detector.addSample (0.0, 0.0);
    detector.addSample (0.1, 0.1);
    detector.addSample (0.2, 0.3);
    EXPECT_DOUBLE_EQ (detector.rateOver (0.2, false), 1.5);
    EXPECT_DOUBLE_EQ (detector.rateOver (0.1, false), 2.0);
    EXPECT_EQ (detector.rateOver (0.3, false), -1.0);

    detector.addSample (0.6, 0.3); // a gap of 0.4 s
    EXPECT_EQ (detector.rateOver (0.4, true), -1.0);
    EXPECT_DOUBLE_EQ (detector.rateOver (0.4, false), 0.0);
}
} // namespace
