#pragma once

#include "ara/EditorBar.h"
#include "edit/commit/EditCommitController.h"

#include <cstdint>
#include <vector>

namespace orvantide::edit
{
/** What the KIVO edit engine knows when the editor window's bar asks for its state; the engine
    gathers it under its lock, and editorBarStateFor turns it into what the bar shows. */
struct EditBarFacts
{
    bool sessionOpen = false;
    bool listeningToOriginal = false;
    bool multiClip = false;

    // The single clip.
    juce::String trackName;
    juce::String clipName;
    /** Where the single clip's Apply or Revert stands. */
    EditCommitController::Phase commitPhase = EditCommitController::Phase::idle;
    bool revertRunning = false;
    /** The editor reported a change since the last verified Apply. */
    bool changedSinceApply = true;

    // Several clips.
    struct Track
    {
        juce::String name;
        std::vector<juce::String> clipNames;
        /** Clips the Apply check found unchanged. */
        int unchangedClips = 0;
    };
    std::vector<Track> tracks;
    /** The Apply of several clips renders one window over all of them. */
    bool windowRenderOption = false;
    bool groupRunning = false;
    bool groupIsRevert = false;
    /** The kept summary of the last group says every clip was applied. */
    bool groupAllApplied = false;
};

/** The bar's state for the facts: its apply field carries the apply state (1 applying,
    2 reverting, 3 applied, 4 nothing to apply or no session) and 0 with Apply enabled means
    ready to apply. Playing and looping stay false: the ARA host fills them from Live. */
ara::EditorBarState editorBarStateFor (const EditBarFacts& facts);
} // namespace orvantide::edit
