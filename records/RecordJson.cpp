/*
 * Reads numbers out of parsed JSON under two policies: the strict readers give an empty optional
 * for a value that is not the number asked for, while the truncating ones give a number whatever
 * they are handed. Both check a double's range before casting it, since C++ leaves an out-of-range
 * cast to an integer undefined. The 32-bit strict reader narrows the result of the 64-bit one.
 */
#include "records/RecordJson.h"

#include <cmath>
#include <limits>

namespace orvantide::records
{
namespace recordjson
{
    std::optional<int64_t> wholeNumber (const juce::var& value)
    {
        if (value.isInt() || value.isInt64())
            return (juce::int64) value;

        if (! value.isDouble())
            return std::nullopt;

        const auto d = (double) value;

        // -2^63 is the lowest 64-bit value; 2^63 is already beyond the highest.
        if (! std::isfinite (d) || std::trunc (d) != d || d < -9223372036854775808.0
            || d >= 9223372036854775808.0)
            return std::nullopt;

        return (int64_t) d;
    }

    std::optional<int32_t> wholeNumber32 (const juce::var& value)
    {
        // 3000000000 passes the 64-bit rule but is refused below, so the final cast cannot change
        // the value.
        const auto whole = wholeNumber (value);

        if (! whole || *whole < std::numeric_limits<int32_t>::min()
            || *whole > std::numeric_limits<int32_t>::max())
            return std::nullopt;

        return (int32_t) *whole;
    }

    int truncatedInt (const juce::var& value)
    {
        if (value.isDouble())
        {
            const auto d = (double) value;

            if (std::isnan (d))
                return 0;

            // -2.7 gives -2 and 1e12 gives 2147483647; an infinity ends at a limit too.
            return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                       (double) std::numeric_limits<int>::max(),
                                       std::trunc (d));
        }

        return (int) value;
    }

    int64_t truncatedInt64 (double value) noexcept
    {
        if (std::isnan (value))
            return 0;

        // 2^63 is exactly representable; anything at or beyond it does not fit.
        constexpr double limit = 9223372036854775808.0;

        if (value >= limit)
            return std::numeric_limits<int64_t>::max();

        // -2^63 itself fits and goes on to the cast, unlike 2^63 above.
        if (value < -limit)
            return std::numeric_limits<int64_t>::min();

        return (int64_t) value;
    }

    int64_t truncatedInt64 (const juce::var& value)
    {
        return value.isDouble() ? truncatedInt64 ((double) value) : (juce::int64) value;
    }

    std::optional<double> finiteNumber (const juce::var& value)
    {
        // A bool or a text such as "12" is refused, though juce::var would convert either to a
        // double.
        if (! (value.isInt() || value.isInt64() || value.isDouble()))
            return std::nullopt;

        const auto d = (double) value;
        return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
    }

    juce::String toOneLine (const juce::var& value) { return juce::JSON::toString (value, true, 15); }
} // namespace recordjson
} // namespace orvantide::records
