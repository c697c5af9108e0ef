/*
 * Reads waveform peaks from audio files on a low-priority worker and serves them to painting code
 * from a cache. A miss in peaksFor queues the wave and wakes run, which reads it with readPeaks,
 * files the outcome with storeResult and then broadcasts a change so that listeners ask again. The
 * cache, the queue, the retries and their counts are shared by both threads and touched only under
 * the lock, which is never held while a file is read. The text from peakRequestKey ties a request
 * to its entries in all of them.
 */
#include "panel/PanelPeaks.h"

#include "records/AudioFileHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace orvantide::records;

namespace orvantide::panel
{
namespace
{
    // Built byte by byte, so the result does not depend on the machine's byte order. The casts
    // come before the shifts because a byte of 128 or more shifted by 24 would overflow a signed
    // int.
    juce::uint32 littleEndian32 (const juce::uint8* bytes)
    {
        return (juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16)
               | ((juce::uint32) bytes[3] << 24);
    }

    // notRiff also covers a file that cannot be opened, and leaves the decision to the general
    // reader; lie means only the repaired reader may be used.
    enum class ChunkSizes
    {
        notRiff,
        fitTheFile,
        lie
    };

    /** Whether every chunk of a RIFF file other than the audio data ends inside the file. The
        framework's reader allocates metadata chunks (bext, smpl, cue ...) by their stated size,
        so a file whose chunks claim more than it holds is only read as its repaired copy would be. */
    ChunkSizes checkChunkSizes (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return ChunkSizes::notRiff;

        const auto fileSize = in.getTotalLength();
        juce::uint8 head[12] = {};

        if (in.read (head, 12) != 12 || std::memcmp (head, "RIFF", 4) != 0
            || std::memcmp (head + 8, "WAVE", 4) != 0)
            return ChunkSizes::notRiff;

        juce::int64 position = 12;

        while (fileSize - position >= 8)
        {
            juce::uint8 header[8] = {};

            if (! in.setPosition (position) || in.read (header, 8) != 8)
                return ChunkSizes::lie;

            // Widened to 64 bits so that adding a stated size near 4 GB to the position cannot
            // overflow.
            const auto size = (juce::int64) littleEndian32 (header + 4);
            const auto end = position + 8 + size;

            if (std::memcmp (header, "data", 4) == 0)
            {
                // The audio data's size is corrected by the header check; what follows a
                // data chunk that runs to the end is nothing.
                if (end >= fileSize || size == 0 || size == 0xFFFFFFFFll)
                    return ChunkSizes::fitTheFile;
            }
            else if (end > fileSize)
            {
                return ChunkSizes::lie;
            }

            // RIFF chunks start on even offsets, and the padding byte is not counted in the size:
            // a chunk at 12 with size 15 ends at 35, and the next starts at 36.
            position = end + (size & 1);
        }

        return ChunkSizes::fitTheFile;
    }

    juce::String fixed6 (double value) { return juce::String (value, 6); }
} // namespace

juce::String peakRequestKey (const PanelWave& request)
{
    // Half of a file gives "name.wav|0.000000|0.500000". Fixed decimals make values that differ
    // only beyond the sixth place share one cache entry.
    auto key = request.file + "|" + fixed6 (request.from) + "|" + fixed6 (request.to);

    for (const auto& point : request.warp)
        key << "|" << fixed6 (point.x) << ":" << fixed6 (point.y);

    return key;
}

double warpedPosition (const std::vector<WarpPoint>& warp, double x)
{
    const auto n = warp.size();

    if (n == 0)
        return x;

    if (n == 1)
        return juce::jlimit (0.0, 1.0, warp[0].y);

    // Finds the segment holding x, stopping at the last one; points must be in ascending x.
    // Through (0, 0), (0.5, 0.8), (1, 1), x = 0.75 uses the second segment and gives 0.8 + 0.25 *
    // 0.2 / 0.5 = 0.9. Positions outside the points extend the nearest segment and are then
    // limited.
    size_t i = 0;

    while (i + 2 < n && x > warp[i + 1].x)
        ++i;

    const auto& a = warp[i];
    const auto& b = warp[i + 1];
    // Two points at the same x would divide by zero, so the first one's y is taken.
    const auto y = b.x > a.x ? a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x) : a.y;
    return juce::jlimit (0.0, 1.0, y);
}

PanelPeaks::PanelPeaks()
    : juce::Thread ("Orvantide panel waveforms")
{
    formats.registerBasicFormats();
}

// The thread has to end before the members it uses are destroyed. readLevels checks for exit at
// each peak, which keeps the wait short.
PanelPeaks::~PanelPeaks() { stopThread (2000); }

std::vector<float> PanelPeaks::peaksFor (const PanelWave& wave)
{
    // Written as a negated comparison so that NaN bounds are refused as well as empty or reversed
    // parts.
    if (wave.file.isEmpty() || ! (wave.to > wave.from))
        return {};

    const auto key = peakRequestKey (wave);

    {
        const std::lock_guard<std::mutex> guard (lock);

        // An empty vector in the cache is an answer too: an unreadable file is not queued again at
        // each repaint.
        if (const auto cached = cache.find (key); cached != cache.end())
            return cached->second;

        for (const auto& queued : pending)
            if (peakRequestKey (queued) == key)
                return {};

        pending.push_back (wave);
    }

    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);

    // The signal stays set until a wait consumes it, so a request queued just before the worker
    // goes to sleep is not missed.
    notify();
    return {};
}

void PanelPeaks::run()
{
    while (! threadShouldExit())
    {
        PanelWave request;
        // Stays at -1, wait until notified, unless a retry is still to come; then it becomes the
        // time to the nearest one.
        int waitMs = -1;
        bool haveRequest = false;

        {
            const std::lock_guard<std::mutex> guard (lock);
            const auto now = juce::Time::currentTimeMillis();

            for (auto retry = retries.begin(); retry != retries.end();)
            {
                if (retry->dueMs > now)
                {
                    const auto remaining = (int) std::min<juce::int64> (retry->dueMs - now, 1 << 30);

                    if (waitMs < 0 || remaining < waitMs)
                        waitMs = remaining;

                    ++retry;
                    continue;
                }

                const auto key = peakRequestKey (retry->request);
                const bool queued =
                    std::any_of (pending.begin(),
                                 pending.end(),
                                 [&key] (const PanelWave& wave) { return peakRequestKey (wave) == key; });

                // Due retries go to the front while the worker takes from the back, so new
                // requests are read before files being polled again.
                if (! queued)
                    pending.insert (pending.begin(), retry->request);

                retry = retries.erase (retry);
            }

            if (! pending.empty())
            {
                // The newest request first: it is what the user looks at now. It stays queued
                // while it is read, so that it is not queued twice.
                request = pending.back();
                haveRequest = true;
            }
        }

        if (! haveRequest)
        {
            wait (waitMs);
            continue;
        }

        auto result = readPeaks (request);
        // Stored before the change message, so a listener that asks again finds the result in the
        // cache.
        storeResult (request, peakRequestKey (request), std::move (result), juce::Time::currentTimeMillis());
        sendChangeMessage();
    }
}

void PanelPeaks::storeResult (const PanelWave& request,
                              const juce::String& key,
                              PeaksResult result,
                              juce::int64 nowMs)
{
    const std::lock_guard<std::mutex> guard (lock);

    // A key enters the order only once, so a retry replaces its peaks without moving it; eviction
    // follows the first store, not the last use.
    if (cache.find (key) == cache.end())
        cacheOrder.push_back (key);

    cache[key] = std::move (result.peaks);

    while (cacheOrder.size() > cacheLimit)
    {
        const auto oldest = cacheOrder.front();
        retryCounts.erase (oldest);
        cache.erase (oldest);
        cacheOrder.pop_front();
    }

    // Looked up by key because peaksFor may have added newer requests behind this one during the
    // read.
    if (const auto queued =
            std::find_if (pending.begin(),
                          pending.end(),
                          [&key] (const PanelWave& wave) { return peakRequestKey (wave) == key; });
        queued != pending.end())
        pending.erase (queued);

    if (result.final)
    {
        retryCounts.erase (key);
        return;
    }

    // The first unfinished read counts as 1, so after 60 retries the count reaches 61 and polling
    // stops. The last peaks stay cached.
    const auto count = ++retryCounts[key];

    if (count <= retryLimit)
        retries.push_back ({ request, nowMs + retryIntervalMs });
    else
        retryCounts.erase (key);
}

PeaksResult PanelPeaks::readPeaks (const PanelWave& request)
{
    PeaksResult result;
    const juce::File file (request.file);

    // A relative path or missing file returns the default result, empty and final, so it is not
    // retried.
    if (! juce::File::isAbsolutePath (request.file) || ! file.existsAsFile())
        return result;

    const auto header = inspectWavHeader (file);
    const auto sinceChange = juce::Time::getCurrentTime() - file.getLastModificationTime();
    result.final = ! header.sizeFixed && sinceChange.inMilliseconds() > settledAfterMs;

    const auto chunks = checkChunkSizes (file);

    if (chunks != ChunkSizes::notRiff && (! header.valid || unsupportedAudioReason (file).isNotEmpty()))
    {
        // A WAV whose header cannot be trusted is never handed to a reader; one still being
        // written gets its chance on the next retry.
        result.final = false;
        return result;
    }

    // A header that needs repair (what a recording still being written looks like) is corrected
    // in memory, and the audio read from the file itself: read again every second, it is never
    // copied anywhere.
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (header.needsRepair() || chunks == ChunkSizes::lie)
        reader = openRepairedWavReader (file);

    if (reader == nullptr && chunks != ChunkSizes::lie)
        reader = openCheckedReader (formats, file);

    if (reader == nullptr)
    {
        if (chunks == ChunkSizes::lie)
            result.final = false;

        return result;
    }

    // Only the peaks are taken; the final flag worked out above must survive.
    result.peaks = readLevels (*reader, request).peaks;
    return result;
}

PeaksResult PanelPeaks::readLevels (juce::AudioFormatReader& reader, const PanelWave& request)
{
    PeaksResult result;

    if (reader.lengthInSamples < 1 || reader.numChannels == 0)
        return result;

    const auto length = reader.lengthInSamples;
    const auto from = juce::jlimit (0.0, 1.0, request.from);
    const auto to = juce::jlimit (0.0, 1.0, request.to);
    const auto first = (juce::int64) std::floor ((double) length * from);
    const auto span = (juce::int64) std::ceil ((double) length * to) - first;

    // With fewer samples than peaks, some peaks would have no sample of their own.
    if (span < peakCount)
        return result;

    const auto channels = (int) std::min<unsigned int> (2, reader.numChannels);
    std::vector<float> peaks ((size_t) peakCount, 0.0f);
    juce::Range<float> levels[2];

    for (int i = 0; i < peakCount; ++i)
    {
        if (threadShouldExit())
            return result;

        juce::int64 start = 0, end = 0;

        if (request.warp.empty())
        {
            // Each end equals the next start, so no sample is skipped or read twice: a span of
            // 1000 gives 0 to 3, then 3 to 7.
            start = first + ((juce::int64) i * span) / peakCount;
            end = first + ((juce::int64) (i + 1) * span) / peakCount;
        }
        else
        {
            // Warp points map straight to fractions of the whole file, so first and span play no
            // part. A flat stretch at 0.5 of 1000 samples still reads one sample, 500 to 501.
            const auto a = warpedPosition (request.warp, (double) i / peakCount);
            const auto b = warpedPosition (request.warp, (double) (i + 1) / peakCount);
            start = (juce::int64) std::floor (std::min (a, b) * (double) length);
            end = std::min (
                length, std::max (start + 1, (juce::int64) std::ceil (std::max (a, b) * (double) length)));
        }

        if (start >= end)
            continue;

        reader.readMaxLevels (start, end - start, levels, channels);
        float peak = 0.0f;

        for (int channel = 0; channel < channels; ++channel)
            peak = std::max (
                { peak, std::abs (levels[channel].getStart()), std::abs (levels[channel].getEnd()) });

        // Floating-point files can hold samples beyond full scale.
        peaks[(size_t) i] = juce::jlimit (0.0f, 1.0f, peak);
    }

    result.peaks = std::move (peaks);
    return result;
}
} // namespace orvantide::panel
