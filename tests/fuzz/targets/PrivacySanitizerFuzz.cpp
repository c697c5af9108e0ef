// The privacy sanitizer, through which every diagnostics text leaves the program: any text in
// (a line or a whole report, as valid UTF-8 as every text of the program is), and out either the
// fixed failure sentence or a text that grows at most by a fixed factor, with no line break the
// input did not have.

#include "FuzzInput.h"

#include "shared/PrivacySanitizer.h"

using namespace orvantide;

namespace
{
/** The most the text may grow: a one-letter name or path becomes a token of a few letters
    wherever it stands, so a fixed factor bounds it; anything faster grows without bound. */
constexpr std::size_t growthFactor = 8;
constexpr std::size_t growthAllowance = 64;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto bytes = fuzz::bytesOf (data, size);

    if (! fuzz::isWellFormedText (bytes))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    const auto result = shared::sanitizeDiagnostics (text);

    if (result == shared::diagnosticsSanitizerFailureText)
        return 0;

    const auto inBytes = text.toStdString().size();
    const auto outBytes = result.toStdString().size();
    fuzz::require (outBytes <= growthFactor * inBytes + growthAllowance,
                   "the sanitized text grows at most by a fixed factor");
    fuzz::require (text.containsChar ('\n') || ! result.containsChar ('\n'), "a line comes out as one line");
    return 0;
}
