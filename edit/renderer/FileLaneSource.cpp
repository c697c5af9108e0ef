/*
 * Plays a lane's clips from audio files, mixing each clip's original or edited file into the
 * renderer's blocks. A change opens and checks its files under the lane lock, builds a complete
 * new plan and swaps it in through an atomic pointer, so the renderer takes no lock. render()
 * marks the plan it reads, and the changing thread destroys a replaced plan only while that mark
 * points elsewhere. A change that fails returns before publishing, so the previous plan goes on
 * playing.
 */
#include "edit/renderer/FileLaneSource.h"

#include "records/AudioFileHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace orvantide::edit
{
namespace
{
    constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

    /** How long a change waits for the renderer to finish the block it reads the old plan for,
        before leaving that plan to the next change. A block takes microseconds. */
    constexpr auto releaseWait = std::chrono::milliseconds (100);

    // Saturates instead of overflowing: a start 10 below the maximum with length 100 gives the
    // maximum. The length must not be negative, or the subtraction itself would overflow;
    // setClips() refuses lengths below 1.
    std::int64_t clipEnd (std::int64_t start, std::int64_t length) noexcept
    {
        return start > int64Max - length ? int64Max : start + length;
    }

    // Text that is no absolute path is returned as it stands, since juce::File expects an absolute
    // one.
    juce::String fileNameOf (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path).getFileName() : path;
    }

    juce::String cantBeReadText (const juce::String& path) { return fileNameOf (path) + " can't be read."; }
} // namespace

//==============================================================================
/** One opened audio file: memory-mapped when it is a WAV file the mapping can read, else decoded
    into memory. Opened and checked on the caller's thread; read on the renderer thread, which
    then touches only memory that is already there. */
class FileLaneSource::LaneFile
{
public:
    /** The file, or nullptr with the sentence when it cannot be read or is at another rate. */
    static std::shared_ptr<LaneFile> open (const juce::String& path, double liveRate, juce::String& errorText)
    {
        if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        {
            errorText = cantBeReadText (path);
            return nullptr;
        }

        const juce::File file (path);
        auto opened = std::make_shared<LaneFile>();

        // Mapping is tried first and decoding is the fallback. A false from decode() may carry its
        // own sentence in refusal, which goes before the general one so that a wrong rate is
        // reported as such.
        if (! opened->mapWav (file) && ! opened->decode (file, liveRate))
        {
            errorText = opened->refusal.isNotEmpty() ? opened->refusal : cantBeReadText (path);
            return nullptr;
        }

        // For a mapped file this is the first comparison of rates; decode() has already made it
        // for its own.
        if (! rateMatches (opened->rate, liveRate))
        {
            errorText = rateText (path, opened->rate, liveRate);
            return nullptr;
        }

        opened->warm();
        return opened;
    }

    /** Reads count frames from start (inside the file) into the first channelCount channels. */
    void read (float* const* dest, int channelCount, std::int64_t start, int count) noexcept
    {
        if (mapped != nullptr)
        {
            mapped->read (dest, channelCount, start, count);
            return;
        }

        // The cast keeps its value: decode() refuses files with more frames than an int can hold,
        // and start lies inside the file.
        for (int c = 0; c < channelCount; ++c)
            juce::FloatVectorOperations::copy (
                dest[c], decoded.getReadPointer (c, static_cast<int> (start)), count);
    }

    double rate = 0.0;
    // As in the header for a mapped file, but capped at maxFileChannels for a decoded one, so
    // readers of this field must apply their own limit.
    int channels = 0;
    std::int64_t length = 0;

private:
    static bool rateMatches (double fileRate, double liveRate)
    {
        // Tolerates less than half a hertz: 44,100.4 matches 44,100, while 48,000 does not.
        // Nothing here resamples, so a file that passes is played frame for frame.
        return std::isfinite (fileRate) && std::abs (fileRate - liveRate) < 0.5;
    }

    static juce::String rateText (const juce::String& path, double fileRate, double liveRate)
    {
        // Rounding a NaN or an infinity to int has no defined result, so such a rate is shown as
        // 0.
        const auto whole = [] (double value)
        { return std::isfinite (value) ? juce::String (juce::roundToInt (value)) : juce::String ("0"); };
        return fileNameOf (path) + " is at " + whole (fileRate) + " Hz, Live at " + whole (liveRate) + " Hz.";
    }

    bool mapWav (const juce::File& file)
    {
        auto reader = records::openCheckedMappedWavReader (file);

        if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0)
            return false;

        const auto bits = reader->bitsPerSample;

        if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || ! reader->mapEntireFile())
            return false;

        // A file shorter than its header says is mapped as far as it goes.
        const auto section = reader->getMappedSection();

        // Frames are addressed from the start of the file, so a mapping that begins later is
        // unusable. If the header promises 1,000 frames and only 0 to 800 are mapped, length
        // becomes 800 and read() stays inside the mapping.
        if (section.getStart() != 0 || section.getEnd() <= 0)
            return false;

        // Fields are set only after the last check, so a false return leaves the object untouched
        // for decode().
        rate = reader->sampleRate;
        channels = static_cast<int> (reader->numChannels);
        length = std::min (reader->lengthInSamples, section.getEnd());
        mapped = std::move (reader);
        return true;
    }

    bool decode (const juce::File& file, double liveRate)
    {
        const auto reader = records::openCheckedReader (records::sharedAudioFormatManager(), file);

        // juce::AudioBuffer counts frames in an int, which bounds the length that can be decoded.
        if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0
            || reader->lengthInSamples > std::numeric_limits<int>::max())
            return false;

        // Refused before the whole file is decoded for nothing.
        if (! rateMatches (reader->sampleRate, liveRate))
        {
            refusal = rateText (file.getFullPathName(), reader->sampleRate, liveRate);
            return false;
        }

        const auto frames = static_cast<int> (reader->lengthInSamples);
        const auto kept = std::min (static_cast<int> (reader->numChannels), maxFileChannels);

        // A long file may not fit in memory; the failure then ends as an unreadable file instead
        // of an exception that leaves setClips().
        try
        {
            decoded.setSize (kept, frames);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }

        if (! reader->read (decoded.getArrayOfWritePointers(), kept, 0, frames))
            return false;

        rate = reader->sampleRate;
        channels = kept;
        length = frames;
        return true;
    }

    /** Touches every page of a mapped file once, so the renderer does not wait for the disk. */
    void warm() const
    {
        if (mapped == nullptr)
            return;

        // Stereo at 24 bits is 6 bytes a frame, so the step is 4096 / 6 = 682 frames, or 4,092
        // bytes, just under one 4 KB page. The outer max keeps the step at 1 for frames larger
        // than a page, where 0 would loop forever.
        const auto bytesPerFrame = std::max (1, channels * static_cast<int> (mapped->bitsPerSample) / 8);
        const auto step = std::max<std::int64_t> (1, 4096 / bytesPerFrame);

        for (std::int64_t frame = 0; frame < length; frame += step)
            mapped->touchSample (frame);
    }

    // Null means the audio is in decoded; read() and warm() choose by this pointer.
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped;
    juce::AudioBuffer<float> decoded;
    juce::String refusal;
};

//==============================================================================
struct FileLaneSource::PlannedClip
{
    LaneClip clip;
    // Both pointers borrow from the files of the same Plan and are valid as long as it lives. Null
    // means the clip names no such file.
    LaneFile* original = nullptr;
    LaneFile* edited = nullptr;
    std::int64_t fade = 0;
};

/** What the renderer plays: never changed once handed over. */
struct FileLaneSource::Plan
{
    // The rate the files were checked against; replaceClipFile() checks a new file against it too.
    double rate = 0.0;
    std::vector<PlannedClip> clips;
    // Shared ownership lets successive plans use the same open file, which closes when the last
    // plan holding it is destroyed.
    FileMap files;
};

//==============================================================================
FileLaneSource::FileLaneSource()
{
    // Allocated here so that mixClip() has its buffers ready and need not allocate on the renderer
    // thread.
    for (std::size_t c = 0; c < scratch.size(); ++c)
    {
        scratch[c].assign (scratchFrames, 0.0f);
        scratchPointers[c] = scratch[c].data();
    }
}

// The renderer holds the source by a shared pointer: nothing renders once this runs.
FileLaneSource::~FileLaneSource() = default;

// At least one frame, but at most half the clip, so the two fades never overlap. A clip of 5
// frames gets at most 2; a clip of 1 frame gets 0, which edgeGain() takes as no fade.
std::int64_t FileLaneSource::fadeFrames (std::int64_t clipLength, double sampleRate) noexcept
{
    // Bounds the rate before llround(), whose result is undefined for NaN or values beyond its
    // range.
    const auto rate = std::isfinite (sampleRate) ? std::clamp (sampleRate, 0.0, 1.0e7) : 0.0;
    const auto fade = std::max<std::int64_t> (1, std::llround (rate * edgeFadeSeconds));
    return std::min (fade, std::max<std::int64_t> (0, clipLength / 2));
}

// Gain at frame d of the clip, the lower of a rising and a falling ramp. With a fade of 4 in a
// clip of 100, frames 0 to 3 get 0.125, 0.375, 0.625 and 0.875, frame 4 is clamped to 1, and frame
// 99 is back at 0.125. The half-frame offset makes both ends symmetric.
float FileLaneSource::edgeGain (std::int64_t d, std::int64_t clipLength, std::int64_t fade) noexcept
{
    if (d < 0 || d >= clipLength)
        return 0.0f;

    if (fade <= 0)
        return 1.0f;

    const auto in = (double (d) + 0.5) / double (fade);
    const auto out = (double (clipLength - d) - 0.5) / double (fade);
    return static_cast<float> (std::clamp (std::min (in, out), 0.0, 1.0));
}

//==============================================================================
// Changes [any thread but the renderer's]

std::shared_ptr<FileLaneSource::LaneFile> FileLaneSource::readerFor (const juce::String& path,
                                                                     double rate,
                                                                     FileMap& files,
                                                                     juce::String& errorText) const
{
    // A path already in the map is not opened again, so clips that share a file share one
    // LaneFile. setClips() passes an empty map and opens its files anew; replaceClipFile() passes
    // a copy of the current plan's.
    if (const auto found = files.find (path); found != files.end())
        return found->second;

    auto opened = LaneFile::open (path, rate, errorText);

    if (opened != nullptr)
        files[path] = opened;

    return opened;
}

// Each non-empty path must already be in files, otherwise at() throws; the callers open them
// first.
std::unique_ptr<FileLaneSource::Plan>
FileLaneSource::makePlan (std::vector<LaneClip> clips, double rate, FileMap files) const
{
    auto plan = std::make_unique<Plan>();
    plan->rate = rate;

    // Only the files a clip names stay open.
    for (const auto& clip : clips)
        for (const auto* ref : { &clip.original, &clip.edited })
            if (ref->path.isNotEmpty())
                plan->files[ref->path] = files.at (ref->path);

    // Runs after the plan's file map is complete. The clip is moved last because the fade and both
    // lookups still read it. The LaneFile pointers survive moves of the plan, since the files
    // themselves stay where they are.
    for (auto& clip : clips)
    {
        PlannedClip planned;
        planned.fade = fadeFrames (clip.length, rate);

        // The plan owns its files; the renderer reads them through these pointers.
        const auto fileAt = [&plan] (const juce::String& path) -> LaneFile*
        {
            if (path.isEmpty())
                return nullptr;

            return plan->files.at (path).get();
        };

        planned.original = fileAt (clip.original.path);
        planned.edited = fileAt (clip.edited.path);
        planned.clip = std::move (clip);
        plan->clips.push_back (std::move (planned));
    }

    return plan;
}

bool FileLaneSource::setClips (std::vector<LaneClip> clips, double liveSampleRate, juce::String& errorText)
{
    // Held while files are opened, so other changes and the getters wait for the disk; render()
    // does not take it.
    const std::lock_guard<std::mutex> guard (laneLock);

    // A live rate below half a hertz would also match a file whose rate reads as 0, given the
    // tolerance of rateMatches().
    if (! std::isfinite (liveSampleRate) || liveSampleRate <= 0.5)
    {
        errorText = "Live's sample rate isn't known yet.";
        return false;
    }

    FileMap files;

    for (const auto& clip : clips)
    {
        if (clip.length < 1)
        {
            errorText = "A clip has no length.";
            return false;
        }

        for (const auto* ref : { &clip.original, &clip.edited })
            if (ref->path.isNotEmpty() && readerFor (ref->path, liveSampleRate, files, errorText) == nullptr)
                return false;
    }

    publish (makePlan (std::move (clips), liveSampleRate, std::move (files)));
    return true;
}

// Rebuilds the plan from copies of the current clips, because the renderer may be reading the
// published one. An empty path takes the edit away, and the clip then plays its original.
bool FileLaneSource::replaceClipFile (const juce::String& clipId,
                                      const FileRef& edited,
                                      juce::String& errorText)
{
    const std::lock_guard<std::mutex> guard (laneLock);
    std::vector<LaneClip> clips;

    if (owned != nullptr)
        for (const auto& planned : owned->clips)
            clips.push_back (planned.clip);

    const auto found = std::find_if (
        clips.begin(), clips.end(), [&] (const LaneClip& clip) { return clip.clipId == clipId; });

    // Also the way out when no plan exists: the copied list is then empty, so owned is not
    // dereferenced below.
    if (found == clips.end())
    {
        errorText = "That clip isn't in this lane.";
        return false;
    }

    // The replaced file is still in this copy; makePlan() leaves it out unless another clip names
    // it.
    auto files = owned->files;

    if (edited.path.isNotEmpty() && readerFor (edited.path, owned->rate, files, errorText) == nullptr)
        return false;

    found->edited = edited;
    const auto rate = owned->rate;
    publish (makePlan (std::move (clips), rate, std::move (files)));
    return true;
}

// Opens nothing, as the originals are already in the current plan, so there is no failure to
// report.
void FileLaneSource::clearEditedFiles()
{
    const std::lock_guard<std::mutex> guard (laneLock);

    if (owned == nullptr)
        return;

    std::vector<LaneClip> clips;

    for (const auto& planned : owned->clips)
    {
        clips.push_back (planned.clip);
        clips.back().edited = {};
    }

    const auto rate = owned->rate;
    publish (makePlan (std::move (clips), rate, owned->files));
}

// Call with laneLock held. The old plan moves to retired before the pointer changes and is
// destroyed only after, so the renderer cannot load a pointer to a plan that is already gone.
void FileLaneSource::publish (std::unique_ptr<Plan> plan)
{
    if (owned != nullptr)
        retired.push_back (std::move (owned));

    owned = std::move (plan);
    newest.store (owned.get());
    freeRetired();
}

void FileLaneSource::freeRetired()
{
    // A renderer that read the old pointer sees the new one before it reads the plan (see
    // acquirePlan), so a plan it does not hold now is never read again.
    const auto deadline = std::chrono::steady_clock::now() + releaseWait;

    // One deadline covers the whole list, so a change waits about 100 ms at most however many
    // plans are queued. Erasing a plan here frees its memory and closes its unshared files on the
    // changing thread, not on the renderer's.
    for (auto it = retired.begin(); it != retired.end();)
    {
        while (planInUse.load() == it->get() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();

        if (planInUse.load() == it->get())
            ++it;
        else
            it = retired.erase (it);
    }
}

std::vector<FileLaneSource::LaneClip> FileLaneSource::clips() const
{
    const std::lock_guard<std::mutex> guard (laneLock);
    std::vector<LaneClip> result;

    if (owned != nullptr)
        for (const auto& planned : owned->clips)
            result.push_back (planned.clip);

    return result;
}

// Gives 0 until the first setClips() succeeds.
double FileLaneSource::sampleRate() const
{
    const std::lock_guard<std::mutex> guard (laneLock);
    return owned != nullptr ? owned->rate : 0.0;
}

// Counts original files only, so an edited file with more channels does not raise the result; 1
// when no clip has an original.
int FileLaneSource::channelCount() const
{
    const std::lock_guard<std::mutex> guard (laneLock);
    int most = 1;

    if (owned != nullptr)
        for (const auto& planned : owned->clips)
            if (planned.original != nullptr)
                most = std::max (most, planned.original->channels);

    return most;
}

int FileLaneSource::openFileCount() const
{
    const std::lock_guard<std::mutex> guard (laneLock);
    // Counts distinct paths: two clips cut from one file add 1.
    return owned != nullptr ? static_cast<int> (owned->files.size()) : 0;
}

//==============================================================================
// Rendering [renderer thread]

const FileLaneSource::Plan* FileLaneSource::acquirePlan() noexcept
{
    // Marks the plan as read, then checks that it is still the newest: a change that replaced it
    // in between either saw the mark (and keeps the plan) or is seen here (and the newer is taken).
    auto* plan = newest.load();

    // If A is loaded and a change publishes B before A is marked, the second load gives B, which
    // is marked and checked in turn. It repeats only when another change lands in between. The
    // atomics' default sequentially consistent order is needed, as each side stores one pointer
    // and then loads the other. Returns null before the first plan.
    for (;;)
    {
        planInUse.store (plan);
        auto* again = newest.load();

        if (again == plan)
            return plan;

        plan = again;
    }
}

void FileLaneSource::render (float* const* channels,
                             int channelCount,
                             std::int64_t blockStart,
                             int frameCount) noexcept
{
    if (channels == nullptr || channelCount <= 0 || frameCount <= 0)
        return;

    // Cleared first because clips are added on top, so overlapping clips sum and a lane without a
    // plan gives silence.
    for (int c = 0; c < channelCount; ++c)
        juce::FloatVectorOperations::clear (channels[c], frameCount);

    // Read once, so that all clips of a block follow the same choice even if the switch changes
    // meanwhile.
    const bool edits = playEdits.load();
    const auto* plan = acquirePlan();

    if (plan != nullptr)
    {
        for (const auto& clip : plan->clips)
        {
            // A clip without an edited file plays its original even with edits on.
            const bool useEdit = edits && clip.edited != nullptr;
            auto* file = useEdit ? clip.edited : clip.original;

            if (file != nullptr)
                mixClip (channels,
                         channelCount,
                         blockStart,
                         frameCount,
                         clip,
                         *file,
                         useEdit ? clip.clip.edited : clip.clip.original);
        }
    }

    // Must follow the last use of the plan and its files: from here on a waiting change may
    // destroy them.
    releasePlan();
}

void FileLaneSource::mixClip (float* const* out,
                              int channels,
                              std::int64_t blockStart,
                              int frames,
                              const PlannedClip& planned,
                              LaneFile& file,
                              const FileRef& where) noexcept
{
    const auto& clip = planned.clip;
    // The overlap of clip and block. A clip at 1,000 of 500 frames and a block at 1,400 of 512
    // share 1,400 to 1,500, so 100 frames are mixed.
    const auto partStart = std::max (clip.start, blockStart);
    const auto partEnd = std::min (clipEnd (clip.start, clip.length), blockStart + frames);

    if (partEnd <= partStart)
        return;

    // At least 1, since files without channels are refused on opening and render() returns early
    // when there are no outputs.
    const int readChannels = std::min ({ file.channels, channels, maxFileChannels });
    std::array<float*, maxFileChannels> dest{};

    // Split into pieces of scratchFrames because the block may be longer than the scratch buffers.
    for (auto chunk = partStart; chunk < partEnd; chunk += scratchFrames)
    {
        const auto count = static_cast<int> (std::min<std::int64_t> (scratchFrames, partEnd - chunk));

        for (int c = 0; c < readChannels; ++c)
            juce::FloatVectorOperations::clear (scratchPointers[std::size_t (c)], count);

        // Frames before the file's first frame or after its end stay silent.
        const auto p = chunk - where.firstFrame;
        // firstFrame is the timeline position of the file's frame 0. With firstFrame 1,000, chunk
        // 900 and count 256, p is -100: frames 0 to 156 of a long enough file are read and land
        // 100 frames into the scratch buffer, leaving silence before them.
        const auto from = std::max<std::int64_t> (0, p);
        const auto to = std::min (p + count, file.length);

        if (to > from)
        {
            for (int c = 0; c < readChannels; ++c)
                dest[std::size_t (c)] = scratchPointers[std::size_t (c)] + (from - p);

            file.read (dest.data(), readChannels, from, static_cast<int> (to - from));
        }

        const auto outOffset = static_cast<int> (chunk - blockStart);

        for (int j = 0; j < count; ++j)
        {
            // Measured from the clip's start, not the block's, so a fade runs on unbroken across
            // chunks and blocks.
            const auto gain = edgeGain (chunk + j - clip.start, clip.length, planned.fade) * clip.gain;

            if (gain == 0.0f)
                continue;

            // Outputs beyond the file's channels repeat the last one read: a mono file feeds both
            // sides of a stereo lane. A stereo file in a mono lane gives only its first channel.
            for (int c = 0; c < channels; ++c)
                out[c][outOffset + j] +=
                    gain * scratchPointers[std::size_t (std::min (c, readChannels - 1))][j];
        }
    }
}
} // namespace orvantide::edit
