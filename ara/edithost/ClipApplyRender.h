#pragma once

#include "ara/OfflineRender.h"
#include "ara/SessionRecords.h"
#include "ara/edithost/EditPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <vector>

namespace orvantide::ara::edit_ara
{
class EditDocument;
class MultiClipSession;
struct EditClip;
struct EditTrack;

/** The render for Apply of one clip of the multi-clip session, one at a time: from the clip's
    own track where it lies, or through the Apply track (a further instance bound to the
    document, which plays only regions made for the render, well after the session's last
    clip) for a clip with Apply segments and for the render of a clip's whole source. The main
    pass runs in slices; then blocks that came out silent where the source is audible are
    rendered again, samples the plug-in doubled are put back, and the WAV is written, replaced
    only once the new one is whole. [message thread, under the edit engine's lock] */
class ClipApplyRender
{
public:
    /** Ids come from the session's counter; the count of samples put back goes to doubledSamples. */
    ClipApplyRender (MultiClipSession& session,
                     EditPlugin& plugin,
                     EditDocument& document,
                     juce::AudioFormatManager& formats,
                     int& nextObjectId,
                     int& doubledSamples);
    /** Drops a running render, then the Apply track: its instance before its sequence. */
    ~ClipApplyRender();

    ClipApplyRender (const ClipApplyRender&) = delete;
    ClipApplyRender& operator= (const ClipApplyRender&) = delete;

    /** Sets up the render of the clip as Live plays it. The file gets bitDepth bits when the
        source has fewer than 32, else 32. */
    bool begin (int clipId, const juce::File& file, std::int32_t bitDepth, juce::String& status);
    /** Sets up the render of the clip's whole source, edited, in source time. */
    bool beginPart (int clipId, const juce::File& file, std::int32_t bitDepth, juce::String& status);

    /** The next slice within the budget (milliseconds; negative: to the end, written in this
        call). The call that completes the main pass returns with done false; the next one
        repairs the render and writes the file. editorSeconds paces the render as
        OfflineRender::paceFor says. */
    bool continueRender (double budgetMs, double editorSeconds, bool& done, juce::String& status);

    /** Drops the running render and its regions; whether one was running. */
    bool cancel();
    /** Destroys the Apply track's sequence once no render holds regions on it. */
    void endRender();

    bool isRendering() const { return rendering.load(); }
    bool isRenderingClip (int clipId) const;

    static inline const juce::String noClipToRender{ "No clip to render." };
    static inline const juce::String noRenderRunning{ "No clip is being rendered." };

private:
    struct RenderState;
    struct ApplyTrack;

    bool start (int clipId, bool partRender, EditClip*& clip, EditTrack*& track, juce::String& status);
    std::unique_ptr<RenderState>
    makeState (const EditClip& clip, const EditTrack& track, const juce::File& file) const;
    bool ensureApplyTrack (int channels, juce::String& status);
    SequenceRecord& applySequence();
    void addApplySegmentRegions (RenderState& state, const EditClip& clip, double sourceSeconds);
    void addPartRegion (RenderState& state, const EditClip& clip, double rate);
    bool startOnApplyTrack (std::unique_ptr<RenderState> state, int channels, juce::String& status);
    bool prepareApplyInstance (int channels, juce::String& status);
    bool renderBlock (float* const* out, int channels, std::int64_t offset, int frames);
    std::int64_t sourceFrame (std::int64_t outputFrame) const;
    bool finish (bool& done, juce::String& status);
    void repairDoubledSamples (RenderState& state, const EditClip& clip);
    void releaseRegions();
    void drop();
    void tearDownApplyTrack();

    MultiClipSession& session;
    EditPlugin& plugin;
    EditDocument& document;
    juce::AudioFormatManager& formats;
    int& nextObjectId;
    int& doubledSamples;
    std::unique_ptr<RenderState> render;
    std::atomic<bool> rendering{ false };
    std::unique_ptr<ApplyTrack> applyTrack;
};
} // namespace orvantide::ara::edit_ara
