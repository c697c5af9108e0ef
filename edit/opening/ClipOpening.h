#pragma once

#include "edit/opening/ClipOpeningServices.h"
#include "live/BridgeRecords.h"
#include "live/CommandResponse.h"

namespace orvantide::edit
{
/** "editSelectClip": checks the request, cuts the audible part of the clip into
    "prepared.wav" in the session's folder, opens it in the edit engine, waits until the
    editor settled, finishes the session and engages the Bridge. The checks and the copy run
    on the bridge's request thread; the engine is touched only inside message-thread steps. */
class ClipOpening final
{
public:
    /** What the opening asks of the program around it (the held-clip check and the several-clip
        notes stay empty). */
    using Services = ClipOpeningServices;

    static constexpr int openLimitMs = 90000;
    static constexpr int settleLimitMs = 15000;
    static constexpr int pollLimitMs = 5000;
    static constexpr int finishLimitMs = 90000;

    explicit ClipOpening (Services services);

    /** The whole reply of one "editSelectClip". [bridge request thread] */
    bridge::CommandResponse open (const bridge::CommandRequest& request);

    /** The linear gain of a clip volume text such as "-6.02 dB"; 1.0 for any other text. */
    static float gainFromDisplayText (const juce::String& text);

    /** Whether the clip is the Guide or the first Dub of that TELVA session: the same track,
        and a start within 0.05 beat or the same non-empty clip id (two clips without ids are
        never the same clip by id). True with the user text. */
    static bool clipIsAlignTake (const bridge::LiveSession& session,
                                 const juce::String& sessionId,
                                 int trackIndex,
                                 const juce::String& clipId,
                                 double startBeats,
                                 juce::String& textOut);

    /** The session's folder: sessions/edit/<session id>-<lifecycle id>-<request id>. */
    juce::File sessionFolderFor (const bridge::CommandRequest& request) const;

private:
    struct Prepared;

    bool prepare (const bridge::CommandRequest& request, Prepared& prepared, juce::String& error);
    bool runOpenSteps (const bridge::CommandRequest& request, const Prepared& prepared, juce::String& error);

    Services services;
};
} // namespace orvantide::edit
