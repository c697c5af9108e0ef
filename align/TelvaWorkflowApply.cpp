// The Apply side of the TELVA workflow: the protected preparation of an aligned Dub and the
// Apply of one Dub. [message thread]

#include "align/AlignRenderLog.h"
#include "align/ClipSource.h"
#include "align/RecordSettlement.h"
#include "align/TelvaWorkflow.h"
#include "align/engine/EngineFile.h"
#include "live/ReplacementFinalization.h"
#include "messages/FormatMessage.h"
#include "platform/FileLinks.h"
#include "records/FileReplacement.h"
#include "records/AudioFileHelpers.h"
#include "records/WorkingCopy.h"
#include "shared/TestStopPoint.h"

#include <cmath>

using namespace orvantide::messages;
using namespace orvantide::records;
using namespace orvantide::shared;

namespace orvantide::align
{
using orvantide::messages::StatusLevel;

namespace
{
    constexpr double sameStartBeats = 0.08;
    constexpr double lengthSlackBeats = 0.2;
    constexpr juce::uint32 unchangedRenderGraceMs = 15000;

    bool factsValid (const AudioFileFacts& facts) { return AudioFileFacts::isComplete (facts); }

    bool infoComplete (const AudioFileInfo& info)
    {
        return info.sampleRate > 0.0 && info.channels > 0 && info.lengthInSamples > 0 && info.bitDepth > 0;
    }

    const bridge::LiveClip* dubClipOf (const bridge::LiveSession& list, int n)
    {
        if (! list.hasDub || n > list.clipRangeCount())
            return nullptr;

        return n <= 1 ? &list.dub : &list.extraDubs[(size_t) n - 2];
    }

    juce::String dubDisplayName (const bridge::LiveSession& list, int n)
    {
        if (const auto* clip = dubClipOf (list, std::max (1, n)); clip != nullptr && clip->name.isNotEmpty())
            return clip->name;

        return "Dub " + juce::String (std::max (1, n));
    }

    /** The display name, cut to 27 characters and an ellipsis when longer than 28. */
    juce::String shortDubLabel (const bridge::LiveSession& list, int n)
    {
        const auto name = dubDisplayName (list, n);

        if (name.length() <= 28)
            return name;

        return name.substring (0, 27).trimEnd() + juce::String::charToString ((juce::juce_wchar) 0x2026);
    }
} // namespace

juce::File TelvaWorkflow::alignRecoveryFile (const bridge::LiveSession& list, int dubNumber) const
{
    return working.recoveryFile (list, dubNumber);
}

juce::File TelvaWorkflow::commitAudioFolder (const juce::String& projectPath, const juce::File& ownFolder)
{
    auto& host = services.host;
    const auto keep = [&host, &ownFolder] (const juce::String& line)
    {
        host.appendRuntimeLog ("\nTELVA" + line);
        return ownFolder;
    };

    // The Set must be a saved Set inside a real Live Project folder, reached through no link
    // another user made, and outside the program's own storage.
    const auto set = ClipSource::canonicalFile (projectPath);

    if (set == juce::File() || ! set.existsAsFile())
        return keep (": committed audio stays in Orvantide storage. The Set is not saved.");

    const auto project = set.getParentDirectory();

    if (! project.getChildFile ("Ableton Project Info").isDirectory()
        || platform::pathHasForeignLink (set.getFullPathName().toStdString()))
        return keep (
            ": committed audio stays in Orvantide storage. The Set is not in a Live Project folder.");

    // Live keeps an unsaved Set's project in a folder named "... Temp Project".
    const auto projectName = project.getFileName().toLowerCase();

    if ((projectName.length() >= 13 && projectName.endsWith ("temp project"))
        || project == services.store.root() || project.isAChildOf (services.store.root()))
        return keep (": committed audio stays in Orvantide storage. The Set is in a temporary place.");

    const auto samples = project.getChildFile ("Samples");
    const auto media = samples.getChildFile ("Imported");

    // New files are written there only when no link stands for one of its folders.
    if (samples.isSymbolicLink() || media.isSymbolicLink() || ! media.createDirectory().wasOk()
        || media.isSymbolicLink() || platform::pathHasForeignLink (media.getFullPathName().toStdString()))
        return keep (
            ": could not create the project's media folder; committed audio stays in Orvantide storage.");

    if (! media.hasWriteAccess())
        return keep (
            ": the project's media folder is not writable; committed audio stays in Orvantide storage.");

    host.appendRuntimeLog (
        "\nTELVA: committed audio goes to the Live Project's media folder. The Set is saved in "
        "its project.");
    return media;
}

bool TelvaWorkflow::alignChangeBlocker (const RecoveryRecord& record, juce::String& reasonOut)
{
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

bool TelvaWorkflow::checkAlignRequestStillOpen (const bridge::CommandRequest& request,
                                                bridge::CommandResponse& reply)
{
    constexpr const char* completed = "This TELVA request was already completed. No Live change was made.";

    if (request.id.isEmpty())
    {
        reply.error = "The TELVA request is incomplete.";
        return true;
    }

    if (request.id == lastAlignRequestId)
    {
        reply.error = completed;
        return true;
    }

    RecoveryRecord record;
    juce::String error;
    const auto list = services.bridge.currentSession();

    if (RecoveryRecord::parse (alignRecoveryFile (list, 1), record, error) == RecoveryRecord::valid
        && record.requestId == request.id
        && (record.state == "prepared" || record.state == "committed" || record.state == "reverted"
            || record.state == "recovered"))
    {
        reply.error = completed;
        reply.backupPath = record.preparedPath;
        return true;
    }

    return false;
}

bool TelvaWorkflow::applyAlignedRender (const juce::File& target,
                                        juce::String& errorOut,
                                        int dubNumber,
                                        bool forExport)
{
    if (adapter == nullptr || ! adapter->hasPlaybackRegions() || ! adapter->hasPluginInstance())
    {
        errorOut = "Align in VocAlign first, then press Apply.";
        return false;
    }

    target.deleteFile();

    if (auto taken = dubPreRenders.take (dubNumber))
    {
        // Moved where nothing is; across volumes the move becomes a copy into a new file.
        const auto from = taken->file.getFullPathName().toStdString();
        const auto to = target.getFullPathName().toStdString();
        const auto placed = engine::move_file_without_replacing (from, to) == engine::MoveOutcome::moved
                            || engine::copy_to_new_file (from, to) == engine::CopyOutcome::copied;
        taken->file.deleteFile();

        if (! placed)
        {
            errorOut = forExport ? "The aligned render could not be moved into place. Export cancelled."
                                 : "The aligned render could not be moved into place. Apply cancelled.";
            return false;
        }

        services.host.appendRuntimeLog ("\n" + taken->note);
        AlignRenderLog::append (services.store.root(),
                                taken->note
                                    + (adapter->dubCount() > 1 ? "\n(rendered together with the other Dubs)"
                                                               : "\n(rendered before the checks)"));
    }
    else
    {
        const auto bits = adapter->renderBitDepth();
        const auto rendered = dubNumber <= 1 ? adapter->renderFirstDub (target, bits, errorOut)
                                             : adapter->renderDub (dubNumber, target, bits, errorOut);

        if (! rendered)
            return false;

        if (dubNumber <= 1)
        {
            services.host.appendRuntimeLog ("\n" + adapter->statusText());
            AlignRenderLog::append (services.store.root(), adapter->statusText());
        }
    }

    const auto info = readAudioFileInfo (target);

    if (! infoComplete (info) || ! sampleRatesMatch (info.sampleRate, adapter->sessionSampleRate()))
    {
        target.deleteFile();
        errorOut =
            forExport
                ? "Aligned output sample rate does not match the source. Export cancelled."
                : "Aligned output sample rate does not match the source. Apply cancelled. Nothing in Live "
                  "was changed.";
        return false;
    }

    return true;
}

bool TelvaWorkflow::checkAlignedDubFormat (const juce::File& aligned,
                                           const juce::File& working,
                                           juce::String& errorOut)
{
    const auto a = readAudioFileInfo (aligned);
    const auto w = readAudioFileInfo (working);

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

bool TelvaWorkflow::trimAlignedDubToClip (const juce::File& aligned, juce::String& errorOut, int dubNumber)
{
    const auto& window = working.arrangementWindow();
    AlignArrangementWindow::Dub values{ window.dubLeadSamples,
                                        window.dubSourceSamples,
                                        window.dubStretchedSamples };

    if (dubNumber >= 2)
    {
        if (! window.applied || (int) window.furtherDubs.size() < dubNumber - 1)
        {
            errorOut = "TELVA could not place this Dub in the Arrangement. Press Align again, then Apply.";
            return false;
        }

        values = window.furtherDubs[(size_t) dubNumber - 2];
    }

    const auto clipSamples = values.stretchedSamples > 0 ? values.stretchedSamples : values.sourceSamples;
    auto lead = values.leadSamples;

    if (! window.applied)
    {
        if (dubNumber > 1 || values.stretchedSamples <= 0)
            return true;

        lead = 0;
    }
    else if (window.windowSamples <= 0 || clipSamples <= 0
             || (lead == 0 && clipSamples == window.windowSamples))
    {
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
    const auto scale = window.applied ? (double) length / (double) window.windowSamples : 1.0;
    const auto start =
        juce::jlimit<std::int64_t> (0, length - 1, (std::int64_t) std::llround ((double) lead * scale));
    const auto count = juce::jlimit<std::int64_t> (
        1, length - start, (std::int64_t) std::llround ((double) clipSamples * scale));

    if (start == 0 && count == length)
        return true;

    if (! trimAudioFileInPlace (aligned, start, count))
    {
        errorOut = "TELVA could not trim the aligned Dub to the Live clip. Match in VocAlign, then press "
                   "Apply again.";
        return false;
    }

    services.host.appendRuntimeLog ("\nTrimmed aligned Dub to the original clip range ("
                                    + juce::String (start) + " + " + juce::String (count) + " samples).");
    return true;
}

bool TelvaWorkflow::prepareProtectedDub (const ProtectedDubRequest& request,
                                         juce::String& errorOut,
                                         juce::String& alignedPathOut,
                                         RecoveryRecord& record,
                                         juce::File* protectedCopyOut)
{
    auto& host = services.host;
    const auto callStartMs = juce::Time::getMillisecondCounterHiRes();
    const auto& list = request.list;
    const auto n = request.dubNumber;
    const auto key = TelvaWorkingAudio::lifecycleKey (list);
    const auto guide = working.guideFile (list);
    const auto fail = [&errorOut] (const juce::String& text)
    {
        errorOut = text;
        return false;
    };

    const auto* clip = dubClipOf (list, n);

    if (clip == nullptr)
        return fail ("This Dub is no longer in the list. Press Align again, then Apply.");

    const auto workingDub = working.dubFile (list, n);
    const auto dubFolder = workingDub.getParentDirectory();
    const auto source = working.dubSourceFile (list, n);

    if (! services.store.createFolders() || ! dubFolder.createDirectory().wasOk()
        || ! dubFolder.hasWriteAccess())
        return fail ("TELVA's protected audio folder is not writable.");

    if (! clip->isArrangement || clip->trackIndex < 0 || clip->startBeats < 0.0 || ! clip->stateCaptured)
        return fail ("The Dub clip identity is incomplete. Add the Dub again, then press Apply.");

    if (source == juce::File() || ! source.existsAsFile() || ! guide.existsAsFile()
        || ! workingDub.existsAsFile())
        return fail ("The prepared Guide or Dub is missing. Set the Guide and add the Dubs again.");

    const auto sourceFacts = AudioFileFacts::capture (source);
    const auto guideFacts = AudioFileFacts::capture (guide);

    if (! factsValid (sourceFacts) || ! factsValid (guideFacts)
        || ! factsValid (AudioFileFacts::capture (workingDub))
        || ClipSource::whyNotUsable (source).isNotEmpty())
        return fail ("The prepared audio could not be validated. No Live clip was changed.");

    if (juce::String text; ! working.checkGuideAndDubAudio (list, text))
        return fail (text);

    const auto recoveryFile = alignRecoveryFile (list, n);

    if (! recoveryFile.existsAsFile())
    {
        const auto extension = source.getFileExtension();
        const auto copy =
            n <= 1 ? services.store.preparedDubFile (list.sessionId, key, extension)
                   : dubFolder.getChildFile (
                       services.store.preparedDubFile (list.sessionId, key, extension).getFileName());

        // Without a record nothing holds a file left at the copy's name: an Apply ended before
        // its record was written, so Live was never asked to play it. The new copy replaces it
        // whole (a link left there is replaced, never followed).
        const auto leftover = copy.exists() || copy.isSymbolicLink();
        shared::stopHereIfAsked ("protect-copy-before");

        // Written through a temporary file beside it, so that a copy cut short is never taken
        // for the Dub.
        if (! copyFileReplacing (source, copy, "protect-copy"))
            return fail ("TELVA could not protect the prepared Dub. No Live clip was changed.");

        if (leftover)
            host.appendRuntimeLog ("\nTELVA: replaced a protected copy that an unfinished Apply left behind ("
                                   + copy.getFileName() + ").");

        shared::stopHereIfAsked ("protect-copy-made");

        if (protectedCopyOut != nullptr)
            *protectedCopyOut = copy;

        auto copyFacts = AudioFileFacts::capture (copy);

        if (! factsValid (copyFacts) || ! sampleRatesMatch (copyFacts.sampleRate, sourceFacts.sampleRate)
            || copyFacts.channels != sourceFacts.channels || copyFacts.frames != sourceFacts.frames)
            return fail ("TELVA could not verify the protected prepared Dub. No Live clip was changed.");

        const auto map = services.tempoMap.usableMap();

        if (list.clipRangeCount() >= 2)
        {
            const auto offset = clip->emptyLeadBeats >= 0.0 ? -clip->emptyLeadBeats : clip->startMarker;
            const auto tempo =
                effectiveTempoOfSpan (map.get(), clip->startBeats, clip->lengthBeats, request.tempo);
            const auto [before, after] = silencePaddingForClip (clip->lengthBeats,
                                                                offset,
                                                                clip->warping || clip->wasWarped,
                                                                clip->stretched,
                                                                tempo,
                                                                std::round (copyFacts.sampleRate),
                                                                copyFacts.frames);

            if (before > 0 || after > 0)
            {
                if (! padAudioFileWithSilence (copy, before, after))
                    return fail ("TELVA could not protect the prepared Dub. No Live clip was changed.");

                shared::stopHereIfAsked ("protect-copy-padded");

                copyFacts = AudioFileFacts::capture (copy);

                if (! factsValid (copyFacts))
                    return fail (
                        "TELVA could not verify the protected prepared Dub. No Live clip was changed.");
            }
        }

        const auto copyRate = std::round (copyFacts.sampleRate);
        const auto copyBeats =
            copyRate > 0.0 && copyFacts.frames > 0 ? beatsForDuration (
                map.get(), clip->startBeats, (double) copyFacts.frames / copyRate, request.tempo)
                                                   : 0.0;

        if (copyBeats <= 0.0)
            host.appendRuntimeLog ("\nTELVA: prepared-length preflight skipped (tempo "
                                   + juce::String (request.tempo, 3) + ", rate "
                                   + juce::String ((int) copyRate) + ", frames "
                                   + juce::String (copyFacts.frames) + ").");

        if (clip->wasWarped)
        {
            host.appendRuntimeLog (
                "\nTELVA: prepared-length preflight does not apply to a warped clip (prepared "
                + juce::String (copyBeats, 4) + " beats at the sample's tempo, window "
                + juce::String (clip->lengthBeats, 4)
                + " beats at the Set's). Post-create verification still applies.");
        }
        else if (copyBeats > 0.0 && clip->lengthBeats > 0.0
                 && std::abs (copyBeats - clip->lengthBeats) > lengthSlackBeats)
        {
            copy.deleteFile();

            if (protectedCopyOut != nullptr)
                *protectedCopyOut = juce::File();

            return fail ("Consolidate the Dub clip, then set Dub again. Its audio is "
                         + juce::String (copyBeats, 2) + " beats but the clip is "
                         + juce::String (clip->lengthBeats, 2) + " beats. Nothing in Live was changed.");
        }

        record = RecoveryRecord();
        record.version = 1;
        record.sessionId = list.sessionId;
        record.lifecycleId = key;
        record.projectId = request.projectId;
        record.state = "prepared";
        record.preparedPath = copy.getFullPathName();
        record.activePath = source.getFullPathName();
        record.guidePath = guide.getFullPathName();
        record.trackName = clip->track;
        record.trackIndex = clip->trackIndex;
        record.startBeats = clip->startBeats;
        record.lengthBeats = clip->lengthBeats;
        record.clipSnapshot = *clip;
        record.clipSnapshot.lifecycleId = key;
        record.prepared = copyFacts;
        record.active = record.source = sourceFacts;
        record.guide = guideFacts;
    }
    else
    {
        juce::String text;

        if (RecoveryRecord::parse (recoveryFile, record, text) != RecoveryRecord::valid)
            return fail (text);

        if (record.lifecycleId != key || record.state == "uncertain" || record.state == "pendingCommit"
            || record.state == "pendingRevert")
            return fail ("TELVA recovery is uncertain. Files were kept; set a new Dub before trying again.");

        // The Dub as it was added, or as it plays the file its record left active (added
        // again after a restart).
        const auto sameDub = record.clipSnapshot.filePath == clip->filePath
                             || RecordSettlement::sameFile (clip->filePath, record.activePath);

        if (! sameDub || record.trackIndex != clip->trackIndex
            || (record.trackName.isNotEmpty() && record.trackName != clip->track)
            || std::abs (record.startBeats - clip->startBeats) > sameStartBeats)
            return fail ("The selected Dub no longer matches TELVA's protected lifecycle.");

        if (! alignChangeBlocker (record, text))
            return fail (text);
    }

    if (record.source.path != source.getFullPathName()
        || ! AudioFileFacts::stillMatches (source, record.source))
        return fail ("The prepared Dub changed. Apply is blocked to protect your audio.");

    if (record.guidePath != guide.getFullPathName() || ! AudioFileFacts::stillMatches (guide, record.guide))
        return fail ("The prepared Guide changed. Apply is blocked to protect your audio.");

    const auto folder = commitAudioFolder (request.projectPath, dubFolder);
    const auto stem = "aligned-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto aligned = folder.getChildFile (stem + ".wav");

    for (int number = 2; aligned.exists() || aligned.isSymbolicLink(); ++number)
        aligned = folder.getChildFile (stem + " (" + juce::String (number) + ").wav");

    if (aligned.getFullPathName() == source.getFullPathName()
        || aligned.getFullPathName() == record.preparedPath || aligned.getFullPathName() == record.activePath)
        return fail ("TELVA could not choose a distinct aligned output file.");

    alignedPathOut = aligned.getFullPathName();
    shared::stopHereIfAsked ("render-name-chosen");
    const auto builtInEngine = builtInAlignAdapter() != nullptr;

    if (! builtInEngine && host.isAlignerBusy())
        return fail (
            "VocAlign is still lining up this Dub. Wait until it has finished, then press Apply again.");

    host.setStatus (StatusLevel::activity,
                    builtInEngine ? "Preparing the aligned Dub..." : "Rendering current VocAlign state...");

    const auto dropAligned = [&aligned, &fail] (const juce::String& text)
    {
        aligned.deleteFile();
        return fail (text);
    };

    const auto renderStartMs = juce::Time::getMillisecondCounterHiRes();
    const auto rendered = [&]
    {
        juce::String text;
        const auto ok = applyAlignedRender (aligned, text, n);
        return std::make_pair (ok, text);
    }();
    const auto renderEndMs = juce::Time::getMillisecondCounterHiRes();

    if (juce::String text = rendered.second;
        ! rendered.first || ! checkAlignedDubFormat (aligned, workingDub, text))
        return dropAligned (text);

    shared::stopHereIfAsked ("render-written");

    if (audioFilesIdentical (aligned, workingDub))
    {
        if (builtInEngine)
            return dropAligned (
                "This Dub already matches the Guide, so nothing needs to change. Your audio is safe.");

        if (host.trackAssignmentsRefused())
            return dropAligned (juce::String (juce::CharPointer_UTF8 (
                "VocAlign 7 did not take the track assignments. In VocAlign, set the Guide\xe2\x80\x99s menu "
                "to "
                "Set as Guide and each Dub\xe2\x80\x99s to Dub track (Guide); VocAlign then aligns them.")));

        if (host.captureFailed())
            return dropAligned (formatMessage ("dub-unchanged", { { "clip", "Dub " + juce::String (n) } }));

        const auto sinceAlign = juce::Time::getMillisecondCounter() - alignStartedAtMs;

        if (alignStartedAtMs == 0 || sinceAlign < unchangedRenderGraceMs)
            return dropAligned ("VocAlign has not changed this Dub yet. Wait until VocAlign has finished, "
                                "then press Apply again.");

        host.appendRuntimeLog ("\nTELVA: Dub " + juce::String (n) + " came back unchanged "
                               + juce::String (sinceAlign / 1000)
                               + " s after Align: it was in time already.");
    }

    if (juce::String text; ! trimAlignedDubToClip (aligned, text, n))
        return dropAligned (text);

    shared::stopHereIfAsked ("render-trimmed");

    record.pendingPath = aligned.getFullPathName();
    record.pending = AudioFileFacts::capture (aligned);

    if (! factsValid (record.pending))
        return dropAligned ("The fresh aligned render could not be validated.");

    record.requestId = request.requestId;
    record.operationId = request.operationId;
    record.state = "pendingCommit";

    if (request.writeRecord)
    {
        shared::stopHereIfAsked ("record-before-write");

        if (juce::String text; ! RecoveryRecord::write (recoveryFile, record, text))
            return dropAligned (text);

        shared::stopHereIfAsked ("record-written");
    }

    const auto nowMs = juce::Time::getMillisecondCounterHiRes();
    AlignRenderLog::append (services.store.root(),
                            "Commit preparation ms: queued=" + juce::String (commitQueuedMs, 1)
                                + " preflight=" + juce::String (renderStartMs - callStartMs, 1)
                                + " render=" + juce::String (renderEndMs - renderStartMs, 1)
                                + " verifyTrimRecord=" + juce::String (nowMs - renderEndMs, 1)
                                + " total=" + juce::String (nowMs - callStartMs + commitQueuedMs, 1));
    return true;
}

void TelvaWorkflow::settleUnfinishedRecords (const bridge::LiveSession& list)
{
    auto& host = services.host;

    for (int n = 1; n <= list.clipRangeCount(); ++n)
    {
        const auto file = alignRecoveryFile (list, n);
        RecoveryRecord record;
        juce::String error;

        if (! file.existsAsFile() || RecoveryRecord::parse (file, record, error) != RecoveryRecord::valid
            || ! RecordSettlement::isUnsettled (record.state))
            continue;

        const auto operation = record.state == "pendingCommit"   ? juce::String ("Apply")
                               : record.state == "pendingRevert" ? juce::String ("Revert")
                                                                 : juce::String ("change");
        const auto* clip = dubClipOf (list, n);

        if (clip == nullptr)
            continue;

        const auto verdict = RecordSettlement::settle (record, *clip);
        const auto name = dubDisplayName (list, n);

        if (! verdict.settled)
        {
            host.appendRuntimeLog ("\nTELVA: the unfinished " + operation + " of " + name
                                   + " stays unsettled: " + verdict.reason + ". Every file was kept.");
            continue;
        }

        if (! RecoveryRecord::write (file, verdict.record, error))
        {
            host.appendRuntimeLog ("\nTELVA: the unfinished " + operation + " of " + name
                                   + " could not be settled: " + error);
            continue;
        }

        host.appendRuntimeLog ("\nTELVA: settled the unfinished " + operation + " of " + name + ": "
                               + verdict.reason + ", so its record says " + verdict.record.state + ".");
    }

    // Also when the run that settled its members ended before it wrote its group record.
    settleUnfinishedGroup (list);
}

void TelvaWorkflow::settleUnfinishedGroup (const bridge::LiveSession& list)
{
    const auto groupFile = alignRecoveryFile (list, 1).getSiblingFile ("group.json");
    GroupRecord group;
    juce::String error;

    if (! groupFile.existsAsFile() || GroupRecord::read (groupFile, group, error) != 0
        || group.state != "pending")
        return;

    // The group is settled once none of its members' records of its operation is.
    const auto done = group.kind == "revert" ? "reverted" : "committed";
    auto members = 0;
    auto complete = true;

    for (const auto dubNumber : group.members)
    {
        RecoveryRecord record;
        const auto read = RecoveryRecord::parse (alignRecoveryFile (list, dubNumber), record, error);

        // A member whose record was never written was never part of what Live was asked.
        if (read == RecoveryRecord::noFile)
            continue;

        if (read != RecoveryRecord::valid)
            return;

        if (record.operationId != group.operationId)
            continue;

        if (RecordSettlement::isUnsettled (record.state))
            return;

        ++members;
        complete = complete && record.state == done;
    }

    // A group none of whose records were written never reached Live: the next group replaces it.
    if (members == 0)
        return;

    group.state = complete ? "complete" : "partial";

    if (! GroupRecord::write (groupFile, group, error))
        services.host.appendRuntimeLog ("\nTELVA: the settled group record could not be saved: " + error);
}

void TelvaWorkflow::followRemadeWorkingGuide (const bridge::LiveSession& list)
{
    if (! list.hasGuide || ! list.hasDub)
        return;

    const auto guide = working.guideFile (list);
    const auto facts = AudioFileFacts::capture (guide);

    if (! factsValid (facts))
        return;

    for (int n = 1; n <= list.clipRangeCount(); ++n)
    {
        const auto file = alignRecoveryFile (list, n);
        RecoveryRecord record;
        juce::String error;

        if (! file.existsAsFile() || RecoveryRecord::parse (file, record, error) != RecoveryRecord::valid
            || RecordSettlement::isUnsettled (record.state) || record.guidePath != guide.getFullPathName()
            || AudioFileFacts::stillMatches (guide, record.guide))
            continue;

        record.guide = facts;

        if (RecoveryRecord::write (file, record, error))
            services.host.appendRuntimeLog ("\nTELVA: the Guide was set again; the record of "
                                            + dubDisplayName (list, n) + " follows its new working copy.");
    }
}

void TelvaWorkflow::continueAlignApply (const AlignApplyStep& step)
{
    auto& host = services.host;

    if (! host.aliveToken()->load() || host.isShuttingDown())
    {
        applyPreparedAlignment (step);
        return;
    }

    commitQueuedMs =
        step.startMs > 0.0 ? std::max (0.0, juce::Time::getMillisecondCounterHiRes() - step.startMs) : 0.0;
    host.setStatus (StatusLevel::activity, "Preparing aligned Dub...");
    shared::stopHereIfAsked ("apply-started");

    const auto dubCount = step.list.clipRangeCount();
    const auto builtInEngine = builtInAlignAdapter() != nullptr;

    // An Apply answered on the message thread cannot wait for a render in the background.
    if (! step.answeredInline
        && dubPreRenders.startPreRenderingDubs (adapter,
                                                builtInEngine,
                                                dubCount,
                                                [this, alive = host.aliveToken(), step]
                                                {
                                                    if (alive->load())
                                                    {
                                                        applyPreparedAlignment (step);
                                                        return;
                                                    }

                                                    step.job->error =
                                                        "TELVA is shutting down. No Live change was made.";
                                                    step.job->done.signal();
                                                }))
        return;

    if (dubCount >= 2)
        dubPreRenders.renderDubsTogetherNow (adapter, builtInEngine, dubCount);

    applyPreparedAlignment (step);
}

void TelvaWorkflow::applyPreparedAlignment (const AlignApplyStep& step)
{
    auto& host = services.host;
    auto& job = *step.job;

    if (! host.aliveToken()->load() || host.isShuttingDown())
    {
        job.error = "TELVA is shutting down. No Live change was made.";
        job.done.signal();
        return;
    }

    juce::File protectedCopy;

    if (step.list.clipRangeCount() >= 2)
    {
        job.ok = applyPreparedGroup (step, job);
    }
    else
    {
        ProtectedDubRequest request{
            step.list, step.tempo, step.projectPath, step.projectId, step.requestId, job.operationId, 1, true
        };
        juce::String alignedPath;
        RecoveryRecord record;
        job.ok = prepareProtectedDub (request, job.error, alignedPath, record, &protectedCopy);

        if (job.ok)
        {
            job.commitPath = alignedPath;
            job.record = record;
        }
    }

    // Renders ahead of this Apply that it did not use are of no use to the next.
    dubPreRenders.discard();

    if (! job.ok)
    {
        // No record was written: a protected copy made by this Apply would only block the next.
        if (protectedCopy != juce::File() && ! alignRecoveryFile (step.list, 1).existsAsFile())
            protectedCopy.deleteFile();

        host.appendRuntimeLog ("\n\nLive bridge: commit failed. " + job.error);
        host.setStatus (StatusLevel::problem,
                        "Apply stopped before Live changed. Your prepared Dub is safe.");
        services.gate.end (job.operationId);
        host.maybeQuitAfterClose();
    }

    job.done.signal();
}

bool TelvaWorkflow::exportAlignedAudio()
{
    auto& host = services.host;
    host.setStatus (StatusLevel::activity, "Exporting aligned audio...");
    const auto target = services.store.alignedFile();
    juce::String error;

    if (! target.getParentDirectory().createDirectory().wasOk())
        error = "TELVA cannot save the exported audio. Check free disk space, then try again.";

    if (error.isEmpty() && applyAlignedRender (target, error, 1, true))
    {
        host.appendRuntimeLog ("\n\n--- Export ---\n"
                               + (adapter != nullptr ? adapter->statusText() : juce::String())
                               + "\nExported to " + target.getFullPathName());
        host.refreshAlignIdleStatus();
        return true;
    }

    host.appendRuntimeLog ("\n\nExport failed.\n" + error);
    host.setProductProblem (
        "EXPORT",
        "TELVA could not export the aligned audio. Match in VocAlign, then try Export again.",
        error);
    return false;
}

juce::String TelvaWorkflow::placeRevertedAudio (const RecoveryRecord& record, const juce::String& projectPath)
{
    const juce::File prepared (record.preparedPath);

    if (record.preparedPath.isEmpty() || ! prepared.existsAsFile())
        return {};

    const auto folder = commitAudioFolder (projectPath, prepared.getParentDirectory());
    const auto stem = "reverted-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto extension = prepared.getFileExtension();
    auto copy = folder.getChildFile (stem + extension);

    for (int number = 2; copy.exists() || copy.isSymbolicLink(); ++number)
        copy = folder.getChildFile (stem + " (" + juce::String (number) + ")" + extension);

    if (copy == prepared || copy.getFullPathName() == record.activePath)
        return {};

    shared::stopHereIfAsked ("revert-copy-before");

    // Through a temporary file too: the name Live is given never holds part of a copy.
    if (! copyFileReplacing (prepared, copy, "revert-copy"))
    {
        services.host.appendRuntimeLog (
            "\nTELVA: could not place the reverted audio; using the protected original directly.");
        return {};
    }

    if (! AudioFileFacts::matches (copy, record.prepared))
    {
        copy.deleteFile();
        services.host.appendRuntimeLog (
            "\nTELVA: the reverted copy did not verify; using the protected original directly.");
        return {};
    }

    shared::stopHereIfAsked ("revert-copy-made");

    return copy.getFullPathName();
}

bool TelvaWorkflow::applyPreparedGroup (const AlignApplyStep& step, CommitJob& job)
{
    const auto& list = step.list;
    std::vector<GroupMember> members;
    std::vector<juce::File> madeFiles;

    const auto undo = [&madeFiles]
    {
        for (const auto& file : madeFiles)
            file.deleteFile();
    };

    for (int n = 1; n <= list.clipRangeCount(); ++n)
    {
        GroupMember member;
        member.dubNumber = n;
        member.recoveryFile = alignRecoveryFile (list, n);
        juce::String readError;
        member.previousRecordRead =
            RecoveryRecord::parse (member.recoveryFile, member.previousRecord, readError)
            == RecoveryRecord::valid;

        ProtectedDubRequest request{
            list, step.tempo, step.projectPath, step.projectId, step.requestId, job.operationId, n, false
        };
        juce::File protectedCopy;
        juce::String alignedPath, error;

        if (! prepareProtectedDub (request, error, alignedPath, member.newRecord, &protectedCopy))
        {
            if (protectedCopy != juce::File())
                madeFiles.push_back (protectedCopy);

            undo();
            job.error = dubDisplayName (list, n) + ": " + error;
            return false;
        }

        if (protectedCopy != juce::File())
            madeFiles.push_back (protectedCopy);

        // The aligned files of the Dubs prepared so far go too when a later Dub stops the group.
        madeFiles.push_back (juce::File (alignedPath));
        members.push_back (member);
    }

    GroupRecord group;
    group.sessionId = list.sessionId;
    group.lifecycleId = TelvaWorkingAudio::lifecycleKey (list);
    group.operationId = job.operationId;
    group.kind = "commit";
    group.state = "pending";

    for (const auto& member : members)
        group.members.push_back (member.dubNumber);

    const auto groupFile = alignRecoveryFile (list, 1).getSiblingFile ("group.json");
    auto cleanedUp = true;
    shared::stopHereIfAsked ("group-prepared");

    if (juce::String error; ! GroupRecord::writeWithMembers (groupFile, group, members, error, cleanedUp))
    {
        // Files are kept for recovery when the disk could not be put back where it was.
        if (cleanedUp)
            undo();
        else
            services.host.markAlignRecoveryUncertain();

        job.error = error;
        return false;
    }

    shared::stopHereIfAsked ("group-written");

    for (const auto& member : members)
    {
        const auto& record = member.newRecord;
        bridge::ReplacementEntry entry;
        entry.dubNumber = member.dubNumber;
        entry.commitPath = entry.targetPath = record.pendingPath;
        entry.backupPath = record.preparedPath;
        entry.expectedPath = record.activePath;

        if (record.activePath == record.source.path)
            entry.expectedLiveClipPath = record.clipSnapshot.liveClipPath;

        entry.trackIndex = record.trackIndex;
        entry.startBeats = record.startBeats;
        entry.clipName = record.clipSnapshot.name;
        job.replacements.push_back (entry);
    }

    {
        const std::lock_guard<std::mutex> guard (groupLock);
        pendingGroup =
            PendingAlignGroup{ job.operationId, false, step.lifecycleId, step.projectPath, groupFile,
                               members,         0 };
    }

    job.commitPath = members.front().newRecord.pendingPath;
    job.record = members.front().newRecord;
    return true;
}

void TelvaWorkflow::applyPreparedDubs (const bridge::CommandRequest& request,
                                       const bridge::LiveSession& list,
                                       bridge::CommandResponse& reply)
{
    constexpr const char* uncertainText =
        "TELVA recovery is uncertain. Files were kept; no Live change was made.";
    reply.ok = false;
    std::vector<GroupMember> members;

    // The last Dub first, as Live puts them back.
    for (int n = list.clipRangeCount(); n >= 1; --n)
    {
        if (request.dubNumber >= 1 && n != request.dubNumber)
            continue;

        GroupMember member;
        member.dubNumber = n;
        member.recoveryFile = alignRecoveryFile (list, n);

        if (! member.recoveryFile.existsAsFile())
            continue;

        juce::String error;

        if (RecoveryRecord::parse (member.recoveryFile, member.previousRecord, error)
            != RecoveryRecord::valid)
        {
            reply.error = explainAlignFailure (uncertainText, false);
            return;
        }

        const auto& state = member.previousRecord.state;

        if (state == "uncertain" || state == "pendingCommit" || state == "pendingRevert")
        {
            reply.error = explainAlignFailure (uncertainText, false);
            return;
        }

        if (state != "committed")
            continue;

        if (juce::String reason; ! alignChangeBlocker (member.previousRecord, reason))
        {
            reply.error = explainAlignFailure (dubDisplayName (list, n) + ": " + reason, false);
            return;
        }

        member.previousRecordRead = true;
        members.push_back (member);
    }

    if (members.empty())
    {
        reply.error = request.dubNumber >= 1 ? "This Dub is already back to its original."
                                             : "No prepared Dub is available for Revert in this lifecycle.";
        return;
    }

    juce::String operationId;

    if (juce::String gateError;
        ! services.gate.begin (AlignOperationGate::reverting, request.id, operationId, gateError))
    {
        reply.error = gateError;
        return;
    }

    shared::stopHereIfAsked ("revert-started");

    std::vector<juce::File> copies;

    for (auto& member : members)
    {
        auto& record = member.newRecord;
        record = member.previousRecord;
        record.operationId = operationId;
        record.requestId = request.id;
        const auto copy = placeRevertedAudio (record, request.projectPath);

        if (copy.isNotEmpty())
            copies.emplace_back (copy);

        record.pendingPath = copy.isNotEmpty() ? copy : record.preparedPath;
        record.pending = copy.isNotEmpty() ? AudioFileFacts::capture (juce::File (copy)) : record.prepared;
        record.state = "pendingRevert";
    }

    GroupRecord group;
    group.sessionId = list.sessionId;
    group.lifecycleId = TelvaWorkingAudio::lifecycleKey (list);
    group.operationId = operationId;
    group.kind = "revert";
    group.state = "pending";

    for (const auto& member : members)
        group.members.push_back (member.dubNumber);

    const auto groupFile = alignRecoveryFile (list, 1).getSiblingFile ("group.json");
    auto cleanedUp = true;
    shared::stopHereIfAsked ("group-prepared");

    if (juce::String error; ! GroupRecord::writeWithMembers (groupFile, group, members, error, cleanedUp))
    {
        if (cleanedUp)
            for (const auto& copy : copies)
                copy.deleteFile();
        else
            services.host.markAlignRecoveryUncertain();

        services.gate.end (operationId);
        services.host.maybeQuitAfterClose();
        reply.error = explainAlignFailure (error, true);
        return;
    }

    shared::stopHereIfAsked ("group-written");

    for (const auto& member : members)
    {
        const auto& record = member.newRecord;
        bridge::ReplacementEntry entry;
        entry.dubNumber = member.dubNumber;
        entry.backupPath = record.preparedPath;
        entry.expectedPath = record.activePath;
        entry.targetPath = record.pendingPath;
        entry.trackIndex = record.trackIndex;
        entry.startBeats = record.startBeats;
        entry.clipName = record.clipSnapshot.name;
        reply.replacements.push_back (entry);
    }

    {
        const std::lock_guard<std::mutex> guard (groupLock);
        pendingGroup = PendingAlignGroup{ operationId, true, request.lifecycleId, {}, groupFile, members, 0 };
    }

    const auto& first = members.front().newRecord;
    reply.ok = true;
    reply.operationId = operationId;
    reply.backupPath = first.preparedPath;
    reply.expectedPath = first.activePath;
    reply.targetPath = first.pendingPath;
    reply.trackIndex = first.trackIndex;
    reply.startBeats = first.startBeats;
    reply.clipName = first.clipSnapshot.name;
    reply.state = "applying";
    reply.message = "Applying prepared Dubs...";
}

//==============================================================================
// Live's answer to an Apply or Revert of one Dub

namespace
{
    using Settlement = RecordSettlement;
} // namespace

bool TelvaWorkflow::finishReplacementResult (const bridge::CommandRequest& request,
                                             const bridge::LiveSession& list,
                                             bool revert,
                                             bridge::CommandResponse& reply)
{
    auto& host = services.host;
    auto& gate = services.gate;
    reply.ok = false;

    if (! gate.isActive (revert ? AlignOperationGate::reverting : AlignOperationGate::committing,
                         request.operationId))
    {
        if (! gate.isBusy())
            host.stopAwaitingReplacement();

        reply.error = "This TELVA operation is no longer active. No recovery action was taken.";
        return false;
    }

    host.stopAwaitingReplacement();

    // A member of the running group, or a single Dub.
    int member = 0;
    size_t cursor = 0, count = 0;
    juce::String groupLifecycle;
    {
        const std::lock_guard<std::mutex> guard (groupLock);

        if (pendingGroup && pendingGroup->operationId == request.operationId
            && pendingGroup->cursor < pendingGroup->members.size())
        {
            cursor = pendingGroup->cursor;
            count = pendingGroup->members.size();
            member = pendingGroup->members[cursor].dubNumber;
            groupLifecycle = pendingGroup->lifecycleId;
        }
    }

    const auto mismatch = [&]
    {
        gate.end (request.operationId);
        host.maybeQuitAfterClose();
        reply.error = "The recovery record does not match this operation. Files were kept.";
        return false;
    };

    auto file = alignRecoveryFile (list, std::max (1, member));
    RecoveryRecord record;
    juce::String error;

    if (member > 0)
    {
        if (request.dubNumber != member
            || RecoveryRecord::parse (file, record, error) != RecoveryRecord::valid
            || record.operationId != request.operationId)
        {
            endGroup ("uncertain");
            host.markAlignRecoveryUncertain();
            return mismatch();
        }
    }
    else if (RecoveryRecord::parse (file, record, error) != RecoveryRecord::valid
             || record.operationId != request.operationId)
    {
        record = {};

        if (! RecoveryRecord::checkOperation (
                services.store.sessionsFolder(), list.sessionId, request.operationId, record, file, error))
            return mismatch();
    }

    const auto& clip = request.clip;
    const auto finishOperation = [&]
    {
        gate.end (request.operationId);
        host.maybeQuitAfterClose();
        lastAlignRequestId = record.requestId.isNotEmpty() ? record.requestId : request.id;
    };

    const auto writeRecord = [&]
    {
        shared::stopHereIfAsked ("result-before-write");

        if (RecoveryRecord::write (file, record, error))
        {
            shared::stopHereIfAsked ("result-written");
            return true;
        }

        // The file does not say what Live plays now: recovery is uncertain, and Live is told.
        if (member > 0)
            endGroup ("uncertain");

        host.markAlignRecoveryUncertain();
        gate.end (request.operationId);
        host.maybeQuitAfterClose();
        reply.error = error;
        return false;
    };

    juce::String activePath;
    AudioFileFacts activeFacts;

    if (request.resultProvided && request.operationOk)
    {
        if (Settlement::liveClipPlaysExpectedFile (record, clip, record.pendingPath, record.pending))
        {
            activePath = record.pendingPath;
            activeFacts = record.pending;

            if (clip.liveFilePath.isNotEmpty()
                && ! Settlement::sameFile (clip.liveFilePath, record.pendingPath))
            {
                const auto played = AudioFileFacts::capture (juce::File (clip.liveFilePath));

                if (AudioFileFacts::isComplete (played)
                    && AudioFileFacts::stillMatches (juce::File (clip.liveFilePath), played))
                {
                    activePath = clip.liveFilePath;
                    activeFacts = played;
                }
            }
        }
        else if (Settlement::clipMatchesRecord (record, clip, true) && clip.filePath.isNotEmpty())
        {
            const auto observed = AudioFileFacts::capture (juce::File (clip.filePath));

            if (AudioFileFacts::isComplete (observed))
            {
                activePath = clip.filePath;
                activeFacts = observed;
            }
        }
    }

    if (activePath.isNotEmpty())
    {
        record.activePath = activePath;
        record.active = activeFacts;
        record.pendingPath = {};
        record.pending = {};
        record.state = revert ? "reverted" : "committed";
        record.operationId = request.operationId;

        if (! writeRecord())
            return false;

        if (member > 0 && cursor + 1 < count)
        {
            // Live reports the next member now; the operation goes on.
            {
                const std::lock_guard<std::mutex> guard (groupLock);

                if (pendingGroup && pendingGroup->operationId == request.operationId)
                    pendingGroup->cursor = cursor + 1;
            }

            host.awaitReplacement (groupLifecycle);
            reply.ok = true;
            reply.state = record.state;
            reply.dubNumber = member;
            reply.backupPath = record.preparedPath;
            reply.commitPath = revert ? juce::String() : record.activePath;
            reply.clipName = record.clipSnapshot.name;
            reply.message = juce::String (revert ? "Reverted " : "Applied ") + juce::String ((int) cursor + 1)
                            + " of " + juce::String ((int) count) + " Dubs...";
            host.setStatus (StatusLevel::activity, reply.message);
            host.appendRuntimeLog ("\n\nLive bridge: " + juce::String (revert ? "Revert" : "Commit")
                                   + " verified for " + dubDisplayName (list, member) + ".");
            return true;
        }

        if (member > 0)
        {
            juce::String setPath;
            {
                const std::lock_guard<std::mutex> guard (groupLock);

                if (pendingGroup)
                    setPath = pendingGroup->projectPath;
            }

            endGroup ("complete");

            // The tracks of an Apply are offered again for this Set's next Dubs.
            if (! revert && list.hasGuide)
            {
                std::vector<juce::String> tracks;

                for (int n = 1; n <= list.clipRangeCount(); ++n)
                    tracks.push_back (dubClipOf (list, n)->track);

                if (! host.rememberDubTracks (setPath, list.guide.track, tracks))
                    host.appendRuntimeLog ("\nTELVA: could not save the remembered Dub tracks.");
            }
        }

        finishOperation();

        if (adapter != nullptr)
        {
            adapter->releaseClips();
            host.appendCaptureLog ("session after finishing: " + adapter->engineState());
            host.hideAlignerEditorLater();
        }

        host.refreshAlignViews (services.bridge.currentSession());
        reply.ok = true;
        reply.state = record.state;
        reply.backupPath = record.preparedPath;
        reply.commitPath = revert ? juce::String() : record.activePath;
        reply.clipName = record.clipSnapshot.name;
        reply.message = revert ? "Originals are back." : "Applied. The aligned Dub is in Live.";

        if (member > 0)
        {
            reply.dubNumber = member;
            reply.message = revert
                                ? "Originals are back for " + juce::String ((int) count) + " Dubs."
                                : juce::String ((int) count) + " Dubs aligned. Each one is on its own track.";
        }

        host.appendRuntimeLog (revert ? "\n\nLive bridge: Revert verified - prepared Dub is active."
                                      : "\n\nLive bridge: Commit verified - aligned Dub is active.");
        return true;
    }

    const auto name = dubDisplayName (list, std::max (1, member));

    if (member > 0)
        reply.dubNumber = member;

    // Live left the clip alone: it still plays the active file, or (never replaced) the clip it
    // had when the Dub was added, or the group stopped at its first Dub before changing any.
    const auto& snapshot = record.clipSnapshot;
    const auto untouched = request.unchanged && snapshot.liveClipPath.isNotEmpty()
                           && record.activePath == record.source.path
                           && Settlement::sameFile (clip.filePath, snapshot.liveClipPath)
                           && Settlement::clipMatchesRecord (record, clip, false);
    const auto stoppedFirst = member > 0 && cursor == 0 && request.unchanged && request.stoppedBeforeChange;
    const auto leftAsItWas =
        request.unchanged
        && ((Settlement::sameFile (clip.filePath, record.activePath)
             && Settlement::clipMatchesRecord (record, clip, true)
             && AudioFileFacts::stillMatches (juce::File (record.activePath), record.active))
            || untouched || stoppedFirst);

    // What Live was asked to play, for the log of a result that did not verify.
    const live::ReplacementExpectation expected{ record, record.pendingPath };
    record.pendingPath = {};
    record.pending = {};
    record.operationId = request.operationId;
    reply.backupPath = record.preparedPath;

    if (leftAsItWas)
    {
        record.state = Settlement::stateLeftAsItWas (record);

        if (! writeRecord())
            return false;

        if (member > 0)
            endGroup ("stopped");

        finishOperation();
        reply.error =
            formatMessage (revert ? "dub-revert-left-as-it-was" : "dub-left-as-it-was", { { "clip", name } });

        if (stoppedFirst)
        {
            const auto changed = request.changedDub > 0
                                     ? std::min (std::max (1, list.clipRangeCount()), request.changedDub)
                                     : 1;
            const auto changedName = dubDisplayName (list, changed);
            reply.state = "unchanged";

            if (request.stoppedForLength)
                reply.error = shortDubLabel (list, changed)
                              + ": its clip has empty space with no audio. Trim it to the audio, then press "
                              + (revert ? "Revert." : "Apply.") + " Nothing in Live changed.";
            else if (revert)
                reply.error = changedName
                              + " changed after Apply: moved, or undone in Live. Nothing was changed. If you "
                                "moved it, move it back, then press Revert.";
            else
                reply.error =
                    changedName
                    + " changed after you added it. Your audio is safe. Nothing in Live was changed. "
                      "Add it again, then press Apply.";

            host.setStatus (StatusLevel::problem, reply.error);
            host.appendRuntimeLog ("\n\nLive bridge: group stopped before any clip changed; " + changedName
                                   + (request.stoppedForLength ? " does not fit its clip." : " moved."));
            return false;
        }

        if (member > 0)
            reply.error = name + ": " + reply.error;

        if (member > 0 && cursor > 0)
        {
            const auto done = juce::String ((int) cursor);
            reply.state = "partial";
            reply.error = done + " of " + juce::String ((int) count)
                          + (revert ? " Dubs went back. " : " Dubs went in. ") + shortDubLabel (list, member)
                          + " was left as it was. "
                          + (revert ? juce::String ("Press Revert again for the rest.")
                                    : "Press Revert to bring back the " + done + ".");
        }

        host.setStatus (StatusLevel::problem, reply.error);
        host.appendRuntimeLog ("\n\nLive bridge: replacement stopped before deletion was confirmed.");
        return false;
    }

    const auto recovered =
        request.recovered && Settlement::sameFile (clip.filePath, record.preparedPath)
        && Settlement::clipMatchesRecord (record, clip, ! request.recoveryDegraded)
        && AudioFileFacts::stillMatches (juce::File (record.preparedPath), record.prepared);

    if (recovered)
    {
        record.activePath = record.preparedPath;
        record.active = record.prepared;
        record.state = "recovered";
    }
    else
    {
        record.state = "uncertain";
    }

    if (! writeRecord())
        return false;

    if (member > 0)
        endGroup (recovered ? "stopped" : "uncertain");

    finishOperation();
    reply.failure = request.failure;

    if (! recovered)
        reply.error = formatMessage ("dub-action-unconfirmed",
                                     { { "action", revert ? "Revert" : "Apply" }, { "clip", name } });
    else if (revert)
        reply.error =
            formatMessage (request.recoveryDegraded ? "dub-revert-settings-lost" : "dub-revert-unconfirmed",
                           { { "clip", name } });
    else
        reply.error = formatMessage (
            request.recoveryDegraded ? "dub-back-settings-lost" : "dub-back-to-start", { { "clip", name } });

    host.setStatus (StatusLevel::problem, reply.error);
    host.appendRuntimeLog ("\n\nLive bridge: replacement failed. "
                           + (request.failure.isNotEmpty() ? request.failure : reply.error)
                           + " Not verified: " + live::replacementMismatchReason (expected, request, clip)
                           + "." + " [observed clip: path=" + clip.filePath + " lengthBeats="
                           + juce::String (clip.lengthBeats) + " startBeats=" + juce::String (clip.startBeats)
                           + " warping=" + (clip.warping ? "1" : "0") + "]");
    return false;
}
} // namespace orvantide::align
