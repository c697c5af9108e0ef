/*
 * Carries out the requests that open, add and remove clips in an editor session, from what Live
 * said of the clips to the reply that goes back. An open or an add passes through checkClips, then
 * copyClips, then runOpen or runAdd, and each stage fills the Selection that the next one reads,
 * so their order is fixed. A failure ends the request with its text in the reply, except that
 * refused warped clips are gathered first and reported together. Engine work is done in
 * time-limited steps on the message thread, which hand their results back in a shared Job. The
 * open session's folder is kept under folderLock, set by an open and read by later adds.
 */
#include "edit/opening/ClipsOpening.h"
#include "edit/opening/RequestedPaths.h"

#include "edit/opening/EditorSettleWait.h"
#include "edit/opening/BeatSampleConversion.h"
#include "edit/opening/ClipSampleRange.h"
#include "edit/opening/ClipOpening.h"
#include "edit/opening/ClipWarpTimeMap.h"
#include "edit/warped/ConsolidatedCopyCheck.h"
#include "edit/EditStepJob.h"
#include "messages/FormatMessage.h"
#include "plugins/IntegrationCatalog.h"
#include "records/AudioFileHelpers.h"
#include "records/WorkingCopy.h"
#include "threads/MessageThreadRunner.h"

#include <cmath>
#include <filesystem>

using namespace orvantide::records;

namespace orvantide::edit
{
namespace
{
    constexpr const char* chooseFirstText = "Choose clips on the KIVO panel first.";
    constexpr const char* chooseBeforeAddText = "Choose clips on the KIVO panel first, then add a clip.";
    constexpr const char* noClipsText = "Select Arrangement audio clips, then try again.";
    constexpr const char* guideGivenText = "Choose the clips again: the editor changed.";
    constexpr const char* openFailedText = "KIVO could not open the prepared clips.";
    constexpr const char* warpedOneText = "KIVO could not open a clip as it is warped.";

    // The copy methods divide by the sample rate and cut by the length, so a file with any of
    // these at zero or below counts as unreadable.
    bool isWhole (const AudioFileInfo& info)
    {
        return info.sampleRate > 0.0 && info.channels > 0 && info.lengthInSamples > 0 && info.bitDepth > 0;
    }

    /** A folder of the program's own, never one reached through a link. */
    bool makeOwnFolder (const juce::File& folder)
    {
        // The link test comes first, so that nothing is created through a link. createDirectory
        // also succeeds on a folder that already exists, which lets copyClips pass the same folder
        // through here twice.
        return ! isLink (folder) && folder.createDirectory() && folder.isDirectory();
    }

    // The fallback is worded to fit inside a sentence, as in "Add ... to the clip's track, then
    // try again."
    juce::String trackLabel (const bridge::LiveClip& clip)
    {
        return clip.track.isNotEmpty() ? clip.track : juce::String ("the clip's track");
    }

    // Copies just the fields that tie the reply to its request; the outcome, texts and session
    // status are left for the caller to set.
    bridge::CommandResponse replyTo (const bridge::CommandRequest& request)
    {
        bridge::CommandResponse reply;
        reply.id = request.id;
        reply.cmd = request.cmd;
        reply.sessionId = request.sessionId;
        reply.lifecycleId = request.lifecycleId;
        return reply;
    }
} // namespace

/** One request's clips, as checked and copied. */
struct ClipsOpening::Selection
{
    std::vector<bridge::LiveClip> clips;
    // In the order of clips, but a refused warped clip leaves no entry, so the two lists can't be
    // matched by index once something was refused.
    std::vector<EditModule::ClipSpec> specs;
    /** A file-lane request's Guide clips, apart from the Dubs in clips. */
    std::vector<bridge::LiveClip> guides;
    // When set, no editor is chosen and the editor record below keeps its defaults.
    bool fileLanes = false;
    // Filled at the end of copyClips; runOpen works from it, while runAdd takes the first of
    // specs.
    EditModule::MultiSessionSpec session;
    plugins::IntegrationRecord editor;
    // Clip ids. refuseWarpedClip adds to this list and to refusedWhy together, so the same index
    // in both belongs to one clip.
    std::vector<juce::String> refusedClips;
    std::vector<juce::String> refusedWhy;
    // Set when opening only; an add works in the folder of the session already open.
    juce::File folder;
};

ClipsOpening::ClipsOpening (Services servicesToUse)
    : services (std::move (servicesToUse))
{
}

bool ClipsOpening::isFileLaneRequest (const bridge::CommandRequest& request)
{
    return request.cmd == live::BridgeCommand::editSelectClips && request.product == "align";
}

// handle treats whatever is not a removal as a select or an add, so a command must pass this test
// before it is given to handle.
bool ClipsOpening::handles (const live::CommandName& command)
{
    using live::BridgeCommand;
    return command == BridgeCommand::editSelectClips || command == BridgeCommand::editAddClip
           || command == BridgeCommand::editRemoveClip;
}

juce::File ClipsOpening::sessionFolder() const
{
    // runOpen replaces the folder under the same lock. The result is a copy, and it is an empty
    // File until a first open has passed the engine's check.
    const juce::ScopedLock sl (folderLock);
    return currentFolder;
}

juce::String ClipsOpening::editorOneClipNote (const juce::String& integrationId,
                                              const juce::String& editorName,
                                              int clipCount,
                                              bool several)
{
    // An add holds one clip in its request but joins a session that has others, so it passes
    // several as true and goes on to the catalog. An open with one clip returns here with no note,
    // whatever the editor.
    if (! several && clipCount <= 1)
        return {};

    const auto* row =
        discovery::findCatalogEntry (integrationId.toStdString(), discovery::CatalogPlatform::windows);

    // An editor without a catalog row falls through and counts as one that edits a single clip.
    if (row != nullptr && row->product == discovery::CatalogProduct::edit && row->multiClip)
        return {};

    return (editorName.isNotEmpty() ? editorName : juce::String ("This editor"))
           + " edits one clip at a time.";
}

bridge::CommandResponse ClipsOpening::handle (const bridge::CommandRequest& request)
{
    if (request.cmd == live::BridgeCommand::editRemoveClip)
        return removeClip (request);

    return selectOrAdd (request);
}

//==============================================================================
// "editRemoveClip"

bridge::CommandResponse ClipsOpening::removeClip (const bridge::CommandRequest& request)
{
    auto reply = replyTo (request);
    auto& engine = services.engine;
    auto& openings = services.openings;

    if (! engine.isSessionOpen() || ! engine.isMultiClipSession())
    {
        reply.error = chooseFirstText;
        reply.message = reply.error;
        return reply;
    }

    // The step holds the job by shared pointer, so a step that runs after the wait has ended still
    // writes into live memory. The engine and the openings are held by reference and must outlive
    // it.
    auto job = std::make_shared<Job>();
    // Only the id is filled in; the removal has nothing else to find the clip by.
    EditModule::ClipSpec wanted;
    wanted.clipId = request.clip.clipId;
    juce::String error;

    // The job is read only when the run is reported as done. On any other outcome the step may
    // still be writing to it, so the reply is built from the runner's error or the general text
    // instead.
    if (threads::runOnMessageThreadBounded (
            [job, &engine, &openings, wanted]
            {
                job->ok = openings.removeClip (wanted, job->text);
                job->message = engine.lastActionMessage();
            },
            { threads::LateStep::stillRuns, removeLimitMs },
            error)
        != threads::boundedRunDone)
    {
        reply.error = error.isNotEmpty() ? error : juce::String (threads::tooLongText);
        reply.message = reply.error;
        return reply;
    }

    reply.ok = job->ok;
    reply.error = job->ok ? juce::String() : job->text;
    reply.message = job->ok ? juce::String (removedText) : job->text;
    reply.state = engine.isEngaged() ? "engaged" : "dry";
    fillEditSessionStatus (engine, reply);
    return reply;
}

//==============================================================================
// "editSelectClips" and "editAddClip"

bridge::CommandResponse ClipsOpening::selectOrAdd (const bridge::CommandRequest& request)
{
    auto reply = replyTo (request);
    const bool adding = request.cmd == live::BridgeCommand::editAddClip;
    auto& engine = services.engine;

    Selection selection;
    juce::String error;
    auto job = std::make_shared<Job>();

    // Every way out of this method goes through here, so a failed reply also names the first clip
    // and carries the session's status. It captures by reference, and its argument is worked out
    // before its body runs, so it sees the error and notes that runAdd or runOpen has just
    // written.
    const auto finish = [&] (bool ok)
    {
        reply.ok = ok;

        if (! selection.clips.empty())
        {
            reply.clipName = selection.clips.front().name;
            reply.trackIndex = selection.clips.front().trackIndex;
            reply.startBeats = selection.clips.front().startBeats;
        }

        if (ok)
        {
            // The notes are the host's log lines collected by runOpen's report step. With notes
            // "a" and "b" the text ends "Ready to edit in X. (a; b)".
            reply.message =
                adding ? juce::String ("Clip added. The editor is reading it.")
                : selection.fileLanes
                    ? juce::String (readyToAlignText)
                    : "Ready to edit in " + selection.editor.name + "."
                          + (job->notes.isEmpty() ? juce::String()
                                                  : " (" + job->notes.joinIntoString ("; ") + ")");
            reply.state = engine.isEngaged() ? "engaged" : "dry";
        }
        else
        {
            reply.error = error.isNotEmpty() ? error : juce::String (openFailedText);
            reply.message = reply.error;
            // An editor the host found incompatible raises the same flag as a refused warped clip,
            // and a flag raised earlier is kept.
            reply.warpRouteRefused = reply.warpRouteRefused || services.host.isPluginIncompatible();
        }

        fillEditSessionStatus (engine, reply);
        return reply;
    };

    // Tested before anything is copied, since an add needs a running session to join and its
    // folder to copy into.
    if (adding && (! engine.isSessionOpen() || ! engine.isMultiClipSession()))
    {
        error = chooseBeforeAddText;
        return finish (false);
    }

    // copyClips takes the first clip without testing for an empty list, so it may run only after
    // checkClips has passed.
    if (! checkClips (request, adding, selection, error) || ! copyClips (request, adding, selection, error))
        return finish (false);

    // copyClips returns true even when warped clips were refused. A single refusal stops the whole
    // request here, although other clips may already have been copied. With three refused the text
    // reads "3 clips can't open as they are warped."
    if (! selection.refusedClips.empty())
    {
        reply.warpRouteRefused = true;
        reply.warpRouteRefusedClips = selection.refusedClips;
        reply.warpRouteRefusedWhy = selection.refusedWhy;
        error = selection.refusedClips.size() == 1
                    ? juce::String (warpedOneText)
                    : juce::String (static_cast<int> (selection.refusedClips.size()))
                          + " clips can't open as they are warped.";
        return finish (false);
    }

    // runOpen needs the shared pointer itself because its message-thread steps write to this job;
    // runAdd makes a job of its own and copies the result over.
    if (adding)
        return finish (runAdd (selection, *job, error));

    return finish (runOpen (selection, job, error));
}

bool ClipsOpening::checkClips (const bridge::CommandRequest& request,
                               bool adding,
                               Selection& selection,
                               juce::String& error)
{
    if (adding)
    {
        // A clip with neither a path nor an id is left out, so the add then fails with the text
        // for an empty selection.
        if (request.clip.filePath.isNotEmpty() || request.clip.clipId.isNotEmpty())
            selection.clips.push_back (request.clip);
    }
    else if (isFileLaneRequest (request))
    {
        selection.fileLanes = true;

        // Only the Dubs go through the per-clip tests below. A request that holds nothing but
        // Guides leaves clips empty and is refused.
        for (const auto& clip : request.clips)
            (clip.role == "guide" ? selection.guides : selection.clips).push_back (clip);
    }
    else
    {
        selection.clips = request.clips;
    }

    if (selection.clips.empty())
    {
        error = noClipsText;
        return false;
    }

    // For file lanes the Guides have already been moved to their own list, so a Guide found here
    // came with an ordinary open or an add, neither of which has a place for one.
    for (const auto& clip : selection.clips)
        if (clip.role == "guide")
        {
            error = guideGivenText;
            return false;
        }

    auto& engine = services.engine;

    for (const auto& clip : selection.clips)
    {
        // Exactly one Bridge must be on the clip's track: zero and two or more are both refused,
        // with different advice.
        if (clip.editBridgeCount < 1)
        {
            error = "Add Orvantide KIVO Bridge to " + trackLabel (clip) + ", then try again.";
            return false;
        }

        if (clip.editBridgeCount > 1)
        {
            error = "Remove duplicate KIVO Bridges. Keep exactly one Bridge on " + trackLabel (clip) + ".";
            return false;
        }

        // This hook and the next return true to refuse the clip, with the reason expected in
        // error. A hook that is not set lets the clip through.
        if (services.clipIsAlignTake != nullptr && services.clipIsAlignTake (request.sessionId, clip, error))
            return false;

        if (services.heldClip != nullptr
            && services.heldClip (clip.trackIndex, clip.startBeats, clip.lengthBeats, error))
            return false;

        // Only an add is compared with the clips the engine holds; an open may name clips of the
        // current session again.
        if (adding && engine.holdsClip (clip.trackIndex, clip.clipId, clip.startBeats))
        {
            error = alreadyOpenText;
            return false;
        }
    }

    // File lanes play the Dubs with no editor; the engine's check judges the Guide.
    if (selection.fileLanes)
    {
        // The hooks were handed error even for clips they let through. copyClips later takes an
        // empty error to mean that no reason was given, so leftover text must not reach it.
        error.clear();
        return true;
    }

    // Fills in the editor record, whose id and name the one-clip note below needs.
    if (! services.chooseEditor (selection.editor, error))
        return false;

    const auto note = editorOneClipNote (selection.editor.integrationId,
                                         selection.editor.name,
                                         static_cast<int> (selection.clips.size()),
                                         adding);

    if (note.isNotEmpty())
    {
        error = note;
        return false;
    }

    error.clear();
    return true;
}

bool ClipsOpening::copyClips (const bridge::CommandRequest& request,
                              bool adding,
                              Selection& selection,
                              juce::String& error)
{
    const auto& first = selection.clips.front();
    // The first id that is not empty wins: the request's single clip, then the first selected
    // clip, then the request as a whole.
    const auto lifecycleId = request.clip.lifecycleId.isNotEmpty() ? request.clip.lifecycleId
                             : first.lifecycleId.isNotEmpty()      ? first.lifecycleId
                                                                   : request.lifecycleId;
    const auto sessionId = request.sessionId.isNotEmpty() ? request.sessionId : juce::String ("edit-session");

    juce::File folder;

    if (adding)
    {
        folder = sessionFolder();
    }
    else
    {
        folder = services.sessionFolderFor (sessionId, lifecycleId, request.id);

        if (! makeOwnFolder (folder))
        {
            error =
                "KIVO could not snapshot " + first.name + ". Consolidate the clip in Live, then try again.";
            return false;
        }

        // The open session keeps its folder until this request passes the engine's check.
        selection.folder = folder;
    }

    // An open has already passed this test above. For an add it catches the empty folder of a
    // program in which no open has yet passed the check.
    if (folder == juce::File() || ! makeOwnFolder (folder))
    {
        error = "KIVO could not snapshot " + first.name + ". Consolidate the clip in Live, then try again.";
        return false;
    }

    // Counts the warp segments in use, in total and by track, so that copyWarpedClip can refuse a
    // clip that would exceed the limit. It runs across all clips of the request, so earlier clips
    // leave less for later ones.
    WarpBudget budget;
    budget.rate = request.liveSampleRate > 0.0 ? request.liveSampleRate : request.sampleRate;

    // An add shares the limit with what already plays, so the counts start from the engine's: the
    // total is returned, the track's own number comes back through onTrack.
    if (adding)
        for (const auto& clip : selection.clips)
        {
            std::int32_t onTrack = 0;
            budget.total = static_cast<int> (services.engine.warpMarkerCount (clip.trackIndex, onTrack));
            budget.perTrack[clip.trackIndex] = onTrack;
        }

    int number = 0;

    for (const auto& clip : selection.clips)
    {
        // Counts plain and warped clips alike, so the folder number is the clip's place in the
        // request.
        ++number;
        // An add writes into a folder that already holds the session's copies, so the request id
        // in the name keeps it apart from "clip-1" and from earlier adds.
        const auto clipFolder = folder.getChildFile (
            adding ? "add-" + SessionStore::safeFolderName (request.id) + "-" + juce::String (number)
                   : "clip-" + juce::String (number));

        EditModule::ClipSpec spec;

        if (clip.warpRoute.isNotEmpty())
        {
            // A warped clip that can't open is refused with its reason; the others go on, so
            // that the reply names every such clip at once.
            if (! makeOwnFolder (clipFolder))
                refuseWarpedClip (selection, clip, "its audio could not be copied");
            else if (copyWarpedClip (request, clip, clipFolder, selection, budget, spec))
                selection.specs.push_back (std::move (spec));

            continue;
        }

        // Unlike a refused warped clip, a plain clip that fails ends the copying at once.
        if (! makeOwnFolder (clipFolder) || ! copyPlainClip (request, clip, clipFolder, spec, error))
        {
            // error was empty on entry and copyPlainClip writes its own reason, so an empty text
            // here means that the clip's folder could not be made.
            if (error.isEmpty())
                error = "KIVO could not snapshot " + clip.name
                        + ". Consolidate the clip in Live, then try again.";

            return false;
        }

        selection.specs.push_back (std::move (spec));
    }

    auto& session = selection.session;
    session.fileLanes = selection.fileLanes;
    // Guides are numbered from 1 again and have their own folder prefix. They take the plain route
    // whether or not they carry a warp route.
    number = 0;

    for (const auto& guide : selection.guides)
    {
        const auto guideFolder = folder.getChildFile ("guide-" + juce::String (++number));
        EditModule::ClipSpec spec;

        if (! makeOwnFolder (guideFolder) || ! copyPlainClip (request, guide, guideFolder, spec, error))
        {
            if (error.isEmpty())
                error = "KIVO could not snapshot " + guide.name
                        + ". Consolidate the clip in Live, then try again.";

            return false;
        }

        session.guideClips.push_back (std::move (spec));
    }

    // With file lanes this is still the default record, so the editor fields below then name no
    // chosen editor.
    const auto& editor = selection.editor;
    session.sessionId = sessionId;
    session.requestId = request.id;
    session.editorFile = juce::File (editor.path);
    session.editorId = editor.integrationId;
    // The version in the catalog record takes precedence; the editor's own description fills in
    // when it is empty. The acceptance test further down always uses the description's version.
    session.editorVersion =
        editor.qualifiedVersion.isNotEmpty() ? editor.qualifiedVersion : editor.description.version;
    session.araClassName = {};
    session.projectId = request.projectId.isNotEmpty() ? request.projectId : sessionId;
    session.lifecycleId = lifecycleId;
    session.tempo = request.tempo;
    session.sampleRate = request.sampleRate;
    session.liveSampleRate = request.liveSampleRate;
    session.signatureNumerator = request.warpedSigNum;
    session.signatureDenominator = request.warpedSigDen;
    session.sameMajorMinorAccepted =
        discovery::acceptsSameMajorMinor (editor.integrationId.toStdString(),
                                          editor.description.version.toStdString(),
                                          editor.untested,
                                          discovery::CatalogPlatform::windows);
    // A copy, because runAdd still reads specs from the selection.
    session.clips = selection.specs;
    return true;
}

void ClipsOpening::refuseWarpedClip (Selection& selection,
                                     const bridge::LiveClip& clip,
                                     const juce::String& reason)
{
    // Leaves error alone: selectOrAdd writes the summary once all clips have been looked at, while
    // the single reasons go to the log and the reply.
    services.writeLog ("\nKIVO: " + clip.name + " takes Consolidate: " + reason);
    selection.refusedClips.push_back (clip.clipId);
    selection.refusedWhy.push_back (reason);
}

bool ClipsOpening::copyWarpedClip (const bridge::CommandRequest& request,
                                   const bridge::LiveClip& clip,
                                   const juce::File& folder,
                                   Selection& selection,
                                   WarpBudget& budget,
                                   EditModule::ClipSpec& spec)
{
    const auto source = canonicalFileOf (clip.filePath);
    const auto info = source.existsAsFile() ? readAudioFileInfo (source) : AudioFileInfo();

    if (! isWhole (info))
    {
        refuseWarpedClip (selection, clip, "its file can't be read");
        return false;
    }

    // Taken once, so that both time maps built below and the map stored in the spec come from the
    // same tempo map even if the service's is replaced meanwhile.
    const auto map = services.tempoMap.get();
    // The file's length is given in seconds at its own rate: 441,000 samples at 44,100 Hz are 10
    // s.
    auto window = parseClipWarpWindow (juce::JSON::parse (clip.warpRoute),
                                       clip.startBeats,
                                       clip.lengthBeats,
                                       request.tempo,
                                       static_cast<double> (info.lengthInSamples) / info.sampleRate,
                                       map);

    // Editors without warp regions get fewer, stronger points; the full set is kept for Apply.
    const auto* row = discovery::findWindowsCatalogEntry (selection.editor.integrationId.toStdString());
    // The full set is played only by an edit product in the catalog that has both warp regions and
    // group apply. An editor without a row is thinned too.
    const bool thin = ! (row != nullptr && row->product == discovery::CatalogProduct::edit && row->warpRegions
                         && row->groupApply);
    const auto unthinned = window.markers;

    if (thin)
    {
        // The thinned map may stray by 20 ms where the full one is held to half a millisecond, so
        // fewer pieces are enough.
        window.tolerance = 0.02;

        if (services.thinBeatPoints != nullptr)
            window.markers = services.thinBeatPoints (window, source);
    }

    auto played = buildClipWarpTimeMap (window);

    if (! played.ok)
    {
        refuseWarpedClip (selection, clip, played.message);
        return false;
    }

    const auto pieces = static_cast<int> (played.pieces.size());

    // The limits fall as the rate rises, and reaching one exactly is still allowed. At 48,000 Hz
    // they are 800 for a track and 1300 in all; at 96,000 Hz both are multiplied by sqrt(0.5),
    // about 0.7071, giving 565 and 919. The pieces counted are those of the map that is played,
    // after any thinning.
    if (budget.perTrack[clip.trackIndex] + pieces > scaleForSampleRate (800, budget.rate)
        || budget.total + pieces > scaleForSampleRate (1300, budget.rate))
    {
        refuseWarpedClip (selection, clip, "too many warp segments to play in time");
        return false;
    }

    budget.perTrack[clip.trackIndex] += pieces;
    budget.total += pieces;

    const auto rate = info.sampleRate;
    // Rounding down at the start and up at the end keeps partly used samples inside the window. At
    // 48,000 Hz a start of 2.00001 s is 96,000.48 samples and becomes 96,000. The end is held to
    // the file's length, which rounding up could pass by a sample.
    const auto start = static_cast<std::int64_t> (std::floor (rate * played.sourceStart));
    const auto end =
        std::min (info.lengthInSamples, static_cast<std::int64_t> (std::ceil (rate * played.sourceEnd)));
    // Passing the rate as the padding asks for up to one second of the file's own audio on each
    // side.
    const auto sampleWindow = clipWindowInSamples (start, end, info.lengthInSamples, rate, false);
    const auto workingCopy = folder.getChildFile ("prepared.wav");

    // The link is tested for again below, so one that could not be deleted refuses the clip.
    if (isLink (workingCopy))
        workingCopy.deleteFile();

    // A window that is not valid refuses a warped clip, whereas copyPlainClip falls back to the
    // whole file.
    if (! sampleWindow.valid || isLink (workingCopy)
        || ! SessionStore::makeWorkingCopy (
            source, workingCopy, sampleWindow.start, sampleWindow.length, 0.0))
    {
        refuseWarpedClip (selection, clip, "its audio could not be copied");
        return false;
    }

    // The copy begins at sampleWindow.start, so times in the source must be moved back by that
    // much to be times in the copy. With a start of 48,000 at 48,000 Hz the shift is -1 s, and a
    // piece at 2 s in the source lies at 1 s in the copy.
    const auto shift = -static_cast<double> (sampleWindow.start) / rate;
    shiftTimes (played.pieces, shift);

    if (thin)
    {
        // The same window is built again with the full markers and the finer tolerance, then moved
        // by the same shift, because both maps refer to one working copy.
        window.markers = unthinned;
        window.tolerance = 0.0005;
        auto full = buildClipWarpTimeMap (window);

        if (! full.ok)
        {
            refuseWarpedClip (selection, clip, full.message);
            return false;
        }

        shiftTimes (full.pieces, shift);

        // The full map is stored only where it says something else than the played one; otherwise
        // warpTimeMap keeps its default. This must come before the played pieces are moved into
        // the spec below.
        if (full.pieces.size() != played.pieces.size() || timeMapsDiffer (full.pieces, played.pieces))
            spec.warpTimeMap = std::move (full.pieces);
    }

    spec.clipId = clip.clipId;
    spec.trackIndex = clip.trackIndex;
    spec.tempoAtOpen = request.tempo;
    spec.tempoMapAtOpen = map;
    spec.trackName = clip.track;
    spec.clipName = clip.name;
    spec.preparedFile = workingCopy;
    spec.recordingFile = source;
    spec.startBeats = clip.startBeats;
    spec.lengthBeats = clip.lengthBeats;
    // How far into the copy the clip's own audio begins, after the padding taken from the file.
    spec.offsetSamples = sampleWindow.padBefore;
    spec.gain = clip.bakedSource ? 1.0f : ClipOpening::gainFromDisplayText (clip.gainDisplay);
    spec.channelCount = clip.channelCount;
    spec.warpMarkers = std::move (played.pieces);
    spec.warpRoute = clip.warpRoute;
    // The opposite of the shift above: added to a time in the copy, it gives the time in the
    // source recording.
    spec.offsetSeconds = static_cast<double> (sampleWindow.start) / rate;
    return true;
}

bool ClipsOpening::copyPlainClip (const bridge::CommandRequest& request,
                                  const bridge::LiveClip& clip,
                                  const juce::File& folder,
                                  EditModule::ClipSpec& spec,
                                  juce::String& error)
{
    const auto source = canonicalFileOf (clip.filePath);
    const auto info = source.existsAsFile() ? readAudioFileInfo (source) : AudioFileInfo();

    if (! isWhole (info))
    {
        error = "KIVO could not read " + clip.name + ". Consolidate the clip in Live, then try again.";
        return false;
    }

    // Live's rate for the clip is used when it sent one, else the file's. The range and the
    // padding below are both counted at this rate.
    const double clipRate = clip.sampleRate > 0.0 ? clip.sampleRate : info.sampleRate;
    const auto [start, end] = clipSampleRange (clip,
                                               clip.bakedSource,
                                               request.tempo,
                                               clipRate,
                                               [&info] { return std::optional (info.lengthInSamples); });
    // A baked source gets no padding; other clips get up to one second of the file on each side.
    const auto window = clipWindowInSamples (start, end, info.lengthInSamples, clipRate, clip.bakedSource);
    const auto workingCopy = folder.getChildFile ("prepared.wav");

    // The working copy is never written through a link.
    if (isLink (workingCopy))
        workingCopy.deleteFile();

    // The technical reason goes to the log only; the user gets the advice to consolidate.
    juce::String why;

    // Without a valid window the copy runs from 0 with a length of -1, which stands for the whole
    // file, as the use of the full file length further down also assumes.
    if (isLink (workingCopy)
        || ! SessionStore::makeWorkingCopy (source,
                                            workingCopy,
                                            window.valid ? window.start : 0,
                                            window.valid ? window.length : -1,
                                            0.0,
                                            &why))
    {
        if (why.isNotEmpty())
            services.writeLog ("\nKIVO: the working copy of " + clip.name + " failed: " + why);

        error = "KIVO could not snapshot " + clip.name + ". Consolidate the clip in Live, then try again.";
        return false;
    }

    if (! clip.bakedSource)
    {
        const auto map = services.tempoMap.get();
        const auto tempo = effectiveTempoOfSpan (map.get(), clip.startBeats, clip.lengthBeats, request.tempo);
        // A lead of zero or more beats that holds no audio becomes a negative offset, so 2 empty
        // beats give -2. A negative emptyLeadBeats means there is none to use, and the start
        // marker counts instead.
        const auto offset = clip.emptyLeadBeats >= 0.0 ? -clip.emptyLeadBeats : clip.startMarker;
        // The clip's own frames without the padding: a window of 240,000 with 48,000 on each side
        // leaves 144,000.
        const auto available =
            window.valid ? window.length - window.padBefore - window.padAfter : info.lengthInSamples;
        const auto padding = silencePaddingForClip (clip.lengthBeats,
                                                    offset,
                                                    clip.warping || clip.wasWarped,
                                                    clip.stretched,
                                                    tempo,
                                                    info.sampleRate,
                                                    available);
        // A side that already has padding from the file gets no silence. Silence is therefore put
        // in front only when padBefore is 0, so offsetSamples stays right without being adjusted.
        const auto before = window.padBefore == 0 ? padding.leadFrames : 0;
        const auto after = window.padAfter == 0 ? padding.tailFrames : 0;

        // The copy is rewritten only when there is at least one frame to add.
        if ((before >= 1 || after >= 1) && ! padAudioFileWithSilence (workingCopy, before, after))
        {
            error = "KIVO could not place " + clip.name
                    + "'s audio in its clip. Consolidate the clip in Live, then try again.";
            return false;
        }
    }

    // The warp markers, time map and source offset are not set for a plain clip and keep their
    // defaults.
    spec.clipId = clip.clipId;
    spec.trackIndex = clip.trackIndex;
    spec.tempoAtOpen = request.tempo;
    spec.tempoMapAtOpen = services.tempoMap.get();
    spec.trackName = clip.track;
    spec.clipName = clip.name;
    spec.preparedFile = workingCopy;
    spec.startBeats = clip.startBeats;
    spec.lengthBeats = clip.lengthBeats;
    spec.offsetSamples = window.valid ? window.padBefore : 0;
    spec.gain = clip.bakedSource ? 1.0f : ClipOpening::gainFromDisplayText (clip.gainDisplay);
    spec.channelCount = clip.channelCount;
    // The path Live itself uses for the clip is preferred; the path that was copied from stands in
    // when none was sent.
    spec.liveFile = clip.liveClipPath.isNotEmpty() ? clip.liveClipPath : clip.filePath;
    return true;
}

//==============================================================================
// The message-thread steps

bool ClipsOpening::runAdd (const Selection& selection, Job& job, juce::String& error)
{
    // The step gets a job of its own because the one passed in is a plain reference, which could
    // not be kept alive for a step that runs late.
    auto shared = std::make_shared<Job>();
    auto& engine = services.engine;
    auto& openings = services.openings;
    // An add that gets this far has one spec, since an empty selection, a failed copy and a
    // refusal have all returned before. It is copied so that the step owns its data.
    const auto spec = selection.specs.front();
    const auto warpedOpened = services.warpedClipOpened;

    if (threads::runOnMessageThreadBounded (
            [shared, &engine, &openings, spec, warpedOpened]
            {
                shared->ok = openings.addTracks (spec, shared->text);

                if (shared->ok && warpedOpened != nullptr && engine.hasWarpedClip())
                    warpedOpened();

                shared->message = engine.lastActionMessage();
            },
            { threads::LateStep::stillRuns, addLimitMs },
            error)
        != threads::boundedRunDone)
    {
        // Replaces whatever the runner said, since a step that is not done in time here is put
        // down to a slow editor window.
        error = messages::formatMessage ("editor-window-slow", { { "editor", services.host.pluginName() } });
        return false;
    }

    job.notes = shared->notes;
    error = shared->ok ? juce::String() : shared->text;
    return shared->ok;
}

bool ClipsOpening::runOpen (const Selection& selection, std::shared_ptr<Job> job, juce::String& error)
{
    // The steps run in a fixed order: check, prepare, begin, settle, finish, report. A step that
    // reports failure skips the later work but still reaches the report, while a step that is not
    // done in time returns at once, without a report.
    auto& engine = services.engine;
    auto& openings = services.openings;
    const auto request = selection.session;
    const auto opening = services.sessionOpening;
    const auto folder = selection.folder;

    if (threads::runOnMessageThreadBounded (
            [job, &engine, &openings, request, opening, folder]
            {
                // Runs before the check, so it is called even for a request that the check then
                // turns down.
                if (opening != nullptr)
                    opening();

                job->ok = openings.checkSessionRequest (request, job->text);

                if (job->ok)
                    engine.setCommitFolder (folder);
            },
            { threads::LateStep::stillRuns, checkLimitMs },
            error)
        != threads::boundedRunDone)
        return false;

    // From here on an add copies into this request's folder. The engine was given the same folder
    // in the step above, so both change only when the check passes.
    if (job->ok)
    {
        const juce::ScopedLock sl (folderLock);
        currentFolder = folder;
    }

    bool ok = job->ok;
    std::vector<EditModule::PreparedClip> prepared;
    juce::String prepareText;

    if (ok)
    {
        // Sample rates are converted here, off the message thread.
        const bool preparedOk = openings.prepareClipsAtLiveRate (prepared, prepareText);
        const auto warpedOpened = services.warpedClipOpened;

        // The prepared clips are captured by value, so a late step does not depend on this
        // method's locals.
        if (threads::runOnMessageThreadBounded (
                [job, &engine, &openings, preparedOk, prepared, prepareText, warpedOpened]
                {
                    if (preparedOk)
                    {
                        // Carries over any text from the preparation; beginMultiSession may then
                        // replace it.
                        job->text = prepareText;
                        job->ok = openings.beginMultiSession (prepared, job->text);

                        if (job->ok && warpedOpened != nullptr && engine.hasWarpedClip())
                            warpedOpened();
                    }
                    else
                    {
                        // The check has already passed, so a failed preparation must close the
                        // session again, and that too is done on the message thread.
                        engine.closeSession();
                        job->ok = false;
                        job->text = prepareText;
                    }
                },
                { threads::LateStep::stillRuns, openLimitMs },
                error)
            != threads::boundedRunDone)
            return false;

        ok = job->ok;
    }

    if (ok)
    {
        // The wait grows with the number of clips and happens on the calling thread, between
        // message-thread steps. Its outcome is not looked at: finishMultiSession runs either way
        // and decides whether the session opened.
        const auto limit = settleBaseMs + settlePerClipMs * static_cast<int> (request.clips.size());
        waitForEditorToSettle (openings, limit, pollLimitMs);

        if (threads::runOnMessageThreadBounded ([job, &openings]
                                                { job->ok = openings.finishMultiSession (job->text); },
                                                { threads::LateStep::stillRuns, finishLimitMs },
                                                error)
            != threads::boundedRunDone)
            return false;
    }

    // The report runs whatever the outcome so far.
    const auto finished = services.sessionFinished;
    // Stays empty unless the request has file lanes, so the align hook is not called for an
    // ordinary edit session.
    const auto aligning = request.fileLanes ? services.alignSessionOpened : nullptr;
    const auto logLine = services.log;
    const auto clipCount = static_cast<int> (request.clips.size());

    if (threads::runOnMessageThreadBounded (
            [job, &engine, &host = services.host, finished, aligning, logLine, clipCount]
            {
                if (job->ok && finished != nullptr)
                    finished();

                if (job->ok && aligning != nullptr)
                    aligning();

                if (! job->ok && logLine != nullptr)
                    logLine ("\nKIVO: a session of " + juce::String (clipCount)
                             + " clip(s) did not open: " + job->text);

                // The host's lines are collected after success and failure alike. They go into the
                // notes, which selectOrAdd shows in brackets after a successful open, and into the
                // log when there is one.
                for (const auto& line : host.logLines())
                {
                    job->notes.add (line);

                    if (logLine != nullptr)
                        logLine ("\nKIVO: " + line);
                }

                job->message = engine.lastActionMessage();
            },
            { threads::LateStep::stillRuns, reportLimitMs },
            error)
        != threads::boundedRunDone)
        return false;

    error = job->ok ? juce::String() : job->text;
    return job->ok;
}

//==============================================================================

void fillEditSessionStatus (const EditModule& engine, bridge::CommandResponse& reply)
{
    // Without an open multi-clip session the reply keeps its default status. The callers also use
    // this for failed requests, so a reply can report an error and still describe the session that
    // remains open.
    if (! engine.isSessionOpen() || ! engine.isMultiClipSession())
        return;

    // The values are matched to the reply's fields by position, here and for the clips below, so
    // their order must follow the order in which those structs declare them.
    for (const auto& track : engine.trackSummaries())
        reply.editTracks.push_back ({ track.lane,
                                      track.trackIndex,
                                      track.trackName,
                                      track.clipCount,
                                      track.bridgeConnected,
                                      track.bridgeNeedsUpdate,
                                      track.bridgeUnheard,
                                      track.engaged });

    for (const auto& clip : engine.sessionClips())
        reply.editClips.push_back (
            { clip.clipId, clip.clipName, clip.trackIndex, clip.lane, clip.unchanged });

    reply.editAnalysisComplete = engine.allClipsAnalysed();
    reply.editAnalysedClips = static_cast<int> (engine.analysedClipCount());
}
} // namespace orvantide::edit
