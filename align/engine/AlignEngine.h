#pragma once

#include "align/engine/EngineFailure.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvantide::align::engine
{
class AnalysisBuffers;
class Renderer;
class SharedGuide;
struct CoreResult;

/** One alignment to run: paths are UTF-8 full paths. */
struct AlignRequest
{
    std::string guidePath;
    std::string dubPath;
    std::string outputPath;
    double tightness = 1.0;       // 0 to 1
    std::int64_t timeLimitMs = 0; // used only with hasTimeLimit
    bool hasTimeLimit = false;
    /** The Guide's analysis shared by the alignments of one run; used only when it is of this
        request's Guide. May be empty. */
    std::shared_ptr<SharedGuide> sharedGuide;
    /** Working memory that the caller keeps for the alignments it runs one after another on
        this thread (not owned); null for memory of the alignment's own. */
    AnalysisBuffers* buffers = nullptr;
};

/** The stop request of an alignment, owned by the caller and set from any thread; the engine
    only reads it. */
struct CancelToken
{
    std::atomic<bool> cancelled{ false };

    void cancel() { cancelled.store (true); }
    bool isCancelled() const { return cancelled.load(); }
};

/** Hooks for tests and measuring tools; null in normal use. */
struct EngineTestHooks
{
    std::int32_t faultStage = 0;
    bool faultEnabled = false;
    std::int32_t cancelStage = 0;
    bool cancelEnabled = false;
    /** Called at each stage before the checkpoint, for timing the stages from outside. */
    std::function<void (Stage)> onStage;
    /** Called with the alignment core's result before the render, for tools that report it. */
    std::function<void (const CoreResult&)> onCoreResult;
    /** Renders in place of the built-in renderer when set (not owned). */
    Renderer* renderer = nullptr;
};

enum class OutcomeState : std::int32_t
{
    aligned = 0,   // the output file holds the aligned Dub
    unchanged = 1, // the engine judged the Dub not to need or not to allow a correction; nothing written
    failed = 2     // no output file
};

/** The outcome codes of an alignment. */
namespace OutcomeCode
{
    constexpr std::int16_t none = 0;
    constexpr std::int16_t invalidRequest = 1;
    constexpr std::int16_t cannotOpen = 2;
    constexpr std::int16_t notWav = 3;
    constexpr std::int16_t unsupportedFormat = 4;
    constexpr std::int16_t unusableInput = 5;
    constexpr std::int16_t outputExists = 6;
    constexpr std::int16_t cannotWrite = 7;
    constexpr std::int16_t cancelled = 8;
    constexpr std::int16_t timeLimit = 9;
    constexpr std::int16_t busy = 10;
    constexpr std::int16_t internalFailure = 11;
} // namespace OutcomeCode

struct AlignOutcome
{
    OutcomeState state = OutcomeState::failed;
    std::int16_t code = 0;
    std::string message;
    std::uint64_t anchorCount = 0;
    std::string label;                              // first label of a Dub left unchanged, else empty
    std::vector<std::pair<double, double>> anchors; // (output, input) seconds of a rendered Dub
    std::string description;
};

/** Longest Guide or Dub the engine lines up: 8 minutes. */
inline constexpr double qualifiedMaximumSeconds = 480.0;

/** At most this many alignments run at once in the whole process. */
inline constexpr int maximumRunningAlignments = 4;

/** The outcome code of an engine failure code. */
std::int16_t outcome_code_for_fail (std::int32_t failCode);

/** Aligns the Dub to the Guide and renders it into the output path, or leaves it unchanged, or
    fails. Never throws: every failure is an outcome with a code and a message. The output file
    exists afterwards only when the outcome is aligned, and an existing file at the output path
    is never replaced. Any thread may call it. [worker thread] */
AlignOutcome align (const AlignRequest& request, const CancelToken* cancel, const EngineTestHooks* hooks);
} // namespace orvantide::align::engine
