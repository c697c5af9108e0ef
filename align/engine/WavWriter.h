#pragma once

#include "align/engine/EngineFailure.h"
#include "align/engine/EngineFile.h"
#include "align/engine/WavReader.h"

#include <memory>
#include <string>
#include <vector>

namespace orvantide::align::engine
{
/** Writes the aligned Dub as a canonical 44-byte-header WAV file in the Dub's own format
    (PCM 16/24/32 or IEEE float 32/64, mono or stereo). The header is written with a zero data
    size at open and rewritten with the real size by finalise.

    A writer that fails leaves its partial file behind; the caller removes it. One writer is
    used by one thread.
*/
/** Thrown when a file or a link is already where the writer was to create its file. */
class PathTaken : public Fail
{
public:
    explicit PathTaken (const std::string& utf8Path);
};

class WavWriter
{
public:
    WavWriter() = default;
    /** Finalises a writer that was not finalised; failures there are ignored. */
    ~WavWriter();

    WavWriter (const WavWriter&) = delete;
    WavWriter& operator= (const WavWriter&) = delete;

    /** Creates the file and writes the header. Only the format fields of the info are used.
        Throws Fail code 7, as PathTaken when something is already at the path (it is left as
        it was). */
    void open (const std::string& utf8Path, const WavInfo& format);

    /** Encodes the first n values of each channel block as interleaved frames and writes them.
        Throws Fail code 7. */
    void write (const std::vector<std::vector<float>>& channels, std::int64_t n);

    /** Writes the pad byte and the final header, then closes the file. Throws Fail code 7, or a
        standard exception when closing the file fails. */
    void finalise();

    std::int64_t framesWritten() const { return written; }

private:
    void writeHeader (std::uint32_t dataBytes);
    std::int64_t bytesPerFrame() const;

    std::string path;
    WavInfo outputFormat;
    std::unique_ptr<OutputFile> output;
    std::vector<unsigned char> scratch;
    std::int64_t written = 0;
    bool finalised = false;
};
} // namespace orvantide::align::engine
