#pragma once

#include "records/ClipHistoryStore.h"
#include "records/EditRecoveryStore.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvantide::app
{
/** What a release of held KIVO clips must wait for. */
struct ReleaseFacts
{
    bool alignBusy = false;          // the TELVA operation gate is not idle
    bool replacementPending = false; // TELVA waits for Live's replacement result
    bool alignFinalizing = false;    // TELVA is settling Live's answer
    bool warpedActive = false;       // a warped-clip preparation is under way
    bool warpedUncertain = false;    // ... and it is in its uncertain phase
    bool editCommitRunning = false;  // the KIVO commit controller is between start and check
};

/** Why a release must wait, or empty when it may run now. */
juce::String releaseRefusal (const ReleaseFacts& facts);

/** The list of the question "Clear unfinished changes?": "\n- " and one line per open item,
    or the unrecorded result when nothing is open. */
juce::String heldClipsListText (const std::vector<records::HeldRecord>& records, bool resultNotRecorded);

/** The user's way out of KIVO records that never finished: moves them, undeleted, to a
    time-stamped folder of the KIVO journal and marks their history steps not applied. The KIVO
    side's state is reached through the owner. [message thread] */
class HeldClipRelease final
{
public:
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual ReleaseFacts releaseFacts() = 0;
        virtual void appendRuntimeLog (const juce::String& text) = 0;
        /** A KIVO result could not be recorded in this run / forget that. */
        virtual bool editResultNotRecorded() = 0;
        /** After a release: the warped preparation's restored clip, the engine's commit state and
            the last finished KIVO operation are forgotten. */
        virtual void afterEditHoldsReleased() = 0;
    };

    HeldClipRelease (Owner& owner, juce::File journalFolder, juce::File historyFolder);

    /** Releases every open record; on success the text to show, else the reason. */
    bool releaseEditHolds (juce::String& textOut);

    const juce::File& getJournalFolder() const { return journalFolder; }

private:
    /** Marks not applied every pending or uncertain history step of a KIVO edit, or placed where
        a released record's clip starts; a failure only goes to the runtime log. */
    void markPendingStepsNotApplied (const std::vector<records::HeldRecord>& released);

    Owner& owner;
    const juce::File journalFolder, historyFolder;
    std::unique_ptr<records::ClipHistoryStore> clipHistoryStore;
};
} // namespace orvantide::app
