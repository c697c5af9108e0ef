#pragma once

#include "align/AlignRun.h"
#include "align/IAlignWorkflow.h"
#include "align/engine/BuiltInAlignAdapter.h"
#include "edit/IEditWorkflow.h"
#include "live/IScriptLink.h"
#include "live/LiveScriptLink.h"
#include "plugins/IAraEditorSearch.h"
#include "plugins/IPluginDiscovery.h"
#include "records/AlignOperationGate.h"
#include "records/SharedTempoMap.h"
#include "records/SessionStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvantide::app
{
/** What serves the KIVO workflow, the TELVA workflow and the script's commands: the program's
    own (owner empty), or one object that serves all three (a test's fake, which answers the
    Apply and Revert of one clip itself and is kept alive through owner). */
struct LiveWorkflowSet
{
    std::shared_ptr<void> owner;
    edit::IEditWorkflow* edit = nullptr;
    align::IAlignWorkflow* align = nullptr;
    live::IScriptLink* script = nullptr;

    template <typename Workflows>
    static LiveWorkflowSet of (std::shared_ptr<Workflows> workflows)
    {
        auto* raw = workflows.get();
        return { std::move (workflows), raw, raw, raw };
    }
};

/** What a test of the whole program hands the main window at construction in place of the
    program's own services. Each part left empty is the real one; the program leaves them all
    empty. */
struct MainWindowStandIns
{
    /** The installed plug-ins and ARA editors the plug-in scan reads (both, or neither). */
    plugins::IPluginDiscovery* discovery = nullptr;
    plugins::IAraEditorSearch* editorSearch = nullptr;

    /** The script link's waits and its watch interval. */
    std::optional<live::LiveScriptLink::Limits> scriptLimits;

    /** How long KIVO waits for Live to make its bridges. */
    std::optional<int> bridgesLimitMs;

    /** The names KIVO's lanes and its preview are shared under, so that a test's own Bridges
        find them and no two test runs share one: the lanes' base name (each lane's region is
        named from it) and the preview's object name. */
    struct LaneNames
    {
        std::string base;
        std::string preview;
    };
    std::optional<LaneNames> laneNames;

    /** The Live Set's tempo map, shared with the test that plants or reads it. */
    std::shared_ptr<records::SharedTempoMap> tempoMap;

    /** The built-in engine's call of the TELVA runs inside a KIVO session. */
    align::BuiltInAlignAdapter::EngineCall editAlignEngineCall;

    /** The awaited replacement's watchdog minute and its result wait. */
    struct ReplacementWaits
    {
        int watchdogUnitMs = 0;
        int resultWaitMs = 0;
    };
    std::optional<ReplacementWaits> replacementWaits;

    /** What the program's own workflows are given: the data root, TELVA's operation gate and
        TELVA's run state. */
    struct WorkflowParts
    {
        const records::SessionStore& store;
        records::AlignOperationGate& gate;
        align::AlignRun& run;
    };

    /** Makes the workflows and script commands from what the program's own workflows are given. */
    std::function<LiveWorkflowSet (const WorkflowParts&)> workflows;
};
} // namespace orvantide::app
