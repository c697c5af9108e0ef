#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/** What the fuzz targets share: one input cut into the pieces a target hands on one after the
    other (datagrams, pages, files), a scratch folder of the process for the readers that take a
    file, and the check of a promise a parser makes. Each target defines LLVMFuzzerTestOneInput;
    libFuzzer calls it in the fuzz build, FuzzReplayMain with every stored input in the tests. */
namespace orvantide::fuzz
{
/** The line that separates the pieces of one input: "\n~~\n". */
inline constexpr std::string_view pieceSeparator = "\n~~\n";

/** The input as bytes. */
std::string_view bytesOf (const std::uint8_t* data, std::size_t size);

/** The pieces of an input between its separators (one piece for an input without one), at
    most maxPieces; the rest of a longer input is the last piece. */
std::vector<std::string_view> splitPieces (std::string_view input, std::size_t maxPieces = 64);

/** True for well-formed UTF-8 without a NUL: what every text of the program holds once it is a
    juce::String made from outside bytes by the program's own decoders. */
bool isWellFormedText (std::string_view bytes);

/** A folder of this process for the files a target writes, made on first use and deleted
    with the process's end. */
const juce::File& scratchFolder();

/** Writes the bytes as the whole file at the path below the scratch folder (its folders made
    as needed) and gives the file. */
juce::File writeScratchFile (const juce::String& relativePath, std::string_view bytes);

/** Sends the framework's log lines nowhere, so that a parser's refusals do not flood the
    fuzzer's output. Once per process. */
void silenceLog();

/** Ends the process with the promise named when it was not kept, so that the fuzzer keeps the
    input as a finding. */
void require (bool kept, const char* promise);
} // namespace orvantide::fuzz
