#pragma once

#include "edit/commit/EditorsReportingChanges.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace orvantide::edit
{
/** Whether the editor changed the session since its last verified Apply, told by the editor's
    count of analysis starts (an editor analyses again what it changes): the count at an Apply's
    start is kept once Live verifies that Apply, and a count that moved on since means changes.
    An editor that never reported an analysis start cannot tell, so its session always counts as
    changed; which editors do report is kept across runs (EditorsReportingChanges). [any thread] */
class ChangesSinceApply
{
public:
    /** The file of the editors that report changes; none keeps the set in memory only. */
    explicit ChangesSinceApply (juce::File editorsReportingFile);

    /** A new session: no Apply started or verified yet. */
    void forget() noexcept;

    /** An Apply starts while the editor's count stands at starts. */
    void noteApplyStarted (std::uint64_t starts) noexcept { atApplyStart = starts; }

    /** Live verified the Apply last started. */
    void noteApplyVerified() noexcept { atVerifiedApply = atApplyStart.load(); }

    /** The editor of that file, whose count stands at starts now, changed something since the
        last verified Apply (or cannot tell). Takes the set's own lock: call it without the
        engine's. */
    bool changedSinceApply (std::uint64_t starts, const juce::String& editorFile);

private:
    std::atomic<std::uint64_t> atVerifiedApply{ 0 };
    std::atomic<std::uint64_t> atApplyStart{ 0 };
    EditorsReportingChanges editorsReporting;
};
} // namespace orvantide::edit
