#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace orvantide::records
{
/** Number rules and the one-line form shared by the recovery and group records. */
namespace recordjson
{
    /** A JSON integer, or a finite floating value without a fraction, in the signed 64-bit range. */
    std::optional<int64_t> wholeNumber (const juce::var& value);

    /** The same, in the signed 32-bit range. */
    std::optional<int32_t> wholeNumber32 (const juce::var& value);

    /** The framework's integer form of a value, with fractions cut toward zero; a double outside
        the range of int gives the range's end instead of an undefined conversion, and NaN gives 0.
        The lenient reading of what Live's side sends. */
    int truncatedInt (const juce::var& value);

    /** The same in the signed 64-bit range: a double at or beyond its ends gives the end, NaN 0. */
    int64_t truncatedInt64 (double value) noexcept;
    int64_t truncatedInt64 (const juce::var& value);

    /** Any finite JSON number. */
    std::optional<double> finiteNumber (const juce::var& value);

    /** The framework's one-line JSON form: a blank after each colon and comma. */
    juce::String toOneLine (const juce::var& value);
} // namespace recordjson
} // namespace orvantide::records
