#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace orvantide::align::engine
{
/** A failure inside the built-in alignment engine: a numbered code and a lower-case message.

    Codes: 2 invalid request, 3 an input cannot be opened, 4 an input is not a readable WAV file
    or is cut short, 5 an input's format is not supported, 6 an input cannot be used, 7 the
    output cannot be written, 9 an internal check failed. Only the engine entry catches it and
    turns it into an outcome; the message travels there unchanged.
*/
class Fail : public std::exception
{
public:
    Fail (std::int32_t failureCode, std::string failureMessage)
        : code (failureCode)
        , message (std::move (failureMessage))
    {
    }

    const char* what() const noexcept override { return message.c_str(); }

    std::int32_t code;
    std::string message;
};

namespace contract_detail
{
    /** Thrown by the checkpoint when an alignment must stop: 8 cancelled, 9 time limit reached. */
    class Stopped : public std::exception
    {
    public:
        explicit Stopped (std::int16_t stopCode)
            : code (stopCode)
        {
        }

        const char* what() const noexcept override { return code == 8 ? "cancelled" : "time limit reached"; }

        std::int16_t code;
    };
} // namespace contract_detail

/** The progress points of one alignment, reported through the stage callback. */
enum class Stage : std::int32_t
{
    guideAnalysed = 0,
    dubAnalysed = 1,
    pathFound = 2,
    confidenceReady = 3,
    warpMapValidated = 4,
    dubRendered = 5
};

/** Called by the alignment stages at each progress point; may be empty. */
using StageCallback = std::function<void (Stage)>;

/** The checkpoint of the alignment running on this thread, or null when none runs.

    Long loops of the engine call it through runCheckpoint(); it returns normally or throws
    contract_detail::Stopped. Each thread has its own, so parallel alignments never see each
    other's cancel token or deadline. The thread's value lives in EngineFailure.cpp and is
    reached only through these two functions: gcc's null check of another file's thread-local
    variable reads flags that the linker's rewrite of the access no longer sets, so an
    UndefinedBehaviorSanitizer build would report every use of it as a null pointer.
*/
const std::function<void()>* currentCheckpoint() noexcept;

/** Makes the checkpoint this thread's current one; gives back the one it replaces. */
const std::function<void()>* exchangeCurrentCheckpoint (const std::function<void()>* checkpoint) noexcept;

/** Runs this thread's current checkpoint when one is installed. */
inline void runCheckpoint()
{
    const auto* checkpoint = currentCheckpoint();

    if (checkpoint != nullptr && *checkpoint)
        (*checkpoint)();
}

/** Installs a checkpoint for this thread for the life of the object and puts the previous
    one back on every way out (normal return or exception).
*/
class ScopedCheckpoint
{
public:
    explicit ScopedCheckpoint (const std::function<void()>* checkpoint)
        : previous (exchangeCurrentCheckpoint (checkpoint))
    {
    }

    ~ScopedCheckpoint() { exchangeCurrentCheckpoint (previous); }

    ScopedCheckpoint (const ScopedCheckpoint&) = delete;
    ScopedCheckpoint& operator= (const ScopedCheckpoint&) = delete;

private:
    const std::function<void()>* previous;
};

/** Reports a stage when the callback is set. */
inline void reportStage (const StageCallback& callback, Stage stage)
{
    if (callback)
        callback (stage);
}
} // namespace orvantide::align::engine
