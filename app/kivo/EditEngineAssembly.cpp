/*
 * Wires a ready edit engine to the rest of the program. One call builds the workflow, the two ways
 * of opening clips, the group commit and the align session, and keeps each in "made". The pieces
 * find each other through plain pointers and callbacks set here, so the workflow comes first and
 * the others are then hooked into it. The callbacks reach back through "this" into the
 * collaborators, so this object has to live as long as they can be called.
 */
#include "app/kivo/EditEngineAssembly.h"

#include "app/kivo/ClipsOpeningBinding.h"
#include "app/kivo/EditCommitCommands.h"

namespace orvantide::app
{
// Only stores the collaborators; nothing is built or connected until assemble() is given an
// engine.
EditEngineAssembly::EditEngineAssembly (Collaborators collaborators)
    : with (std::move (collaborators))
{
}

void EditEngineAssembly::assemble (edit::EditModule& engine, edit::EditEngineCore& pieces)
{
    // Has to run before the three steps after it: each gives the workflow a pointer to what it
    // built, and makeClipsOpening() also dereferences the workflow.
    makeWorkflow (engine, pieces);
    makeClipOpening (engine, pieces);
    makeClipsOpening (engine, pieces);
    makeGroupCommit (engine, pieces);
    made.alignSession = std::make_unique<edit::EngineAlignSession> (engine, pieces.fileLanes);
    // The one-clip path gets no object in "made": the command object works directly on the
    // engine's own commit, controller and file claims.
    with.editCommands.commitCommands().useOneClipCommit (pieces.oneClip, pieces.commit, pieces.claims);
    giveRecoveryRecordsTheMessageThread();
}

/** A closed session forgets the quit question, clears the bridge's KIVO flags and ends TELVA
    inside KIVO. */
void EditEngineAssembly::makeWorkflow (edit::EditModule& engine, edit::EditEngineCore& pieces)
{
    made.workflow = std::make_unique<edit::EditWorkflow> (engine,
                                                          pieces.commit,
                                                          with.clipHoldAnswers,
                                                          [this]
                                                          {
                                                              with.quitControl.forgetQuestion();
                                                              with.liveLink.bridge().setEditBridgeFlags (
                                                                  false, false, false);
                                                              with.editAlign.finishEditAlign();
                                                          });
}

ClipsOpeningCollaborators EditEngineAssembly::openingCollaborators (edit::EditModule& engine,
                                                                    edit::EditEngineCore& pieces) const
{
    // The list is filled by position, so its order must match the members of
    // ClipsOpeningCollaborators. Both openings are built from it and so share the same
    // collaborators.
    return { engine,        pieces.openings,         pieces.host,     with.sessionStore,
             with.tempoMap, with.integrationChoices, with.pluginScan, with.diagnostics,
             with.liveLink, with.editCommands,       with.editAlign,  with.panelHost };
}

/** A finished one-clip session forgets the quit question while the window lives. */
void EditEngineAssembly::makeClipOpening (edit::EditModule& engine, edit::EditEngineCore& pieces)
{
    made.clipOpening = app::makeClipOpening (openingCollaborators (engine, pieces),
                                             [this, alive = with.steps.aliveToken()]
                                             {
                                                 // The token is captured by value and tested before
                                                 // anything is read through "this", because the
                                                 // callback may come after the window has gone.
                                                 if (alive->load())
                                                     with.quitControl.forgetQuestion();
                                             });
    made.workflow->useClipOpening (made.clipOpening.get());
}

void EditEngineAssembly::makeClipsOpening (edit::EditModule& engine, edit::EditEngineCore& pieces)
{
    made.clipsOpening = app::makeClipsOpening (openingCollaborators (engine, pieces), *made.workflow);
    made.workflow->useClipsOpening (made.clipsOpening.get());
}

/** The audio of a group Apply goes under the engine's commit folder, per Set; the engine's
    group results are settled by the actions. */
void EditEngineAssembly::makeGroupCommit (edit::EditModule& engine, edit::EditEngineCore& pieces)
{
    // The history service and the plugin name are passed as functions, so they are looked up when
    // needed and not fixed at assembly.
    made.groupCommit = std::make_unique<edit::GroupCommitActions> (edit::GroupCommitActions::Services{
        engine,
        pieces.group,
        pieces.fileLanes,
        pieces.claims,
        with.sessionStore.editSessionsFolder(),
        engine.diagnosticsFolder(),
        [this] (const juce::String& line) { with.diagnostics.appendRuntimeLog (line); },
        [this, &engine] (const juce::String& setPath)
        {
            // The folder is chosen for each Set path asked about: a Set that is no saved ".als"
            // file, for example, gets "committed" under the engine's commit base.
            return EditCommitCommands::commitAudioFolder (setPath,
                                                          engine.commitBase().getChildFile ("committed"),
                                                          with.sessionStore.root(),
                                                          {},
                                                          "KIVO",
                                                          [this] (const juce::String& line)
                                                          { with.diagnostics.appendRuntimeLog (line); });
        },
        [this] { return &with.editCommands.clipHistoryService(); },
        &with.tempoMap,
        [&host = pieces.host] { return host.pluginName(); },
        &with.liveLink.script() });
    // The callback holds a plain pointer to the actions, so they must still exist whenever the
    // engine reports a group result.
    pieces.group.setGroupResultCallback (
        [actions = made.groupCommit.get()] (const auto& entries, bool isRevert)
        { actions->settleEditGroupEntries (entries, isRevert, {}); });
    made.workflow->useGroupActions (made.groupCommit.get());
}

void EditEngineAssembly::giveRecoveryRecordsTheMessageThread()
{
    // Gives the recovery records a way to post a step through the guarded steps, and one to
    // refresh the status text.
    with.editCommands.commitCommands().recoveryRecords().useMessageThread (
        [this] (std::function<void()> step) { with.steps.postStep (std::move (step)); },
        [this] { with.updateStatusText(); });
}
} // namespace orvantide::app
