#pragma once

#include "edit/EditLaneBank.h"

#include <juce_core/juce_core.h>

/** The KIVO edit engine: sessions over one or several clips, their editor window, and the Apply
    and Revert of their audio. The main window makes one (MainWindow::bindEditModule) and drives
    it; this outline holds no session and no editor. [message thread] */
class EditModule
{
public:
    EditModule();
    ~EditModule();

    /** Whether a KIVO session is open. */
    bool isSessionOpen() const;

    /** The Live lifecycle id of the open session; empty when none is open. */
    juce::String sessionLifecycleId() const;

    /** Whether the KIVO editor window is open. */
    bool isEditorOpen() const;

    /** Stops following Live and the editor. */
    void disengage();

    /** Closes the KIVO session, if one is open. */
    void closeSession();

    /** Some clip of the session has edits that were not applied. */
    bool hasPendingClip() const;

    /** Makes every track play its edit (true) or its original audio (false). */
    void setEditedAudible (bool audible);

    /** Writes all 8 lane regions back to idle, so Bridges that still map a region of an earlier
        run play their original audio. Run when the main window binds the engine. */
    void resetBridgeRegions();

    /** At shutdown: stops the lane renderers, then gives every open lane an idle, unengaged
        header of another generation. */
    void releaseRuntime();

    /** The lanes of the session and their renderers. */
    orvantide::edit::EditLaneBank& laneBank() noexcept { return lanes; }

private:
    orvantide::edit::EditLaneBank lanes;

    /** The generation the current session's lanes were started with. */
    std::uint64_t sessionGeneration = 0;
};
