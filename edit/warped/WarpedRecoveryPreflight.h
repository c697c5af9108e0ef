#pragma once

#include "edit/warped/WarpedPreparationLock.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace orvantide::edit
{
/** The answer to Live's side asking whether it may let the user work on a clip while a warped
    preparation may be unresolved. */
struct WarpedPreflightAnswer
{
    WarpedDecision decision = WarpedDecision::proceed;
    bool ok = false;
    juce::String state;
    juce::String error;
    juce::String message;
    bool warpedUncertain = false;
    bool warpedMutationDispatched = false;
    juce::String warpedPhase;
    bool hasLockPlace = false; // uncertain with a start: the three lock values below are sent
    juce::String lockClipName;
    int32_t lockTrackIndex = -1;
    double lockStartBeats = 0.0;

    /** The warped checks let the clip through: the caller still applies its common refusals
        (TELVA under way, TELVA recovery uncertain, the clip held), which replace ok and error. */
    bool commonRefusalsApply = false;
};

/** Decides the preflight for a request clip whose current source is its "filePath" (the
    request's "warpedSourcePath" is not consulted). A restored locked clip is released here, which
    ends the preparation and deletes its lock. logStep receives the preparation log's steps
    ("preflight-refused", "preflight-released", "human-restored") with their details. */
WarpedPreflightAnswer
warpedRecoveryPreflight (WarpedPreparation& transaction,
                         WarpedPreparationLock& lock,
                         const WarpedClipRequest& request,
                         const std::function<void (const juce::String&, const juce::String&)>& logStep);
} // namespace orvantide::edit
