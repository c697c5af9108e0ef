#pragma once

#include <atomic>
#include <cstdint>

namespace orvantide::ara::edit_ara
{
/** Live's tempo and time signature as the KIVO host follows them. Written on the message
    thread, read by the plug-in's threads through the play head and the content readers, so
    every field is atomic. A value of 0 or less means "not known": readers use 120 bpm and 4/4. */
struct LiveTransportFields
{
    std::atomic<double> tempo{ 120.0 };
    std::atomic<std::int32_t> numerator{ 4 };
    std::atomic<std::int32_t> denominator{ 4 };

    /** Takes each of Live's values that is known (above 0). [message thread] */
    void takeKnown (double liveTempo, std::int32_t liveNumerator, std::int32_t liveDenominator) noexcept
    {
        if (liveTempo > 0.0)
            tempo = liveTempo;

        if (liveNumerator > 0)
            numerator = liveNumerator;

        if (liveDenominator > 0)
            denominator = liveDenominator;
    }

    double tempoOrDefault() const noexcept
    {
        const auto t = tempo.load();
        return t > 0.0 ? t : 120.0;
    }

    std::int32_t numeratorOrDefault() const noexcept
    {
        const auto n = numerator.load();
        return n >= 1 ? n : 4;
    }

    std::int32_t denominatorOrDefault() const noexcept
    {
        const auto d = denominator.load();
        return d >= 1 ? d : 4;
    }
};
} // namespace orvantide::ara::edit_ara
