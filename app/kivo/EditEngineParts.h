#pragma once

#include "app/kivo/SessionEditorChoice.h"
#include "edit/opening/ClipOpening.h"
#include "edit/opening/ClipsOpening.h"
#include "edit/EditWorkflow.h"
#include "edit/filelanes/EngineAlignSession.h"
#include "edit/groupcommit/GroupCommitActions.h"

#include <memory>

namespace orvantide::app
{
/** What Live's KIVO requests reach beside the edit engine itself: the engine's workflow, the
    one-clip and several-clip openings, the group Apply and Revert, the Set's editor choice and
    the engine as TELVA's session. Made together by the engine assembly (EditEngineAssembly)
    once the engine exists, and gone with it. [message thread] */
struct EditEngineParts
{
    // In this order so that each goes before what it was given (the last declared goes first).
    std::unique_ptr<edit::ClipOpening> clipOpening;
    std::unique_ptr<edit::ClipsOpening> clipsOpening;
    std::unique_ptr<edit::EngineAlignSession> alignSession;
    std::unique_ptr<edit::EditWorkflow> workflow;
    std::unique_ptr<SessionEditorChoice> editorChoice;
    std::unique_ptr<edit::GroupCommitActions> groupCommit;
};
} // namespace orvantide::app
