/*
 * Checks a request, takes one of a limited number of process-wide slots, runs align_core over the
 * Guide and the Dub and, unless the resulting map is a pass-through, renders the Dub through that
 * map into the output path. Cancellation and the time limit share one checkpoint function, which
 * runs after each reported stage, is handed to the renderer and stops the work by throwing. The
 * handlers at the end of align turn such stops and errors into a failed outcome with a code and a
 * message, and remove an output that was already complete.
 */
#include "align/engine/AlignEngine.h"

#include "align/engine/AlignmentCore.h"
#include "align/engine/SharedGuide.h"
#include "align/engine/EngineFile.h"
#include "align/engine/Renderer.h"
#include "align/engine/ShiftRenderer.h"
#include "align/engine/WavReader.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <optional>

namespace orvantide::align::engine
{
namespace
{
    using Clock = std::chrono::steady_clock;

    // Changed only by RunningSlot, which keeps it between 0 and maximumRunningAlignments across
    // threads.
    std::atomic<std::int32_t> runningAlignments{ 0 };

    /** Holds one of the process's alignment slots for its lifetime. */
    class RunningSlot
    {
    public:
        // Never waits: when all slots are in use, taken stays false and the caller has to ask
        // isTaken.
        RunningSlot()
        {
            auto current = runningAlignments.load();
            // A failed exchange loads the fresh count into current, so the limit is tested again
            // before the next try. Adding first and checking afterwards could push the count past
            // the limit.
            while (current < maximumRunningAlignments)
                if (runningAlignments.compare_exchange_weak (current, current + 1))
                {
                    taken = true;
                    return;
                }
        }

        ~RunningSlot()
        {
            // A refused slot added nothing, so subtracting for it would admit one alignment too
            // many.
            if (taken)
                runningAlignments.fetch_sub (1);
        }

        // A copy would give the same slot back twice.
        RunningSlot (const RunningSlot&) = delete;
        RunningSlot& operator= (const RunningSlot&) = delete;

        bool isTaken() const { return taken; }

    private:
        bool taken = false;
    };

    // Takes the outcome filled so far, so the description and anchor count survive into the
    // failure.
    AlignOutcome failed (AlignOutcome outcome, std::int16_t code, std::string message)
    {
        outcome.state = OutcomeState::failed;
        outcome.code = code;
        outcome.message = std::move (message);
        return outcome;
    }

    /** A Dub the stretcher cannot take is refused before any analysis, in words that say what
        to do. */
    void refuseRateTheRendererCannotTake (const std::string& dubPath, const Renderer& renderer)
    {
        const auto rate = read_wav_info (dubPath).sampleRate;
        const auto highest = renderer.highestSampleRate();
        if (rate > highest)
            throw Fail (5,
                        "the Dub's sample rate of " + std::to_string (rate) + " Hz is above the "
                            + std::to_string (highest) + " Hz that this build's time-stretcher ("
                            + renderer.name() + ") takes; convert the Dub to " + std::to_string (highest)
                            + " Hz or lower");
    }

    void refuseOverlongInput (const std::string& path)
    {
        const auto info = read_wav_info (path);
        // 480000 frames at 48000 Hz give 10 seconds; a length exactly at the maximum passes. A
        // zero rate skips the test, which would otherwise divide by zero.
        if (info.sampleRate != 0 && (double) info.frames / (double) info.sampleRate > qualifiedMaximumSeconds)
            throw Fail (6, "input is longer than the qualified maximum");
    }
} // namespace

// Codes without a case, such as the 9 of an injected fault, become internalFailure. Stopped has
// its own codes and does not pass through here.
std::int16_t outcome_code_for_fail (std::int32_t failCode)
{
    switch (failCode)
    {
        case 2:
            return OutcomeCode::invalidRequest;
        case 3:
            return OutcomeCode::cannotOpen;
        case 4:
            return OutcomeCode::notWav;
        case 5:
            return OutcomeCode::unsupportedFormat;
        case 6:
            return OutcomeCode::unusableInput;
        case 7:
            return OutcomeCode::cannotWrite;
        case 8:
            return OutcomeCode::cancelled;
        default:
            return OutcomeCode::internalFailure;
    }
}

AlignOutcome align (const AlignRequest& request, const CancelToken* cancel, const EngineTestHooks* hooks)
{
    // Read first, so the time limit also covers the checks below.
    const auto start = Clock::now();
    AlignOutcome outcome;
    try
    {
        outcome.description = describe_engine();
    }
    catch (...)
    {
        outcome.description = "orvantide.engine.align 1.0.0";
    }

    if (request.guidePath.empty() || request.dubPath.empty() || request.outputPath.empty())
        return failed (
            std::move (outcome), OutcomeCode::invalidRequest, "guide, dub and output paths are required");
    // Negating the whole range also refuses NaN, for which both comparisons are false.
    if (! (request.tightness >= 0.0 && request.tightness <= 1.0))
        return failed (
            std::move (outcome), OutcomeCode::invalidRequest, "tightness must be between 0.0 and 1.0");
    if (request.hasTimeLimit && request.timeLimitMs <= 0)
        return failed (std::move (outcome), OutcomeCode::invalidRequest, "a time limit must be positive");

    // Taken after the request checks, so an invalid request uses no slot; held until align returns
    // by whatever path.
    RunningSlot slot;
    if (! slot.isTaken())
        return failed (std::move (outcome), OutcomeCode::busy, "as many alignments as allowed are running");

    if (path_exists (request.outputPath))
        return failed (std::move (outcome), OutcomeCode::outputExists, "the output path already exists");

    // Set only once render_to_file has returned, so the handlers delete nothing but a file this
    // call finished.
    bool outputWritten = false;
    try
    {
        std::optional<Clock::time_point> deadline;
        if (request.hasTimeLimit)
            deadline = start + std::chrono::milliseconds (request.timeLimitMs);

        const std::function<void()> checkpoint = [cancel, deadline]
        {
            // Cancellation is tested first and wins when the deadline has passed too.
            if (cancel != nullptr && cancel->isCancelled())
                throw contract_detail::Stopped (8);
            if (deadline.has_value() && Clock::now() > *deadline)
                throw contract_detail::Stopped (9);
        };
        // Receives the address of the local checkpoint, which must therefore be declared earlier
        // and destroyed later.
        ScopedCheckpoint installed (&checkpoint);

        const StageCallback onStage = [hooks, &checkpoint] (Stage stage)
        {
            if (hooks != nullptr)
            {
                // The observer runs before the checkpoint, so a cancel it triggers takes effect at
                // the same stage.
                if (hooks->onStage)
                    hooks->onStage (stage);
                if (hooks->faultEnabled && hooks->faultStage == (std::int32_t) stage)
                    throw Fail (9, "injected fault");
                if (hooks->cancelEnabled && hooks->cancelStage == (std::int32_t) stage)
                    throw contract_detail::Stopped (8);
            }
            checkpoint();
        };

        checkpoint();
        refuseOverlongInput (request.guidePath);
        refuseOverlongInput (request.dubPath);

        std::unique_ptr<Renderer> ownRenderer;
        // A renderer from the hooks is borrowed; ownRenderer then stays null, which also keeps the
        // whole-sample swap below from replacing it.
        Renderer* renderer = hooks != nullptr ? hooks->renderer : nullptr;
        if (renderer == nullptr)
        {
            ownRenderer = make_renderer (renderSeed);
            renderer = ownRenderer.get();
        }
        refuseRateTheRendererCannotTake (request.dubPath, *renderer);

        const auto core = align_core (request.guidePath,
                                      request.dubPath,
                                      request.tightness,
                                      onStage,
                                      request.buffers,
                                      request.sharedGuide.get());
        outcome.anchorCount = core.map.anchorCount;
        if (hooks != nullptr && hooks->onCoreResult)
            hooks->onCoreResult (core);

        // A pass-through counts as success but writes no output file; the first label gives the
        // reason.
        if (core.map.passThrough)
        {
            outcome.state = OutcomeState::unchanged;
            outcome.code = OutcomeCode::none;
            outcome.label = core.map.labels.empty() ? "rejected" : core.map.labels.front();
            return outcome;
        }

        outcome.anchors = core.map.anchors;
        release_free_heap();
        const auto dub = read_wav (request.dubPath);

        // A Dub that only needs moving is moved by whole samples, never stretched.
        if (ownRenderer != nullptr && ShiftRenderer::isPureShift (core.map))
        {
            // This assignment destroys the renderer that the raw pointer still refers to, so the
            // pointer must be renewed before rendering.
            ownRenderer = std::make_unique<ShiftRenderer>();
            renderer = ownRenderer.get();
        }
        render_to_file (dub, core.map, request.outputPath, *renderer, checkpoint);
        outputWritten = true;

        // This last stage can still throw, in which case the finished file is removed again.
        onStage (Stage::dubRendered);
        outcome.state = OutcomeState::aligned;
        outcome.code = OutcomeCode::none;
        return outcome;
    }
    catch (const contract_detail::Stopped& stopped)
    {
        if (outputWritten)
            remove_file (request.outputPath);
        outcome.anchors.clear();
        return failed (std::move (outcome),
                       stopped.code == 8 ? OutcomeCode::cancelled : OutcomeCode::timeLimit,
                       stopped.code == 8 ? "cancelled" : "time limit reached");
    }
    catch (const OutputExists& exists)
    {
        // The existing file is not this call's output, so it is left in place.
        outcome.anchors.clear();
        return failed (std::move (outcome), OutcomeCode::outputExists, exists.message);
    }
    catch (const Fail& failure)
    {
        if (outputWritten)
            remove_file (request.outputPath);
        outcome.anchors.clear();
        return failed (std::move (outcome), outcome_code_for_fail (failure.code), failure.message);
    }
    catch (const std::bad_alloc&)
    {
        // std::bad_alloc derives from std::exception, so this handler must stay ahead of the
        // general one to keep its own message.
        if (outputWritten)
            remove_file (request.outputPath);
        outcome.anchors.clear();
        return failed (std::move (outcome), OutcomeCode::internalFailure, "out of memory");
    }
    catch (const std::exception& e)
    {
        if (outputWritten)
            remove_file (request.outputPath);
        outcome.anchors.clear();
        return failed (std::move (outcome), OutcomeCode::internalFailure, e.what());
    }
}
} // namespace orvantide::align::engine
