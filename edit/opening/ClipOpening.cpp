/*
 * Opens a clip from Live in the editor, in two stages. First the request is checked and turned
 * into a session spec, with the clip's audio copied to prepared.wav in the session folder and
 * padded with silence where the clip is longer than its audio. Then the session is begun and
 * finished in two bounded steps on the message thread, with a wait for the editor between them,
 * and the engine is engaged last. A failure at any point ends the opening and leaves a text for
 * the reply.
 */
#include "edit/opening/ClipOpening.h"
#include "edit/opening/RequestedPaths.h"

#include "edit/opening/BeatSampleConversion.h"
#include "edit/opening/ClipSampleRange.h"
#include "edit/opening/EditorSettleWait.h"
#include "edit/warped/ConsolidatedCopyCheck.h"
#include "edit/EditModule.h"
#include "edit/EditStepJob.h"
#include "edit/EditWorkflow.h"
#include "messages/FormatMessage.h"
#include "records/AudioFileHelpers.h"
#include "records/WorkingCopy.h"
#include "threads/MessageThreadRunner.h"

#include <cmath>
#include <filesystem>
#include <memory>

using namespace orvantide::records;

namespace orvantide::edit
{
namespace
{
    constexpr const char* noBridgeText = "Add Orvantide KIVO Bridge to the selected track, then try again.";
    constexpr const char* duplicateBridgesText =
        "Remove duplicate KIVO Bridges. Keep exactly one Bridge on the selected track.";
    constexpr const char* regionFailedText =
        "KIVO could not extract the audible clip region. Consolidate the clip in Live, then try again.";
    constexpr const char* snapshotFailedText =
        "KIVO could not snapshot the selected clip. Consolidate the clip in Live, then try again.";
    constexpr const char* paddingFailedText =
        "KIVO could not place the clip's audio in its clip. Consolidate the clip in Live, then try again.";
    constexpr const char* openFailedText = "KIVO could not open the prepared clip.";

    // Compares the files on disk, not their paths, so two paths to one file match. An empty path,
    // or a file the system cannot look up, matches nothing.
    bool sameFile (const juce::File& a, const juce::File& b)
    {
        if (a == juce::File() || b == juce::File())
            return false;

        std::error_code error;
        return std::filesystem::equivalent (pathOf (a), pathOf (b), error) && ! error;
    }

    // 0 stands for a file that no reader could be opened for, as well as for one without samples.
    std::int64_t fileLengthInSamples (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto reader = openCheckedReader (formats, file);
        return reader != nullptr ? reader->lengthInSamples : 0;
    }
} // namespace

// What the first stage hands to the second; the editor's name is kept for the reply only.
struct ClipOpening::Prepared
{
    EditModule::SessionSpec spec;
    juce::String editorName;
};

ClipOpening::ClipOpening (Services servicesToUse)
    : services (std::move (servicesToUse))
{
}

// Turns a gain as displayed into a linear factor: "-6.0 dB" becomes -6.0 and then 10 to the power
// of -0.3, about 0.501. Empty text, or text with other characters left in it, gives unity gain,
// and -100 dB or less gives silence.
float ClipOpening::gainFromDisplayText (const juce::String& text)
{
    const auto number = text.replace ("dB", "", true).trim();

    if (number.isEmpty() || ! number.containsOnly ("-+.0123456789"))
        return 1.0f;

    const auto decibels = number.getDoubleValue();

    if (decibels <= -100.0)
        return 0.0f;

    return static_cast<float> (std::pow (10.0, decibels * 0.05));
}

// Tells whether the clip is one of the two takes in use by the align session, and only then sets
// the text. A session with another id cannot claim the clip.
bool ClipOpening::clipIsAlignTake (const bridge::LiveSession& session,
                                   const juce::String& sessionId,
                                   int trackIndex,
                                   const juce::String& clipId,
                                   double startBeats,
                                   juce::String& textOut)
{
    if (session.sessionId != sessionId)
        return false;

    // The track has to match in either case; then a start within 0.05 beats or the same clip id is
    // enough. A take at beat 16 matches a clip at 16.03 by position, but one at 16.1 only by its
    // id.
    const auto isThisTake = [&] (bool roleSet, const bridge::LiveClip& take)
    {
        return roleSet && trackIndex >= 0 && trackIndex == take.trackIndex
               && (std::abs (startBeats - take.startBeats) <= 0.05
                   || (clipId.isNotEmpty() && clipId == take.clipId));
    };

    if (! isThisTake (session.hasGuide, session.guide) && ! isThisTake (session.hasDub, session.dub))
        return false;

    // The apostrophe is written as UTF-8 bytes, which juce::String has to be told, since its plain
    // char constructor expects ASCII.
    textOut = juce::String (juce::CharPointer_UTF8 ("This clip is TELVA\xe2\x80\x99s Guide or Dub. Stop "
                                                    "aligning on the TELVA panel, or pick another clip."));
    return true;
}

juce::File ClipOpening::sessionFolderFor (const bridge::CommandRequest& request) const
{
    const auto sessionId = request.sessionId.isNotEmpty() ? request.sessionId : juce::String ("edit-session");
    return services.sessionFolderFor (sessionId, request.lifecycleId, request.id);
}

// The request's ids and clip fields are copied into the reply before anything can fail, so a
// refusal can still be matched to its request. The reply's state is asked of the engine at the
// end, not assumed from the successful opening.
bridge::CommandResponse ClipOpening::open (const bridge::CommandRequest& request)
{
    bridge::CommandResponse reply;
    reply.id = request.id;
    reply.cmd = request.cmd;
    reply.sessionId = request.sessionId;
    reply.lifecycleId = request.lifecycleId;
    reply.clipName = request.clip.name;
    reply.trackIndex = request.clip.trackIndex;
    reply.startBeats = request.clip.startBeats;

    Prepared prepared;
    juce::String error;

    if (! prepare (request, prepared, error) || ! runOpenSteps (request, prepared, error))
    {
        reply.error = error.isNotEmpty() ? error : juce::String (openFailedText);
        reply.message = reply.error;
        return reply;
    }

    reply.ok = true;
    reply.message =
        "Ready to edit in " + prepared.editorName + ". " + EditWorkflow::bridgeEngagedText (services.engine);
    reply.state = services.engine.isEngaged() ? "engaged" : "dry";
    return reply;
}

// Fills the spec and leaves a checked working copy on disk. The order matters: the rates are
// needed for the window, the window for the copy, and the copy's real length for the padding.
// Files made before a later refusal stay in the folder.
bool ClipOpening::prepare (const bridge::CommandRequest& request, Prepared& prepared, juce::String& error)
{
    // Both refusals come before any file is touched.
    if (request.editBridgeCount < 1)
    {
        error = noBridgeText;
        return false;
    }

    if (request.editBridgeCount > 1)
    {
        error = duplicateBridgesText;
        return false;
    }

    plugins::IntegrationRecord editor;

    if (! services.chooseEditor (editor, error))
        return false;

    const auto& clip = request.clip;
    const auto source = canonicalFileOf (clip.filePath);
    const auto warpedCopy = canonicalFileOf (request.warpedCopyPath);
    // When the clip's source is the warped copy itself, it is taken as it stands: unity gain
    // whatever the display says, its file's rate ahead of the clip's, and no silence added.
    const bool bakedWarpedCopy = request.warpedCopyPath.isNotEmpty() && sameFile (source, warpedCopy);

    auto& spec = prepared.spec;
    prepared.editorName = editor.name;
    spec.sessionId = request.sessionId.isNotEmpty() ? request.sessionId : juce::String ("edit-session");
    spec.requestId = request.id;
    spec.sourceFile = source;
    spec.editorFile = juce::File (editor.path);
    spec.editorId = editor.integrationId;
    spec.editorVersion =
        editor.qualifiedVersion.isNotEmpty() ? editor.qualifiedVersion : editor.description.version;
    // The request's start and length are provisional; they are worked out again from beats below
    // when a tempo and a rate are known.
    spec.clipStart = request.clipStartProjectSample;
    spec.clipLength = request.clipLengthSamples;
    // 0 marks an unknown count, which is filled in from the working copy once that has been read.
    spec.channelCount = request.channelCount > 0 ? request.channelCount : 0;
    spec.gain = bakedWarpedCopy ? 1.0f : gainFromDisplayText (request.gainDisplay);
    spec.clipName = clip.name;
    spec.trackName = clip.track;
    spec.trackIndex = clip.trackIndex;
    spec.startBeats = clip.startBeats;
    spec.lengthBeats = clip.lengthBeats;
    spec.clipId = clip.clipId;
    spec.projectId = request.projectId.isNotEmpty() ? request.projectId : spec.sessionId;
    spec.lifecycleId = clip.lifecycleId.isNotEmpty() ? clip.lifecycleId : request.lifecycleId;
    spec.tempo = request.tempo;
    spec.warpedCopyPath = bakedWarpedCopy ? request.warpedCopyPath : juce::String();
    spec.signatureNumerator = request.warpedSigNum;
    spec.signatureDenominator = request.warpedSigDen;

    // The session folder is the program's own; a link there could send the copy elsewhere.
    const auto folder = sessionFolderFor (request);

    if (isLink (folder) || ! folder.createDirectory() || ! folder.isDirectory())
    {
        error = snapshotFailedText;
        return false;
    }

    services.engine.setCommitFolder (folder);

    // The rates.
    const auto sourceInfo = source.existsAsFile() ? readAudioFileInfo (source) : AudioFileInfo();
    const double clipRate = clip.sampleRate > 0.0 ? clip.sampleRate : sourceInfo.sampleRate;
    // The request's rate wins. Without one, a warped copy whose file says 48000 gives 48000 even
    // if the clip says 44100; other clips use the clip's rate, or the file's when the clip has
    // none.
    spec.sessionSampleRate = request.sampleRate > 0.0                           ? request.sampleRate
                             : (bakedWarpedCopy && sourceInfo.sampleRate > 0.0) ? sourceInfo.sampleRate
                                                                                : clipRate;
    spec.liveSampleRate = request.liveSampleRate;

    // The audible window in the source file.
    const auto [start, end] = clipSampleRange (
        clip,
        bakedWarpedCopy,
        request.tempo,
        clipRate,
        [&source]
        { return source.existsAsFile() ? std::optional (fileLengthInSamples (source)) : std::nullopt; });
    // One sample or less is no window, the same limit as in useWholeClipLength: 100 to 101 has
    // none, 100 to 102 has one.
    const bool hasWindow = start + 1 < end;

    // The working copy, never written through a link.
    const auto workingCopy = folder.getChildFile ("prepared.wav");

    // A source that already is prepared.wav must not be copied onto itself.
    if (! sameFile (source, workingCopy))
    {
        // Deleting removes the link. Should that fail, the second isLink check below refuses the
        // copy, so nothing is written to the link's target.
        if (isLink (workingCopy))
            workingCopy.deleteFile();

        juce::String why;
        const bool copied =
            source.existsAsFile() && ! isLink (workingCopy)
            && SessionStore::makeWorkingCopy (
                source, workingCopy, hasWindow ? start : 0, hasWindow ? end - start : -1, 0.0, &why);

        // The detailed reason goes to the log; the user's text depends only on whether a window
        // was being cut out or the whole file copied.
        if (! copied)
        {
            if (why.isNotEmpty())
                services.writeLog ("\nKIVO: the working copy failed: " + why);

            error = hasWindow ? regionFailedText : snapshotFailedText;
            return false;
        }
    }

    spec.sourceFile = workingCopy;

    // Silence around audio that is shorter than its clip.
    if (! bakedWarpedCopy && ! hasWindow)
    {
        const auto copyInfo = readAudioFileInfo (workingCopy);
        const auto map = services.tempoMap.get();
        // Padding is worked out from beats, so a clip across tempo changes needs the average over
        // its own span; the request's tempo serves only as the fallback.
        const double tempo =
            effectiveTempoOfSpan (map.get(), clip.startBeats, clip.lengthBeats, request.tempo);
        // A known empty lead counts as a negative offset, so 2 empty beats give -2; a negative
        // emptyLeadBeats means there is none to use, and the start marker is taken.
        const double offset = clip.emptyLeadBeats >= 0.0 ? -clip.emptyLeadBeats : clip.startMarker;
        const auto padding = silencePaddingForClip (clip.lengthBeats,
                                                    offset,
                                                    clip.warping || clip.wasWarped,
                                                    clip.stretched,
                                                    tempo,
                                                    copyInfo.sampleRate,
                                                    copyInfo.lengthInSamples);

        // Less than one frame on both sides leaves the file untouched.
        if (padding.leadFrames >= 1 || padding.tailFrames >= 1)
        {
            if (! padAudioFileWithSilence (workingCopy, padding.leadFrames, padding.tailFrames))
            {
                error = paddingFailedText;
                return false;
            }

            services.writeLog ("\nKIVO: clip is longer than its audio; added "
                               + juce::String (padding.leadFrames) + " samples of silence before it and "
                               + juce::String (padding.tailFrames) + " after it.");
        }
    }

    // The copy must be readable audio before the engine sees it.
    const auto copyInfo = readAudioFileInfo (workingCopy);

    // The file is read afresh because padding may have changed it since the last look. Any value
    // of zero or below means it cannot be opened as a session.
    if (copyInfo.sampleRate <= 0.0 || copyInfo.bitDepth <= 0 || copyInfo.channels <= 0
        || copyInfo.lengthInSamples <= 0)
    {
        error = messages::formatMessage (
            "copy-unreadable",
            { { "clip", clip.name.isNotEmpty() ? clip.name : juce::String ("this clip") } });
        return false;
    }

    const auto map = services.tempoMap.get();

    // Beats take precedence over the request's sample figures. At 120 bpm and 48000 Hz without a
    // map, a clip at beat 8 that lasts 4 beats gets start 192000 and length 96000. A clip without
    // a length in beats keeps the length from the request.
    if (request.tempo > 0.0 && spec.sessionSampleRate > 0.0)
    {
        spec.clipStart = beatToSamples (map.get(), clip.startBeats, request.tempo, spec.sessionSampleRate);

        if (clip.lengthBeats > 0.0)
            spec.clipLength = beatSpanToSamples (
                map.get(), clip.startBeats, clip.lengthBeats, request.tempo, spec.sessionSampleRate);
    }

    if (spec.channelCount < 1)
    {
        spec.channelCount = copyInfo.channels;

        if (spec.sessionSampleRate <= 0.0)
            spec.sessionSampleRate = copyInfo.sampleRate;
    }

    // The check is optional. When it claims the clip, it has put its own text into error.
    if (services.clipIsAlignTake != nullptr
        && services.clipIsAlignTake (request.sessionId, request.clip, error))
        return false;

    // Text left by an earlier call must not turn up as the reason when a later step fails without
    // one.
    error.clear();
    return true;
}

// Runs on the calling thread and hands the session work to the message thread in bounded steps.
// Calling it on the message thread would defeat the wait between them, which relies on that thread
// being free.
bool ClipOpening::runOpenSteps (const bridge::CommandRequest&, const Prepared& prepared, juce::String& error)
{
    // The steps share the job by value, so one that runs after this method has given up still has
    // somewhere to write. The openings and the engine are held by reference and have to outlive
    // such a late step.
    auto job = std::make_shared<Job>();
    auto& engine = services.engine;
    auto& openings = services.openings;
    const auto spec = prepared.spec;
    const auto opening = services.sessionOpening;

    if (threads::runOnMessageThreadBounded (
            [job, &openings, spec, opening]
            {
                // The opening callback runs in the same step as beginSession and before it, so no
                // other message gets in between the two.
                if (opening != nullptr)
                    opening();

                job->ok = openings.beginSession (spec, job->text);
            },
            { threads::LateStep::stillRuns, openLimitMs },
            error)
        != threads::boundedRunDone)
        return false;

    // Two kinds of failure are kept apart: a step that did not finish in time has its text in
    // error already, while one that ran and was refused has it in the job.
    if (! job->ok)
    {
        error = job->text;
        return false;
    }

    // The editor settles on the message thread; a poll that cannot run in time ends the wait.
    waitForEditorToSettle (openings, settleLimitMs, pollLimitMs);

    // The result of the wait is not looked at; finishSession runs either way and decides whether
    // the session is usable.
    const auto finished = services.sessionFinished;

    if (threads::runOnMessageThreadBounded (
            [job, &engine, &openings, finished]
            {
                job->ok = openings.finishSession (job->text);

                // The finished callback is told of successful sessions only, and before this
                // method engages the engine.
                if (job->ok && finished != nullptr)
                    finished();

                job->message = engine.lastActionMessage();
            },
            { threads::LateStep::stillRuns, finishLimitMs },
            error)
        != threads::boundedRunDone)
        return false;

    if (! job->ok)
    {
        error = job->text;
        return false;
    }

    // Engaging comes last, so an opening that failed in either step never reaches it.
    engine.setEngaged (true);
    return true;
}
} // namespace orvantide::edit
