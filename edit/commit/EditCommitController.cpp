/*
 * Carries an Apply or a Revert from request to verified result, one at a time. An Apply claims a
 * new file, renders into it and checks it; a Revert copies the source, or takes the source itself
 * for a warped clip. Both then wait for Live's answer, which is checked against output and the
 * session material. A verified answer, a failed one, a timeout or abandon frees the controller
 * again. Session material must therefore be set before either action starts, and busyState and
 * runningId mark the one that is running.
 */
#include "edit/commit/EditCommitController.h"

#include "edit/commit/FileClaims.h"

#include "messages/FormatMessage.h"
#include "messages/KnownUserTexts.h"
#include "platform/NewFile.h"
#include "records/AudioFileHelpers.h"
#include "records/FileReplacement.h"
#include "shared/TestStopPoint.h"

#include <algorithm>
#include <cmath>

using namespace orvantide::messages;
using namespace orvantide::records;

namespace orvantide::edit
{
namespace
{
    juce::String actionWord (bool isRevert) { return isRevert ? "Revert" : "Apply"; }

    /** A rate as the status sentences show it: whole numbers without decimals. */
    juce::String rateText (double rate)
    {
        // The bound keeps the cast within 64 bits, and NaN or infinity never reaches it. 44100.0
        // reads "44100", while 44100.5 keeps its decimals.
        if (std::isfinite (rate) && rate == std::floor (rate) && std::abs (rate) < 1.0e15)
            return juce::String (static_cast<juce::int64> (rate));

        return juce::String (rate);
    }

    /** Whether Live's path names the file, compared as this system's file names compare. */
    bool namesFile (const juce::String& path, const juce::File& file)
    {
        // The test for an absolute path comes first because juce::File expects one; an empty or
        // relative path from Live simply does not match.
        return juce::File::isAbsolutePath (path) && juce::File (path) == file;
    }

    /** Copies the file's bytes into the target through a temporary beside it, so the target
        is replaced whole and never written through a link standing at its name. */
    bool copyWhole (const juce::File& from, const juce::File& to)
    {
        juce::FileInputStream input (from);

        if (input.failedToOpen())
            return false;

        FileReplacement replacement (to);
        {
            // The stream lives only in this block, so it is closed before commit puts the
            // temporary in the target's place. A short write shows as a byte count that differs
            // from the input's length, and then the target is left as it was.
            auto stream = replacement.createStream();

            if (stream == nullptr || stream->writeFromInputStream (input, -1) != input.getTotalLength()
                || ! finishStream (*stream))
                return false;
        }

        return replacement.commit();
    }

    bool isShownLiveText (const juce::String& text)
    {
        const auto& known = knownUserTexts();
        // Live's text is normalised before the lookup and counts as showable only when one of the
        // two lists knows it. Other wording stays in the status text.
        const auto normalised = normaliseUserText (text);
        return known.matches (KnownUserTexts::List::catalogue, normalised, false).found
               || known.matches (KnownUserTexts::List::fixed, normalised, false).found;
    }
} // namespace

EditCommitController::EditCommitController() = default;

std::int64_t EditCommitController::nowMs() { return juce::Time::currentTimeMillis(); }

// Builds a message from its code. The clip and editor placeholders are given themselves as values,
// so they survive the formatting and actionMessage can replace them later.
EditActionMessage EditCommitController::catalogue (const juce::String& code, const juce::String& action)
{
    // The clip's and the editor's names are the owner's to fill in last.
    MessageValues values{ { "clip", "{clip}" }, { "editor", "{editor}" } };

    if (action.isNotEmpty())
        values.emplace_back ("action", action);

    return EditActionMessage::plain (formatMessage (code, values));
}

juce::File EditCommitController::timestampedFile (const juce::File& folder,
                                                  const juce::String& prefix,
                                                  const juce::String& ending,
                                                  juce::Time time)
{
    const auto stem = prefix + time.formatted ("%Y%m%d-%H%M%S");
    auto candidate = folder.getChildFile (stem + ending);

    // Anything at the name counts as taken, a folder too. Files made within the same second get
    // "_2", "_3" and so on before the ending.
    for (int n = 2; candidate.exists(); ++n)
        candidate = folder.getChildFile (stem + "_" + juce::String (n) + ending);

    return candidate;
}

bool EditCommitController::claimTimestampedFile (const juce::File& folder,
                                                 const juce::String& prefix,
                                                 const juce::String& ending,
                                                 juce::Time time,
                                                 juce::File& fileOut,
                                                 FileClaims* claims)
{
    // A name taken between the choice and the claim (another writer, a planted link) is passed
    // over; the file is never opened through what stands at a name. The note comes first, so
    // that no file of ours is ever in the folder without one.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = timestampedFile (folder, prefix, ending, time);

        // Without a note no file may be created, so a failed note ends the attempts at once.
        if (claims != nullptr && ! claims->note (candidate))
            break;

        const auto outcome = platform::claimNewFile (candidate.getFullPathName().toStdString());

        if (outcome == platform::NewFileOutcome::created)
        {
            fileOut = candidate;
            return true;
        }

        // The claim did not create the file, so its note is withdrawn before another name is
        // tried.
        if (claims != nullptr)
            claims->release (candidate);

        // Only a name that was already taken is worth another attempt; a failure of the claim
        // itself ends the loop, and the caller gets an empty file and false.
        if (outcome == platform::NewFileOutcome::failed)
            break;
    }

    fileOut = juce::File();
    return false;
}

std::int64_t EditCommitController::placementTolerance (double rate)
{
    // A twentieth of a second, but at least 64 samples: 48000 Hz gives 2400, while 1000 Hz would
    // give 50 and is raised to 64. A rate of 0 or less is taken as 48000.
    const auto usedRate = rate > 0.0 ? rate : 48000.0;
    return std::max<std::int64_t> (64, static_cast<std::int64_t> (0.05 * usedRate));
}

// An id counts as handled once it was verified or while it is running. Ids that failed, timed out
// or were abandoned are not kept here, so they may be sent again.
bool EditCommitController::isHandled (const juce::String& id) const
{
    return handledIds.contains (id) || (runningId.isNotEmpty() && id == runningId);
}

bool EditCommitController::materialIncomplete() const
{
    return clipLength <= 0 || sampleRate <= 0.0 || channels <= 0;
}

// Changes only the texts. Phase, busyState and runningId stay as they are, so a duplicate or a
// second request cannot disturb the operation that is running.
void EditCommitController::refuse (const juce::String& statusSentence, const EditActionMessage& actionMessage)
{
    statusText = statusSentence;
    message = actionMessage;
}

// For checks that fail before an operation has taken busyState and runningId: the phase becomes
// failed, and there is nothing else to undo. Once those two are set, settleFailed is needed
// instead.
void EditCommitController::fail (const juce::String& statusSentence, const EditActionMessage& actionMessage)
{
    refuse (statusSentence, actionMessage);
    currentPhase = Phase::failed;
}

void EditCommitController::discard (const juce::File& file)
{
    // The file goes first and its claim second, so the claim still covers the file while it
    // exists.
    file.deleteFile();

    if (fileClaims != nullptr)
        fileClaims->release (file);
}

// Ends an operation that had already started. Without clearing busyState each later request would
// be refused as busy, and without clearing runningId a retry with the same id would be taken for a
// duplicate.
void EditCommitController::settleFailed()
{
    currentPhase = Phase::failed;
    busyState = 0;
    runningId.clear();
}

//==============================================================================
bool EditCommitController::beginCommit (const juce::String& id, RenderRequest& request, std::int64_t timeMs)
{
    juce::ignoreUnused (timeMs);

    // The duplicate test comes before the busy test, so a repeat of the running id is reported as
    // a duplicate and not as a second operation.
    if (isHandled (id))
    {
        refuse ("Duplicate Commit request " + id + " ignored.", catalogue ("action-already-ran", "Apply"));
        return false;
    }

    if (busyState != 0)
    {
        refuse ("Another operation is already running; Commit refused.", catalogue ("action-busy", "Apply"));
        return false;
    }

    if (renderer == nullptr)
    {
        refuse ("No renderer available.", catalogue ("action-not-started", "Apply"));
        return false;
    }

    // The controller is known to be free from here on, so the checks below may set the failed
    // phase without overwriting that of a running operation.
    if (! source.existsAsFile())
    {
        fail ("The prepared source is missing; Commit refused before touching Live.",
              catalogue ("apply-source-missing"));
        return false;
    }

    if (materialIncomplete())
    {
        fail ("Session material is incomplete; Commit refused before touching Live.",
              catalogue ("action-not-started", "Apply"));
        return false;
    }

    busyState = 2;
    runningId = id;
    revertRunning = false;
    // Kept so that abandon and clearLateAnswer can return to the phase before this operation; it
    // must be read before the phase moves on.
    previousPhase = currentPhase;
    currentPhase = Phase::starting;
    // The result is not tested here: a folder that could not be made shows up as a failed claim
    // below.
    workFolder.createDirectory();
    windowed = windowLength > 0;

    // The file is created here, exclusively; the renderer then replaces this empty file.
    if (! claimTimestampedFile (workFolder,
                                "edited-",
                                windowed ? windowExtension : juce::String (".wav"),
                                juce::Time::getCurrentTime(),
                                output,
                                fileClaims))
    {
        // Frees the controller before returning, as busyState and runningId were set above.
        // failureActionMessage then looks for the likely cause in the source, the folder and the
        // free space.
        settleFailed();
        message = failureActionMessage (false);
        statusText = "Could not create a new file for the edit in " + workFolder.getFullPathName()
                     + ". Live was not touched and the prepared source is intact.";
        return false;
    }

    shared::stopHereIfAsked ("edit-file-claimed");
    // A window replaces the clip's length and, when it has a rate of its own, the session's rate;
    // start and channels stay the clip's. With a window of 96000 samples and a window rate of 0,
    // the request asks for 96000 samples at the session's rate.
    request = { output,
                clipStart,
                windowed ? windowLength : clipLength,
                windowed ? (windowRate > 0.0 ? windowRate : sampleRate) : sampleRate,
                channels,
                windowed };
    currentPhase = Phase::rendering;
    return true;
}

bool EditCommitController::renderFinished (const RenderRequest& request, bool rendered, std::int64_t timeMs)
{
    // The claimed file exists even when the render failed, so it has to be discarded here or an
    // empty file would stay in the work folder.
    if (! rendered)
    {
        discard (output);
        settleFailed();
        message = failureActionMessage (false);
        statusText = "Render failed. Live was not touched and the prepared source is intact.";
        return false;
    }

    // The check runs before Live hears of the file, so a bad render can still be deleted without
    // any effect on the clip.
    if (const auto reason = validateRenderedFile (request); reason.isNotEmpty())
    {
        discard (output);
        settleFailed();
        message = catalogue ("apply-audio-unusable");
        statusText =
            "Rendered file rejected: " + reason + ". Live was not touched and the prepared source is intact.";
        return false;
    }

    // Live plays it: writable by the user alone, whatever the umask let through.
    platform::keepWritableByOwnerOnly (output.getFullPathName().toStdString());
    currentPhase = Phase::applying;
    statusText = "Rendered and validated " + output.getFileName() + "; awaiting Live.";
    message = EditActionMessage::plain ("Applying to Live.");
    currentPhase = Phase::awaitingLive;
    // Zero in waitStartedMs means that nothing is waiting, so a time of 0 from the caller is
    // replaced by the clock. busyState and runningId stay set during the wait.
    waitStartedMs = timeMs != 0 ? timeMs : nowMs();
    return true;
}

bool EditCommitController::commitAndRender (const juce::String& id,
                                            RenderRequest& request,
                                            std::int64_t timeMs)
{
    RenderRequest running;

    if (! beginCommit (id, running, timeMs))
        return false;

    // The renderer runs inside this call, between beginCommit and renderFinished, and the caller
    // is held until it returns. The caller's request is written only after both halves succeeded,
    // so on false it keeps its old value.
    const bool rendered = renderer (running);
    shared::stopHereIfAsked ("edit-rendered");

    if (! renderFinished (running, rendered, timeMs))
        return false;

    request = running;
    return true;
}

// Returns the reason for the rejection, or an empty text when the file fits the request. The size
// tests come before the reader is opened, so that an untouched or too small file gets its own
// reason.
juce::String EditCommitController::validateRenderedFile (const RenderRequest& request)
{
    const auto& file = request.outputFile;

    // The empty file the Apply created for the render counts as none.
    if (! file.existsAsFile() || file.getSize() == 0)
        return "the render produced no file";

    if (file.getSize() <= 44)
        return "the rendered file is empty";

    const auto reader = openCheckedReader (sharedAudioFormatManager(), file);

    if (reader == nullptr)
        return "the rendered file is not readable audio";

    // Half a hertz of difference is allowed: against 48000, a rate of 48000.4 passes and 48001 is
    // rejected.
    if (std::abs (reader->sampleRate - request.sampleRate) > 0.5)
        return "rendered sample rate " + rateText (reader->sampleRate) + " Hz does not match the session's "
               + rateText (request.sampleRate) + " Hz";

    if (static_cast<std::int32_t> (reader->numChannels) != request.channels)
        return "rendered channel count " + juce::String (reader->numChannels)
               + " does not match the session's " + juce::String (request.channels);

    // The length may differ by up to lengthToleranceSamples either way. It is compared with the
    // request's length, which is the window's for a windowed Apply and the clip's otherwise.
    const auto difference = std::abs (reader->lengthInSamples - request.length);

    if (difference > lengthToleranceSamples)
        return "rendered length " + juce::String (reader->lengthInSamples) + " differs from the clip's "
               + juce::String (request.length) + " by " + juce::String (difference) + " samples";

    return {};
}

//==============================================================================
bool EditCommitController::beginRevert (const juce::String& id, RenderRequest& request, std::int64_t timeMs)
{
    if (isHandled (id))
    {
        refuse ("Duplicate recovery request " + id + " ignored.", catalogue ("action-already-ran", "Revert"));
        return false;
    }

    if (busyState != 0)
    {
        refuse ("Another operation is already running; recovery refused.",
                catalogue ("action-busy", "Revert"));
        return false;
    }

    if (! source.existsAsFile())
    {
        fail ("The prepared original is missing; recovery refused before touching Live.",
              catalogue ("revert-original-missing"));
        return false;
    }

    // A warped Revert hands the source itself to Live, and its markers belong to the file as it
    // was when the clip opened. A changed size or modification time therefore stops the Revert
    // before Live is asked.
    if (warpedSource && ! sourceUnchangedSinceOpen())
    {
        const auto text = source.getFileName()
                          + " changed on disk after this clip opened, so its Warp markers may not fit it. "
                            "Revert left the clip as it is in Live.";
        fail (text, EditActionMessage::plain (text));
        return false;
    }

    // The first half keeps an empty committed_, which means that nothing was applied yet, out of
    // the comparison.
    if (committed_ != juce::File() && committed_ == source)
    {
        fail ("Recovery refused: the prepared original and the committed file are the same path.",
              catalogue ("action-not-started", "Revert"));
        return false;
    }

    if (materialIncomplete())
    {
        fail ("Session material is incomplete; recovery refused before touching Live.",
              catalogue ("action-not-started", "Revert"));
        return false;
    }

    workFolder.createDirectory();
    // A warped clip goes back to its prepared source itself; any other clip to a new copy.
    juce::File revertFile;
    // For a warped source nothing is claimed: the test short-circuits to true, and revertFile is
    // set to the source below.
    const bool claimed =
        warpedSource
        || claimTimestampedFile (
            workFolder, "reverted-", ".wav", juce::Time::getCurrentTime(), revertFile, fileClaims);

    if (warpedSource)
        revertFile = source;
    output = revertFile;
    RenderRequest prepared{ revertFile, clipStart, clipLength, sampleRate, channels, false };

    // Only a copy needs these steps. The warped source is neither copied nor validated, and it
    // must never reach discard, which would delete the user's prepared original.
    if (! warpedSource)
    {
        shared::stopHereIfAsked ("revert-file-claimed");

        if (! claimed || ! copyWhole (source, revertFile))
        {
            // Without a claim revertFile is empty and there is nothing of ours to delete.
            if (claimed)
                discard (revertFile);

            currentPhase = Phase::failed;
            message = failureActionMessage (true);
            statusText =
                "Could not copy the prepared original to a distinct Revert file. Live was not touched and "
                "the prepared source is intact.";
            return false;
        }

        // Live plays it: writable by the user alone, as the Apply's files are.
        platform::keepWritableByOwnerOnly (revertFile.getFullPathName().toStdString());
        shared::stopHereIfAsked ("revert-file-copied");

        if (const auto reason = validateRenderedFile (prepared); reason.isNotEmpty())
        {
            discard (revertFile);
            fail ("Revert file rejected: " + reason
                      + ". Live was not touched and the prepared source is intact.",
                  catalogue ("action-not-started", "Revert"));
            return false;
        }
    }

    // The operation is marked as running only now that its file is ready, so the failures above
    // had no busyState or runningId to clear. From here an answer, a timeout or abandon has to end
    // it.
    busyState = 2;
    runningId = id;
    revertRunning = true;
    previousPhase = currentPhase;
    currentPhase = Phase::awaitingLive;
    waitStartedMs = timeMs != 0 ? timeMs : nowMs();
    statusText = "Recovery file validated at " + output.getFullPathName() + "; awaiting Live.";
    message = EditActionMessage::plain ("Reverting.");
    request = prepared;
    return true;
}

//==============================================================================
juce::String EditCommitController::checkAnswer (const LiveAnswer& answer,
                                                EditActionMessage& warpMessage) const
{
    // The checks stop at the first that fails, and its reason goes into the status text. The
    // device's own report comes first, because the other fields matter only when it says the
    // action worked.
    if (! answer.ok)
        return answer.message.isNotEmpty() ? answer.message : juce::String ("the device reported failure");

    if (! answer.oldClipDeleted)
        return "the original clip was not deleted, so the replacement is not the active clip";

    if (! namesFile (answer.path, output))
        return "Live references " + answer.path + " rather than the rendered file";

    // A Revert that Live answered with revertCut skips the place and length checks, as the clip is
    // then not expected to match the session's values. An Apply is held to them even when that
    // flag is set.
    if (! (revertRunning && answer.revertCut))
    {
        const auto tolerance = placementTolerance (sampleRate);

        // At 48000 Hz the tolerance is 2400 samples, so a clip meant for 100000 passes at 102400
        // and fails at 102401.
        if (std::abs (answer.start - clipStart) > tolerance)
            return "the replacement clip is at project sample " + juce::String (answer.start)
                   + " rather than " + juce::String (clipStart);

        if (std::abs (answer.length - clipLength) > tolerance)
            return "the replacement clip length is " + juce::String (answer.length) + " rather than "
                   + juce::String (clipLength);
    }

    // Warp has to stay on for a Revert to a warped source and for a windowed Apply. In the other
    // cases the new file is meant to play without Warp, so there warpOff must be true.
    const bool warpStays = (revertRunning && warpedSource) || (! revertRunning && windowed);

    if (warpStays)
    {
        if (answer.warpOff)
        {
            warpMessage = catalogue ("warp-came-back-off");
            return "the clip came back without Warp, so it would play at the wrong speed";
        }
    }
    else if (! answer.warpOff)
    {
        return "Warp was not disabled on the replacement clip, so playback timing is not guaranteed";
    }

    return {};
}

bool EditCommitController::awaitsAnswer (const juce::String& id) const noexcept
{
    // A late answer is accepted only while the phase is still uncertain. Once a new operation has
    // moved the phase on, the old id counts as unexpected.
    const bool late = id.isNotEmpty() && id == lateId && currentPhase == Phase::uncertain;
    return late || (id == runningId && runningId.isNotEmpty() && currentPhase == Phase::awaitingLive);
}

bool EditCommitController::liveAnswered (const juce::String& id, const LiveAnswer& answer)
{
    const bool late = id.isNotEmpty() && id == lateId && currentPhase == Phase::uncertain;

    if (! awaitsAnswer (id))
    {
        statusText = "Unexpected Commit result for " + id + "; ignored.";
        message = catalogue ("action-late-answer");
        return false;
    }

    // Only the id needs restoring: the timeout left output and revertRunning as they were, so
    // checkAnswer and verify still see the right file and the right kind of action.
    if (late)
    {
        // The answer belongs to the operation that timed out: it is checked as that one.
        runningId = lateId;
    }

    // Cleared before the check, so a second answer with the same id is ignored even if this one
    // ends as uncertain.
    lateId.clear();
    currentPhase = Phase::checkingAnswer;

    EditActionMessage warpMessage;

    if (const auto reason = checkAnswer (answer, warpMessage); reason.isNotEmpty())
        return failAnswer (reason, warpMessage, answer, late);

    verify();
    return true;
}

// Settles an operation whose answer passed the checks. Its id joins handledIds, which is what
// makes a repeat of the request a duplicate, and output becomes the committed file.
void EditCommitController::verify()
{
    const bool wasRevert = revertRunning;
    committed_ = output;
    handledIds.addIfNotAlreadyThere (runningId);
    runningId.clear();
    currentPhase = wasRevert ? Phase::reverted : Phase::committed;
    revertRunning = false;
    lastCommit = ! wasRevert;
    busyState = 0;
    waitStartedMs = 0;
    ++verified;

    if (wasRevert)
    {
        message = EditActionMessage::plain ("Reverted.");
        statusText = "Reverted and verified in Live. Bridge engaged.";

        // The callback runs last, when the controller is already free and shows its final phase,
        // so it finds settled values if it asks for them.
        if (onReverted != nullptr)
            onReverted();
    }
    else
    {
        message = EditActionMessage::plain ("Applied.");
        statusText = "Committed and verified in Live. Bridge is dry.";

        if (onCommitted != nullptr)
            onCommitted();
    }
}

bool EditCommitController::failAnswer (const juce::String& reason,
                                       const EditActionMessage& warpMessage,
                                       const LiveAnswer& answer,
                                       bool late)
{
    // Live counts as untouched only when it says so, the old clip was not deleted and the answer
    // was not late. A replacement at the wrong place with the old clip gone is therefore
    // uncertain, even if the answer claims that nothing changed.
    const bool mayHaveChanged = ! answer.unchanged || answer.oldClipDeleted || late;
    const bool wasRevert = revertRunning;
    currentPhase = mayHaveChanged ? Phase::uncertain : Phase::failed;
    busyState = 0;
    waitStartedMs = 0;
    runningId.clear();

    const auto liveText = answer.message.trim();
    bool showLive = false;

    // When nothing changed, a refusal of the Warp markers and the fixed "stopped" sentence are
    // shown as Live wrote them. Any other text must be one that isShownLiveText knows.
    if (! mayHaveChanged
        && (answer.warpMarkersRefused || answer.message == "Apply stopped. Nothing changed in Live."))
        showLive = true;
    else
        showLive = liveText.isNotEmpty() && isShownLiveText (liveText);

    // The most specific message wins: the Warp problem, then Live's own text, then the uncertain
    // form, then the plain "stopped" one. The uncertain form carries no text, because
    // actionMessage builds it later with the clip's name.
    if (warpMessage.text.isNotEmpty())
        message = warpMessage;
    else if (showLive && liveText.isNotEmpty())
        message = EditActionMessage::plain (liveText);
    else if (mayHaveChanged)
        message = { {}, true, wasRevert };
    else
        message = catalogue ("action-stopped", actionWord (wasRevert));

    const juce::String word = wasRevert ? "Revert" : "Commit";
    // Both files stay on disk, and the status names them: after an uncertain end Live may be
    // playing the rendered one.
    const auto tail = ". Prepared source retained at " + source.getFullPathName()
                      + "; rendered file retained at " + output.getFullPathName()
                      + ". The bridge stays engaged.";

    statusText = mayHaveChanged ? word + " failed while Live was being modified: " + reason + tail
                                : word + " stopped before Arrangement changed: " + reason
                                      + ". Live was left unchanged" + tail;

    return false;
}

bool EditCommitController::liveAnswerTimedOut (std::int64_t now, std::int64_t limitMs)
{
    // The limit itself counts as timed out: with a start at 1000 and a limit of 5000, 5999 still
    // waits and 6000 does not.
    if (currentPhase != Phase::awaitingLive || waitStartedMs == 0 || now - waitStartedMs < limitMs)
        return false;

    currentPhase = Phase::uncertain;
    busyState = 0;
    // The id moves to lateId, so that an answer arriving after the limit can still be checked.
    // revertRunning is left alone for the same reason, while busyState is freed for a new request.
    lateId = runningId;
    runningId.clear();
    waitStartedMs = 0;
    message = catalogue ("action-live-no-confirm", actionWord (revertRunning));
    statusText = juce::String (revertRunning ? "Revert" : "Commit")
                 + " timed out waiting for Live. The Set may have been modified. Prepared source retained at "
                 + source.getFullPathName() + "; rendered file retained at " + output.getFullPathName()
                 + ". The bridge stays engaged.";
    return true;
}

// Drops the running operation and returns to the phase before it. The output file is deleted, so
// this may be called only while Live has not taken the file into the Set; an empty or foreign id,
// or any other phase, changes nothing.
bool EditCommitController::abandon (const juce::String& id, const juce::String& reason)
{
    if (id.isEmpty() || id != runningId
        || (currentPhase != Phase::rendering && currentPhase != Phase::awaitingLive))
        return false;

    const bool wasRevert = revertRunning;

    // In a warped Revert output is the prepared source itself and must survive.
    if (! (wasRevert && warpedSource))
        discard (output);

    output = juce::File();
    busyState = 0;
    runningId.clear();
    waitStartedMs = 0;
    currentPhase = previousPhase;
    message = catalogue ("action-stopped", actionWord (wasRevert));
    statusText = juce::String (wasRevert ? "Revert" : "Commit") + " not applied: " + reason
                 + ". Live was not changed and the prepared source is intact.";
    revertRunning = false;
    return true;
}

// Gives up waiting for a late answer in any phase, but touches the phase and the texts only when
// the outcome was uncertain. The phase then returns to what it was before that operation.
void EditCommitController::clearLateAnswer()
{
    lateId.clear();

    if (currentPhase != Phase::uncertain)
        return;

    currentPhase = previousPhase;
    revertRunning = false;
    statusText = "Cleared after the clip was checked in Live.";
    message = EditActionMessage::plain ("Cleared.");
}

// Forgets the operation and the committed file without deleting anything on disk. handledIds is
// kept, so an id verified earlier is still refused as a duplicate, and the session material stays
// until it is set anew.
void EditCommitController::reset()
{
    lateId.clear();
    runningId.clear();
    output = juce::File();
    committed_ = juce::File();
    busyState = 0;
    currentPhase = Phase::idle;
    waitStartedMs = 0;
    revertRunning = false;
    lastCommit = false;
    statusText = "Idle.";
    message = EditActionMessage::plain ("Idle.");
}

//==============================================================================
void EditCommitController::setSessionMaterial (const juce::File& preparedSource,
                                               std::int64_t start,
                                               std::int64_t length,
                                               double rate,
                                               std::int32_t channelCount)
{
    source = preparedSource;
    clipStart = start;
    clipLength = length;
    sampleRate = rate;
    channels = channelCount;
}

// Reads size and time from source, so setSessionMaterial must come first. A missing file leaves
// the size at -1, which sourceUnchangedSinceOpen never accepts, so a Revert of that warped clip is
// refused.
void EditCommitController::guardWarpedSource (bool warped)
{
    warpedSource = warped;
    sourceSizeAtOpen = warped && source.existsAsFile() ? source.getSize() : -1;
    sourceTimeAtOpen = warped ? source.getLastModificationTime() : juce::Time();
}

bool EditCommitController::sourceUnchangedSinceOpen() const
{
    return sourceSizeAtOpen >= 0 && source.getSize() == sourceSizeAtOpen
           && source.getLastModificationTime() == sourceTimeAtOpen;
}

// A length of 0 or less turns the window off, and the next Apply renders the whole clip. An empty
// extension becomes ".wav", and a rate of 0 or less falls back to the session's in beginCommit.
void EditCommitController::setRenderWindow (std::int64_t length, const juce::String& extension, double rate)
{
    windowLength = length;
    windowExtension = extension.isNotEmpty() ? extension : juce::String (".wav");
    windowRate = rate;
}

void EditCommitController::setRenderer (Renderer rendererToUse) { renderer = std::move (rendererToUse); }

void EditCommitController::setCommittedCallback (std::function<void()> callback)
{
    onCommitted = std::move (callback);
}

void EditCommitController::setRevertedCallback (std::function<void()> callback)
{
    onReverted = std::move (callback);
}

//==============================================================================
juce::String EditCommitController::actionMessage (const juce::String& clipName) const
{
    const auto clip = clipName.isNotEmpty() ? clipName : juce::String ("this clip");

    // An uncertain message has no text of its own, so its sentence is made here from the kind of
    // action and the clip. Other messages only get their placeholders filled.
    if (message.uncertain)
        return formatMessage ("action-didnt-finish",
                              { { "action", actionWord (message.isRevert) }, { "clip", clip } });

    return message.text.replace ("{clip}", clip).replace ("{editor}", editorName);
}

// Finds the likely cause after the fact by testing the source, the folder and the space in that
// order. The first that fits names the message; if none does, a general one for the action is
// used.
EditActionMessage EditCommitController::failureActionMessage (bool isRevert) const
{
    const auto action = actionWord (isRevert);

    if (juce::FileInputStream stream (source); ! stream.openedOk())
        return catalogue ("action-cant-read", action);

    if (workFolder.isDirectory() && ! workFolder.hasWriteAccess())
        return catalogue ("action-folder", action);

    // A work folder that could not be made has no volume to measure, so its parent stands in.
    const auto measured = workFolder.exists() ? workFolder : workFolder.getParentDirectory();

    if (measured.exists())
    {
        // The larger of clip and window is taken, and fewer than one channel counts as one. For
        // 480000 samples in 2 channels that is 480000 * 2 * 4 = 3840000 bytes.
        const auto needed = std::max (clipLength, windowLength) * std::max<std::int64_t> (1, channels) * 4;

        if (measured.getBytesFreeOnVolume() < needed)
            return catalogue ("action-disk-full", action);
    }

    return isRevert ? catalogue ("action-not-started", action) : catalogue ("apply-audio-failed");
}
} // namespace orvantide::edit
