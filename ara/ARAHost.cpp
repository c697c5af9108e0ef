/*
 * Creates the plug-in instances of an ARA session and renders its Dubs through them into WAV
 * files. The editor instance plays Dub 1, and the added instances play the Dubs from 2 on, each
 * with its own play head. A render is prepared on the calling thread, streamed block by block to a
 * scratch file, and then turned into the WAV once its thread has ended. Groups either block the
 * caller or are kept in pendingRender and completed later on the message thread. Render threads
 * hold plain pointers to instances and play heads, so code that prepares or releases those calls
 * finishPendingRender first.
 */
#include "ara/ARAHost.h"

#include "ara/ARASession.h"
#include "ara/AraFactoryCandidates.h"
#include "ara/BorrowedOutputStream.h"
#include "ara/RenderWavWriter.h"
#include "platform/NewFileOutputStream.h"
#include "records/AudioFileHelpers.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace orvantide::records;

namespace orvantide::ara
{
namespace
{
    // The size instances are created with, the size of an unpaced render, and the smallest block a
    // paced render uses.
    constexpr int instanceBlockSize = 512;
    constexpr int groupBlockSize = 4096;
    // Sixteen times real time at most. With groupBlockSize at 48000 Hz a block lasts 85.3 ms, so
    // the wait after it is 5.3 ms before rounding.
    constexpr double groupPaceFactor = 16.0;
    constexpr int maximumPacedBlockSize = 8192;
    // About -100 dBFS, against -80 dBFS for channelSignalThreshold below. The gap keeps a channel
    // that is merely very quiet from being taken for a silent one.
    constexpr float audibleThreshold = 0.00001f;
    constexpr float channelSignalThreshold = 0.0001f;

    using platform::NewFileOutputStream;

    /** A stream into the file made anew, only where nothing (no file, folder or link) is left
        at its name once an old file of that name is gone; null when it could not be made. */
    std::unique_ptr<NewFileOutputStream> createFreshFile (const juce::File& file, std::size_t bufferBytes)
    {
        file.deleteFile();
        auto stream = std::make_unique<NewFileOutputStream> (file, bufferBytes);
        return stream->openedOk() ? std::move (stream) : nullptr;
    }
} // namespace

//==============================================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> ARAHost::SimplePlayHead::getPosition() const
{
    // Position and rate are each loaded once, so the samples and the seconds reported agree even
    // if the render thread moves on meanwhile. Position 96000 at 48000 Hz gives 2.0 s; a rate not
    // yet set gives 0 instead of a division by zero.
    PositionInfo info;
    const auto samples = position.load();
    const auto rate = sampleRate.load();
    info.setTimeInSamples (samples);
    info.setTimeInSeconds (rate > 0.0 ? static_cast<double> (samples) / rate : 0.0);
    info.setIsPlaying (playing.load());
    return info;
}

//==============================================================================================
/** One render of one instance into one file. The render thread streams the instance's blocks
    into a scratch file beside the output (raw 32-bit float frames); the finishing thread then
    writes the WAV from it under a ".partial" name and moves that over the output, so an old
    file stays until the new one is whole. */
struct ARAHost::RenderJob
{
    // Borrowed from the host, like the play head: neither may be released before the job's thread
    // has ended and finishRenderJob has run.
    juce::AudioPluginInstance* instance = nullptr;
    SimplePlayHead* playHead = nullptr;
    std::int64_t length = 0;
    /** Where the Dub's region starts on the playback time line, in samples. */
    std::int64_t timelineStart = 0;
    juce::File outputFile;
    bool paced = false;
    double paceFactor = 16.0;
    std::int32_t blockSize = instanceBlockSize;
    double sampleRate = 0.0;
    // Channels in the block buffer and the scratch file, which can be more than the WAV gets.
    // sourceChannels is the Dub's own count and limits what is written.
    std::int32_t renderChannels = 1;
    std::int32_t sourceChannels = 1;
    std::int32_t bitDepth = 24;
    // The instance's mode before the render, put back by finishRenderJob or when the preparation
    // fails.
    bool savedNonRealtime = false;
    double startMs = 0.0;
    juce::String status;

    juce::File scratchFile;
    std::unique_ptr<platform::NewFileOutputStream> scratch;
    // The loudest absolute sample of each rendered channel. The render thread fills it, and
    // planChannels reads it once that thread has been joined.
    std::vector<float> peaks;
    // Set by the render thread when a write fails. The loop carries on, and finishRenderJob then
    // refuses the file.
    bool scratchFailed = false;
};

// A group of renders whose jobs, ready flags and results share one index, that of the request. The
// threads refer to elements of jobs, so that vector must keep its size once the first thread has
// started. The threads must be joined before the group is destroyed, because destroying a joinable
// std::thread ends the program.
struct ARAHost::DubsRender
{
    std::vector<RenderJob> jobs;
    std::vector<bool> ready;
    std::vector<DubRender> results;
    std::vector<std::thread> threads;
    // Prepared jobs whose thread is still rendering. The thread that brings it to zero asks for
    // the group to be finished.
    std::atomic<std::int32_t> remaining{ 0 };
    Completion onFinished;
};

namespace
{
    using RenderJob = ARAHost::RenderJob;
}

static bool
prepareRenderJob (ARAHost::RenderJob&, ARASession&, std::int32_t bits, std::int32_t requestedBlock);
static void runRenderJob (ARAHost::RenderJob&);
static bool finishRenderJob (ARAHost::RenderJob&);

//==============================================================================================
ARAHost::ARAHost (araport::IAraFactorySource& source)
    : plugin (source)
{
}

// Unloading first waits for running render threads, so none outlives the host. Clearing the token
// afterwards makes a finish already queued on the message thread return before it touches the
// host.
ARAHost::~ARAHost()
{
    unloadPlugin();
    alive->store (false);
}

// The old instances and the old factory go before the new one is tried, so a failure leaves the
// host with neither.
bool ARAHost::createFactory (const juce::PluginDescription& description)
{
    releaseInstances();
    plugin.dropFactory();
    std::vector<AraPluginModule::RefusedClass> refused;

    switch (plugin.createFactory (description, araFactoryCandidateNames ({}, { description.name }), refused))
    {
        case AraPluginModule::FactoryOutcome::created:
        {
            const auto& araFactory = plugin.factory();
            status = "ARA factory created.\nPlugin: " + araFactory.pluginName() + "\nManufacturer: "
                     + araFactory.manufacturerName() + "\nFactory ID: " + araFactory.factoryId();
            return true;
        }
        case AraPluginModule::FactoryOutcome::noCodeFile:
            status = "The plug-in's code file could not be found, so TELVA could not open it.";
            return false;
        case AraPluginModule::FactoryOutcome::refused:
            break;
    }

    // With several refused classes the last one supplies the message: its own error text if it has
    // one, otherwise its class name.
    if (refused.empty())
        status = "Could not create an ARA factory for " + description.name + ".";
    else if (refused.back().error.isNotEmpty())
        status = refused.back().error;
    else
        status = "No ARA factory for class \"" + refused.back().className + "\".";

    return false;
}

std::unique_ptr<juce::AudioPluginInstance>
ARAHost::createInstance (const juce::PluginDescription& description, double rate, juce::String& error)
{
    return plugin.createInstance (description, rate, instanceBlockSize, error);
}

// Releases the previous editor and the added Dub instances before trying, so after a failure there
// is no editor instance. Added instances must be created again after each successful call.
bool ARAHost::createEditorInstance (const juce::PluginDescription& description, double rate)
{
    releaseInstances();
    status = "Plugin instance creation failed.";

    // Written as a negation so that a rate that is not a number is refused too, which rate <= 0.0
    // would let through.
    if (! (rate > 0.0))
    {
        status = "A valid audio sample rate is required before creating VocAlign.";
        return false;
    }

    juce::String error;
    auto instance = createInstance (description, rate, error);

    if (instance == nullptr)
    {
        status = error.isNotEmpty() ? error : juce::String ("VST3 instance could not be created.");
        return false;
    }

    editor = std::move (instance);
    editorPlayHead = std::make_unique<SimplePlayHead>();
    // The instance gets a plain pointer, so the play head must live at least as long as the
    // editor. releaseInstances resets them in that order.
    editor->setPlayHead (editorPlayHead.get());
    prepareToPlay (rate, instanceBlockSize);
    status = "Plugin instance created.\nName: " + editor->getName()
             + "\nSample rate: " + juce::String (juce::roundToInt (rate)) + " Hz";
    return true;
}

// All or nothing: if one instance cannot be created, those made before it are released as well. A
// count of 0 succeeds and leaves no added instances. The order of creation fixes the mapping, with
// Dub n at index n - 2, so the first one made plays Dub 2.
bool ARAHost::createAddedDubInstances (const juce::PluginDescription& description,
                                       double rate,
                                       std::int32_t count)
{
    releaseAddedDubInstances();

    if (editor == nullptr || ! (rate > 0.0) || count < 0)
    {
        status = "Create the editor instance before the instances for added Dubs.";
        return false;
    }

    for (std::int32_t i = 0; i < count; ++i)
    {
        juce::String error;
        auto instance = createInstance (description, rate, error);

        if (instance == nullptr)
        {
            status = "The instance for Dub " + juce::String (i + 2) + " could not be created."
                     + (error.isNotEmpty() ? " " + error : juce::String());
            releaseAddedDubInstances();
            return false;
        }

        auto playHead = std::make_unique<SimplePlayHead>();
        playHead->sampleRate = rate;
        instance->setPlayHead (playHead.get());
        instance->setRateAndBufferSizeDetails (rate, instanceBlockSize);
        // Prepared once at the session's rate and released again straight away. The instance then
        // waits unprepared until prepareToPlay or a render prepares it.
        instance->prepareToPlay (rate, instanceBlockSize);
        instance->releaseResources();
        dubInstances.push_back ({ std::move (instance), std::move (playHead) });
    }

    return true;
}

// The index counts added instances from 0, so index 0 is the instance of Dub 2. Out of range gives
// null, and the host keeps ownership.
juce::AudioPluginInstance* ARAHost::dubInstance (std::int32_t index) const
{
    return index >= 0 && index < dubInstanceCount() ? dubInstances[static_cast<size_t> (index)].instance.get()
                                                    : nullptr;
}

// A refusal changes nothing and leaves a pending render running. Otherwise that render is
// completed first, since its threads are driving the very instances that are prepared again here.
bool ARAHost::prepareToPlay (double rate, std::int32_t blockSize)
{
    if (editor == nullptr || editorPlayHead == nullptr || ! (rate > 0.0) || blockSize < 1)
        return false;

    finishPendingRender();
    editorPlayHead->sampleRate = rate;
    editor->setRateAndBufferSizeDetails (rate, blockSize);
    editor->prepareToPlay (rate, blockSize);

    for (auto& dub : dubInstances)
    {
        dub.playHead->sampleRate = rate;
        dub.instance->setRateAndBufferSizeDetails (rate, blockSize);
        dub.instance->prepareToPlay (rate, blockSize);
    }

    return true;
}

void ARAHost::releaseResources()
{
    finishPendingRender();

    if (editor != nullptr)
        editor->releaseResources();

    for (auto& dub : dubInstances)
        dub.instance->releaseResources();
}

void ARAHost::releaseAddedDubInstances()
{
    finishPendingRender();

    for (auto& dub : dubInstances)
        dub.instance->releaseResources();

    dubInstances.clear();
}

// The pending render ends first, within releaseResources. The editor then goes before the play
// head it points to.
void ARAHost::releaseInstances()
{
    releaseResources();
    releaseAddedDubInstances();
    editor.reset();
    editorPlayHead.reset();
}

// The instances run the module's code, so they must be gone before the module is unloaded.
void ARAHost::unloadPlugin()
{
    releaseInstances();
    plugin.unload();
}

//==============================================================================================
std::int32_t ARAHost::renderBlockSize (bool paced, std::int32_t requested)
{
    // A paced request of 4096 stays 4096, 10000 is cut to 8192, and 256 becomes 512. An unpaced
    // render gets 512 whatever was asked for.
    return paced && requested >= instanceBlockSize ? std::min (requested, maximumPacedBlockSize)
                                                   : instanceBlockSize;
}

// The playing time of the frames divided by the pace, which is held between 1 and 64, and never
// under 1 ms. For 4096 frames at 48000 Hz and pace 16 that is 0.0853 / 16 = 0.0053 s. The rate
// must be above zero, which prepareRenderJob has checked.
double ARAHost::paceWaitSeconds (std::int32_t frames, double rate, double paceFactor)
{
    const auto pace = std::clamp (paceFactor, 1.0, 64.0);
    return std::max (static_cast<double> (frames) / rate / pace, 0.001);
}

// Works out the job's derived values, readies the instance and opens the scratch file, all before
// a render thread touches the job. The caller must have set the instance, play head, length,
// start, output file and pacing. On false the job must be neither run nor finished, and its status
// holds the reason.
static bool
prepareRenderJob (ARAHost::RenderJob& job, ARASession& session, std::int32_t bits, std::int32_t requested)
{
    job.startMs = juce::Time::getMillisecondCounterHiRes();
    job.blockSize = ARAHost::renderBlockSize (job.paced, requested);
    job.sampleRate = session.sourceSampleRate();
    job.sourceChannels = std::max (1, session.dubChannelCount());
    // A positive request wins over the session's depth. Zero or less means that the caller leaves
    // the choice to the session.
    job.bitDepth = clampBitDepth (bits > 0 ? bits : session.renderBitDepth());

    if (! (job.sampleRate > 0.0) || job.length <= 0)
    {
        job.status = "Audio sample rate is unknown. Reload the guide and dub before rendering.";
        return false;
    }

    // The limit is 2147483647 samples, about 12.4 hours at 48000 Hz.
    if (job.length > std::numeric_limits<int>::max())
    {
        job.status = "The Dub is too long to render in one piece.";
        return false;
    }

    auto& instance = *job.instance;

    // A layout changes only while the instance is not prepared.
    instance.releaseResources();

    // Only the first input and the first output bus are set to the Dub's mono or stereo layout;
    // further buses keep theirs. The plug-in may refuse the layout, so the channel counts are read
    // from the instance again after it has been prepared.
    if (instance.getBusCount (true) > 0 || instance.getBusCount (false) > 0)
    {
        auto layout = instance.getBusesLayout();
        const auto set =
            job.sourceChannels < 2 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

        if (! layout.inputBuses.isEmpty())
            layout.inputBuses.getReference (0) = set;

        if (! layout.outputBuses.isEmpty())
            layout.outputBuses.getReference (0) = set;

        instance.setBusesLayout (layout);
    }

    // The play head is set before prepareToPlay, so a plug-in that asks for the position while
    // being prepared sees the start of the region.
    job.playHead->sampleRate = job.sampleRate;
    job.playHead->position = job.timelineStart;
    job.playHead->playing = true;
    job.savedNonRealtime = instance.isNonRealtime();

    // An unpaced render leaves the instance in the mode it was in.
    if (job.paced)
        instance.setNonRealtime (true);

    instance.setRateAndBufferSizeDetails (job.sampleRate, job.blockSize);
    instance.prepareToPlay (job.sampleRate, job.blockSize);
    // processBlock needs a buffer wide enough for both the inputs and the outputs. A mono Dub in a
    // plug-in that stays stereo renders 2 channels, of which finishing makes 1.
    job.renderChannels = std::max (
        { job.sourceChannels, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(), 1 });

    // Beside the output and named after it: "take.wav" gets "take.wav.render". Two jobs with
    // different outputs therefore do not share a scratch file.
    job.scratchFile = job.outputFile.getSiblingFile (job.outputFile.getFileName() + ".render");
    job.outputFile.getParentDirectory().createDirectory();

    job.scratch = createFreshFile (job.scratchFile, 1 << 16);

    if (job.scratch == nullptr)
    {
        // Nothing renders: the instance goes back to how it was.
        job.playHead->playing = false;
        instance.releaseResources();
        instance.setNonRealtime (job.savedNonRealtime);
        job.status = "Could not create output WAV.";
        return false;
    }

    job.peaks.assign (static_cast<size_t> (job.renderChannels), 0.0f);
    return true;
}

/** Drives the instance block by block over the Dub and streams each block to the scratch
    file. [render thread] */
static void runRenderJob (ARAHost::RenderJob& job)
{
    juce::AudioBuffer<float> block (job.renderChannels, job.blockSize);
    juce::MidiBuffer midi;
    std::vector<float> interleaved (static_cast<size_t> (job.renderChannels)
                                    * static_cast<size_t> (job.blockSize));
    const auto channels = static_cast<size_t> (job.renderChannels);

    for (std::int64_t position = 0; position < job.length;)
    {
        // The plug-in is given a full block even at the end, and only the first n frames are kept.
        // A length of 10000 with blocks of 4096 keeps 4096, 4096 and 1808.
        const auto n = static_cast<int> (std::min<std::int64_t> (job.blockSize, job.length - position));
        block.clear();
        midi.clear();
        // Moved before the block is processed, because the plug-in learns from the play head which
        // part of the time line to play.
        job.playHead->position = job.timelineStart + position;
        job.instance->processBlock (block, midi);

        for (int c = 0; c < job.renderChannels; ++c)
        {
            const auto* samples = block.getReadPointer (c);
            auto& peak = job.peaks[static_cast<size_t> (c)];

            for (int i = 0; i < n; ++i)
            {
                // Turns separate channels into frames: with 2 channels, frame 3 of channel 1 lands
                // at 3 * 2 + 1 = 7. writePartialWav reads the scratch file by the same rule.
                interleaved[static_cast<size_t> (i) * channels + static_cast<size_t> (c)] = samples[i];
                peak = std::max (peak, std::abs (samples[i]));
            }
        }

        if (! job.scratch->write (interleaved.data(), static_cast<size_t> (n) * channels * sizeof (float)))
            job.scratchFailed = true;

        position += n;

        // The wait starts after the block has been processed and is rounded up to whole
        // milliseconds, so the pace factor is a ceiling. A wait of 5.3 ms becomes 6 ms, which
        // holds blocks of 85.3 ms to about 14 times real time even if processing took no time.
        if (job.paced)
        {
            const auto wait = ARAHost::paceWaitSeconds (n, job.sampleRate, job.paceFactor);
            std::this_thread::sleep_until (
                std::chrono::steady_clock::now()
                + std::chrono::milliseconds (static_cast<int> (std::ceil (wait * 1000.0))));
        }
    }
}

namespace
{
    /** How the rendered channels become the written ones: which rendered channel feeds each
        written channel, or every rendered channel averaged (a mono take). */
    struct ChannelPlan
    {
        bool average = false;
        // Without averaging, entry c names the rendered channel that feeds written channel c. With
        // averaging, it lists the channels to sum, where one may appear more than once.
        std::vector<int> sourceOf;
    };

    ChannelPlan planChannels (const RenderJob& job)
    {
        ChannelPlan plan;
        std::vector<int> rendered (static_cast<size_t> (job.renderChannels));

        // To begin with, each channel feeds itself.
        for (int c = 0; c < job.renderChannels; ++c)
            rendered[static_cast<size_t> (c)] = c;

        // A channel the plug-in left truly silent beside an audible first channel gets the
        // first channel's audio; a merely quiet channel keeps its own.
        if (job.renderChannels >= 2 && job.peaks[0] > channelSignalThreshold)
            for (int c = 1; c < job.renderChannels; ++c)
                if (job.peaks[static_cast<size_t> (c)] <= audibleThreshold)
                    rendered[static_cast<size_t> (c)] = 0;

        // Averaging serves a mono Dub rendered in more than one channel. If the second channel was
        // silent, the list is {0, 0} by now and the average is the first channel at full level;
        // {0, 1} would have halved it. A stereo Dub keeps its first two entries.
        plan.average = job.renderChannels > job.sourceChannels && job.sourceChannels == 1;
        const auto written = std::min (job.renderChannels, job.sourceChannels);
        plan.sourceOf.assign (rendered.begin(),
                              rendered.begin() + (plan.average ? job.renderChannels : written));
        return plan;
    }

    /** Writes the WAV from the scratch file under the ".partial" name; the last audible frame
        comes back through lastAudible. */
    bool writePartialWav (const RenderJob& job,
                          const juce::File& partial,
                          std::int64_t& lastAudible,
                          juce::String& error)
    {
        const auto plan = planChannels (job);
        const auto written = plan.average ? 1 : static_cast<int> (plan.sourceOf.size());

        const auto stream = createFreshFile (partial, 32768);

        if (stream == nullptr)
        {
            error = "Could not create output WAV.";
            return false;
        }

        juce::WavAudioFormat wav;
        // A JUCE writer deletes the stream it was given. The wrapper takes that deletion, so the
        // real stream is still there to be finished after the writer has gone.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new BorrowedOutputStream (*stream),
                                 job.sampleRate,
                                 static_cast<unsigned int> (written),
                                 job.bitDepth,
                                 {},
                                 0));

        if (writer == nullptr)
        {
            error = "Could not create WAV writer.";
            return false;
        }

        juce::FileInputStream input (job.scratchFile);
        const auto channels = static_cast<size_t> (job.renderChannels);
        std::vector<float> interleaved (channels * static_cast<size_t> (job.blockSize));
        juce::AudioBuffer<float> out (written, job.blockSize);
        bool ok = input.openedOk();

        for (std::int64_t position = 0; ok && position < job.length;)
        {
            const auto n = static_cast<int> (std::min<std::int64_t> (job.blockSize, job.length - position));
            const auto bytes = static_cast<int> (static_cast<size_t> (n) * channels * sizeof (float));
            // A short read ends the loop and fails the render, so missing audio is not replaced by
            // silence.
            ok = input.read (interleaved.data(), bytes) == bytes;
            const auto sample = [&] (int frame, int channel)
            { return interleaved[static_cast<size_t> (frame) * channels + static_cast<size_t> (channel)]; };

            for (int i = 0; ok && i < n; ++i)
            {
                for (int c = 0; c < written; ++c)
                {
                    float value = 0.0f;

                    if (plan.average)
                        for (auto from : plan.sourceOf)
                            value += sample (i, from) * (1.0f / static_cast<float> (job.renderChannels));
                    else
                        value = sample (i, plan.sourceOf[static_cast<size_t> (c)]);

                    out.setSample (c, i, value);

                    // Keeps the latest frame in which a written channel is above the threshold. It
                    // stays at the caller's -1 when the whole take is silent.
                    if (std::abs (value) > audibleThreshold)
                        lastAudible = position + i;
                }
            }

            ok = ok && writer->writeFromAudioSampleBuffer (out, 0, n);
            position += n;
        }

        writer.reset(); // completes the header

        // Every byte on the disk, the name still holding this file, and every frame in it before
        // the file may replace the output.
        const bool finished = stream->finish (NewFileOutputStream::Flush::toDisk);

        if (! ok || ! finished
            || ! RenderWavWriter::holdsAllFrames (partial, job.length, written, job.bitDepth))
        {
            error = "Could not write rendered WAV.";
            return false;
        }

        return true;
    }
} // namespace

/** Stops the instance and writes the file. [the thread that completes the render] */
static bool finishRenderJob (ARAHost::RenderJob& job)
{
    // The render thread must have ended before this runs, because the instance is released here.
    // The saved mode is put back after the release, while the instance is not prepared.
    job.playHead->playing = false;
    job.instance->releaseResources();
    job.instance->setNonRealtime (job.savedNonRealtime);

    // The scratch file is read back at once and then removed: the system's cache is enough for it.
    bool scratchOk = job.scratch != nullptr && ! job.scratchFailed;
    // The call to finish stands before the scratchOk test, so the stream is completed even when an
    // earlier write failed.
    scratchOk =
        job.scratch != nullptr && job.scratch->finish (NewFileOutputStream::Flush::toSystem) && scratchOk;
    // Closes the scratch stream before the file is measured, read back and deleted.
    job.scratch.reset();
    // The scratch file must match this size exactly: 48000 samples in 2 channels of 4 bytes make
    // 384000 bytes. The product starts from the 64-bit length, so long Dubs do not overflow it.
    const auto scratchBytes = job.length * job.renderChannels * static_cast<std::int64_t> (sizeof (float));
    scratchOk = scratchOk && job.scratchFile.getSize() == scratchBytes;
    const auto partial = job.outputFile.getSiblingFile (job.outputFile.getFileName() + ".partial");
    std::int64_t lastAudible = -1;
    juce::String error;
    bool ok = scratchOk;

    if (! ok)
        error = "Could not write rendered WAV.";
    else
        ok = writePartialWav (job, partial, lastAudible, error);

    // The scratch file goes whether the WAV was written or not.
    job.scratchFile.deleteFile();

    // The output is touched for the first time here, after the partial file has passed its checks.
    // A failure up to this point leaves an older output in place.
    if (ok && ! partial.replaceFileIn (job.outputFile))
    {
        ok = false;
        error = "Could not write rendered WAV.";
    }

    if (! ok)
    {
        partial.deleteFile();
        job.status = error;
        return false;
    }

    // Gives the same count that planChannels led to, including the averaged case: 2 rendered
    // channels and a mono Dub give 1.
    const auto written = std::min (job.renderChannels, job.sourceChannels);
    job.status =
        "Offline playback rendered.\nOutput: " + job.outputFile.getFullPathName()
        + "\nSamples: " + juce::String (job.length) + "  Channels: " + juce::String (written) + "  "
        + juce::String (juce::roundToInt (job.sampleRate)) + " Hz / " + juce::String (job.bitDepth) + "-bit"
        + (job.paced ? "\nVocAlign 7 paced audio thread (maximum " + juce::String (job.paceFactor)
                           + "x; block " + juce::String (job.blockSize) + ")"
                     : juce::String ("\nOriginal fast render"))
        + "; last audible sample: " + juce::String (lastAudible)
        + "; render elapsed ms: " + juce::String (juce::Time::getMillisecondCounterHiRes() - job.startMs, 1);
    return true;
}

//==============================================================================================
bool ARAHost::renderDub (ARASession& session,
                         std::int32_t dub,
                         const juce::File& file,
                         std::int32_t bits,
                         bool paced)
{
    status = "Offline render failed.";

    // Dub 2 is the first added instance, hence the index dub - 2. Numbers below 2 all go to the
    // editor instance and are rendered as Dub 1.
    if (dub >= 2)
    {
        const auto index = static_cast<size_t> (dub - 2);

        if (index >= dubInstances.size() || ! session.hasPlaybackGraph())
        {
            status = "Dub " + juce::String (dub) + " has no bound plug-in instance to render it.";
            return false;
        }

        return renderWithInstance (*dubInstances[index].instance,
                                   *dubInstances[index].playHead,
                                   session,
                                   dub,
                                   file,
                                   bits,
                                   paced,
                                   groupPaceFactor,
                                   groupBlockSize);
    }

    if (editor == nullptr || ! session.hasPlaybackGraph())
    {
        status = "Bound playback session and plugin instance are required.";
        return false;
    }

    return renderWithInstance (
        *editor, *editorPlayHead, session, 1, file, bits, paced, groupPaceFactor, groupBlockSize);
}

// Takes the same path as Dub 1 in renderDub, except that the caller chooses the pace and the block
// size.
bool ARAHost::renderWithEditorInstance (ARASession& session,
                                        const juce::File& file,
                                        std::int32_t bits,
                                        bool paced,
                                        double paceFactor,
                                        std::int32_t blockSize)
{
    status = "Offline render failed.";

    if (editor == nullptr || ! session.hasPlaybackGraph())
    {
        status = "Bound playback session and plugin instance are required.";
        return false;
    }

    return renderWithInstance (
        *editor, *editorPlayHead, session, 1, file, bits, paced, paceFactor, blockSize);
}

// Renders one Dub and returns when the file is written or has failed; the outcome text is left in
// status. A pending group is finished first, since it may be using the same instance.
bool ARAHost::renderWithInstance (juce::AudioPluginInstance& instance,
                                  SimplePlayHead& playHead,
                                  ARASession& session,
                                  std::int32_t dub,
                                  const juce::File& file,
                                  std::int32_t bits,
                                  bool paced,
                                  double paceFactor,
                                  std::int32_t blockSize)
{
    finishPendingRender();
    RenderJob job;
    job.instance = &instance;
    job.playHead = &playHead;
    job.length = session.dubLengthSamples (dub);
    job.timelineStart = session.dubStartSamples (dub);
    job.outputFile = file;
    job.paced = paced;
    job.paceFactor = paceFactor;

    if (! prepareRenderJob (job, session, bits, blockSize))
    {
        status = job.status;
        return false;
    }

    // The paced render drives the plug-in from a thread of its own, but the caller still waits for
    // it. That wait is what allows the thread to use the job on this stack.
    if (paced)
        std::thread ([&job] { runRenderJob (job); }).join();
    else
        runRenderJob (job);

    const auto ok = finishRenderJob (job);
    status = job.status;
    return ok;
}

// Prepares the requests one after another on the calling thread and starts no thread. Results keep
// the order of the requests. One that cannot be rendered keeps ready false and carries its
// message, while the others go ahead.
std::shared_ptr<ARAHost::DubsRender> ARAHost::makeDubsRender (ARASession& session,
                                                              const std::vector<DubRequest>& requests,
                                                              std::int32_t bits,
                                                              bool paced)
{
    auto render = std::make_shared<DubsRender>();
    render->jobs.resize (requests.size());
    render->ready.assign (requests.size(), false);
    render->results.resize (requests.size());
    std::vector<std::int32_t> seen;

    for (size_t i = 0; i < requests.size(); ++i)
    {
        const auto [n, file] = requests[i];
        auto& job = render->jobs[i];
        auto& result = render->results[i];
        result.dub = n;
        job.outputFile = file;
        job.paced = paced;
        job.paceFactor = groupPaceFactor;
        // Numbers below 2 share the editor instance and so share key 1: asking for Dubs 0 and 1
        // together counts as asking twice.
        const auto instanceKey = std::max (n, 1);

        if (! session.hasPlaybackGraph())
        {
            result.message = "Bound playback session is required.";
            continue;
        }

        // One instance and play head must not be driven by two threads at once.
        if (std::find (seen.begin(), seen.end(), instanceKey) != seen.end())
        {
            result.message = "Dub " + juce::String (n) + " was asked for twice.";
            continue;
        }

        if (n >= 2)
        {
            const auto index = static_cast<size_t> (n - 2);

            if (index >= dubInstances.size())
            {
                result.message = "Dub " + juce::String (n) + " has no bound plug-in instance to render it.";
                continue;
            }

            job.instance = dubInstances[index].instance.get();
            job.playHead = dubInstances[index].playHead.get();
        }
        else
        {
            if (editor == nullptr)
            {
                result.message = "Bound playback session and plugin instance are required.";
                continue;
            }

            job.instance = editor.get();
            job.playHead = editorPlayHead.get();
        }

        // Recorded before the preparation, so a request that fails to prepare still blocks a
        // second one for the same instance. For Dubs 2, 3, 2 the third request is refused.
        seen.push_back (instanceKey);
        job.length = session.dubLengthSamples (n);
        job.timelineStart = session.dubStartSamples (n);
        render->ready[i] = prepareRenderJob (job, session, bits, groupBlockSize);

        if (! render->ready[i])
            result.message = job.status;
    }

    return render;
}

// Joins all the threads before the first file is finished; the joins also make the peaks and
// failure flags written by those threads visible here. The WAV files are then written one after
// another on the calling thread.
void ARAHost::completeDubsRender (DubsRender& render)
{
    for (auto& thread : render.threads)
        if (thread.joinable())
            thread.join();

    render.threads.clear();

    for (size_t i = 0; i < render.jobs.size(); ++i)
    {
        if (! render.ready[i])
            continue;

        render.results[i].ok = finishRenderJob (render.jobs[i]);
        render.results[i].message = render.jobs[i].status;
    }
}

// Runs the prepared Dubs at the same time and blocks until their files are done. The group is not
// stored in pendingRender, so dubRendersRunning does not count it.
std::vector<ARAHost::DubRender> ARAHost::renderDubs (ARASession& session,
                                                     const std::vector<DubRequest>& requests,
                                                     std::int32_t bits,
                                                     bool paced)
{
    finishPendingRender();
    auto render = makeDubsRender (session, requests, bits, paced);

    for (size_t i = 0; i < render->jobs.size(); ++i)
        if (render->ready[i])
            render->threads.emplace_back ([&job = render->jobs[i]] { runRenderJob (job); });

    completeDubsRender (*render);
    return render->results;
}

// Starts the group and returns while it renders. The completion later receives a result for each
// request, including those refused during preparation. A return of false means that nothing was
// started and the completion will not be called.
bool ARAHost::startDubsTogether (ARASession& session,
                                 const std::vector<DubRequest>& requests,
                                 std::int32_t bits,
                                 bool paced,
                                 Completion completion)
{
    finishPendingRender();
    auto render = makeDubsRender (session, requests, bits, paced);
    const auto readyCount =
        static_cast<std::int32_t> (std::count (render->ready.begin(), render->ready.end(), true));

    if (readyCount == 0)
        return false;

    render->onFinished = std::move (completion);
    // Must be set before the first thread starts. A quick render would otherwise count down from
    // 0, and no thread would then see the 1 that triggers the finish.
    render->remaining = readyCount;
    pendingRender = render;
    // The threads hold the group weakly. With a strong pointer a thread could become the last
    // owner and destroy its own joinable std::thread. The plain references to job and counter hold
    // because completeDubsRender joins the threads before the group is let go.
    const std::weak_ptr<DubsRender> weakRender = render;

    for (size_t i = 0; i < render->jobs.size(); ++i)
    {
        if (! render->ready[i])
            continue;

        render->threads.emplace_back (
            [weakRender,
             &job = render->jobs[i],
             remaining = &render->remaining,
             host = this,
             hostAlive = alive]
            {
                runRenderJob (job);

                // fetch_sub returns the value from before the subtraction: three renders see 3, 2
                // and 1 in the order they end, and the one that sees 1 posts the finish.
                if (remaining->fetch_sub (1) != 1)
                    return;

                // The render thread ends here and waits for nothing; the host's alive token and the
                // weak group drop a finish that comes late.
                juce::MessageManager::callAsync (
                    [weakRender, host, hostAlive]
                    {
                        if (! hostAlive->load())
                            return;

                        const auto group = weakRender.lock();

                        // The group may have been finished by another call in the meantime, with a
                        // newer one now pending. The comparison keeps this late turn from blocking
                        // on renders that are still running.
                        if (group != nullptr && group == host->pendingRender)
                            host->finishPendingRender();
                    });
            });
    }

    return true;
}

// Zero can also mean that a group has stopped rendering but its WAV files are not written yet;
// that happens in finishPendingRender.
std::int32_t ARAHost::dubRendersRunning() const
{
    return pendingRender != nullptr ? pendingRender->remaining.load() : 0;
}

// Blocks until the pending group has rendered and its files are written; with nothing pending it
// returns at once. Callers rely on it to have the instances free of render threads afterwards.
void ARAHost::finishPendingRender()
{
    // The group leaves the member before the wait, so a finish queued by its last thread no longer
    // matches pendingRender and the completion is posted once.
    auto render = std::move (pendingRender);
    pendingRender.reset();

    if (render == nullptr)
        return;

    completeDubsRender (*render);

    if (render->onFinished)
        // The message thread is the caller: the completion goes in a later turn, fire and forget;
        // it carries its giver's guard and reaches nothing of the host.
        juce::MessageManager::callAsync ([onFinished = std::move (render->onFinished),
                                          results = render->results] { onFinished (results); });
}
} // namespace orvantide::ara
