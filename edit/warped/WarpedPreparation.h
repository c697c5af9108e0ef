#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace orvantide::edit
{
/** The phases of one warped-clip preparation; the words go to Live and into the lock file. */
enum class WarpedPhase : int32_t
{
    idle = 0,
    consolidateDispatched = 1,
    copied = 2,
    undoAuthorized = 3,
    uncertain = 4
};

/** "idle", "consolidate-dispatched", "copied", "undo-authorized", "uncertain"; else "unknown". */
juce::String warpedPhaseName (WarpedPhase phase);

/** How another clip request may go on while a preparation exists. */
enum class WarpedDecision : int32_t
{
    proceed = 0,
    proceedAfterRelease = 1,
    refuseIncomplete = 2,
    refuseUncertain = 3,
    refuseBusy = 4,
    proceedOtherClipWhileLocked = 5
};

/** The decision's word ("proceed", "refuse-uncertain", ...), "unknown" for any other value. */
juce::String warpedDecisionName (WarpedDecision decision);

/** One finished transaction: "refused", "completed" or "human-restored". */
struct WarpedOutcome
{
    juce::String operationId;
    int64_t generation = 0;
    juce::String outcome;
};

struct WarpedBeginResult
{
    bool accepted = false;
    bool sameTransaction = false;
    bool finished = false;
    juce::String outcome;
    juce::String error;
};

/** The identity of the clip a lock is kept for (copied from the lock record). */
struct WarpedLockIdentity
{
    juce::String originalSourcePath;
    juce::String clipId;
    juce::String sessionId;
    juce::String projectPath;
    int32_t trackIndex = -1;
    bool hasStart = false;
    double startBeats = 0.0;
    double lengthBeats = 0.0;

    /** Whether the identity names one clip exactly enough to let others through. */
    bool isComplete() const;

    /** Whether the lock may cover a clip at that place; an incomplete lock, or unusable values,
        may cover anything. The project path is not consulted. */
    bool mayCoverClip (int32_t trackIndex, double startBeats, double lengthBeats) const;
};

/** The identity of the clip a bridge request is about. */
struct WarpedRequestIdentity
{
    juce::String clipId;
    juce::String sourcePath;
    juce::String sessionId;
    juce::String projectPath;
    int32_t trackIndex = -1;
    double startBeats = 0.0;
    double lengthBeats = 0.0;
};

/** A clip volume as Live writes it ("-3.5 dB"), as a linear gain. */
struct ParsedGain
{
    float gain = 1.0f;
    bool valid = false;
};

/** The transaction of one warped-clip preparation through Live's Consolidate: it admits one
    preparation at a time, names it by operation id and generation, accepts each step only in
    its phase and only for the current transaction, keeps the undo proof, and falls into
    "uncertain" whenever the program can no longer tell what Live did. Every operation takes the
    object's own lock, so the bridge request thread and the message thread may both call it. */
class WarpedPreparation
{
public:
    static constexpr std::size_t maxOutcomes = 32;

    WarpedBeginResult
    begin (const juce::String& operationId, const juce::String& requestId, int64_t generation);
    bool refuse (const juce::String& operationId, int64_t generation);
    bool recordCopy (const juce::String& operationId,
                     int64_t generation,
                     const juce::String& file,
                     juce::String& error);
    bool recordProof (const juce::String& operationId,
                      int64_t generation,
                      const juce::String& proof,
                      juce::String& error);
    bool authorizeUndo (const juce::String& operationId,
                        int64_t generation,
                        const juce::String& proof,
                        juce::String& error);
    bool authorizeRollback (const juce::String& operationId,
                            int64_t generation,
                            const juce::String& proof,
                            juce::String& error);
    bool recordDeferredCopy (const juce::String& operationId,
                             int64_t generation,
                             const juce::String& path,
                             juce::String& error);
    bool
    complete (const juce::String& operationId, int64_t generation, bool restoreVerified, juce::String& error);
    bool markInconclusive (const juce::String& operationId, int64_t generation, const juce::String& reason);
    bool enterUncertain (const juce::String& operationId, int64_t generation, const juce::String& reason);
    bool markHumanRestored();

    /** The proof validates and names this very transaction. */
    static bool checkUndoProof (const juce::String& proof,
                                const juce::String& operationId,
                                int64_t generation,
                                juce::String& error);

    bool isCurrent (const juce::String& operationId, int64_t generation) const;

    WarpedPhase phase() const;
    bool isActive() const;
    bool isUncertain() const;
    juce::String operationId() const;
    int64_t generation() const;
    juce::String lastReason() const;
    juce::String consolidatedSourcePath() const;
    bool copyDeferred() const;
    juce::String deferredCopyPath() const;
    juce::String hostProof() const;
    std::vector<WarpedOutcome> outcomes() const;

private:
    bool isStale (const juce::String& operationId, int64_t generation) const;

    /** One step of the current transaction, under the lock: refused (with the stale text when
        an error is asked for) unless it names the current transaction, else the step's verdict. */
    template <typename Step>
    bool transition (const juce::String& operationId, int64_t generation, juce::String* error, Step&& step);

    /** The step was authorised already: its own proof again is accepted, any other is refused
        with the mismatch text. [under the lock] */
    bool
    repeatsAuthorisation (const juce::String& proof, const char* mismatchText, juce::String& error) const;

    /** Undo is authorised with the proof retained from the host's observation, once it checks
        against this transaction; else refused, with the not-retained text when it is another.
        [under the lock] */
    bool authorizeWithRetainedProof (const juce::String& proof,
                                     const juce::String& operationId,
                                     int64_t generation,
                                     const char* notRetainedText,
                                     juce::String& error);

    /** A copy of one member, read under the lock. */
    template <typename Value>
    Value underLock (const Value& value) const
    {
        std::lock_guard<std::recursive_mutex> guard (lock);
        return value;
    }

    void clear();
    void recordOutcome (const juce::String& operationId, int64_t generation, const juce::String& outcome);

    mutable std::recursive_mutex lock;
    WarpedPhase currentPhase = WarpedPhase::idle;
    juce::String currentOperationId;
    int64_t currentGeneration = 0;
    juce::String deferredCopy;
    bool copyIsDeferred = false;
    juce::String consolidatedSource;
    juce::String proofText;
    juce::String reason;
    std::vector<WarpedOutcome> history;
};

/** How a request may go on while a preparation exists (or not). */
WarpedDecision warpedDecision (WarpedPhase phase,
                               const WarpedLockIdentity& lock,
                               const WarpedRequestIdentity& request,
                               const juce::File& sessionsFolder,
                               const juce::File& importedFolder);

/** Whether the current source is the locked original, or one of the program's own renders
    (edited-, committed-, reverted-) in the KIVO sessions folder or the Set's imported samples. */
bool sourceIsOriginalOrOwnRender (const juce::String& lockedPath,
                                  const juce::String& currentPath,
                                  const juce::File& sessionsFolder,
                                  const juce::File& importedFolder);

/** "-3,5 dB" (with a Unicode minus, a decimal comma) to a linear gain; within 0.005 dB of 0
    exactly 1; invalid without the dB suffix or outside -96 to 48 dB. */
ParsedGain parseDecibelText (const juce::String& text);

/** The text normalised as an absolute file path, forward slashes as back slashes. */
juce::String normalisedAbsolutePath (const juce::String& path);
} // namespace orvantide::edit
