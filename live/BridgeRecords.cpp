#include "live/BridgeRecords.h"

#include "live/BridgeWire.h"

#include <cmath>
#include <limits>

namespace bridge
{
    namespace
    {
        constexpr int maxRoleLength = 16;
        constexpr int maxWarpMappingDepth = 64;

        /** The framework's integer form of a value, with fractions cut toward zero; a double
            outside the range of int gives the range's end instead of an undefined conversion. */
        int readInt (const juce::var& value)
        {
            if (value.isDouble())
            {
                const auto d = (double) value;

                if (std::isnan (d))
                    return 0;

                return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                           (double) std::numeric_limits<int>::max(),
                                           std::trunc (d));
            }

            return (int) value;
        }

        std::int64_t readInt64 (const juce::var& value)
        {
            if (value.isDouble())
                return truncateToInt64 ((double) value);

            return (juce::int64) value;
        }

        int readAtLeastOne (const juce::var& value)
        {
            const auto number = readInt (value);
            return number < 1 ? 0 : number;
        }

        juce::String compactJson (const juce::var& value)
        {
            return juce::JSON::toString (value, true);
        }

        /** The stored route: a copy of the object whose "table" number is replaced by that shared
            marker table of the request, so that the route holds its own "markers". */
        juce::String readWarpRoute (const juce::var& route, const juce::var& warpTables)
        {
            // An array counts as an object to the framework; only a real object is a route.
            if (route.getDynamicObject() == nullptr)
                return {};

            const auto copy = route.clone();
            auto* object = copy.getDynamicObject();

            if (object->hasProperty ("table"))
            {
                const auto tableNumber = (unsigned int) readInt (object->getProperty ("table"));

                if (const auto* tables = warpTables.getArray(); tables != nullptr && tableNumber < (unsigned int) tables->size())
                    object->setProperty ("markers", tables->getReference ((int) tableNumber));

                object->removeProperty ("table");
            }

            return compactJson (copy);
        }

        juce::String readWarpMapping (const juce::DynamicObject& object)
        {
            if (! object.hasProperty ("warpMapping"))
                return {};

            const auto& mapping = object.getProperty ("warpMapping");
            return mapping.isString() ? mapping.toString() : compactJson (mapping);
        }

        std::vector<float> readPeaks (const juce::var& value)
        {
            std::vector<float> peaks;

            if (const auto* array = value.getArray())
            {
                peaks.reserve ((size_t) array->size());

                for (const auto& element : *array)
                    peaks.push_back ((float) (double) element);
            }

            return peaks;
        }

        juce::var clampedPeaks (const std::vector<float>& peaks)
        {
            juce::Array<juce::var> values;
            values.ensureStorageAllocated ((int) peaks.size());

            for (const auto peak : peaks)
                values.add (std::isnan (peak) ? 0.0 : (double) juce::jlimit (0.0f, 1.0f, peak));

            return values;
        }
    }

    std::int64_t truncateToInt64 (double value) noexcept
    {
        if (std::isnan (value))
            return 0;

        // 2^63 is exactly representable; anything at or beyond it does not fit.
        constexpr double limit = 9223372036854775808.0;

        if (value >= limit)
            return std::numeric_limits<std::int64_t>::max();

        if (value < -limit)
            return std::numeric_limits<std::int64_t>::min();

        return (std::int64_t) value;
    }

    CommandRequest::CommandRequest (const CommandRequest& other)
        : CommandRequestFields (other)
    {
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

    LiveClip parseLiveClip (const juce::var& value, const juce::var& warpTables)
    {
        LiveClip clip;
        const auto* object = value.getDynamicObject();

        if (object == nullptr)
            return clip;

        const auto get = [object] (const char* key) -> const juce::var& { return object->getProperty (key); };

        clip.name = get ("name").toString();
        clip.track = get ("track").toString();

        if (clip.track.isEmpty())
            clip.track = get ("trackName").toString();

        clip.filePath = get ("filePath").toString();
        clip.liveFilePath = get ("liveFilePath").toString();
        clip.liveClipPath = get ("liveClipPath").toString();
        clip.startBeats = get ("startBeats");
        clip.lengthBeats = get ("lengthBeats");
        clip.sampleRate = get ("sampleRate");
        clip.bitDepth = readInt (get ("bitDepth"));
        clip.isArrangement = get ("isArrangement");
        clip.confirmed = get ("confirmed");
        clip.wasWarped = get ("wasWarped");
        clip.durationSeconds = get ("durationSeconds");
        clip.waveformPeaks = readPeaks (get ("waveformPeaks"));
        clip.lifecycleId = get ("lifecycleId").toString();
        clip.clipId = get ("clipId").toString();
        clip.trackIndex = readInt (get ("trackIndex"));
        clip.slotIndex = readInt (get ("slotIndex"));
        clip.stateCaptured = get ("stateCaptured");
        clip.startMarker = get ("startMarker");
        clip.endMarker = get ("endMarker");
        clip.gain = get ("gain");
        clip.color = readInt (get ("color"));
        clip.warping = get ("warping");
        clip.looping = get ("looping");
        clip.muted = get ("muted");
        clip.pitchCoarse = readInt (get ("pitchCoarse"));
        clip.pitchFine = readInt (get ("pitchFine"));
        clip.gainDisplay = get ("gainDisplay").toString();
        clip.channelCount = readInt (get ("channelCount"));

        if (object->hasProperty ("editBridgeCount"))
            clip.editBridgeCount = readInt (get ("editBridgeCount"));

        clip.bakedSource = get ("bakedSource");
        clip.role = get ("role").toString().substring (0, maxRoleLength);

        if (object->hasProperty ("emptyLeadBeats"))
            clip.emptyLeadBeats = get ("emptyLeadBeats");

        clip.sampleStart = get ("sampleStart");
        clip.sampleEnd = get ("sampleEnd");
        clip.sampleRangeResolved = get ("sampleRangeResolved");
        clip.arrangementPadded = get ("arrangementPadded");
        clip.padLeadSamples = get ("padLeadSamples");
        clip.padSourceSamples = get ("padSourceSamples");
        clip.padWindowSamples = get ("padWindowSamples");
        clip.stretched = get ("stretched");
        clip.spanSeconds = get ("spanSeconds");
        clip.warpMapping = readWarpMapping (*object);
        clip.warpRoute = readWarpRoute (get ("warpRoute"), warpTables);
        return clip;
    }

    juce::var writeLiveClip (const LiveClip& clip)
    {
        auto* object = new juce::DynamicObject();
        juce::var result (object);

        object->setProperty ("name", clip.name);
        object->setProperty ("track", clip.track);
        object->setProperty ("startBeats", clip.startBeats);
        object->setProperty ("lengthBeats", clip.lengthBeats);
        object->setProperty ("isArrangement", clip.isArrangement);
        object->setProperty ("lifecycleId", clip.lifecycleId);
        object->setProperty ("confirmed", clip.confirmed);
        object->setProperty ("durationSeconds", clip.durationSeconds);
        object->setProperty ("clipId", clip.clipId);
        object->setProperty ("trackIndex", clip.trackIndex);
        object->setProperty ("slotIndex", clip.slotIndex);
        object->setProperty ("stateCaptured", clip.stateCaptured);
        object->setProperty ("startMarker", clip.startMarker);
        object->setProperty ("endMarker", clip.endMarker);
        object->setProperty ("gain", clip.gain);
        object->setProperty ("color", clip.color);
        object->setProperty ("warping", clip.warping);
        object->setProperty ("looping", clip.looping);
        object->setProperty ("muted", clip.muted);
        object->setProperty ("pitchCoarse", clip.pitchCoarse);
        object->setProperty ("pitchFine", clip.pitchFine);

        if (clip.stretched)
        {
            object->setProperty ("stretched", true);
            object->setProperty ("spanSeconds", clip.spanSeconds);
            // The text came from Live's side; nesting past the limit is written as null.
            object->setProperty ("warpMapping", inspectJson (clip.warpMapping, maxWarpMappingDepth).tooDeep
                                                    ? juce::var()
                                                    : juce::JSON::fromString (clip.warpMapping));
        }

        object->setProperty ("waveformPeaks", clampedPeaks (clip.waveformPeaks));
        return result;
    }

    void readRequestKeys (const juce::var& value, CommandRequest& request)
    {
        const auto* object = value.getDynamicObject();

        if (object == nullptr)
            return;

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
        request.editBridgesInSet = has ("editBridgesInSet") ? readInt (get ("editBridgesInSet")) : -1;
        request.product = get ("product").toString();
        request.panel = get ("panel").clone();
        request.sampleRate = get ("sampleRate");
        request.liveSampleRate = get ("liveSampleRate");
        request.bitDepth = readInt (get ("bitDepth"));

        request.clip = parseLiveClip (get ("clip"));
        request.dubNumber = readAtLeastOne (get ("dubNumber"));
        request.clips.clear();

        if (const auto* clips = get ("clips").getArray())
        {
            const auto& warpTables = get ("warpTables");
            request.clips.reserve ((size_t) clips->size());

            for (const auto& element : *clips)
                request.clips.push_back (parseLiveClip (element, warpTables));

            if (request.clip.filePath.isEmpty() && ! request.clips.empty())
                request.clip = request.clips.front();
        }

        request.notInLive.clear();

        if (const auto* entries = get ("notInLive").getArray())
        {
            for (const auto& element : *entries)
            {
                NotInLiveEntry entry;

                if (const auto* entryObject = element.getDynamicObject())
                {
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
        request.answerBy = truncateToInt64 ((double) get ("answerBy"));
        request.leftOutClips = get ("leftOutClips").toString();
        request.tempoNowGiven = has ("tempoNow");

        if (request.tempoNowGiven)
        {
            request.tempoAutomated = get ("tempoAutomated");
            request.tempoNow = get ("tempoNow");
        }

        request.stoppedBeforeChange = get ("stoppedBeforeChange");
        request.changedDub = readAtLeastOne (get ("changedDub"));
        request.stoppedForLength = get ("stoppedReason").toString() == "length";
        request.failure = get ("failure").toString();
        request.editorId = get ("editorId").toString();
        request.gainDisplay = get ("gainDisplay").toString();
        request.onGiven = has ("on");

        if (request.onGiven)
        {
            const auto& on = get ("on");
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
        request.tempoMapIdGiven = has ("tempoMapId");

        if (request.tempoMapIdGiven)
            request.tempoMapId = readInt (get ("tempoMapId"));
    }
}
