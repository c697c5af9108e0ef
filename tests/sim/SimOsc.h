#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** The simulated Live side: what Live's control-surface script, its Max for Live device and
    the floating panels do on the local channels, for tests and by hand (orv-live-sim).
    Written apart from the program's own wire code, so that a test checks one against the other. */
namespace orvsim
{
using Bytes = std::vector<std::uint8_t>;

/** A minimal OSC 1.0 encoder and decoder (strings and 32-bit integers), as Live's side has. */
namespace osc
{
    /** One decoded OSC message. */
    struct Message
    {
        std::string address;
        std::string typeTags; ///< without the leading ","
        std::vector<std::string> strings;
        std::vector<std::int32_t> integers;
    };

    /** An OSC message with one string argument. */
    Bytes stringMessage (const std::string& address, const std::string& text);

    /** An OSC message with one integer argument per code point of the UTF-8 text. */
    Bytes integerMessage (const std::string& address, const std::string& utf8Text);

    /** An OSC message with the given integer arguments. */
    Bytes integerMessage (const std::string& address, const std::vector<std::int32_t>& values);

    /** The message, or nothing when the datagram is not well-formed OSC of strings and integers. */
    std::optional<Message> decode (const Bytes& datagram);
} // namespace osc
} // namespace orvsim
