/*
 * Flattens one bridge request, already parsed to a JSON value, into the plain fields of a
 * CommandRequest, and keeps copies of that record independent of each other. readRequestKeys takes
 * the keys one after another through two small lookups; numbers go through the truncating readers,
 * and clips through parseLiveClip. A missing key usually reads as empty text, zero or false, so
 * the keys whose absence matters also set a "Given" flag. JSON subtrees are cloned both when read
 * and when a request is copied, because a juce::var otherwise shares its object or array.
 */
#include "live/BridgeRecords.h"

#include "records/RecordJson.h"

#include <cmath>
#include <limits>

using namespace orvantide::records;

namespace orvantide::bridge
{
namespace
{
    int readInt (const juce::var& value) { return recordjson::truncatedInt (value); }

    std::int64_t readInt64 (const juce::var& value) { return recordjson::truncatedInt64 (value); }

    // Folds everything below 1 into 0, so 0 alone means that no usable number came: 3 stays 3,
    // while 0 and -2 both give 0.
    int readAtLeastOne (const juce::var& value)
    {
        const auto number = readInt (value);
        return number < 1 ? 0 : number;
    }
} // namespace

// When the list has a Dub 1, element n - 1 is Dub n. Adding to or clearing extraDubs can leave the
// returned pointers dangling, so use them before the list changes.
std::vector<const LiveClip*> dubsOf (const LiveSession& list)
{
    std::vector<const LiveClip*> dubs;

    if (list.hasDub)
        dubs.push_back (&list.dub);

    for (const auto& extra : list.extraDubs)
        dubs.push_back (&extra);

    return dubs;
}

std::int64_t truncateToInt64 (double value) noexcept { return recordjson::truncatedInt64 (value); }

CommandRequest::CommandRequest (const CommandRequest& other)
    : CommandRequestFields (other)
{
    // The base copy has only shared these values' objects and arrays by reference count; cloning
    // separates them. A new juce::var field needs its own line here.
    panel = other.panel.clone();
    tempoCheck = other.tempoCheck.clone();
    bridgesAdd = other.bridgesAdd.clone();
    stopped = other.stopped.clone();
}

CommandRequest& CommandRequest::operator= (const CommandRequest& other)
{
    // A copy made by the copy constructor, so that the list of cloned values stands once.
    if (this != &other)
        *this = CommandRequest (other);

    return *this;
}

// Meant for a fresh request: most fields are overwritten even when their key is missing, but a
// value guarded by a "Given" flag keeps what it held before.
void readRequestKeys (const juce::var& value, CommandRequest& request)
{
    const auto* object = value.getDynamicObject();

    if (object == nullptr)
        return;

    // Returns a reference to an empty var for a missing key, so lookups need no null check.
    const auto get = [object] (const char* key) -> const juce::var& { return object->getProperty (key); };
    const auto has = [object] (const char* key) { return object->hasProperty (key); };

    request.runtimeId = get ("runtimeId").toString();
    request.launcherId = get ("launcherId").toString();
    request.runtimeLifecycleId = get ("runtimeLifecycleId").toString();
    request.expectedRuntimeRevisionGiven = has ("expectedRuntimeRevision");

    if (request.expectedRuntimeRevisionGiven)
        request.expectedRuntimeRevision = (std::uint64_t) readInt64 (get ("expectedRuntimeRevision"));

    request.sessionId = get ("sessionId").toString();
    request.lifecycleId = get ("lifecycleId").toString();
    request.projectId = get ("projectId").toString();
    request.projectPath = get ("projectPath").toString();
    request.integrationId = get ("integrationId").toString();
    request.makeDefault = get ("makeDefault");
    request.liveVersion = get ("liveVersion").toString();
    request.deviceVersion = get ("deviceVersion").toString();
    request.liveTooOld = get ("liveTooOld");
    // -1 keeps "not told" apart from a reported count of 0.
    request.editBridgesInSet = has ("editBridgesInSet") ? readInt (get ("editBridgesInSet")) : -1;
    request.product = get ("product").toString();
    request.panel = get ("panel").clone();
    request.sampleRate = get ("sampleRate");
    request.liveSampleRate = get ("liveSampleRate");
    request.bitDepth = readInt (get ("bitDepth"));

    request.clip = parseLiveClip (get ("clip"));
    request.dubNumber = readAtLeastOne (get ("dubNumber"));
    // Cleared first, so a missing or non-array "clips" leaves an empty list.
    request.clips.clear();

    if (const auto* clips = get ("clips").getArray())
    {
        // One set of warp tables serves every clip of the array; the single "clip" above is parsed
        // without it.
        const auto& warpTables = get ("warpTables");
        request.clips.reserve ((size_t) clips->size());

        for (const auto& element : *clips)
            request.clips.push_back (parseLiveClip (element, warpTables));

        // A request that names only "clips" still fills `clip`, with the first of them; a "clip"
        // with a file path of its own wins.
        if (request.clip.filePath.isEmpty() && ! request.clips.empty())
            request.clip = request.clips.front();
    }

    request.notInLive.clear();

    if (const auto* entries = get ("notInLive").getArray())
    {
        for (const auto& element : *entries)
        {
            // An element that isn't an object still adds an entry with the defaults -1 and 0.0, so
            // the entries match the array in number and order.
            NotInLiveEntry entry;

            if (const auto* entryObject = element.getDynamicObject())
            {
                // Checked so that a missing index stays -1 and can't pass for track 0.
                if (entryObject->hasProperty ("trackIndex"))
                    entry.trackIndex = readInt (entryObject->getProperty ("trackIndex"));

                entry.startBeats = entryObject->getProperty ("startBeats");
            }

            request.notInLive.push_back (entry);
        }
    }

    request.operationId = get ("operationId").toString();
    request.warpedSourcePath = get ("warpedSourcePath").toString();
    request.warpedCopyPath = get ("warpedCopyPath").toString();
    request.warpedSelectionFingerprint = get ("warpedSelectionFingerprint").toString();
    request.warpedHostFingerprint = get ("warpedHostFingerprint").toString();
    request.warpedUndoProof = get ("warpedUndoProof").toString();
    request.warpedRestoreProof = get ("warpedRestoreProof").toString();
    request.warpedPhase = get ("warpedPhase").toString();
    request.warpedGenerationGiven = has ("warpedGeneration");

    if (request.warpedGenerationGiven)
        request.warpedGeneration = (std::uint64_t) readInt64 (get ("warpedGeneration"));

    request.warpedSigNum = readInt (get ("warpedSigNum"));
    request.warpedSigDen = readInt (get ("warpedSigDen"));
    request.resultProvided = get ("resultProvided");
    request.operationOk = get ("operationOk");
    request.recovered = get ("recovered");
    request.recoveryDegraded = get ("recoveryDegraded");
    request.unchanged = get ("unchanged");
    request.oldClipDeleted = get ("oldClipDeleted");
    request.warpMarkersRefused = get ("warpMarkersRefused");
    request.skipped = get ("skipped");
    request.skipReason = get ("skipReason").toString();
    request.partsBack = readInt (get ("partsBack"));
    request.parts = readInt (get ("parts"));
    request.revertCut = get ("revertCut");
    // Read as a double, which holds whole milliseconds exactly up to 2^53, then cut toward zero:
    // 1500.9 gives 1500.
    request.answerBy = truncateToInt64 ((double) get ("answerBy"));
    request.leftOutClips = get ("leftOutClips").toString();
    request.tempoNowGiven = has ("tempoNow");

    // "tempoAutomated" counts only together with "tempoNow"; alone it is ignored.
    if (request.tempoNowGiven)
    {
        request.tempoAutomated = get ("tempoAutomated");
        request.tempoNow = get ("tempoNow");
    }

    request.stoppedBeforeChange = get ("stoppedBeforeChange");
    request.changedDub = readAtLeastOne (get ("changedDub"));
    // Only the exact word "length" sets this; any other reason is not kept here.
    request.stoppedForLength = get ("stoppedReason").toString() == "length";
    request.failure = get ("failure").toString();
    request.editorId = get ("editorId").toString();
    request.gainDisplay = get ("gainDisplay").toString();
    // Tells an explicit "off" from a request that doesn't mention the switch.
    request.onGiven = has ("on");

    if (request.onGiven)
    {
        const auto& on = get ("on");
        // Accepts a JSON true as well as a non-zero number: 1 gives true, 0 gives false.
        request.on = (bool) on || readInt (on) != 0;
    }

    request.tempo = get ("tempo");
    request.clipStartProjectSample = readInt64 (get ("clipStartProjectSample"));
    request.clipLengthSamples = readInt64 (get ("clipLengthSamples"));
    request.warpedSourceFrames = readInt64 (get ("warpedSourceFrames"));
    request.channelCount = readInt (get ("channelCount"));
    request.editBridgeCount = readInt (get ("editBridgeCount"));
    request.tempoCheck = get ("tempoCheck").clone();
    request.bridgesAdd = get ("bridgesAdd").clone();
    request.stopped = get ("stopped").clone();
    // The flag separates a map id of 0 from no id at all.
    request.tempoMapIdGiven = has ("tempoMapId");

    if (request.tempoMapIdGiven)
        request.tempoMapId = readInt (get ("tempoMapId"));
}
} // namespace orvantide::bridge
