#pragma once

#include "edit/opening/ClipOpeningServices.h"
#include "edit/EditModule.h"
#include "live/CommandResponse.h"

#include <map>
#include <memory>

namespace orvantide::edit
{
/** "editSelectClips", "editAddClip" and "editRemoveClip": the clips the user chose on the KIVO
    panel, each checked and copied into a working copy of its own folder, opened together in one
    editor session over up to 8 tracks, or one clip added to or taken out of the open session.
    Every refusal comes before Live or the open session is changed. The checks and copies run on
    the bridge's request thread; the engine is touched only inside message-thread steps. */
struct Job;

class ClipsOpening final
{
public:
    /** What the opening asks of the program around it. */
    using Services = ClipOpeningServices;

    static constexpr int checkLimitMs = 180000;
    static constexpr int openLimitMs = 180000;
    static constexpr int settleBaseMs = 15000;
    static constexpr int settlePerClipMs = 3000;
    static constexpr int pollLimitMs = 5000;
    static constexpr int finishLimitMs = 90000;
    static constexpr int reportLimitMs = 30000;
    static constexpr int addLimitMs = 60000;
    static constexpr int removeLimitMs = 30000;

    static constexpr const char* alreadyOpenText = "This clip is already in KIVO.";
    static constexpr const char* removedText = "Clip removed. Nothing in Live changed.";
    static constexpr const char* readyToAlignText = "Ready to align.";

    /** An "editSelectClips" whose clips TELVA lines up: product "align", the Guide's clips
        with the role "guide", the Dubs' without; it opens file lanes and loads no editor. */
    static bool isFileLaneRequest (const bridge::CommandRequest& request);

    explicit ClipsOpening (Services services);

    /** Whether the command is one of the three this class answers. */
    static bool handles (const live::CommandName& command);

    /** The whole reply of one of the three commands. [bridge request thread] */
    bridge::CommandResponse handle (const bridge::CommandRequest& request);

    /** Empty unless several clips are asked for of an editor whose catalogue row does not say
        it edits several clips; then "<editor> edits one clip at a time.". */
    static juce::String editorOneClipNote (const juce::String& integrationId,
                                           const juce::String& editorName,
                                           int clipCount,
                                           bool several);

    /** The folder of the open multi-clip session; none before the first open. [any thread] */
    juce::File sessionFolder() const;

private:
    struct Selection;

    /** The warp pieces a request may still hand the lanes, per Live track and in all. */
    struct WarpBudget
    {
        std::map<int, int> perTrack;
        int total = 0;
        double rate = 0.0;
    };

    bridge::CommandResponse removeClip (const bridge::CommandRequest& request);
    bridge::CommandResponse selectOrAdd (const bridge::CommandRequest& request);
    bool checkClips (const bridge::CommandRequest& request,
                     bool adding,
                     Selection& selection,
                     juce::String& error);
    bool
    copyClips (const bridge::CommandRequest& request, bool adding, Selection& selection, juce::String& error);
    void refuseWarpedClip (Selection& selection, const bridge::LiveClip& clip, const juce::String& reason);
    bool copyWarpedClip (const bridge::CommandRequest& request,
                         const bridge::LiveClip& clip,
                         const juce::File& folder,
                         Selection& selection,
                         WarpBudget& budget,
                         EditModule::ClipSpec& spec);
    bool copyPlainClip (const bridge::CommandRequest& request,
                        const bridge::LiveClip& clip,
                        const juce::File& folder,
                        EditModule::ClipSpec& spec,
                        juce::String& error);
    bool runAdd (const Selection& selection, Job& job, juce::String& error);
    bool runOpen (const Selection& selection, std::shared_ptr<Job> job, juce::String& error);

    Services services;
    mutable juce::CriticalSection folderLock;
    juce::File currentFolder;
};

/** The session block of a reply: "editTracks" and "editClips" with the analysis counts, only
    while a multi-clip session is open. [any thread] */
void fillEditSessionStatus (const EditModule& engine, bridge::CommandResponse& reply);
} // namespace orvantide::edit
