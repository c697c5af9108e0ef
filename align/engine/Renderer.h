#pragma once

#include "align/engine/EngineFailure.h"
#include "align/engine/WarpMap.h"
#include "align/engine/WavReader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvantide::align::engine
{
/** The fixed seed every render of the engine is made with. */
inline constexpr std::int32_t renderSeed = 20260828;

/** Where rendered audio goes, one block at a time: per-channel blocks of which the first n
    values count. A sink may throw (Fail, or Stopped from a checkpoint). [render thread] */
class BlockSink
{
public:
    virtual ~BlockSink() = default;
    virtual void write (const std::vector<std::vector<float>>& channels, std::int64_t n) = 0;
};

/** Runs the alignment's checkpoint before every block, so a cancel stops a render within one
    block. */
class CheckpointSink : public BlockSink
{
public:
    CheckpointSink (std::function<void()> checkpointToRun, BlockSink& nextSink)
        : checkpoint (std::move (checkpointToRun))
        , next (nextSink)
    {
    }

    void write (const std::vector<std::vector<float>>& channels, std::int64_t n) override;

private:
    std::function<void()> checkpoint;
    BlockSink& next;
};

/** Scales every sample by a fixed gain. */
class GainSink : public BlockSink
{
public:
    GainSink (float gainToApply, BlockSink& nextSink)
        : gain (gainToApply)
        , next (nextSink)
    {
    }

    void write (const std::vector<std::vector<float>>& channels, std::int64_t n) override;

private:
    float gain;
    BlockSink& next;
    std::vector<std::vector<float>> scratch;
};

/** Measures the peak of the finite samples and counts the non-finite ones (NaN, infinity),
    then passes the block on unchanged when it has a next sink. */
class MeasuringSink : public BlockSink
{
public:
    explicit MeasuringSink (BlockSink* nextSink = nullptr)
        : next (nextSink)
    {
    }

    void write (const std::vector<std::vector<float>>& channels, std::int64_t n) override;

    double peak() const { return largest; }
    std::int64_t nonFiniteCount() const { return nonFinite; }

private:
    BlockSink* next;
    double largest = 0.0;
    std::int64_t nonFinite = 0;
};

/** A time-stretcher that plays the Dub through a warp map: output sample k takes the Dub at the
    map's input position of k. It must deliver exactly the requested number of frames to the
    sink and be deterministic, so that a second pass repeats the first. One render runs on one
    thread; a renderer object is used by one thread at a time. [render thread] */
class Renderer
{
public:
    virtual ~Renderer() = default;
    virtual std::string name() const = 0;
    virtual std::string version() const = 0;
    /** The settings of the last render as JSON members without enclosing braces. */
    virtual std::string description() const = 0;
    virtual void render (const SourceAudio& source,
                         const WarpMap& map,
                         std::int64_t outputFrames,
                         BlockSink& firstSink) = 0;
    /** The licence of the library doing the stretching, as an SPDX expression. */
    virtual std::string licence() const = 0;
    /** The highest sample rate this renderer renders correctly; a Dub above it is refused. */
    virtual std::uint32_t highestSampleRate() const { return engine::highestSampleRate; }
};

/** The renderer this build was configured with (ORV_STRETCHER in align/CMakeLists.txt):
    Rubber Band or our own WSOLA stretcher (WsolaRenderer). */
std::unique_ptr<Renderer> make_renderer (std::int32_t seed);

/** What a guarded render did. */
struct RenderResult
{
    double firstPassPeak = 0.0; // linear
    double ceiling = 0.0;       // linear, -0.3 dBFS
    double gain = 1.0;
    bool gainApplied = false;
    std::int64_t framesWritten = 0;
};

/** Thrown when the finished render could not be moved into place because a file appeared at
    the output path meanwhile; that file is left as it was. */
class OutputExists : public Fail
{
public:
    OutputExists()
        : Fail (7, "the output path already exists")
    {
    }
};

/** The peak ceiling of every render: 10^(-0.015), that is -0.3 dBFS. */
double render_ceiling();

/** The Dub position (in samples) that output sample k plays, from the warp map at the rate. */
double input_position (const WarpMap& map, double sampleRate, std::int64_t outputSample);

/** Renders the Dub through the map into outputPath + ".partial", checks it and moves it into
    place without ever replacing an existing file. A file or link already at the partial path
    is a failure (PathTaken) and is left as it was; on any other exception the partial file is
    removed and the exception is thrown on. The checkpoint runs once per written block. */
RenderResult render_to_file (const SourceAudio& source,
                             const WarpMap& map,
                             const std::string& outputPath,
                             std::int32_t seed,
                             const std::function<void()>& checkpoint);

/** As above with a given renderer in place of the built-in one. */
RenderResult render_to_file (const SourceAudio& source,
                             const WarpMap& map,
                             const std::string& outputPath,
                             Renderer& renderer,
                             const std::function<void()>& checkpoint);

/** The render and its checks (non-finite samples, exact frame count, two-pass gain under the
    ceiling, the move into place) without the removal of the partial file on exceptions. */
RenderResult render_guarded_unchecked (const SourceAudio& source,
                                       const WarpMap& map,
                                       const std::string& outputPath,
                                       const std::string& partialPath,
                                       Renderer& renderer,
                                       const std::function<void()>& checkpoint);

/** The one-line description of the engine that every outcome carries: engine key and version,
    source revision, the renderer really used with its version and licence, the render seed,
    the analysis settings, the search band, the sustained ratio limits and the peak ceiling. */
std::string describe_engine();
} // namespace orvantide::align::engine
