#pragma once

#include "platform/ProcessFinder.h"

#include <map>
#include <memory>

namespace orvtest
{
/** A process list that a test writes: snapshot() gives `processes` (or fails when
    `snapshotFails`); hold() opens a process while it is listed, and a held process runs until
    the test ends it with `end`. */
class FakeProcessFinder final : public orvantide::platform::IProcessFinder
{
public:
    std::vector<orvantide::platform::ProcessEntry> processes;
    bool snapshotFails = false;
    int ownId = 100;
    int snapshotsTaken = 0;

    std::optional<std::vector<orvantide::platform::ProcessEntry>> snapshot() override
    {
        ++snapshotsTaken;
        if (snapshotFails)
            return std::nullopt;
        return processes;
    }

    std::unique_ptr<orvantide::platform::HeldProcess> hold (int processId) override
    {
        for (const auto& entry : processes)
            if (entry.id == processId)
                return std::make_unique<Held> (running[processId] = std::make_shared<bool> (true));
        return nullptr;
    }

    int currentProcessId() override { return ownId; }

    /** Lists one more process. */
    void add (int id, int parentId, const std::string& name)
    {
        auto& entry = processes.emplace_back();
        entry.id = id;
        entry.parentId = parentId;
        entry.executableName = name;
    }

    /** Ends a process: it leaves the list and its held handles report it gone. */
    void end (int processId)
    {
        std::erase_if (processes, [processId] (const auto& entry) { return entry.id == processId; });
        if (auto found = running.find (processId); found != running.end())
            *found->second = false;
    }

private:
    struct Held final : orvantide::platform::HeldProcess
    {
        explicit Held (std::shared_ptr<bool> flag)
            : runs (std::move (flag))
        {
        }
        bool stillRuns() override { return *runs; }
        std::shared_ptr<bool> runs;
    };

    std::map<int, std::shared_ptr<bool>> running;
};
} // namespace orvtest
