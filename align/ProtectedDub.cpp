/*
 * Renders one aligned Dub of the list into a new file and ties it to the audio it came from
 * through a recovery record. A run checks the list's files, then takes up the record an earlier
 * Apply left or makes a protected copy of the source and a new record. It then picks a free file
 * name, has the aligner render there, compares the result with the working Dub, trims it to the
 * clip and signs it into the record as pending. Files are identified by captured facts, so a file
 * changed between two steps stops the run. The order matters: names are claimed before they are
 * written, comparisons come before trimming, and the record is written last.
 */
#include "align/ProtectedDub.h"

#include "align/AlignRenderLog.h"
#include "align/ClipSource.h"
#include "align/DubNames.h"
#include "align/RecordSettlement.h"
#include "messages/FormatMessage.h"
#include "platform/NewFile.h"
#include "platform/NewFolder.h"
#include "records/AudioFileHelpers.h"
#include "records/FileReplacement.h"
#include "records/WorkingCopy.h"
#include "shared/TestStopPoint.h"

#include <cmath>

using namespace orvantide::messages;
using namespace orvantide::records;

namespace orvantide::align
{
namespace
{
    // How far a Dub may sit from the start its record holds and still count as the same clip: with
    // a record at beat 16, a clip at 16.05 is taken up and one at 16.1 is refused.
    constexpr double sameStartBeats = 0.08;
    // The difference between audio and clip length that is still accepted, in beats; exactly 0.2
    // passes, because only a larger one is refused.
    constexpr double lengthSlackBeats = 0.2;
    // A render equal to its input within this time after Align is taken as an aligner that has not
    // finished, later as a Dub that needed no change.
    constexpr juce::uint32 unchangedRenderGraceMs = 15000;

    bool factsValid (const AudioFileFacts& facts) { return AudioFileFacts::isComplete (facts); }

    // Zero in one of these fields means the file gives no usable answer. Trimming also relies on
    // this test: a length of at least 1 keeps its clamping limits in order.
    bool infoComplete (const AudioFileInfo& info)
    {
        return info.sampleRate > 0.0 && info.channels > 0 && info.lengthInSamples > 0 && info.bitDepth > 0;
    }

    // Returns false in every case, so that a caller can set the user's sentence and leave in one
    // statement.
    bool failWith (juce::String& errorOut, const juce::String& text)
    {
        errorOut = text;
        return false;
    }

    /** Live plays it: writable by the user alone, whatever the umask let through. */
    void giveLivesAccess (const juce::File& file)
    {
        platform::keepWritableByOwnerOnly (file.getFullPathName().toStdString());
    }
} // namespace

ProtectedDub::ProtectedDub (TelvaReports& reportsToUse,
                            AlignerCaptureSteps& captureStepsToUse,
                            const SessionStore& storeToUse,
                            SharedTempoMap& tempoMapToUse,
                            TelvaWorkingAudio& workingToUse,
                            AlignedFilePlacement& placementToUse,
                            AlignFileClaims& claimsToUse)
    : reports (reportsToUse)
    , captureSteps (captureStepsToUse)
    , store (storeToUse)
    , tempoMap (tempoMapToUse)
    , working (workingToUse)
    , placement (placementToUse)
    , claims (claimsToUse)
{
}

// True means that nothing blocks the change, and reasonOut is then left as it was. The tests run
// in a fixed order and the first that fails gives the sentence, so a record with several changed
// files reports just one of them.
bool ProtectedDub::changeBlocker (const RecoveryRecord& record, juce::String& reasonOut)
{
    // Incomplete facts count as a mismatch here. The Guide and the pending render therefore test
    // for complete facts first, which lets a record without them pass, while the prepared, source
    // and active files must have them.
    const auto matches = [] (const juce::String& path, const AudioFileFacts& facts)
    { return AudioFileFacts::isComplete (facts) && AudioFileFacts::stillMatches (juce::File (path), facts); };

    if (! matches (record.preparedPath, record.prepared))
        reasonOut = "The prepared Dub changed or is missing. Revert is blocked to protect your audio.";
    else if (! matches (record.source.path, record.source))
        reasonOut = "The prepared Live Dub changed. Apply is blocked to protect your audio.";
    else if (AudioFileFacts::isComplete (record.guide) && ! matches (record.guidePath, record.guide))
        reasonOut = "The prepared Guide changed. Apply is blocked until the clips are set again.";
    else if (! matches (record.activePath, record.active))
        reasonOut = "The active TELVA Dub changed or is missing. Revert is blocked to protect your audio.";
    else if (record.pendingPath.isNotEmpty() && AudioFileFacts::isComplete (record.pending)
             && ! matches (record.pendingPath, record.pending))
        reasonOut = "A pending TELVA render is incomplete. Files were kept and no Live clip was changed.";
    else
        return true;

    return false;
}

// Compares the render with the working Dub the aligner was given, not with the Live clip. It has
// to run before trimming, which may shorten the file and would make the length test fail. The bit
// depths must be readable but may differ.
bool ProtectedDub::checkAlignedDubFormat (const juce::File& aligned,
                                          const juce::File& workingDub,
                                          juce::String& errorOut)
{
    const auto a = readAudioFileInfo (aligned);
    const auto w = readAudioFileInfo (workingDub);

    if (! infoComplete (a) || ! infoComplete (w))
        errorOut =
            "TELVA could not read the aligned Dub. Match the clips in VocAlign, then press Apply again.";
    else if (! sampleRatesMatch (a.sampleRate, w.sampleRate))
        errorOut = "The aligned Dub format does not match the source. Match the clips in VocAlign, then "
                   "press Apply again.";
    else if (a.channels != w.channels)
        errorOut = "The aligned Dub has a different channel format. Match the clips in VocAlign, then press "
                   "Apply again.";
    else if (a.lengthInSamples != w.lengthInSamples)
        errorOut = "The aligned Dub length does not match the source. Match the clips in VocAlign, then "
                   "press Apply again.";
    else
        return true;

    return false;
}

// Cuts the render in place to the part that belongs to the clip. True also covers the cases where
// nothing has to be cut and the file stays untouched; false comes with the user's sentence in
// errorOut.
bool ProtectedDub::trimAlignedDubToClip (const juce::File& aligned, juce::String& errorOut, int dubNumber)
{
    const auto& window = working.arrangementWindow();
    AlignArrangementWindow::Dub values{ window.dubLeadSamples,
                                        window.dubSourceSamples,
                                        window.dubStretchedSamples };

    // The first Dub's range lies in the window itself, those of the others in furtherDubs, which
    // starts with Dub 2: Dub 3 reads index 1 and so needs at least two entries.
    if (dubNumber >= 2)
    {
        // A further Dub without an applied window or without its own entry has no known range.
        // Going on with the first Dub's values would cut out the wrong part, so it is refused.
        if (! window.applied || (int) window.furtherDubs.size() < dubNumber - 1)
        {
            errorOut = "TELVA could not place this Dub in the Arrangement. Press Align again, then Apply.";
            return false;
        }

        values = window.furtherDubs[(size_t) dubNumber - 2];
    }

    // A stretched clip takes up its stretched length in the render; the source length counts only
    // when no stretched one is given.
    const auto clipSamples = values.stretchedSamples > 0 ? values.stretchedSamples : values.sourceSamples;
    auto lead = values.leadSamples;

    // Without an applied window there is no lead to remove: the first Dub is cut from its
    // beginning, and only when a stretched length is known.
    if (! window.applied)
    {
        if (dubNumber > 1 || values.stretchedSamples <= 0)
            return true;

        lead = 0;
    }
    else if (window.windowSamples <= 0 || clipSamples <= 0
             || (lead == 0 && clipSamples == window.windowSamples))
    {
        // Nothing to cut: the window or the clip has no length, or the clip starts with the window
        // and fills it exactly. Past this point an applied window has a positive length, which the
        // division below needs.
        return true;
    }

    const auto info = readAudioFileInfo (aligned);

    if (! infoComplete (info))
    {
        errorOut =
            "TELVA could not read the aligned Dub. Match the clips in VocAlign, then press Apply again.";
        return false;
    }

    const auto length = info.lengthInSamples;
    // The window's numbers are scaled to the render's own length. With a window of 480000 samples
    // and a file of 960000 the scale is 2, so a lead of 48000 becomes a start at 96000 and a clip
    // of 240000 becomes a count of 480000.
    const auto scale = window.applied ? (double) length / (double) window.windowSamples : 1.0;
    // Kept on an existing sample, so that at least one is left to keep even when the lead reaches
    // past the end.
    const auto start =
        juce::jlimit<std::int64_t> (0, length - 1, (std::int64_t) std::llround ((double) lead * scale));
    // The count ends with the file at the latest: in a file of 1000 samples with a start at 900, a
    // wanted 200 becomes 100.
    const auto count = juce::jlimit<std::int64_t> (
        1, length - start, (std::int64_t) std::llround ((double) clipSamples * scale));

    // The range can still be the whole file after rounding and clamping; the file is then not
    // rewritten.
    if (start == 0 && count == length)
        return true;

    if (! trimAudioFileInPlace (aligned, start, count))
    {
        errorOut = "TELVA could not trim the aligned Dub to the Live clip. Match in VocAlign, then press "
                   "Apply again.";
        return false;
    }

    reports.appendRuntimeLog ("\nTrimmed aligned Dub to the original clip range (" + juce::String (start)
                              + " + " + juce::String (count) + " samples).");
    return true;
}

// On false, result.error holds the sentence for the user. result.protectedCopy can still name a
// copy made in this call, since a later failure does not take it back; result.record is complete
// only when true is returned.
bool ProtectedDub::prepareProtectedDub (const Request& request, Result& result)
{
    const auto callStartMs = juce::Time::getMillisecondCounterHiRes();
    Inputs in;

    if (! checkInputs (request, in, result.error))
        return false;

    // An existing record means the source was protected before, so its copy is kept and only
    // checked. Without one, the copy and the record are made now.
    if (! (in.recoveryFile.existsAsFile() ? takeUpRecord (in, result.record, result.error)
                                          : protectSource (request, in, result)))
        return false;

    const auto& record = result.record;

    // Ties the record to this request's source, which the record's own checks do not do. For a new
    // record the facts date from before the copy was made, so a source changed while it was copied
    // is noticed here.
    if (record.source.path != in.source.getFullPathName()
        || ! AudioFileFacts::stillMatches (in.source, record.source))
        return failWith (result.error, "The prepared Dub changed. Apply is blocked to protect your audio.");

    if (record.guidePath != in.guide.getFullPathName()
        || ! AudioFileFacts::stillMatches (in.guide, record.guide))
        return failWith (result.error, "The prepared Guide changed. Apply is blocked to protect your audio.");

    const auto aligned = chooseAlignedFile (request, in, record, result.error);

    if (aligned == juce::File())
        return false;

    // Claimed before the aligner can write to it. Each failure from here on has to give the claim
    // up again: by release while nothing has been rendered, by drop once a render was tried.
    if (! claims.note (aligned))
        return failWith (result.error, "TELVA's protected audio folder is not writable.");

    result.alignedPath = aligned.getFullPathName();
    shared::stopHereIfAsked ("render-name-chosen");

    // Rendering while the aligner still works would capture a half-finished state. The built-in
    // engine is not asked, because the capture steps concern the other aligner.
    if (! request.builtInEngine && captureSteps.isAlignerBusy())
    {
        claims.release (aligned);
        return failWith (
            result.error,
            "VocAlign is still lining up this Dub. Wait until it has finished, then press Apply again.");
    }

    reports.setStatus (StatusLevel::activity,
                       request.builtInEngine ? "Preparing the aligned Dub..."
                                             : "Rendering current VocAlign state...");

    const auto renderStartMs = juce::Time::getMillisecondCounterHiRes();
    juce::String renderError;
    const auto rendered =
        placement.applyAlignedRender (request.aligner, aligned, renderError, request.dubNumber);
    const auto renderEndMs = juce::Time::getMillisecondCounterHiRes();

    // The checks run only after a successful render, and both steps put their text into
    // renderError, so one exit serves both.
    if (! rendered || ! renderChecked (request, in, aligned, renderError))
    {
        claims.drop (aligned);
        return failWith (result.error, renderError);
    }

    // Set after trimming, the last step here that changes the audio, and before the record
    // captures the file's facts.
    giveLivesAccess (aligned);

    // The error is already in result when this fails. The record there may still name the dropped
    // file as pending, so it must not be used after a false return.
    if (! signPending (request, in, aligned, result))
    {
        claims.drop (aligned);
        return false;
    }

    const auto nowMs = juce::Time::getMillisecondCounterHiRes();
    // The total counts the waiting time before this call too: 40 ms queued, 120 preflight, 2000
    // render and 90 for the rest give 2250. Making the protected copy falls under preflight.
    AlignRenderLog::append (store.root(),
                            "Commit preparation ms: queued=" + juce::String (request.queuedMs, 1)
                                + " preflight=" + juce::String (renderStartMs - callStartMs, 1)
                                + " render=" + juce::String (renderEndMs - renderStartMs, 1)
                                + " verifyTrimRecord=" + juce::String (nowMs - renderEndMs, 1)
                                + " total=" + juce::String (nowMs - callStartMs + request.queuedMs, 1));
    return true;
}

// Fills the paths and facts the later steps share. After a false return they are only partly set.
// The clip is looked up before the files, because the later checks read it without testing for
// null.
bool ProtectedDub::checkInputs (const Request& request, Inputs& in, juce::String& errorOut)
{
    const auto& list = request.list;
    const auto n = request.dubNumber;
    in.key = TelvaWorkingAudio::lifecycleKey (list);
    in.guide = working.guideFile (list);
    in.clip = DubNames::clipOf (list, n);

    if (in.clip == nullptr)
        return failWith (errorOut, "This Dub is no longer in the list. Press Align again, then Apply.");

    const auto& clip = *in.clip;
    in.workingDub = working.dubFile (list, n);
    in.dubFolder = in.workingDub.getParentDirectory();
    in.source = working.dubSourceFile (list, n);

    // This check may create folders, so it has an effect even when a later one refuses. The Dub's
    // own folder must be writable, as the protected copy of a further Dub goes there.
    if (! store.createFolders()
        || ! platform::createFoldersWritableByOwnerOnly (in.dubFolder.getFullPathName().toStdString())
        || ! in.dubFolder.hasWriteAccess())
        return failWith (errorOut, "TELVA's protected audio folder is not writable.");

    // Track and start are what a later Apply compares to recognize the Dub, so a clip without them
    // could never be matched with its record.
    if (! clip.isArrangement || clip.trackIndex < 0 || clip.startBeats < 0.0 || ! clip.stateCaptured)
        return failWith (errorOut,
                         "The Dub clip identity is incomplete. Add the Dub again, then press Apply.");

    if (in.source == juce::File() || ! in.source.existsAsFile() || ! in.guide.existsAsFile()
        || ! in.workingDub.existsAsFile())
        return failWith (errorOut,
                         "The prepared Guide or Dub is missing. Set the Guide and add the Dubs again.");

    // Captured before anything is copied or rendered. A new record stores exactly these facts, and
    // later checks compare the files with them.
    in.sourceFacts = AudioFileFacts::capture (in.source);
    in.guideFacts = AudioFileFacts::capture (in.guide);

    if (! factsValid (in.sourceFacts) || ! factsValid (in.guideFacts)
        || ! factsValid (AudioFileFacts::capture (in.workingDub))
        || ClipSource::whyNotUsable (in.source).isNotEmpty())
        return failWith (errorOut, "The prepared audio could not be validated. No Live clip was changed.");

    if (juce::String text; ! working.checkGuideAndDubAudio (list, text))
        return failWith (errorOut, text);

    // Only the path is set here; whether a record exists there decides later between taking it up
    // and making a new one.
    in.recoveryFile = working.recoveryFile (list, n);
    return true;
}

// Copies the source, verifies the copy, pads it where needed, checks its length and only then
// builds the record, which so far exists in memory alone.
bool ProtectedDub::protectSource (const Request& request, const Inputs& in, Result& result)
{
    const auto& list = request.list;
    const auto extension = in.source.getFileExtension();
    // The store's name depends on the session and the list's key, which all Dubs of a list share.
    // Further Dubs therefore use the same file name in their own folder; otherwise they would
    // overwrite the first Dub's copy.
    const auto copy = request.dubNumber <= 1
                          ? store.preparedDubFile (list.sessionId, in.key, extension)
                          : in.dubFolder.getChildFile (
                              store.preparedDubFile (list.sessionId, in.key, extension).getFileName());

    // Without a record nothing holds a file left at the copy's name: an Apply ended before
    // its record was written, so Live was never asked to play it. The new copy replaces it
    // whole (a link left there is replaced, never followed).
    const auto leftover = copy.exists() || copy.isSymbolicLink();

    if (! claims.note (copy))
        return failWith (result.error, "TELVA could not protect the prepared Dub. No Live clip was changed.");

    shared::stopHereIfAsked ("protect-copy-before");

    // Written through a temporary file beside it, so that a copy cut short is never taken
    // for the Dub.
    if (! copyFileReplacing (in.source, copy, "protect-copy"))
        return failWith (result.error, "TELVA could not protect the prepared Dub. No Live clip was changed.");

    if (leftover)
        reports.appendRuntimeLog ("\nTELVA: replaced a protected copy that an unfinished Apply left behind ("
                                  + copy.getFileName() + ").");

    shared::stopHereIfAsked ("protect-copy-made");
    result.protectedCopy = copy;

    // Compared with the source before padding, which changes the number of frames and would make a
    // correct copy look wrong.
    auto copyFacts = AudioFileFacts::capture (copy);
    const auto& sourceFacts = in.sourceFacts;

    if (! factsValid (copyFacts) || ! sampleRatesMatch (copyFacts.sampleRate, sourceFacts.sampleRate)
        || copyFacts.channels != sourceFacts.channels || copyFacts.frames != sourceFacts.frames)
        return failWith (result.error,
                         "TELVA could not verify the protected prepared Dub. No Live clip was changed.");

    // Held in one place for both steps below, so that padding and length check reckon with the
    // same tempo map.
    const auto map = tempoMap.usableMap();

    // Padding comes first, because the length check must see the frames the copy has afterwards,
    // which padding writes back into copyFacts.
    if (! padToSharedWindow (request, in, map.get(), copy, copyFacts, result.error)
        || ! checkPreparedLength (request, in, map.get(), copyFacts, result))
        return false;

    // The padding wrote the copy anew: its access is set on the file the record signs.
    giveLivesAccess (copy);
    result.record = newRecord (request, in, copy, copyFacts);
    return true;
}

bool ProtectedDub::padToSharedWindow (const Request& request,
                                      const Inputs& in,
                                      const shared::orvedit::TempoMap* map,
                                      const juce::File& copy,
                                      AudioFileFacts& copyFacts,
                                      juce::String& errorOut)
{
    // With fewer than two clip ranges there is no shared window to fill, and the copy stays as it
    // is.
    if (request.list.clipRangeCount() < 2)
        return true;

    const auto& clip = *in.clip;
    // Empty space before the audio counts as a negative offset: a lead of 2 beats gives -2. A
    // negative lead stands for none, and the clip's start marker is used instead.
    const auto offset = clip.emptyLeadBeats >= 0.0 ? -clip.emptyLeadBeats : clip.startMarker;
    const auto tempo = effectiveTempoOfSpan (map, clip.startBeats, clip.lengthBeats, request.tempo);
    const auto [before, after] = silencePaddingForClip (clip.lengthBeats,
                                                        offset,
                                                        clip.warping || clip.wasWarped,
                                                        clip.stretched,
                                                        tempo,
                                                        std::round (copyFacts.sampleRate),
                                                        copyFacts.frames);

    if (before <= 0 && after <= 0)
        return true;

    if (! padAudioFileWithSilence (copy, before, after))
        return failWith (errorOut, "TELVA could not protect the prepared Dub. No Live clip was changed.");

    shared::stopHereIfAsked ("protect-copy-padded");

    // The old facts no longer describe the file. If the record kept them, the next Apply would
    // find the copy changed and block itself.
    copyFacts = AudioFileFacts::capture (copy);

    if (! factsValid (copyFacts))
        return failWith (errorOut,
                         "TELVA could not verify the protected prepared Dub. No Live clip was changed.");

    return true;
}

// Refuses a clip whose audio and length in the Arrangement differ too much, before the aligner is
// asked to render. Only this refusal drops the copy; a length that cannot be worked out is logged
// and let through.
bool ProtectedDub::checkPreparedLength (const Request& request,
                                        const Inputs& in,
                                        const shared::orvedit::TempoMap* map,
                                        const AudioFileFacts& copyFacts,
                                        Result& result)
{
    const auto& clip = *in.clip;
    const auto copyRate = std::round (copyFacts.sampleRate);
    // Frames become seconds and then beats from the clip's start: 480000 frames at 48000 Hz are 10
    // seconds, or 20 beats at a steady 120 BPM. Without a rate or frames the result is 0, which
    // stands for unknown.
    const auto copyBeats = copyRate > 0.0 && copyFacts.frames > 0 ? shared::beatsForDuration (
                               map, clip.startBeats, (double) copyFacts.frames / copyRate, request.tempo)
                                                                  : 0.0;

    if (copyBeats <= 0.0)
        reports.appendRuntimeLog (
            "\nTELVA: prepared-length preflight skipped (tempo " + juce::String (request.tempo, 3) + ", rate "
            + juce::String ((int) copyRate) + ", frames " + juce::String (copyFacts.frames) + ").");

    // The two lengths are counted at different tempos here, so comparing them would refuse good
    // clips.
    if (clip.wasWarped)
    {
        reports.appendRuntimeLog (
            "\nTELVA: prepared-length preflight does not apply to a warped clip (prepared "
            + juce::String (copyBeats, 4) + " beats at the sample's tempo, window "
            + juce::String (clip.lengthBeats, 4)
            + " beats at the Set's). Post-create verification still applies.");
        return true;
    }

    // A clip of 16 beats accepts audio of 16.15 beats and refuses 16.5.
    if (copyBeats > 0.0 && clip.lengthBeats > 0.0
        && std::abs (copyBeats - clip.lengthBeats) > lengthSlackBeats)
    {
        // No record names this copy yet, so it is given up at once, and the result must not go on
        // naming it.
        claims.drop (result.protectedCopy);
        result.protectedCopy = juce::File();

        return failWith (result.error,
                         "Consolidate the Dub clip, then set Dub again. Its audio is "
                             + juce::String (copyBeats, 2) + " beats but the clip is "
                             + juce::String (clip.lengthBeats, 2) + " beats. Nothing in Live was changed.");
    }

    return true;
}

// Describes the state before the first render: no pending file yet, and the source as the file in
// use. The clip is stored whole, so that a later Apply can compare the Dub with it.
RecoveryRecord ProtectedDub::newRecord (const Request& request,
                                        const Inputs& in,
                                        const juce::File& copy,
                                        const AudioFileFacts& copyFacts)
{
    const auto& clip = *in.clip;
    RecoveryRecord record;
    record.version = 1;
    record.sessionId = request.list.sessionId;
    record.lifecycleId = in.key;
    record.projectId = request.projectId;
    record.state = records::RecordState::prepared;
    record.preparedPath = copy.getFullPathName();
    record.activePath = in.source.getFullPathName();
    record.guidePath = in.guide.getFullPathName();
    record.trackName = clip.track;
    record.trackIndex = clip.trackIndex;
    record.startBeats = clip.startBeats;
    record.lengthBeats = clip.lengthBeats;
    record.clipSnapshot = clip;
    record.clipSnapshot.lifecycleId = in.key;
    record.prepared = copyFacts;
    // Until a render has taken its place, the active file is the source, so both carry the same
    // facts.
    record.active = record.source = in.sourceFacts;
    record.guide = in.guideFacts;
    return record;
}

// Accepts an earlier record only if it belongs to this list, is in a settled state, describes the
// same Dub and still matches its files. The record is filled by parsing, so it may hold data even
// when false is returned.
bool ProtectedDub::takeUpRecord (const Inputs& in, RecoveryRecord& record, juce::String& errorOut)
{
    const auto& clip = *in.clip;
    juce::String text;

    if (RecoveryRecord::parse (in.recoveryFile, record, text) != RecoveryRecord::valid)
        return failWith (errorOut, text);

    if (record.lifecycleId != in.key || records::RecoveryRecord::isUnverified (record.state))
        return failWith (errorOut,
                         "TELVA recovery is uncertain. Files were kept; set a new Dub before trying again.");

    // The Dub as it was added, or as it plays the file its record left active (added
    // again after a restart).
    const auto sameDub = record.clipSnapshot.filePath == clip.filePath
                         || RecordSettlement::sameFile (clip.filePath, record.activePath);

    // A record without a track name is compared by track index alone. The small tolerance lets a
    // start that was rounded differently pass.
    if (! sameDub || record.trackIndex != clip.trackIndex
        || (record.trackName.isNotEmpty() && record.trackName != clip.track)
        || std::abs (record.startBeats - clip.startBeats) > sameStartBeats)
        return failWith (errorOut, "The selected Dub no longer matches TELVA's protected lifecycle.");

    // Checked last, so that a Dub that does not belong to the record is reported as such and not
    // as changed audio.
    if (! changeBlocker (record, text))
        return failWith (errorOut, text);

    return true;
}

// Returns an empty file with the sentence in errorOut when no usable name is found. The time in
// the name goes down to seconds, so two renders within one second rely on the search for a free
// name.
juce::File ProtectedDub::chooseAlignedFile (const Request& request,
                                            const Inputs& in,
                                            const RecoveryRecord& record,
                                            juce::String& errorOut)
{
    const auto folder = placement.commitAudioFolder (request.projectPath, in.dubFolder);
    const auto stem = "aligned-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto aligned = AlignedFilePlacement::firstFreeFile (folder, stem, ".wav");

    // Rendering onto one of these would overwrite the source, the protected copy or the file the
    // record holds as active.
    if (aligned.getFullPathName() == in.source.getFullPathName()
        || aligned.getFullPathName() == record.preparedPath || aligned.getFullPathName() == record.activePath)
    {
        errorOut = "TELVA could not choose a distinct aligned output file.";
        return {};
    }

    return aligned;
}

// Format, unchanged audio and trimming, in this order: both comparisons need the render at full
// length, as the aligner wrote it. The caller drops the file on false.
bool ProtectedDub::renderChecked (const Request& request,
                                  const Inputs& in,
                                  const juce::File& aligned,
                                  juce::String& errorOut)
{
    if (! checkAlignedDubFormat (aligned, in.workingDub, errorOut))
        return false;

    shared::stopHereIfAsked ("render-written");

    // Equal audio is not an error in itself; it is refused only when the blocker finds a reason,
    // and otherwise goes on to trimming like a changed render.
    if (audioFilesIdentical (aligned, in.workingDub))
        if (const auto blocker = unchangedRenderBlocker (request); blocker.isNotEmpty())
            return failWith (errorOut, blocker);

    if (! trimAlignedDubToClip (aligned, errorOut, request.dubNumber))
        return false;

    shared::stopHereIfAsked ("render-trimmed");
    return true;
}

// Returns the sentence that explains why an unchanged render is refused, or an empty text when it
// is accepted. Known causes come before the waiting time, so that the user is not told to wait for
// something that waiting cannot solve.
juce::String ProtectedDub::unchangedRenderBlocker (const Request& request)
{
    const auto n = request.dubNumber;

    if (request.builtInEngine)
        return "This Dub already matches the Guide, so nothing needs to change. Your audio is safe.";

    if (captureSteps.trackAssignmentsRefused())
        return juce::String (juce::CharPointer_UTF8 (
            "VocAlign 7 did not take the track assignments. In VocAlign, set the Guide\xe2\x80\x99s menu "
            "to "
            "Set as Guide and each Dub\xe2\x80\x99s to Dub track (Guide); VocAlign then aligns them."));

    if (captureSteps.captureFailed())
        return formatMessage ("dub-unchanged", { { "clip", "Dub " + juce::String (n) } });

    const auto sinceAlign = juce::Time::getMillisecondCounter() - request.alignStartedAtMs;

    // A start time of 0 means none is known, so the difference says nothing and the render is
    // refused. Otherwise 9000 ms after Align still asks the user to wait, while 20000 ms is
    // accepted and logged as 20 s.
    if (request.alignStartedAtMs == 0 || sinceAlign < unchangedRenderGraceMs)
        return "VocAlign has not changed this Dub yet. Wait until VocAlign has finished, "
               "then press Apply again.";

    reports.appendRuntimeLog ("\nTELVA: Dub " + juce::String (n) + " came back unchanged "
                              + juce::String (sinceAlign / 1000) + " s after Align: it was in time already.");
    return {};
}

// Adds the finished render to the record. The facts must be captured after trimming and setting
// the access, since a later check compares the file with them.
bool ProtectedDub::signPending (const Request& request,
                                const Inputs& in,
                                const juce::File& aligned,
                                Result& result)
{
    auto& record = result.record;
    record.pendingPath = aligned.getFullPathName();
    record.pending = AudioFileFacts::capture (aligned);

    if (! factsValid (record.pending))
        return failWith (result.error, "The fresh aligned render could not be validated.");

    record.requestId = request.requestId;
    record.operationId = request.operationId;
    record.state = records::RecordState::pendingCommit;

    // The record is then complete in the result only, and nothing is saved here.
    if (! request.writeRecord)
        return true;

    shared::stopHereIfAsked ("record-before-write");

    // The last step, so that a record on disk with this pending state names a render that was
    // already checked and trimmed.
    if (juce::String text; ! RecoveryRecord::write (in.recoveryFile, record, text))
        return failWith (result.error, text);

    shared::stopHereIfAsked ("record-written");
    return true;
}
} // namespace orvantide::align
