/*
 * Holds the process-wide creation hook and turns a failed outcome into words that name the path.
 */
#include "platform/NewFile.h"

#include <atomic>

namespace orvantide::platform
{
namespace
{
    // Atomic because files may be created on any thread.
    std::atomic<NewFileCreatedHook> createdHook{ nullptr };
} // namespace

void setNewFileCreatedHookForTesting (NewFileCreatedHook hook) { createdHook.store (hook); }

void noteNewFileCreated (const std::string& utf8Path)
{
    // Loaded once, so the pointer tested is the pointer called.
    if (const auto hook = createdHook.load())
        hook (utf8Path);
}

std::string describeNewFileFailure (NewFileOutcome outcome, const std::string& utf8Path)
{
    if (outcome == NewFileOutcome::pathTaken)
        return "something is already at " + utf8Path + " (a file or a link); it was left as it was";
    return "cannot create " + utf8Path;
}
} // namespace orvantide::platform
