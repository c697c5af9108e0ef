#include "SyntheticVoice.h"

#include "align/engine/PathSearch.h"
#include "align/engine/TakeOffset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

namespace engine = orvantide::align::engine;

namespace
{
constexpr double rate = 16000.0;

engine::SignalAnalysis analysed (const std::vector<float>& samples)
{
    engine::MonoAudio audio;
    audio.samples = samples;
    audio.sampleRate = rate;
    audio.channels = 1;
    audio.frames = (std::int64_t) samples.size();
    return engine::analyse_signal (audio);
}

engine::TakeOffset estimated (const std::vector<float>& guide, const std::vector<float>& dub)
{
    return engine::estimate_take_offset (analysed (guide), analysed (dub), engine::pathBandHalfWidth);
}

std::string described (const engine::TakeOffset& offset)
{
    return "estimate " + std::to_string (offset.seconds) + " s, correlation "
           + std::to_string (offset.correlation) + ", stretches beyond "
           + std::to_string (offset.stretchesBeyond) + " and inside "
           + std::to_string (offset.stretchesInside);
}
} // namespace

// Takes sung again, with their timing drifting or a passage slower or faster: the whole take's
// offset is found, and only the Dubs that lie beyond the band's 2 s are out of its reach.
TEST (TakeOffsetTest, FindsTheOffsetOfATakeSungAgain)
{
    const auto guide = orvtest::makeVoice ({ rate, 12.0, 5, 0.3, 1e-4 });
    const auto drifting = [&] (double late, double drift)
    { return orvtest::performedWithDrift (guide, rate, late, drift, 99); };
    // A passage of 3 s sung 5 % slower or faster moves the rest of the take by 0.15 s: the
    // estimate lies within 0.1 s of the middle.
    const auto withPassage = [&] (double late, double guideSecondsPerDubSecond) {
        return orvtest::performed (guide, rate, { late, 4.0, 7.0, guideSecondsPerDubSecond });
    };

    const struct
    {
        const char* what;
        std::vector<float> dub;
        double offset;
        bool beyond;
    } cases[] = {
        { "1.5 s late, drifting by 30 ms", drifting (1.5, 0.03), 1.5, false },
        { "1.9 s late, drifting by 60 ms", drifting (1.9, 0.06), 1.9, false },
        { "1.9 s late, a passage faster", withPassage (1.9, 1.05), 1.825, false },
        { "1.5 s early, drifting by 30 ms", drifting (-1.5, 0.03), -1.5, false },
        { "2.1 s late, drifting by 30 ms", drifting (2.1, 0.03), 2.1, true },
        { "2.5 s late, drifting by 60 ms", drifting (2.5, 0.06), 2.5, true },
        { "2.5 s late, a passage faster", withPassage (2.5, 1.05), 2.425, true },
        { "2.5 s early, drifting by 60 ms", drifting (-2.5, 0.06), -2.5, true },
        { "3.5 s late, a passage slower", withPassage (3.5, 0.95), 3.575, true },
    };

    for (const auto& c : cases)
    {
        const auto offset = estimated (guide, c.dub);
        ASSERT_TRUE (offset.found) << c.what;
        EXPECT_NEAR (offset.seconds, c.offset, 0.1) << c.what << ": " << described (offset);
        EXPECT_EQ (engine::lies_beyond_band (offset), c.beyond) << c.what << ": " << described (offset);
    }
}

// A Dub that is not the Guide sung again matches somewhere by chance, but never clearly enough,
// stretch by stretch, to be called out of reach; takes without onsets give no estimate.
TEST (TakeOffsetTest, NeverPutsAChanceMatchOrAnOnsetlessTakeBeyondTheBand)
{
    for (std::uint32_t seed = 100; seed < 112; ++seed)
    {
        const auto guide = orvtest::makeVoice ({ rate, 10.0 + seed % 4, seed, 0.3, 1e-4 });
        const auto other = orvtest::makeVoice ({ rate, 10.0 + seed % 3, seed + 1000, 0.3, 1e-4 });
        const auto offset = estimated (guide, other);
        EXPECT_FALSE (engine::lies_beyond_band (offset)) << "seed " << seed << ": " << described (offset);
        EXPECT_EQ (offset.stretchesBeyond, 0) << "seed " << seed << ": " << described (offset);
    }

    const auto voice = orvtest::makeVoice ({ rate, 8.0, 3, 0.3, 1e-4 });
    const auto tone = orvtest::makeSine (rate, 220.0, 0.2, (std::int64_t) voice.size());
    const std::vector<float> silence (voice.size(), 0.0f);
    for (const auto& [what, dub] : { std::pair{ "a steady tone", tone }, std::pair{ "silence", silence } })
    {
        const auto offset = estimated (voice, dub);
        EXPECT_FALSE (offset.found) << what;
        EXPECT_FALSE (engine::lies_beyond_band (offset)) << what;
    }
}
