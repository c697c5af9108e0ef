/*
 * Runs the state machine of one warped-clip preparation and decides whether another clip request
 * may go on beside it. The usual path is begin, recordCopy and recordProof in either order,
 * authorizeUndo, recordDeferredCopy and complete; authorizeRollback can also authorise from the
 * dispatched phase, before a copy is recorded. Steps that name a transaction compare its operation
 * id and generation with the stored pair under the object's lock, so a late call for an earlier
 * transaction changes nothing. Finished transactions leave an entry in a short history, which
 * begin consults to recognise a repeated request. The free functions hold no state: they compare
 * lock and request identities, normalise paths and parse gain text.
 */
#include "edit/warped/WarpedPreparation.h"

#include "edit/warped/ConsolidateUndoProof.h"
#include "messages/FormatMessage.h"

#include <cmath>

using namespace orvantide::messages;

namespace orvantide::edit
{
namespace
{
    const char* const staleText = "Warped KIVO preparation response is stale.";
    // Both tolerances are in beats. The first shrinks overlaps so that clips which merely touch do
    // not collide; the second is how far a restored clip may sit from its recorded start.
    constexpr double overlapTolerance = 0.001;
    constexpr double restoredStartTolerance = 0.05;

    juce::String lockThisClipText() { return formatMessage ("lock-this-clip"); }

    /** The overlap rule of a lock and a request on the same track. */
    bool rangesOverlap (double lockStart, double lockLength, double requestStart, double requestLength)
    {
        // A negative length counts as zero, which reduces the request to a single point.
        const double requestEnd = requestStart + std::max (requestLength, 0.0);

        // With a known lock length both ranges must reach past each other's start by more than the
        // tolerance. A lock on beats 8 to 12 does not meet a request starting at 12, because
        // 11.999 > 12 is false, but it does meet one starting at 11.
        if (std::isfinite (lockLength) && lockLength > 0.0)
            return lockStart + lockLength - overlapTolerance > requestStart
                   && requestEnd - overlapTolerance > lockStart;

        // Without a usable lock length only the lock's start can be tested, and it must lie inside
        // the request. For a request on beats 4 to 8, a lock starting at 4 overlaps and one
        // starting at 8 does not, as 7.999 > 8 is false.
        return lockStart >= requestStart - overlapTolerance && requestEnd - overlapTolerance > lockStart;
    }

    bool requestIsIncomplete (const WarpedRequestIdentity& request)
    {
        // A clip id of "0" counts as no clip. The finite checks are needed beside the length check
        // because NaN <= 0.0 is false and would otherwise pass. The project path is not required
        // here; sameProject deals with its absence.
        return request.clipId.isEmpty() || request.clipId == "0" || request.sourcePath.isEmpty()
               || request.sessionId.isEmpty() || request.trackIndex < 0
               || ! std::isfinite (request.startBeats) || ! std::isfinite (request.lengthBeats)
               || request.lengthBeats <= 0.0;
    }

    bool sameProject (const juce::String& lockProject, const juce::String& requestProject)
    {
        // A lock that recorded no project matches any request, whereas a lock with a project needs
        // a request that names the same one.
        if (lockProject.isEmpty())
            return true;
        return requestProject.isNotEmpty()
               && normalisedAbsolutePath (lockProject) == normalisedAbsolutePath (requestProject);
    }

    bool isOwnRenderName (const juce::String& fileName)
    {
        const auto lower = fileName.toLowerCase();
        return lower.startsWith ("edited-") || lower.startsWith ("committed-")
               || lower.startsWith ("reverted-");
    }
} // namespace

juce::String warpedPhaseName (WarpedPhase phase)
{
    switch (phase)
    {
        case WarpedPhase::idle:
            return "idle";
        case WarpedPhase::consolidateDispatched:
            return "consolidate-dispatched";
        case WarpedPhase::copied:
            return "copied";
        case WarpedPhase::undoAuthorized:
            return "undo-authorized";
        case WarpedPhase::uncertain:
            return "uncertain";
    }
    // Reached only by a number cast to the enum that matches none of its values.
    return "unknown";
}

juce::String warpedDecisionName (WarpedDecision decision)
{
    switch (decision)
    {
        case WarpedDecision::proceed:
            return "proceed";
        case WarpedDecision::proceedAfterRelease:
            return "proceed-after-release";
        case WarpedDecision::refuseIncomplete:
            return "refuse-incomplete";
        case WarpedDecision::refuseUncertain:
            return "refuse-uncertain";
        case WarpedDecision::refuseBusy:
            return "refuse-busy";
        case WarpedDecision::proceedOtherClipWhileLocked:
            return "proceed-other-clip-while-locked";
    }
    return "unknown";
}

bool WarpedLockIdentity::isComplete() const
{
    // The length is not demanded, because rangesOverlap has its own rule for a lock whose length
    // is unknown.
    return originalSourcePath.isNotEmpty() && clipId.isNotEmpty() && sessionId.isNotEmpty() && trackIndex >= 0
           && hasStart && std::isfinite (startBeats);
}

bool WarpedLockIdentity::mayCoverClip (int32_t askedTrack, double askedStart, double askedLength) const
{
    // Doubt counts as covered, so a caller that cannot place its clip is held back rather than let
    // through.
    if (! isComplete() || askedTrack < 0 || ! std::isfinite (askedStart) || ! std::isfinite (askedLength))
        return true;

    if (askedTrack != trackIndex)
        return false;

    return rangesOverlap (startBeats, lengthBeats, askedStart, askedLength);
}

juce::String normalisedAbsolutePath (const juce::String& path)
{
    auto text = path.trim();

    // A relative path stays as text, since juce::File expects an absolute one and the result must
    // not depend on the working directory.
    if (juce::File::isAbsolutePath (text))
        text = juce::File (text).getFullPathName();

    // Done last so that both spellings compare equal: "C:/a/b.wav" and "C:\a\b.wav" give the same
    // text. Letter case is kept, so comparisons of the result are case-sensitive.
    return text.replaceCharacter ('/', '\\');
}

bool sourceIsOriginalOrOwnRender (const juce::String& lockedPath,
                                  const juce::String& currentPath,
                                  const juce::File& sessionsFolder,
                                  const juce::File& importedFolder)
{
    if (lockedPath.isEmpty() || currentPath.isEmpty())
        return false;

    if (normalisedAbsolutePath (lockedPath) == normalisedAbsolutePath (currentPath))
        return true;

    // Without a sessions folder only the exact original is accepted, even when an imported folder
    // is given.
    if (sessionsFolder == juce::File() || ! juce::File::isAbsolutePath (currentPath))
        return false;

    const juce::File current (currentPath);
    // The file must lie directly in the imported folder, while the sessions folder below accepts
    // any depth. In both places the file name must also carry one of the render prefixes, so other
    // audio stored there does not pass as the locked clip.
    const bool inImported =
        importedFolder != juce::File()
        && current.getParentDirectory().getFullPathName().equalsIgnoreCase (importedFolder.getFullPathName());

    if (inImported || current.isAChildOf (sessionsFolder))
        return isOwnRenderName (current.getFileName());

    return false;
}

// The tests run from the most general to the most specific, and their order matters. An incomplete
// request is refused even when idle, and a running preparation blocks every clip. Only the
// uncertain phase compares identities, because there one clip is in doubt and others may still be
// let through.
WarpedDecision warpedDecision (WarpedPhase phase,
                               const WarpedLockIdentity& lock,
                               const WarpedRequestIdentity& request,
                               const juce::File& sessionsFolder,
                               const juce::File& importedFolder)
{
    if (requestIsIncomplete (request))
        return WarpedDecision::refuseIncomplete;

    if (phase == WarpedPhase::idle)
        return WarpedDecision::proceed;

    if (phase != WarpedPhase::uncertain)
        return WarpedDecision::refuseBusy;

    // The original clip counts as back when source, clip, project, session, track and start all
    // agree. With a recorded start of 16.0, a request at 16.04 passes and one at 16.06 does not.
    // This must come before the overlap test, since a restored clip overlaps its own lock and
    // would otherwise be refused.
    const bool restored = sourceIsOriginalOrOwnRender (
                              lock.originalSourcePath, request.sourcePath, sessionsFolder, importedFolder)
                          && lock.clipId.isNotEmpty() && lock.clipId == request.clipId
                          && sameProject (lock.projectPath, request.projectPath)
                          && lock.sessionId.isNotEmpty() && lock.sessionId == request.sessionId
                          && lock.trackIndex >= 0 && lock.trackIndex == request.trackIndex && lock.hasStart
                          && std::isfinite (lock.startBeats) && std::isfinite (request.startBeats)
                          && std::abs (lock.startBeats - request.startBeats) <= restoredStartTolerance;

    if (restored)
        return WarpedDecision::proceedAfterRelease;

    // A lock that cannot be placed on a track could concern this clip too, so nothing is let past
    // it.
    if (! lock.isComplete())
        return WarpedDecision::refuseUncertain;

    if (request.trackIndex == lock.trackIndex
        && rangesOverlap (lock.startBeats, lock.lengthBeats, request.startBeats, request.lengthBeats))
        return WarpedDecision::refuseUncertain;

    return WarpedDecision::proceedOtherClipWhileLocked;
}

ParsedGain parseDecibelText (const juce::String& input)
{
    ParsedGain parsed;
    // The Unicode minus sign becomes an ASCII hyphen, which strtod can read.
    auto text = input.replace (juce::String::charToString ((juce::juce_wchar) 0x2212), "-").trim();

    if (! text.endsWithIgnoreCase ("dB"))
        return parsed;

    text = text.dropLastCharacters (2).trim();

    // A comma is taken as the decimal mark only when there is no point: "-3,5" becomes "-3.5", but
    // "1,234.5" keeps its comma and is rejected by the character check below.
    if (! text.containsChar ('.'))
        text = text.replaceCharacter (',', '.');

    // The character list also keeps out words strtod would accept, so "-inf dB" is invalid. At
    // least one digit is needed, as a lone sign would be read as 0.
    if (text.isEmpty() || ! text.containsOnly ("-+.0123456789") || ! text.containsAnyOf ("0123456789"))
        return parsed;

    const double d = std::strtod (text.toRawUTF8(), nullptr);

    if (! std::isfinite (d) || d > 48.0 || d < -96.0)
        return parsed;

    // Amplitude gain is 10^(dB/20), so -6 dB gives about 0.501. Values within 0.005 dB of zero
    // give exactly 1, which lets callers compare with unity without rounding noise.
    parsed.gain = std::abs (d) <= 0.005 ? 1.0f : (float) std::pow (10.0, d / 20.0);
    parsed.valid = true;
    return parsed;
}

// Takes no lock itself, so callers must hold it. While idle the stored pair is an empty id and 0,
// so a real pair is stale then, but an empty id with generation 0 is not; callers that could be
// reached that way test for idle as well.
bool WarpedPreparation::isStale (const juce::String& operationId, int64_t generation) const
{
    return operationId != currentOperationId || generation != currentGeneration;
}

// Returns to idle and forgets the transaction, but keeps the history so that begin can still
// recognise it. Callers that record an outcome afterwards need the id and generation from
// somewhere other than these members.
void WarpedPreparation::clear()
{
    currentPhase = WarpedPhase::idle;
    currentOperationId.clear();
    currentGeneration = 0;
    deferredCopy.clear();
    copyIsDeferred = false;
    consolidatedSource.clear();
    proofText.clear();
    reason.clear();
}

void WarpedPreparation::recordOutcome (const juce::String& operationId,
                                       int64_t generation,
                                       const juce::String& outcome)
{
    // One entry is kept per transaction: a second outcome for the same pair overwrites the first
    // in place, without moving it to the end.
    for (auto& entry : history)
    {
        if (entry.operationId == operationId && entry.generation == generation)
        {
            entry.outcome = outcome;
            return;
        }
    }

    history.push_back ({ operationId, generation, outcome });

    // Entries stand oldest first, so the 33rd pushes out the first. A pair dropped this way is no
    // longer known to begin and would start as new.
    if (history.size() > maxOutcomes)
        history.erase (history.begin());
}

WarpedBeginResult
WarpedPreparation::begin (const juce::String& operationId, const juce::String& requestId, int64_t generation)
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    WarpedBeginResult result;

    // The request id is only checked for presence; it is not stored and plays no part in matching.
    if (operationId.isEmpty() || requestId.isEmpty() || generation < 1)
    {
        result.error = "Warped KIVO preparation requires an operation, request, and generation.";
        return result;
    }

    if (currentPhase == WarpedPhase::idle)
    {
        // A repeated request for a finished transaction gets its outcome and starts nothing, so
        // Consolidate is not dispatched twice for it. Callers must look at finished as well as
        // accepted, because both are true here.
        for (auto it = history.rbegin(); it != history.rend(); ++it)
        {
            if (it->operationId == operationId && it->generation == generation)
            {
                result.accepted = result.sameTransaction = result.finished = true;
                result.outcome = it->outcome;
                return result;
            }
        }

        clear();
        currentPhase = WarpedPhase::consolidateDispatched;
        currentOperationId = operationId;
        currentGeneration = generation;
        result.accepted = true;
        return result;
    }

    // The running transaction may be begun again in any phase, uncertain included. The phase stays
    // as it is, and sameTransaction tells the caller that this is a repeat.
    if (! isStale (operationId, generation))
    {
        result.accepted = result.sameTransaction = true;
        return result;
    }

    result.error =
        currentPhase == WarpedPhase::uncertain
            ? lockThisClipText()
            : juce::String ("Finish the current warped KIVO preparation before starting another one.");
    return result;
}

// Holds the lock across both the identity check and the step, so no other thread can change the
// phase between them. The steps therefore use the members directly and must set their own error
// text when they refuse.
template <typename Step>
bool WarpedPreparation::transition (const juce::String& operationId,
                                    int64_t generation,
                                    juce::String* error,
                                    Step&& step)
{
    std::lock_guard<std::recursive_mutex> guard (lock);

    if (isStale (operationId, generation))
    {
        if (error != nullptr)
            *error = staleText;

        return false;
    }

    return step();
}

bool WarpedPreparation::repeatsAuthorisation (const juce::String& proof,
                                              const char* mismatchText,
                                              juce::String& error) const
{
    // The empty test keeps a missing proof from counting as a repeat. Undo and rollback share the
    // authorised phase and the stored proof, so either call accepts a repeat of what the other
    // authorised.
    if (proof.isNotEmpty() && proof == proofText)
        return true;

    error = mismatchText;
    return false;
}

// Requires an earlier successful recordProof, because the caller's proof must equal the stored
// text exactly. It is then validated again against this transaction before the phase changes, so a
// failure leaves both phase and proof as they were.
bool WarpedPreparation::authorizeWithRetainedProof (const juce::String& proof,
                                                    const juce::String& operationId,
                                                    int64_t generation,
                                                    const char* notRetainedText,
                                                    juce::String& error)
{
    if (proofText.isEmpty() || proofText != proof)
    {
        error = notRetainedText;
        return false;
    }

    if (! checkUndoProof (proof, operationId, generation, error))
        return false;

    currentPhase = WarpedPhase::undoAuthorized;
    return true;
}

bool WarpedPreparation::refuse (const juce::String& operationId, int64_t generation)
{
    return transition (operationId,
                       generation,
                       nullptr,
                       [&]
                       {
                           // Refusal is possible only before a copy is recorded or Undo
                           // authorised; after that the transaction has to end through complete or
                           // the uncertain phase.
                           if (currentPhase != WarpedPhase::consolidateDispatched)
                               return false;

                           clear();
                           recordOutcome (operationId, generation, "refused");
                           return true;
                       });
}

bool WarpedPreparation::recordCopy (const juce::String& operationId,
                                    int64_t generation,
                                    const juce::String& file,
                                    juce::String& error)
{
    return transition (operationId,
                       generation,
                       &error,
                       [&]
                       {
                           if (currentPhase == WarpedPhase::copied
                               || currentPhase == WarpedPhase::undoAuthorized)
                           {
                               // Reporting the same file again succeeds without a change, so a
                               // retry is harmless. After a rollback authorised straight from the
                               // dispatched phase no copy was noted, copyIsDeferred is false, and
                               // any file is refused here.
                               if (copyIsDeferred && file.isNotEmpty() && file == consolidatedSource)
                                   return true;
                               error = "Warped KIVO preparation copy does not match its active transaction.";
                               return false;
                           }

                           if (currentPhase == WarpedPhase::consolidateDispatched && file.isNotEmpty())
                           {
                               deferredCopy.clear();
                               // Only the location of the consolidated audio is noted here. The
                               // flag creates a debt: complete will not succeed until
                               // recordDeferredCopy has supplied the path of the copy.
                               copyIsDeferred = true;
                               consolidatedSource = file;
                               currentPhase = WarpedPhase::copied;
                               return true;
                           }

                           error = "Warped KIVO preparation is not ready to record its consolidated audio.";
                           return false;
                       });
}

// The proof may arrive before or after the copy, but not once Undo is authorised. The first valid
// proof is kept; the same text again is accepted and a different one refused, so the evidence
// cannot change midway. The phase does not move.
bool WarpedPreparation::recordProof (const juce::String& operationId,
                                     int64_t generation,
                                     const juce::String& proof,
                                     juce::String& error)
{
    return transition (operationId,
                       generation,
                       &error,
                       [&]
                       {
                           if (proof.isEmpty())
                               error = "Warped KIVO preparation proof is empty.";
                           else if (currentPhase != WarpedPhase::consolidateDispatched
                                    && currentPhase != WarpedPhase::copied)
                               error = "Warped KIVO preparation cannot record a proof in its current phase.";
                           else if (! checkUndoProof (proof, operationId, generation, error))
                               return false;
                           else if (proofText.isNotEmpty() && proofText != proof)
                               error = "Warped KIVO preparation proof does not match its active transaction.";
                           else
                           {
                               proofText = proof;
                               return true;
                           }

                           return false;
                       });
}

bool WarpedPreparation::authorizeUndo (const juce::String& operationId,
                                       int64_t generation,
                                       const juce::String& proof,
                                       juce::String& error)
{
    return transition (
        operationId,
        generation,
        &error,
        [&]
        {
            if (currentPhase == WarpedPhase::undoAuthorized)
                return repeatsAuthorisation (
                    proof, "Warped KIVO Undo authorization does not match its active transaction.", error);

            // Undo starts only from the copied phase, so the consolidated file is known before the
            // clip that refers to it is undone.
            if (currentPhase == WarpedPhase::copied && proof.isNotEmpty()
                && (deferredCopy.isNotEmpty() || copyIsDeferred))
                return authorizeWithRetainedProof (
                    proof,
                    operationId,
                    generation,
                    "Undo proof was not retained from the verified copy observation.",
                    error);

            error = "Warped KIVO preparation cannot authorize Undo before a verified copy and host proof.";
            return false;
        });
}

bool WarpedPreparation::authorizeRollback (const juce::String& operationId,
                                           int64_t generation,
                                           const juce::String& proof,
                                           juce::String& error)
{
    return transition (
        operationId,
        generation,
        &error,
        [&]
        {
            if (currentPhase == WarpedPhase::undoAuthorized)
                return repeatsAuthorisation (
                    proof,
                    "Warped KIVO rollback authorization does not match its active transaction.",
                    error);

            // Unlike authorizeUndo, this also accepts the dispatched phase, where no copy was
            // recorded. From there copyIsDeferred stays false, so complete later asks for no
            // copied file; from the copied phase the deferred copy is still owed.
            const bool allowedPhase =
                currentPhase == WarpedPhase::consolidateDispatched
                || (currentPhase == WarpedPhase::copied && copyIsDeferred && deferredCopy.isEmpty());

            if (! allowedPhase || proof.isEmpty())
            {
                error = "Warped KIVO rollback requires a verified post-Consolidate host proof.";
                return false;
            }

            return authorizeWithRetainedProof (
                proof,
                operationId,
                generation,
                "Rollback proof was not retained from the verified host observation.",
                error);
        });
}

// Belongs between the authorisation and complete, and only when recordCopy ran earlier. Once a
// path is stored, the same path is accepted again and another is refused.
bool WarpedPreparation::recordDeferredCopy (const juce::String& operationId,
                                            int64_t generation,
                                            const juce::String& path,
                                            juce::String& error)
{
    return transition (
        operationId,
        generation,
        &error,
        [&]
        {
            if (! copyIsDeferred)
                error = "Warped KIVO preparation did not defer its copy.";
            else if (currentPhase != WarpedPhase::undoAuthorized || path.isEmpty())
                error = "Warped KIVO preparation cannot record a deferred copy in its current phase.";
            else if (deferredCopy.isNotEmpty() && deferredCopy != path)
                error = "Warped KIVO preparation deferred copy does not match its active transaction.";
            else
            {
                deferredCopy = path;
                return true;
            }

            return false;
        });
}

bool WarpedPreparation::complete (const juce::String& operationId,
                                  int64_t generation,
                                  bool restoreVerified,
                                  juce::String& error)
{
    return transition (operationId,
                       generation,
                       &error,
                       [&]
                       {
                           if (currentPhase != WarpedPhase::undoAuthorized)
                           {
                               error = "Warped KIVO preparation is not waiting for a verified restore.";
                               return false;
                           }

                           // Either shortfall turns the transaction uncertain instead of leaving
                           // it open for another try. The identity is kept so that the clip stays
                           // locked, and a second complete is refused by the phase check above.
                           // When both conditions fail, the restore text is the one reported.
                           if (! restoreVerified || (copyIsDeferred && deferredCopy.isEmpty()))
                           {
                               currentPhase = WarpedPhase::uncertain;
                               reason = ! restoreVerified
                                            ? "Live did not verify the original warped clip after Undo."
                                            : "The consolidated audio was never copied, so this "
                                              "preparation cannot complete.";
                               error = reason;
                               return false;
                           }

                           // The stored pair is wiped here, so a repeated complete is stale; a
                           // repeated begin is what returns the "completed" outcome.
                           clear();
                           recordOutcome (operationId, generation, "completed");
                           return true;
                       });
}

bool WarpedPreparation::markInconclusive (const juce::String& operationId,
                                          int64_t generation,
                                          const juce::String& why)
{
    return transition (
        operationId,
        generation,
        nullptr,
        [&]
        {
            // An empty id with generation 0 matches the cleared pair, so without this test it
            // could make an idle object uncertain with no transaction to name.
            if (currentPhase == WarpedPhase::idle)
                return false;

            currentPhase = WarpedPhase::uncertain;
            reason = why.isNotEmpty()
                         ? why
                         : juce::String ("Warped KIVO preparation did not receive a conclusive host result.");
            return true;
        });
}

// Does not go through transition, because it must also work while idle, when every valid pair
// would be stale. An idle object adopts the given pair; a busy one accepts only its own. Calling
// it again while uncertain just replaces the reason.
bool WarpedPreparation::enterUncertain (const juce::String& operationId,
                                        int64_t generation,
                                        const juce::String& why)
{
    std::lock_guard<std::recursive_mutex> guard (lock);

    if (operationId.isEmpty() || generation < 1)
        return false;

    if (currentPhase != WarpedPhase::idle && isStale (operationId, generation))
        return false;

    currentPhase = WarpedPhase::uncertain;
    currentOperationId = operationId;
    currentGeneration = generation;
    reason = why.isNotEmpty() ? why : lockThisClipText();
    return true;
}

// The only way out of the uncertain phase. It takes no identity, so it releases whichever
// transaction is held at that moment.
bool WarpedPreparation::markHumanRestored()
{
    std::lock_guard<std::recursive_mutex> guard (lock);

    if (currentPhase != WarpedPhase::uncertain)
        return false;

    // Copied before clear wipes the members, as the outcome must be filed under the old pair.
    const auto operationId = currentOperationId;
    const auto generation = currentGeneration;
    clear();
    recordOutcome (operationId, generation, "human-restored");
    return true;
}

// Uses no object state and takes no lock. The proof must first be well formed, which fills the
// record, and only then are its generation and operation id compared, so a valid proof from
// another transaction is still refused.
bool WarpedPreparation::checkUndoProof (const juce::String& proof,
                                        const juce::String& operationId,
                                        int64_t generation,
                                        juce::String& error)
{
    ConsolidateUndoProof record;
    std::string message;

    if (! ConsolidateUndoProof::validate (proof.toStdString(), record, message))
    {
        error = juce::String::fromUTF8 (message.c_str());
        return false;
    }

    if (record.generation != generation || record.operationId != operationId.toStdString())
    {
        error = "Undo proof does not match this warped KIVO transaction.";
        return false;
    }

    return true;
}

bool WarpedPreparation::isCurrent (const juce::String& operationId, int64_t generation) const
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    // Phase and pair are read under one lock, which separate calls to phase and operationId could
    // not guarantee. The idle test keeps the cleared pair from passing as a transaction.
    return currentPhase != WarpedPhase::idle && ! isStale (operationId, generation);
}

// Each getter locks just for its own copy, so two calls in a row may see different states if
// another thread steps in between.
WarpedPhase WarpedPreparation::phase() const { return underLock (currentPhase); }

bool WarpedPreparation::isActive() const { return phase() != WarpedPhase::idle; }
bool WarpedPreparation::isUncertain() const { return phase() == WarpedPhase::uncertain; }

juce::String WarpedPreparation::operationId() const { return underLock (currentOperationId); }

int64_t WarpedPreparation::generation() const { return underLock (currentGeneration); }

juce::String WarpedPreparation::lastReason() const { return underLock (reason); }

juce::String WarpedPreparation::consolidatedSourcePath() const { return underLock (consolidatedSource); }

bool WarpedPreparation::copyDeferred() const { return underLock (copyIsDeferred); }

juce::String WarpedPreparation::deferredCopyPath() const { return underLock (deferredCopy); }

juce::String WarpedPreparation::hostProof() const { return underLock (proofText); }

// Returns a copy of the whole history, oldest entry first, which the caller can walk without the
// lock.
std::vector<WarpedOutcome> WarpedPreparation::outcomes() const { return underLock (history); }
} // namespace orvantide::edit
