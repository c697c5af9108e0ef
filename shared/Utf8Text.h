#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace orvantide::shared
{
/** Bytes from outside (a datagram, a file, another program's output) as text. The framework's
    strings take well-formed UTF-8 only: its own check (CharPointer_UTF8::isValidString) lets
    ill-formed sequences through and stops at the first zero byte, and a string made from such
    bytes reads and writes past its end. So outside bytes become text only through these. */

/** True when all the bytes are well-formed UTF-8 (no overlong form, no surrogate, nothing above
    U+10FFFF, no sequence cut short); a zero byte is a character like any other here. */
bool isWellFormedUtf8 (const void* data, std::size_t size) noexcept;

/** The bytes as text, up to the first NUL; ill-formed sequences become U+FFFD, so what comes
    out is always valid text. */
juce::String decodeUtf8Text (const void* data, std::size_t size);

/** The bytes of a file or a stream as text, read as the framework reads them (UTF-16 after its
    byte-order mark, else UTF-8 with or without one) up to the first zero character, with every
    ill-formed sequence and unpaired surrogate as U+FFFD, so what comes out is always valid. */
juce::String decodeTextFileBytes (const void* data, std::size_t size);
} // namespace orvantide::shared
