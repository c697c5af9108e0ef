#pragma once

#include "align/AlignmentEngineAdapter.h"
#include "align/engine/AlignEngine.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace orvantide::align
{
/** The TELVA aligner that needs no plug-in: it lines up to 8 Dubs up with the Guide through the
    built-in engine, on a small pool of low-priority "Built-in TELVA" threads (analysing the
    Guide once for all of them, each thread keeping its analysis buffers), keeps one aligned
    file per Dub beside that Dub ("built-in-result-<Dub>-<run>.wav"), turns each engine outcome
    into a user text, and copies an aligned file over a target when the workflow applies it.

    The interface operations run on the message thread. alignAll blocks until every Dub is done
    and is called from a worker thread of its caller, never two at once on one adapter. cancel,
    requestCancel, discard and the resets may be called from any thread during a run. The mutex
    guards the prepared job, the note and the current cancel token and is never held while the
    engine runs.
*/
class BuiltInAlignAdapter : public AlignmentEngineAdapter
{
public:
    using Cancel = engine::CancelToken;

    enum class DubStatus : std::uint8_t
    {
        aligned = 0,
        leftAsItWas = 1, // the engine judged the Dub not alignable and kept it unchanged
        failed = 2,
        stopped = 3
    };

    struct DubResult
    {
        std::int32_t dubNumber = 0; // 1-based; 0 in an entry that was never filled
        DubStatus status = DubStatus::failed;
        juce::String text;                          // the user text of a Dub that was not aligned
        juce::String note;                          // engine description and anchors or failure, for the log
        std::vector<std::pair<float, float>> marks; // (position 0..1 in the Dub, shift ms), at most 80
        float maxShiftMs = 0.0f;
    };

    struct DubEntry
    {
        std::int32_t dubNumber = 0;
        juce::File dubFile;
        juce::File resultFile;
        DubResult result;
    };

    struct Results
    {
        juce::File guideFile;
        std::vector<DubEntry> dubs;
    };

    static constexpr int maximumDubs = 8;
    static constexpr int maximumWorkers = 4;

    /** How the adapter aligns one Dub: engine::align, or a stand-in given by a test. */
    using EngineCall = std::function<engine::AlignOutcome (const engine::AlignRequest&, const Cancel*)>;

    explicit BuiltInAlignAdapter (EngineCall engineCall = {});
    ~BuiltInAlignAdapter() override;

    /** The display name of each listed Dub (index = Dub number - 1), filled by the workflow
        before each run. */
    std::vector<juce::String> dubNames;
    /** Called on a pool thread when a worker starts a Dub: (Dub index from 0, Dub count). */
    std::function<void (int, int)> onDubStarted;
    /** Called on a pool thread when a Dub is done: (index, count, aligned). */
    std::function<void (int, int, bool)> onDubFinished;

    const AdapterIdentity& identity() const override;
    bool hasIntegration() const override;
    juce::String pluginIdentifier() const override;
    bool selectIntegration (const plugins::IntegrationRecord& record, juce::String& error) override;
    bool hasSession() const override;
    void setRoleTimes (double guideSeconds, double dubSeconds) override;
    bool prepareDubs (const juce::File& guide,
                      const juce::File& dub,
                      const juce::Array<juce::File>& furtherDubs,
                      double sampleRate,
                      juce::String& error) override;
    bool
    prepare (const juce::File& guide, const juce::File& dub, double sampleRate, juce::String& error) override;
    bool canReuseForDubs (double sampleRate, int furtherDubs) override;
    bool canReuse (double sampleRate) override;
    juce::String engineState() const override;
    int dubCount() const override;
    std::vector<DubRender> renderDubsTogether (const std::vector<std::pair<int, juce::File>>& dubs,
                                               int bitDepth) override;
    bool startRenderingDubs (const std::vector<std::pair<int, juce::File>>& dubs,
                             int bitDepth,
                             std::function<void (std::vector<DubRender>)> done) override;
    bool renderDub (int dubNumber, const juce::File& target, int bitDepth, juce::String& error) override;
    bool hasPluginInstance() const override;
    bool hasPlaybackRegions() const override;
    bool hasEditorView() const override;
    juce::AudioPluginInstance* pluginInstance() const override;
    double sessionSampleRate() const override;
    int renderBitDepth() const override;
    bool prepareEditor (double sampleRate, int blockSize, juce::String& error) override;
    bool selectGuideAndDubs() override;
    juce::String selectCaptureTargetForDub (CaptureLane lane, int dubNumber) override;
    juce::String selectCaptureTarget (CaptureLane lane) override;
    CaptureResult pressCaptureForDub (CaptureLane lane, void* editorWindow, int dubNumber) override;
    CaptureResult pressCapture (CaptureLane lane, void* editorWindow) override;
    bool isVocAlign7() const override;
    juce::String engineNote() const override;
    bool assignRolesBySessionData (void* editorWindow, juce::String& text) override;
    juce::String settingsText() const override;
    bool renderFirstDub (const juce::File& target, int bitDepth, juce::String& error) override;
    void releaseAudio() override;
    void clearClips() override;
    void releaseClips() override;
    void resetSession() override;
    void discard() override;
    juce::String statusText() const override;

    /** Aligns every prepared Dub and returns one result per Dub; blocks until all are done or the
        run was stopped. [caller's worker thread] */
    std::vector<DubResult> alignAll();

    /** Makes the cancel token of the next run now, so that its holder can stop the run even
        before it has begun. [any thread] */
    std::shared_ptr<Cancel> newCancel();

    /** Asks the current run to stop. [any thread] */
    void cancel();

    /** The last completed run's results, or nothing when they do not cover every Dub. */
    Results results() const;

    /** The listed Dubs' length in seconds, from their WAV headers. */
    double totalDubSeconds() const;

    /** Stores the tightness, clamped to 0..1. [any thread] */
    void setTightness (double value);

    bool isRunning() const { return running.load(); }

    /** Worker threads of a run: max(1, min(Dubs, 4, hardware threads / 2 - 1)). */
    static int workerCountFor (int dubs, int hardwareThreads);

    /** The per-Dub user text of an outcome that did not align the Dub. */
    static juce::String userTextFor (int dubNumber,
                                     int dubCount,
                                     const engine::AlignOutcome& outcome,
                                     const juce::String& uniqueName);

    /** The text of a Dub that already matches the Guide and needs no change. */
    static juce::String alreadyMatchesText (int dubNumber, int dubCount, const juce::String& uniqueName);

    /** Entry index of the names when it is not empty and no other entry equals it; else empty. */
    static juce::String uniqueNameFor (const std::vector<juce::String>& names, std::size_t index);

    /** The file name of Dub n's aligned file in run r. */
    static juce::String resultFileName (int dubNumber, int runNumber);

private:
    struct Job
    {
        juce::File guideFile;
        std::vector<juce::File> dubFiles;
        double sampleRate = 0.0;
        std::int32_t bitDepth = 0;
        std::vector<DubResult> results;
        std::vector<juce::File> resultFiles;
    };

    struct RunContext;

    void alignOneDub (RunContext& run, std::size_t index, engine::AnalysisBuffers& buffers);
    void removeUnappliedResults();
    void reset();

    EngineCall alignDub;
    AdapterIdentity engineIdentity;
    bool chosen = false;
    mutable std::mutex lock;
    Job job;
    juce::String note;
    std::atomic<double> tightness{ 1.0 };
    std::atomic<bool> running{ false };
    std::atomic<std::int32_t> runCounter{ 0 };
    std::shared_ptr<Cancel> currentCancel;
    bool cancelMadeInAdvance = false;
};

/** Sets the token when there is one. [any thread] */
void requestCancel (const std::shared_ptr<BuiltInAlignAdapter::Cancel>& token);

/** The integration record that stands for the built-in engine in the integration lists. */
plugins::IntegrationRecord makeBuiltInIntegration();

/** "first (second)", or the one that says it all: the second when the first is empty or equals
    it ignoring case and surrounding white space, the first when the second is empty. */
juce::String combineLabel (const juce::String& first, const juce::String& second);
} // namespace orvantide::align
