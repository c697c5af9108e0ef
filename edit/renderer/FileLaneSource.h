#pragma once

#include "edit/renderer/LaneAudioSource.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orvantide::edit
{
/** A lane's audio played from files instead of an editor: the track's clips, each at its project
    position and read from an audio file (the clip's own audio at Live's rate or, once aligned,
    the aligned file), with 3 ms fades at the clip's edges and the clip's gain.

    Every file is opened, checked and mapped when it is given (setClips, replaceClipFile) on the
    caller's thread; the renderer thread only reads what is already mapped. Each change builds a
    new immutable plan (clips and their open files) and hands it over through an atomic pointer:
    render() takes no lock, allocates nothing and opens nothing, and sees either the old plan or
    the new one for a whole block, never half of each. A replaced plan is freed by the thread
    that replaced it, once the renderer no longer reads it.

    Threads: setClips, replaceClipFile, clearEditedFiles and the getters on any thread but the
    renderer's (they serialise on the lane lock); render() and renderBlock() on one renderer
    thread at a time; setPlayEdits on any thread. */
class FileLaneSource final : public LaneAudioSource
{
public:
    /** A file and the project sample at which its first frame lies; an empty path is no file. */
    struct FileRef
    {
        juce::String path;
        std::int64_t firstFrame = 0;

        bool operator== (const FileRef&) const = default;
    };

    /** One clip of the lane: where it lies, its gain, its own audio and the file that replaces
        it once edited (empty path = none). */
    struct LaneClip
    {
        juce::String clipId;
        std::int64_t start = 0;
        std::int64_t length = 0;
        float gain = 1.0f;
        FileRef original;
        FileRef edited;

        bool operator== (const LaneClip&) const = default;
    };

    /** Channels of a file that are mixed at most (a file with more mixes its first ones). */
    static constexpr int maxFileChannels = 8;

    /** Frames read from a file at a time; longer parts of a block are read in pieces. */
    static constexpr int scratchFrames = 512;

    static constexpr double edgeFadeSeconds = 0.003;

    FileLaneSource();
    ~FileLaneSource() override;

    /** Replaces the lane's clips and Live's sample rate, opening every file they name. False
        with the user's sentence when the rate is not known, a clip has no length, or a file
        cannot be read or is at another rate; the lane then stays as it was. */
    bool setClips (std::vector<LaneClip> clips, double liveSampleRate, juce::String& errorText);

    /** Gives the first clip with this id its edited file, or none for an empty path. False with
        the sentence when no clip has the id or the file is refused; the old file then stays. */
    bool replaceClipFile (const juce::String& clipId, const FileRef& edited, juce::String& errorText);

    /** Every clip loses its edited file. */
    void clearEditedFiles();

    /** Clips that have an edited file play it instead of their original. Read once per block. */
    void setPlayEdits (bool on) noexcept { playEdits.store (on); }
    bool playsEdits() const noexcept { return playEdits.load(); }

    std::vector<LaneClip> clips() const;
    double sampleRate() const;

    /** The most channels among the clips' original files; 1 without clips. */
    int channelCount() const;

    /** How many files the lane keeps open. */
    int openFileCount() const;

    /** Adds the lane's clips into frameCount samples of each output channel, which are first
        cleared; the block starts at the project sample blockStart. A mono file feeds every
        channel. [renderer thread] */
    void render (float* const* channels, int channelCount, std::int64_t blockStart, int frameCount) noexcept;

    void renderBlock (float* const* channels,
                      int channelCount,
                      std::int64_t position,
                      int frameCount,
                      double) noexcept override
    {
        render (channels, channelCount, position, frameCount);
    }

    /** The fade at each edge of a clip: 3 ms at the rate, at least 1 frame, at most half the clip. */
    static std::int64_t fadeFrames (std::int64_t clipLength, double sampleRate) noexcept;

    /** The gain of frame d of a clip of that length with that fade (0 outside the clip). */
    static float edgeGain (std::int64_t d, std::int64_t clipLength, std::int64_t fade) noexcept;

private:
    class LaneFile;
    struct PlannedClip;
    struct Plan;

    using FileMap = std::map<juce::String, std::shared_ptr<LaneFile>>;

    /** The open file for the path, from the map or opened and checked now; nullptr with the
        sentence. [lane lock held] */
    std::shared_ptr<LaneFile>
    readerFor (const juce::String& path, double rate, FileMap& files, juce::String& errorText) const;

    std::unique_ptr<Plan> makePlan (std::vector<LaneClip> clips, double rate, FileMap files) const;

    /** Hands the new plan to the renderer and frees the old one once it is not read. [lane lock held] */
    void publish (std::unique_ptr<Plan> plan);
    void freeRetired();

    const Plan* acquirePlan() noexcept;
    void releasePlan() noexcept { planInUse.store (nullptr); }

    void mixClip (float* const* out,
                  int channels,
                  std::int64_t blockStart,
                  int frames,
                  const PlannedClip& clip,
                  LaneFile& file,
                  const FileRef& where) noexcept;

    mutable std::mutex laneLock;
    std::unique_ptr<Plan> owned;
    std::vector<std::unique_ptr<Plan>> retired;

    std::atomic<const Plan*> newest{ nullptr };
    std::atomic<const Plan*> planInUse{ nullptr };
    std::atomic<bool> playEdits{ false };

    // The renderer thread's own.
    std::array<std::vector<float>, maxFileChannels> scratch;
    std::array<float*, maxFileChannels> scratchPointers{};

    JUCE_DECLARE_NON_COPYABLE (FileLaneSource)
};
} // namespace orvantide::edit
