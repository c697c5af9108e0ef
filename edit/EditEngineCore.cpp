#include "edit/EditEngineCore.h"

#include "edit/filelanes/FileLaneClipRender.h"
#include "records/AudioFileHelpers.h"
#include "records/SessionStore.h"
#include "shared/EditLaneRegion.h"

namespace orvantide::edit
{
namespace
{
    /** Where the engine notes the files it makes for Live: beside the KIVO recovery journal of
        its data folder; none without a data folder. */
    juce::File claimNotesFolderOf (const juce::File& dataFolder)
    {
        return dataFolder == juce::File()
                   ? juce::File()
                   : FileClaims::notesFolderOf (records::SessionStore (dataFolder).editSessionsFolder());
    }

    juce::File editorsReportingFileOf (const juce::File& dataFolder)
    {
        return dataFolder == juce::File() ? juce::File()
                                          : dataFolder.getChildFile ("editors-reporting-changes.txt");
    }
} // namespace

EditEngineCore::EditEngineCore (records::SharedTempoMap& tempoMapToUse, juce::File dataFolderToUse)
    : factorySource (std::make_unique<plugins::Vst3AraFactorySource>())
    , hostOwner (std::make_unique<ara::EditAraHost> (tempoMapToUse,
                                                     records::sharedAudioFormatManager(),
                                                     *factorySource))
    , tempoMap (tempoMapToUse)
    , dataFolder (std::move (dataFolderToUse))
    , logs (dataFolder)
    , host (*hostOwner)
    , claims (claimNotesFolderOf (dataFolder))
    , changes (editorsReportingFileOf (dataFolder))
    , editor (lock, host, session, lanes, watch, engagement, commit, unapplied, logs, statusSink, alive)
    , engagement (lock, lanes, session, watch, commit, fileLaneSet, [this] { editor.refreshBar(); })
    , group (lock,
             host,
             session,
             lanes,
             claims,
             logs,
             engagement,
             changes,
             &renderGroupClipFromFileLane,
             statusSink,
             alive)
    , sessionLanes (lock,
                    lanes,
                    session,
                    watch,
                    host,
                    engagement,
                    commit,
                    group,
                    editorStuck,
                    logs.diagnosticsFolder(),
                    statusSink)
    , oneClip (lock, session, host, lanes, engagement, changes, commit, claims, logs, editorStuck, editor)
    , openings ({ .tempoMap = tempoMap,
                  .lock = lock,
                  .session = session,
                  .lanes = lanes,
                  .watch = watch,
                  .host = host,
                  .engagement = engagement,
                  .changes = changes,
                  .commit = commit,
                  .fileLaneSet = fileLaneSet,
                  .editorStuck = editorStuck,
                  .logs = logs,
                  .folders = folders,
                  .sessionLanes = sessionLanes,
                  .editor = editor,
                  .group = group,
                  .status = statusSink })
    , fileLanes (lock, session, lanes, watch, engagement, fileLaneSet, sessionLanes, openings, statusSink)
{
    lanes.setBaseName (orvantide::shared::laneRegionBaseName);

    // What a run that ended early made for Live and never recorded goes before anything new is
    // claimed: Live never received it.
    if (dataFolder != juce::File())
        for (const auto& removed : FileClaims::removeUnrecorded (
                 claimNotesFolderOf (dataFolder), records::SessionStore (dataFolder).editSessionsFolder()))
            logs.appendApplyLog ("removed " + removed.getFullPathName()
                                 + ": made for an Apply or Revert that never reached Live");
}

EditEngineCore::~EditEngineCore()
{
    alive->store (false);
    editor.setTransportRequestCallback (nullptr);
    statusCallback = nullptr;
    openings.closeSession();
    watch.closeStatusRegion();

    // A render that outlived its limit was asked to stop at its next block: the host, the tempo
    // map and the formats it reads stay until it has ended. One that does not come back is
    // inside the plug-in for good: the host, its module and the factory source stay as they
    // are until the process ends.
    if (! oneClip.waitForAbandonedRender (RenderWorker::abandonedEndLimitMs))
    {
        auto* stuck = hostOwner.release();
        auto* source = factorySource.release();
        juce::ignoreUnused (stuck, source);
    }
}

void EditEngineCore::setStatusCallback (StatusSink callback) { statusCallback = std::move (callback); }

void EditEngineCore::status (const juce::String& text) const
{
    if (statusCallback != nullptr)
        statusCallback (text);
}
} // namespace orvantide::edit
