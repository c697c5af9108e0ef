// The edit engine's check of a selection of clips, the first step of opening several clips, and
// the engine's test whether a clip of such a session still plays what was applied.

#include "edit/EditModule.h"

#include "plugins/IntegrationCatalog.h"

#include <algorithm>

namespace orvantide::edit
{
namespace
{
    /** The tracks of the clips, each once, in the order the clips first name them. */
    std::vector<std::int32_t> distinctTracks (const std::vector<EditModule::ClipSpec>& clips)
    {
        std::vector<std::int32_t> tracks;

        for (const auto& clip : clips)
            if (std::find (tracks.begin(), tracks.end(), clip.trackIndex) == tracks.end())
                tracks.push_back (clip.trackIndex);

        return tracks;
    }

    /** Two clips of the selection carry one clip id. Every pair is compared; a clip without an
        id names no clip, so two of them are two clips, not one given twice. */
    bool hasClipTwice (const std::vector<EditModule::ClipSpec>& clips)
    {
        for (std::size_t i = 0; i < clips.size(); ++i)
            for (std::size_t j = i + 1; j < clips.size(); ++j)
                if (clips[i].clipId.isNotEmpty() && clips[i].clipId == clips[j].clipId)
                    return true;

        return false;
    }

    bool guideIsADub (const std::vector<EditModule::ClipSpec>& guides,
                      const std::vector<EditModule::ClipSpec>& clips)
    {
        for (const auto& guide : guides)
            for (const auto& clip : clips)
                if ((guide.clipId.isNotEmpty() && guide.clipId == clip.clipId)
                    || guide.trackIndex == clip.trackIndex)
                    return true;

        return false;
    }

    /** The editor's Windows row of the catalog renders a group through a window. */
    bool rendersThroughWindow (const juce::String& editorId)
    {
        const auto* row = discovery::findWindowsCatalogEntry (editorId.toStdString());
        return row != nullptr && row->product == discovery::CatalogProduct::edit && row->warpRegions
               && row->groupApply;
    }
} // namespace

bool EditModule::checkSessionRequest (const MultiSessionSpec& request, juce::String& errorText)
{
    const auto openBeganMs = juce::Time::getMillisecondCounterHiRes();
    {
        const juce::ScopedLock sl (lock);
        host.clearPluginIncompatible();
    }

    if (request.clips.empty())
    {
        errorText = "No clips were given to KIVO.";
        return false;
    }

    if (request.clips.size() > maxSessionClips)
    {
        errorText = "KIVO opens up to " + juce::String ((int) maxSessionClips) + " clips at once.";
        return false;
    }

    // A file-lane session lines up files and loads no editor.
    if (request.fileLanes == 0 && ! request.editorFile.exists())
    {
        errorText = "The selected KIVO editor was not found.";
        return false;
    }

    const auto trackIndices = distinctTracks (request.clips);

    if (request.fileLanes != 0)
    {
        if (request.guideClips.empty())
        {
            errorText = "Click a clip on the track that should be the Guide.";
            return false;
        }

        if (trackIndices.size() > maxSessionTracks)
        {
            errorText = "TELVA lines up to 8 Dubs at once. Untick some, then align the rest in a second go.";
            return false;
        }

        if (guideIsADub (request.guideClips, request.clips))
        {
            errorText = "The Guide's own track can't be a Dub. Untick it.";
            return false;
        }
    }

    if (trackIndices.size() > maxSessionTracks)
    {
        errorText = "KIVO opens up to " + juce::String ((int) maxSessionTracks) + " tracks at once.";
        return false;
    }

    if (hasClipTwice (request.clips))
    {
        errorText = "The same clip was given to KIVO twice.";
        return false;
    }

    // From here on the previous session is gone.
    resetSession();
    {
        const juce::ScopedLock sl (lock);
        const auto& first = request.clips.front();
        current = {};
        current.sessionId = request.sessionId;
        current.requestId = request.requestId;
        current.editorFile = request.editorFile;
        current.editorId = request.editorId;
        current.editorVersion = request.editorVersion;
        current.araClassName = request.araClassName;
        current.projectId = request.projectId;
        current.lifecycleId = request.lifecycleId;
        current.tempo = request.tempo;
        current.signatureNumerator = request.signatureNumerator;
        current.signatureDenominator = request.signatureDenominator;
        current.trackIndex = first.trackIndex;
        current.trackName = first.trackName;
        current.clipName = first.clipName;
        current.clipId = first.clipId;
        tag = request.requestId.isNotEmpty() ? request.requestId : juce::String ("multi");
    }
    analysisStartsAtVerifiedApply = 0;
    analysisStartsAtApplyStart = 0;

    juce::String laneError;

    if (! lanes.openLanes ((int) trackIndices.size(), laneError))
    {
        errorText = "Could not map the KIVO Bridge shared region: " + laneError;
        return false;
    }

    // On the message thread the choice never waits: a Bridge's rate counts as published.
    std::string rateSource;
    const auto liveRate = lanes.region (0)->chooseProjectSampleRate (
        request.liveSampleRate, request.sampleRate, rateSource, { 1, 0 });

    if (liveRate <= 0.5)
    {
        errorText = "KIVO could not read Live's sample rate from the KIVO Bridge. Leave the Bridge on the "
                    "track, then try again.";
        closeSession();
        return false;
    }

    changeTracking = request.sameMajorMinor != 0;
    windowRender = rendersThroughWindow (request.editorId);

    const juce::ScopedLock sl (lock);
    multiRequest.request = request;
    multiRequest.trackIndices = trackIndices;
    multiRequest.liveSampleRate = liveRate;
    multiRequest.openBeganMs = openBeganMs;
    multiRequest.preparedMs = 0.0;
    return true;
}

EditModule::StoredMultiRequest EditModule::storedMultiRequest() const
{
    const juce::ScopedLock sl (lock);
    return multiRequest;
}

juce::String EditModule::requestTag() const
{
    const juce::ScopedLock sl (lock);
    return tag.isNotEmpty() ? tag : current.requestId;
}

bool EditModule::isClipUnchanged (const SessionClip& clip) const
{
    if (! changeTracking.load() || clip.araClipId < 0 || fileLanes.load())
        return false;

    if (clip.lastVerifiedApply)
        return host.clipChangeCount (clip.araClipId) == clip.changeCountAtApply;

    bool preserves = false;
    return host.clipPreservesSource (clip.araClipId, preserves) && preserves;
}
} // namespace orvantide::edit
