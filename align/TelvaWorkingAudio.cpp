/*
 * Turns the Guide and Dub clips of a Live session into working copies on disk and places them on
 * one common stretch of time. prepare imports each clip and checks the copies, checkWorkingFiles
 * reads them back for waveform and duration, and ensureSharedArrangementWindow pads them to equal
 * length. The copies are padded in place, so the window step relies on copies fresh from prepare.
 * The window member carries the leads and lengths from before that padding, and both prepare and
 * the window step reset it first. Paths come from the session id and the lifecycle key, which must
 * therefore stay the same between the steps.
 */
#include "align/TelvaWorkingAudio.h"

#include "align/ClipSource.h"
#include "align/RecordSettlement.h"
#include "platform/NewFolder.h"
#include "records/RecoveryRecord.h"
#include "records/AudioFileHelpers.h"
#include "records/WorkingCopy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

using namespace orvantide::records;
using namespace orvantide::shared;

namespace orvantide::align
{
namespace
{
    // Clips no longer than this count as having no length, which also keeps the seconds-per-beat
    // division away from zero.
    constexpr double tinyBeats = 1e-9;
    constexpr int peakCount = 64;
    constexpr int headBytesLogged = 48;

    juce::String furtherDubRole (const bridge::LiveClip& clip, int dubNumber)
    {
        return clip.name.isNotEmpty() ? clip.name : "Dub " + juce::String (dubNumber);
    }

    // An unreadable or empty file fails here, so callers can divide by the rate and trust the
    // length.
    bool factsComplete (const AudioFileInfo& info)
    {
        return info.sampleRate > 0.0 && info.channels > 0 && info.lengthInSamples > 0 && info.bitDepth > 0;
    }

    juce::String wholeHz (double rate) { return juce::String (juce::roundToInt (rate)); }

    // Gives up to 48 bytes as 96 hex digits without spaces, for the log of a failed import. A file
    // that cannot be opened gives an empty string.
    juce::String headAsHex (const juce::File& file)
    {
        juce::FileInputStream stream (file);

        if (! stream.openedOk())
            return {};

        juce::MemoryBlock head;
        stream.readIntoMemoryBlock (head, headBytesLogged);
        return juce::String::toHexString (head.getData(), (int) head.getSize(), 0);
    }
} // namespace

// Works out how many samples of silence to put before and after a warped clip's audio so that it
// fills the clip. A stretched clip gets none, since its file length says nothing about its length
// in the clip.
std::pair<std::int64_t, std::int64_t> silencePaddingForClip (double lengthBeats,
                                                             double startOffsetBeats,
                                                             bool warped,
                                                             bool stretched,
                                                             double tempoBpm,
                                                             double sampleRate,
                                                             std::int64_t lengthSamples)
{
    // The negated comparisons also catch NaN, which a plain test for zero or less would let
    // through.
    if (! warped || stretched || ! (lengthBeats > 0.0) || ! (tempoBpm > 0.0) || ! (sampleRate > 0.0)
        || lengthSamples <= 0)
        return { 0, 0 };

    // At 120 BPM and 48000 Hz a beat is 24000 samples. A clip of 8 beats then needs 192000, and
    // audio of 144000 samples leaves 48000 missing.
    const auto samplesPerBeat = 60.0 / tempoBpm * sampleRate;
    const auto missing = (std::int64_t) std::llround (samplesPerBeat * lengthBeats) - lengthSamples;

    // Gaps up to a twentieth of a beat, 1200 samples in that example, are left alone. Audio longer
    // than its clip gives a negative number and ends here too.
    if ((double) missing <= 0.05 * samplesPerBeat)
        return { 0, 0 };

    // Only a negative offset puts silence in front: -1 beat gives 24000 before and 24000 after.
    // The clamp keeps the two parts equal to the missing total, so -3 beats gives 48000 before and
    // none after.
    const auto before = std::clamp<std::int64_t> (
        (std::int64_t) std::llround (std::max (0.0, -startOffsetBeats) * samplesPerBeat), 0, missing);
    return { before, missing - before };
}

// Finds one tempo that stands for the whole span. A nearly constant tempo is returned directly;
// otherwise it is the tempo at which the span's beats would last as long as the map says they do.
double
effectiveTempoOfSpan (const orvedit::TempoMap* map, double startBeat, double lengthBeats, double fallbackBpm)
{
    if (map == nullptr || map->segments.empty() || ! (lengthBeats > 0.0))
        return fallbackBpm;

    const auto endBeat = startBeat + lengthBeats;
    auto lowest = std::numeric_limits<double>::max();
    auto highest = 0.0;
    const auto& segments = map->segments;

    for (size_t i = 0; i < segments.size(); ++i)
    {
        const auto& segment = segments[i];
        const auto segmentEnd =
            i + 1 < segments.size() ? segments[i + 1].startBeat : std::numeric_limits<double>::max();

        // Segments outside the span are skipped, except the first one. It also counts for a span
        // that ends before it begins, so that lowest and highest still get a value.
        if (segmentEnd <= startBeat || (segment.startBeat >= endBeat && i > 0))
            continue;

        // The tempo at the span's ends within a ramp, and at the ramp's own ends inside the span.
        const auto tempoAt = [&segment, segmentEnd] (double beat)
        {
            // The last segment has no end to ramp towards, so its start tempo holds from there on.
            if (segmentEnd == std::numeric_limits<double>::max() || segmentEnd <= segment.startBeat)
                return segment.startBpm;
            // Linear in beats: a ramp from 100 to 120 BPM over beats 0 to 8 gives t = 0.5 and 110
            // BPM at beat 4.
            const auto t =
                std::clamp ((beat - segment.startBeat) / (segmentEnd - segment.startBeat), 0.0, 1.0);
            return segment.startBpm + (segment.endBpm - segment.startBpm) * t;
        };

        for (const auto beat : { std::max (startBeat, segment.startBeat), std::min (endBeat, segmentEnd) })
        {
            lowest = std::min (lowest, tempoAt (beat));
            highest = std::max (highest, tempoAt (beat));
        }
    }

    // A spread of at most 0.01 BPM counts as constant, and the midpoint is returned without using
    // the map's timing.
    if (highest > 0.0 && highest - lowest <= 0.01)
        return (lowest + highest) / 2.0;

    // With a changing tempo the duration decides: 8 beats lasting 4.5 seconds give 8 * 60 / 4.5,
    // about 106.67 BPM.
    const auto seconds = map->beatsToSeconds (endBeat) - map->beatsToSeconds (startBeat);
    return seconds > 0.0 ? lengthBeats * 60.0 / seconds : fallbackBpm;
}

TelvaWorkingAudio::TelvaWorkingAudio (const SessionStore& storeToUse,
                                      SharedTempoMap& tempoMapToUse,
                                      AudioAnalysisCache& analysisToUse,
                                      Logs logsToUse)
    : store (storeToUse)
    , tempoMap (tempoMapToUse)
    , analysis (analysisToUse)
    , logs (std::move (logsToUse))
{
}

// The first Dub's id comes before the Guide's, so adding a Dub with another id moves the session
// to another folder. Every path below uses this key, and dubSourceFile also compares records with
// it.
juce::String TelvaWorkingAudio::lifecycleKey (const bridge::LiveSession& list)
{
    if (list.hasDub && list.dub.lifecycleId.isNotEmpty())
        return list.dub.lifecycleId;

    if (list.guide.lifecycleId.isNotEmpty())
        return list.guide.lifecycleId;

    return "legacy";
}

juce::File TelvaWorkingAudio::guideFile (const bridge::LiveSession& list) const
{
    return store.guideFile (list.sessionId, lifecycleKey (list));
}

// Dub 1 uses the store's own file for the session; each further Dub has a folder of its own.
// Numbers below 1 count as Dub 1.
juce::File TelvaWorkingAudio::dubFile (const bridge::LiveSession& list, int dubNumber) const
{
    if (dubNumber <= 1)
        return store.dubFile (list.sessionId, lifecycleKey (list));

    return store.dubFolder (list.sessionId, lifecycleKey (list), dubNumber).getChildFile ("dub.wav");
}

juce::File TelvaWorkingAudio::recoveryFile (const bridge::LiveSession& list, int dubNumber) const
{
    if (dubNumber <= 1)
        return store.recoveryFile (list.sessionId, lifecycleKey (list));

    return store.dubFolder (list.sessionId, lifecycleKey (list), dubNumber).getChildFile ("recovery.json");
}

// Chooses the audio an import starts from. After an Apply the clip plays a file TELVA made, and
// aligning that again would build on an earlier result, so the recorded source is returned
// instead. Whenever a check fails, the clip's own file is used.
juce::File TelvaWorkingAudio::dubSourceFile (const bridge::LiveSession& list, int dubNumber) const
{
    if (! list.hasDub || dubNumber > list.clipRangeCount())
        return {};

    // The first Dub is held apart from the others, so Dub 2 is extraDubs[0].
    const auto& clip = dubNumber <= 1 ? list.dub : list.extraDubs[(size_t) dubNumber - 2];
    const auto own = ClipSource::sourceFileOf (clip);
    RecoveryRecord record;
    juce::String error;

    // The record helps only if it belongs to this lifecycle, is settled and names an active file
    // other than the source.
    if (RecoveryRecord::parse (recoveryFile (list, dubNumber), record, error) != RecoveryRecord::valid
        || record.lifecycleId != lifecycleKey (list) || RecordSettlement::isUnsettled (record.state)
        || record.activePath == record.source.path)
        return own;

    // Live may have been given another file since the record was written. The record applies only
    // while the clip, by its path or its resolved source, still plays the active file.
    const auto playsActive = RecordSettlement::sameFile (clip.filePath, record.activePath)
                             || RecordSettlement::sameFile (own.getFullPathName(), record.activePath);
    const juce::File original (record.source.path);

    // The source must still match the facts recorded for it, as a file changed or replaced since
    // then is no longer the audio the alignment started from.
    if (! playsActive || ! AudioFileFacts::isComplete (record.source)
        || ! AudioFileFacts::stillMatches (original, record.source)
        || ClipSource::whyNotUsable (original).isNotEmpty())
        return own;

    return original;
}

// Stops at the first clip that fails, with errorOut set for the user. The Guide comes first, then
// Dub 1, then the others in order.
bool TelvaWorkingAudio::prepare (const bridge::LiveSession& list,
                                 double deviceTempoBpm,
                                 juce::String& errorOut)
{
    // Leads and lengths from an earlier window describe copies that are about to be replaced.
    window.reset();

    // The session folder holds the protected copies Live may be given: made writable by the
    // user alone before anything is written into it.
    if (! store.createFolders()
        || ! platform::createFoldersWritableByOwnerOnly (
            store.sessionFolder (list.sessionId, lifecycleKey (list)).getFullPathName().toStdString()))
    {
        errorOut = "TELVA cannot save its working audio. Check free disk space, then try again.";
        logs.runtime ("\n[AUDIO-FOLDER] Could not create the TELVA working folders.");
        return false;
    }

    store.removeStaleSessions (list.sessionId, lifecycleKey (list));

    if (list.hasGuide
        && ! importClipAudio (list,
                              { list.guide,
                                ClipSource::sourceFileOf (list.guide),
                                guideFile (list),
                                "Guide",
                                "press Set Guide" },
                              deviceTempoBpm,
                              errorOut))
        return false;

    if (list.hasDub
        && ! importClipAudio (list,
                              { list.dub, dubSourceFile (list, 1), dubFile (list, 1), "Dub", "add the Dub" },
                              deviceTempoBpm,
                              errorOut))
        return false;

    for (int n = 2; n <= list.clipRangeCount(); ++n)
    {
        const auto& clip = list.extraDubs[(size_t) n - 2];
        const auto destination = dubFile (list, n);

        // The folder must exist before the import, which tests its parent for write access.
        // Creating it sets no error text, so an empty errorOut below points to this step.
        if (! platform::createFoldersWritableByOwnerOnly (
                destination.getParentDirectory().getFullPathName().toStdString())
            || ! importClipAudio (list,
                                  { clip,
                                    dubSourceFile (list, n),
                                    destination,
                                    furtherDubRole (clip, n),
                                    "add it again with Add Dub" },
                                  deviceTempoBpm,
                                  errorOut))
        {
            if (errorOut.isEmpty())
                errorOut = "TELVA cannot save the " + furtherDubRole (clip, n)
                           + " working copy. Check free disk space, then try again.";
            return false;
        }
    }

    // With only one side present there is nothing to compare yet, and prepare succeeds without a
    // format record.
    if (list.hasGuide && list.hasDub)
    {
        if (! checkGuideAndDubAudio (list, errorOut))
        {
            logs.runtime ("\n" + errorOut);
            return false;
        }

        // Written only after the checks have passed, from the finished copies and not from the
        // source files.
        store.writeFormatRecord (list.sessionId,
                                 lifecycleKey (list),
                                 readAudioFileInfo (guideFile (list)),
                                 readAudioFileInfo (dubFile (list, 1)),
                                 list.sampleRate,
                                 list.bitDepth);
    }

    return true;
}

juce::String TelvaWorkingAudio::describeSourceForLog (const juce::File& source) const
{
    const auto info = readAudioFileInfo (source);
    return " | file " + juce::String (source.getSize()) + " bytes" + " | reader " + wholeHz (info.sampleRate)
           + " Hz " + juce::String (info.channels) + " ch " + juce::String (info.bitDepth) + " bit "
           + juce::String (info.lengthInSamples) + " samples" + " | head " + headAsHex (source) + " | "
           + source.getFullPathName();
}

// Checks the source, copies the clip's range at Live's rate with retries, then reads the copy back
// to check its rate. Each failure gives the user a short text ending in the role's own hint and
// puts the details in the log.
bool TelvaWorkingAudio::importClipAudio (const bridge::LiveSession& list,
                                         const Import& import,
                                         double deviceTempoBpm,
                                         juce::String& errorOut)
{
    const auto& clip = import.clip;
    const auto& role = import.role;
    const auto& source = import.source;

    if (source != juce::File() && source != ClipSource::sourceFileOf (clip))
        logs.runtime ("\n" + role + " plays the file TELVA left in Live; its audio comes from "
                      + source.getFullPathName() + ", the audio TELVA started from.");

    if (source == juce::File() || ! source.existsAsFile())
    {
        errorOut = role + " audio is missing. Consolidate the clip in Live, then " + import.hint + ".";
        logs.runtime ("\nCould not find " + role + " file: " + clip.filePath);
        return false;
    }

    if (const auto whyNot = ClipSource::whyNotUsable (source); whyNot.isNotEmpty())
    {
        errorOut = role + " audio cannot be read. Make the file readable, then " + import.hint + ".";
        logs.runtime ("\nNo read access for " + role + " file: " + clip.filePath + " (" + whyNot + ")");
        return false;
    }

    const auto folder = import.destination.getParentDirectory();

    if (! folder.hasWriteAccess())
    {
        errorOut = "TELVA cannot save the " + role + " working copy. Check free disk space, then try again.";
        logs.runtime ("\nNo write access for session folder: " + folder.getFullPathName());
        return false;
    }

    const auto liveRate = list.sampleRate;
    auto sourceInfo = readAudioFileInfo (source);

    // A Live rate of 0 means it is not known; this message and the rate check after the copy are
    // then skipped.
    if (liveRate > 0.0 && factsComplete (sourceInfo) && ! sampleRatesMatch (sourceInfo.sampleRate, liveRate))
        logs.runtime ("\nConverting " + role + " from " + wholeHz (sourceInfo.sampleRate) + " Hz to Live "
                      + wholeHz (liveRate) + " Hz");

    auto start = (std::int64_t) std::trunc (clip.sampleStart);
    const auto end = (std::int64_t) std::trunc (clip.sampleEnd);
    std::int64_t count = -1;

    // A range needs at least two samples: 1000.7 to 5000.2 becomes start 1000 and count 4000.
    // Anything shorter or reversed is passed on as start 0 and count -1, which is no range at all.
    if (end > start + 1)
        count = end - start;
    else
        start = 0;

    juce::String reason;
    bool copied = false;

    for (int attempt = 1; attempt <= importAttempts && ! copied; ++attempt)
    {
        // Cleared for each attempt, so that a log line never shows the reason of the one before.
        reason.clear();
        copied = SessionStore::makeWorkingCopy (source, import.destination, start, count, liveRate, &reason);

        if (copied)
        {
            if (attempt > 1)
                logs.clipImport ("recovered " + role + " on attempt " + juce::String (attempt) + " | file "
                                 + juce::String (source.getSize()) + " bytes" + " | "
                                 + source.getFullPathName());
            break;
        }

        logs.clipImport ("attempt " + juce::String (attempt) + " " + role + ": "
                         + (reason.isNotEmpty() ? reason : juce::String ("no reason recorded"))
                         + describeSourceForLog (source));

        // The wait blocks the calling thread and is left out after the last attempt.
        if (attempt < importAttempts)
            std::this_thread::sleep_for (std::chrono::milliseconds (importRetryWaitMs));
    }

    if (! copied)
    {
        // Read again because the file may have changed while the attempts were running.
        sourceInfo = readAudioFileInfo (source);
        const auto why = reason.isNotEmpty() ? reason : juce::String ("no reason recorded");
        errorOut = "TELVA could not read the " + role + " audio. Consolidate the clip in Live, then "
                   + import.hint + ".";
        logs.clipImport ("failed " + role + ": " + why + " | clip samples " + juce::String (start) + "+"
                         + juce::String (count) + " | file " + wholeHz (sourceInfo.sampleRate) + " Hz "
                         + juce::String (sourceInfo.channels) + " ch " + juce::String (source.getSize())
                         + " bytes" + " | Live " + wholeHz (liveRate) + " Hz" + " | "
                         + source.getFullPathName());
        logs.runtime ("\nCould not import " + role + " audio from " + source.getFullPathName() + " (" + why
                      + ")");
        return false;
    }

    const auto copyInfo = readAudioFileInfo (import.destination);
    logs.runtime ("\nImported " + role + " -> " + import.destination.getFullPathName() + "  ("
                  + wholeHz (copyInfo.sampleRate) + " Hz / " + juce::String (copyInfo.bitDepth) + "-bit / "
                  + juce::String (copyInfo.channels) + " ch)");

    // The rate is taken from the written copy, so this tests the result of the conversion and not
    // the source.
    if (liveRate > 0.0 && ! sampleRatesMatch (copyInfo.sampleRate, liveRate))
    {
        errorOut = role + " audio does not match Live's sample rate. Convert the clip in Live, then "
                   + import.hint + ".";
        return false;
    }

    // Filling the clip with silence is done only when there are further Dubs. With a single Dub
    // the copy stays as imported.
    if (list.extraDubs.empty())
        return true;

    return padToClip (import, deviceTempoBpm, errorOut);
}

// Makes a copy as long as its clip. The tempo comes from the map over the clip's own span, or from
// the device's tempo when no map is usable.
bool TelvaWorkingAudio::padToClip (const Import& import, double deviceTempoBpm, juce::String& errorOut)
{
    const auto& clip = import.clip;
    const auto map = tempoMap.usableMap();
    const auto tempo = effectiveTempoOfSpan (map.get(), clip.startBeats, clip.lengthBeats, deviceTempoBpm);
    const auto info = readAudioFileInfo (import.destination);
    // Both forms end up as an offset that is negative for an empty lead: an emptyLeadBeats of 1.5
    // becomes -1.5 and asks for 1.5 beats of silence in front. A negative emptyLeadBeats means
    // that none was given, so the start marker is used.
    const auto offset = clip.emptyLeadBeats >= 0.0 ? -clip.emptyLeadBeats : clip.startMarker;
    const auto [before, after] = silencePaddingForClip (clip.lengthBeats,
                                                        offset,
                                                        clip.warping || clip.wasWarped,
                                                        clip.stretched,
                                                        tempo,
                                                        info.sampleRate,
                                                        info.lengthInSamples);

    if (before == 0 && after == 0)
        return true;

    if (! padAudioFileWithSilence (import.destination, before, after))
    {
        errorOut = "TELVA could not place the " + import.role + " audio in its clip. " + import.hint + ".";
        return false;
    }

    logs.runtime ("\n" + import.role + ": clip is longer than its audio; added " + juce::String (before)
                  + " samples of silence before it and " + juce::String (after) + " after it.");
    return true;
}

// Checks completeness before rates, as an unreadable file has no rate to compare. The Guide is the
// reference for each further Dub, so copies that pass all share one rate.
bool TelvaWorkingAudio::checkGuideAndDubAudio (const bridge::LiveSession& list, juce::String& errorOut) const
{
    const auto guide = readAudioFileInfo (guideFile (list));
    const auto dub = readAudioFileInfo (dubFile (list, 1));

    if (! factsComplete (guide) || ! factsComplete (dub))
    {
        errorOut = "Guide and Dub audio is not ready. Wait for both clips to appear, then try again.";
        return false;
    }

    if (! sampleRatesMatch (guide.sampleRate, dub.sampleRate))
    {
        errorOut = "Guide and Dub use different sample rates. Convert the clips in Live, then try again.";
        return false;
    }

    if (list.sampleRate > 0.0 && ! sampleRatesMatch (list.sampleRate, guide.sampleRate))
    {
        errorOut = "Live's sample rate does not match the clips. Convert the clips in Live, then try again.";
        return false;
    }

    for (int n = 2; n <= list.clipRangeCount(); ++n)
    {
        const auto name = furtherDubRole (list.extraDubs[(size_t) n - 2], n);
        const auto facts = readAudioFileInfo (dubFile (list, n));

        if (! factsComplete (facts))
        {
            errorOut = name + " audio is not ready. Wait for it to appear, then try again.";
            return false;
        }

        if (! sampleRatesMatch (facts.sampleRate, guide.sampleRate))
        {
            errorOut =
                name + " uses a different sample rate from the Guide. Convert it in Live, then add it again.";
            return false;
        }
    }

    return true;
}

bool TelvaWorkingAudio::prepareClipPeaks (bool present,
                                          bridge::LiveClip& clip,
                                          const juce::File& file,
                                          const juce::String& role,
                                          const juce::String& shortFix,
                                          const juce::String& longFix,
                                          juce::String& errorOut)
{
    // A clip that is not in the session counts as passed and is left untouched.
    if (! present)
        return true;

    // Cleared before the file is read, so a failure leaves the clip unconfirmed and without the
    // peaks of an earlier file.
    clip.confirmed = false;
    clip.durationSeconds = 0.0;
    clip.waveformPeaks.clear();

    const auto overview = analysis.get (file);
    const auto buckets = (int) std::min (overview.minimums.size(), overview.maximums.size());

    if (! overview.valid || buckets == 0)
    {
        errorOut = role + " audio cannot be read. Make the file readable, then " + shortFix + ".";
        return false;
    }

    for (int i = 0; i < peakCount; ++i)
    {
        // Spreads the buckets over 64 points: with 1000 buckets, point 0 covers 0 to 14 and point
        // 1 covers 15 to 30. With fewer buckets than points, from + 1 makes each point read at
        // least one, so 32 buckets are each shown twice.
        const auto from = i * buckets / peakCount;
        const auto to = std::min (buckets, std::max (from + 1, (i + 1) * buckets / peakCount));
        float peak = 0.0f;

        for (int b = from; b < to; ++b)
            peak = std::max (
                { peak, std::abs (overview.minimums[(size_t) b]), std::abs (overview.maximums[(size_t) b]) });

        // Samples above full scale are limited to 1, so every stored peak lies between 0 and 1.
        clip.waveformPeaks.push_back (juce::jlimit (0.0f, 1.0f, peak));
    }

    clip.durationSeconds = overview.durationSeconds;

    if ((int) clip.waveformPeaks.size() != peakCount)
    {
        errorOut = role + " waveform could not be prepared. " + longFix;
        return false;
    }

    clip.confirmed = true;
    return true;
}

// Writes peaks, duration and the confirmed flag into the caller's list. It stops at the first
// failure, so clips after that one keep the values they had.
bool TelvaWorkingAudio::checkWorkingFiles (bridge::LiveSession& list, juce::String& errorOut)
{
    const auto check = [this, &errorOut] (bool present,
                                          bridge::LiveClip& clip,
                                          const juce::File& file,
                                          const juce::String& role,
                                          const juce::String& shortFix,
                                          const juce::String& longFix)
    { return prepareClipPeaks (present, clip, file, role, shortFix, longFix, errorOut); };

    if (! check (
            list.hasGuide, list.guide, guideFile (list), "Guide", "press Set Guide", "Set the Guide again."))
        return false;

    if (! check (list.hasDub, list.dub, dubFile (list, 1), "Dub", "add the Dub", "Add the Dub again."))
        return false;

    for (int n = 2; n <= list.clipRangeCount(); ++n)
    {
        auto& clip = list.extraDubs[(size_t) n - 2];

        if (! check (true,
                     clip,
                     dubFile (list, n),
                     furtherDubRole (clip, n),
                     "add it with Add Dub",
                     "Add it again with Add Dub."))
            return false;
    }

    return true;
}

// Fills window in one of two ways: by padding the copies here, or from the numbers Live sent when
// its audio already shares the window. Live's numbers serve only a single Dub; with further Dubs
// the padding is always worked out here.
bool TelvaWorkingAudio::ensureSharedArrangementWindow (const bridge::LiveSession& list,
                                                       juce::String& errorOut)
{
    window.reset();

    const auto paddedByLive = list.guide.arrangementPadded || list.dub.arrangementPadded;

    if (! list.extraDubs.empty() || ! paddedByLive)
    {
        if (padClipsToSharedWindow (list))
            return true;

        window.applied = false;
        errorOut =
            "TELVA could not place the Dubs on the Arrangement timeline. Set the Guide and Dubs again.";
        return false;
    }

    const auto& dub = list.dub;
    window.windowSamples = (std::int64_t) std::llround (dub.padWindowSamples);
    window.dubLeadSamples = (std::int64_t) std::llround (dub.padLeadSamples);
    window.dubSourceSamples = (std::int64_t) std::llround (dub.padSourceSamples);

    const auto dubRate = readAudioFileInfo (dubFile (list, 1)).sampleRate;

    // A stretched Dub lasts longer or shorter in Live than its file: 2.5 seconds at 48000 Hz gives
    // 120000 samples. Without a span or a readable rate the field keeps its reset value.
    if (dub.stretched && dub.spanSeconds > 0.0 && dubRate > 0.0)
        window.dubStretchedSamples = (std::int64_t) std::llround (dub.spanSeconds * dubRate);

    // Missing numbers leave applied false, yet the call still succeeds, so users of the window
    // have to look at applied.
    window.applied = window.windowSamples > 0 && window.dubSourceSamples > 0;
    logs.runtime ("\nGuide/Dub audio already shares the Arrangement window.");
    return true;
}

// Measures all the copies, works out each lead and the common length, and only then writes to the
// files. Without both a Guide and a Dub it returns true and leaves the window unapplied.
bool TelvaWorkingAudio::padClipsToSharedWindow (const bridge::LiveSession& list)
{
    if (! list.hasGuide || ! list.hasDub)
        return true;

    // The vectors run in parallel: index 0 is the Guide, index 1 is Dub 1, and so on. The steps
    // below depend on that order.
    std::vector<const bridge::LiveClip*> clips{ &list.guide };
    std::vector<juce::File> files{ guideFile (list) };
    const auto dubs = bridge::dubsOf (list);

    for (size_t i = 0; i < dubs.size(); ++i)
    {
        clips.push_back (dubs[i]);
        files.push_back (dubFile (list, (int) i + 1));
    }

    std::vector<double> starts;
    std::vector<std::int64_t> lengths;
    double rate = 0.0;

    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto info = readAudioFileInfo (files[i]);

        if (! factsComplete (info) || ! (clips[i]->lengthBeats > tinyBeats))
            return false;

        // The Guide's rate serves for every clip, which holds because checkGuideAndDubAudio has
        // required equal rates.
        if (i == 0)
            rate = info.sampleRate;

        starts.push_back (clips[i]->startBeats);
        lengths.push_back (info.lengthInSamples);
    }

    // Seconds per beat from the Guide and the first Dub (unless that one is stretched).
    double secondsSum = 0.0, beatsSum = 0.0;

    for (size_t i = 0; i < 2; ++i)
    {
        // A Guide of 4 seconds over 8 beats and a Dub of 2 seconds over 4 beats give 6 / 12, or
        // 0.5 seconds per beat. Longer clips thus weigh more than shorter ones.
        const auto seconds = (double) lengths[i] / rate;

        if (i == 1 && clips[i]->stretched)
            continue;

        if (clips[i]->lengthBeats > tinyBeats && seconds > 0.0)
        {
            secondsSum += seconds;
            beatsSum += clips[i]->lengthBeats;
        }
    }

    auto secondsPerBeat = beatsSum > tinyBeats ? secondsSum / beatsSum : 0.0;

    if (const auto map = tempoMap.usableMap())
    {
        // The starts turn from beats into seconds here. Setting secondsPerBeat to 1 lets the lead
        // formula below serve both units.
        for (auto& start : starts)
            start = map->beatsToSeconds (start);

        secondsPerBeat = 1.0;
        logs.runtime ("\nTELVA places the clips by Live's tempo map (" + describeTempoMap (*map) + ").");
    }

    std::vector<std::int64_t> spans;

    // The length a stretched clip has in Live, in samples at the Guide's rate. Zero marks a clip
    // that is not stretched or has no known span.
    for (const auto* clip : clips)
        spans.push_back (clip->stretched && clip->spanSeconds > 0.0 && rate > 0.0
                             ? (std::int64_t) std::llround (rate * clip->spanSeconds)
                             : 0);

    if (! (secondsPerBeat > 0.0) || ! (rate > 0.0))
        return false;

    // The window begins at the earliest clip, which gets a lead of 0; the other leads count from
    // there.
    const auto earliest = *std::min_element (starts.begin(), starts.end());
    std::vector<std::int64_t> leads;
    std::int64_t windowLength = 0;

    for (size_t i = 0; i < clips.size(); ++i)
    {
        // With 0.5 seconds per beat at 48000 Hz, a Guide at beat 16 and a Dub at beat 18 give the
        // Dub a lead of 48000 samples.
        leads.push_back (std::max<std::int64_t> (
            0, (std::int64_t) std::llround ((starts[i] - earliest) * secondsPerBeat * rate)));
        // The longer of file and stretched span counts, so the window also has room for a Dub that
        // is longer in Live than on disk.
        windowLength = std::max (windowLength, leads[i] + std::max (lengths[i], spans[i]));
    }

    for (size_t i = 0; i < clips.size(); ++i)
    {
        // Never negative, as the window covers each lead plus its file. In a window of 192000
        // samples, a lead of 48000 and 96000 samples of audio leave a tail of 48000.
        const auto tail = windowLength - leads[i] - lengths[i];

        if ((leads[i] != 0 || tail != 0) && ! padAudioFileWithSilence (files[i], leads[i], tail))
            return false;
    }

    window.windowSamples = windowLength;
    // Index 1 is Dub 1. The values are those measured before the padding, so they still tell where
    // its audio lies within the longer file.
    window.dubLeadSamples = leads[1];
    window.dubSourceSamples = lengths[1];
    window.dubStretchedSamples = spans[1];

    // Starts at index 2, so the first entry of furtherDubs belongs to Dub 2.
    for (size_t i = 2; i < clips.size(); ++i)
        window.furtherDubs.push_back ({ leads[i], lengths[i], spans[i] });

    // Set only after every file has been padded, so a failure on the way never leaves the window
    // marked as applied.
    window.applied = true;
    const auto dubCount = (int) dubs.size();
    logs.runtime ("\nPadded the Guide and " + juce::String (dubCount) + (dubCount == 1 ? " Dub" : " Dubs")
                  + " onto one Arrangement window (" + juce::String (windowLength) + " samples).");
    return true;
}
} // namespace orvantide::align
