#pragma once

#include "edit/commit/EditCommitController.h"
#include "edit/EditSessionTypes.h"

namespace orvantide::edit
{
/** Writes a file-lane clip's span of its aligned file as the group Apply's render: the file
    must exist at the request's rate (within 0.5 Hz) and begin no later than the clip; the output
    is a new 32-bit WAV at the request's rate. False, with no output left, on any failure.
    [message thread, under the engine's lock] */
bool renderGroupClipFromFileLane (const SessionClip& clip,
                                  const EditCommitController::RenderRequest& request);
} // namespace orvantide::edit
