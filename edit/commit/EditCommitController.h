#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace orvantide::edit
{
class FileClaims;

/** The user-facing outcome of one Apply or Revert. The text may hold "{clip}" and "{editor}",
    which the owner fills in last. An uncertain message has no text of its own: Live may have
    been changed, and the owner says so in its own words. */
struct EditActionMessage
{
    juce::String text;
    bool uncertain = false;
    bool isRevert = false;

    static EditActionMessage plain (const juce::String& text) { return { text, false, false }; }
};

/** Carries one Apply (called Commit in its technical texts) or one Revert of one clip from its
    start to a verified end: an Apply renders the edited audio into a new file through the
    renderer callback and checks it, a Revert prepares a file with the clip's prepared original;
    then both wait for Live's side to put the file into the clip, and Live's answer is checked
    against what was asked for.

    Every outcome leaves a technical status sentence (paths, sample numbers) and a user action
    message from the problem catalogue. Files Live never received are deleted at once; files
    Live may use stay and the status names them, writable by the user alone. The prepared
    source is never touched.

    No lock and no thread of its own: the edit engine calls it on the message thread under its
    lock, and the renderer runs synchronously inside commitAndRender. */
class EditCommitController
{
public:
    /** What the renderer is asked to write; handed back to the caller. */
    struct RenderRequest
    {
        juce::File outputFile;
        std::int64_t start = 0;
        std::int64_t length = 0;
        double sampleRate = 0.0;
        std::int32_t channels = 0;
        bool windowed = false;
    };

    /** Live's answer to one request, as the KIVO workflow read it from "editCommitResult" or
        "editRevertResult"; positions in project samples. */
    struct LiveAnswer
    {
        bool ok = false;
        juce::String path;
        std::int64_t start = 0;
        std::int64_t length = 0;
        bool warpOff = false;
        bool unchanged = false;
        bool oldClipDeleted = false;
        bool skipped = false;
        juce::String skipReason;
        std::uint32_t partsBack = 0;
        std::uint32_t parts = 0;
        bool revertCut = false;
        bool warpMarkersRefused = false;
        juce::String message;
    };

    enum class Phase : std::uint32_t
    {
        idle = 0,
        starting = 1,
        rendering = 2,
        applying = 3,
        awaitingLive = 4,
        checkingAnswer = 5,
        committed = 6,
        failed = 7,
        uncertain = 8,
        reverted = 9
    };

    /** How long the owners let Live answer before a wait counts as uncertain. */
    static constexpr std::int64_t answerLimitMs = 60000;

    /** A rendered file may be this many samples longer or shorter than the clip. */
    static constexpr std::int64_t lengthToleranceSamples = 64;

    using Renderer = std::function<bool (const RenderRequest&)>;

    EditCommitController();

    //==============================================================================
    /** Starts an Apply; on true the request describes the file to render (rendering). A time of
        0 means now (wall clock, ms since the epoch). */
    bool beginCommit (const juce::String& id, RenderRequest& request, std::int64_t timeMs = 0);

    /** The renderer's result: checks the file and starts the wait for Live (awaitingLive). */
    bool renderFinished (const RenderRequest& request, bool rendered, std::int64_t timeMs = 0);

    /** beginCommit, the renderer, then renderFinished; the request reaches the caller only
        when all three succeed. */
    bool commitAndRender (const juce::String& id, RenderRequest& request, std::int64_t timeMs = 0);

    /** Starts a Revert; on true the request describes the revert file and the controller
        waits for Live (awaitingLive). */
    bool beginRevert (const juce::String& id, RenderRequest& request, std::int64_t timeMs = 0);

    /** Live's answer; true only when the replacement was verified. */
    bool liveAnswered (const juce::String& id, const LiveAnswer& answer);

    /** Whether liveAnswered would take an answer for the id: the request waits for Live, or
        timed out waiting and takes its late answer. */
    bool awaitsAnswer (const juce::String& id) const noexcept;

    /** Moves a wait older than the limit to uncertain; true when it just did. */
    bool liveAnswerTimedOut (std::int64_t nowMs, std::int64_t limitMs);

    /** A wait for Live starts again from now (awaitingLive only): in a group, each answer gives the
        clips still waiting a fresh time limit. */
    void restartAnswerWait (std::int64_t timeMs = 0)
    {
        if (currentPhase == Phase::awaitingLive)
            waitStartedMs = timeMs > 0 ? timeMs : nowMs();
    }

    /** Withdraws the running request before Live was changed (rendering or awaitingLive only). */
    bool abandon (const juce::String& id, const juce::String& reason);

    /** Forgets the late request; when uncertain, back to the phase before the operation. */
    void clearLateAnswer();

    /** Back to idle; the handled ids, the count, the editor name and the material stay. */
    void reset();

    //==============================================================================
    void setSessionMaterial (const juce::File& preparedSource,
                             std::int64_t clipStart,
                             std::int64_t clipLength,
                             double sampleRate,
                             std::int32_t channels);

    /** Marks the clip warped and notes its prepared source's size and time, which a Revert
        then requires unchanged. */
    void guardWarpedSource (bool warped);
    bool sourceUnchangedSinceOpen() const;

    /** A window render (length above 0) for the next Apply, with its file ending and rate. */
    void setRenderWindow (std::int64_t length, const juce::String& extension, double rate);

    void setRenderer (Renderer renderer);
    void setCommittedCallback (std::function<void()> callback);
    void setRevertedCallback (std::function<void()> callback);
    void setWorkFolder (const juce::File& folder) { workFolder = folder; }

    /** Where the files made for Live are noted until the owner records them or hands them over
        (FileClaims::release); the controller releases those it deletes. None: no notes. */
    void setFileClaims (FileClaims* claims) { fileClaims = claims; }
    void setEditorName (const juce::String& name) { editorName = name; }

    //==============================================================================
    /** The user text of the last action, with the clip's and the editor's names filled in. */
    juce::String actionMessage (const juce::String& clipName) const;

    /** Why a render or a copy failed, as far as the files tell. */
    EditActionMessage failureActionMessage (bool isRevert) const;

    Phase phase() const noexcept { return currentPhase; }
    std::uint32_t busy() const noexcept { return busyState; }
    const juce::String& status() const noexcept { return statusText; }
    const EditActionMessage& lastActionMessage() const noexcept { return message; }
    const juce::String& editor() const noexcept { return editorName; }
    const juce::File& committedFile() const noexcept { return committed_; }
    const juce::File& outputFile() const noexcept { return output; }
    const juce::File& workingFolder() const noexcept { return workFolder; }
    const juce::File& preparedSource() const noexcept { return source; }
    const juce::String& requestId() const noexcept { return runningId; }
    const juce::String& lateRequestId() const noexcept { return lateId; }
    bool lastWasCommit() const noexcept { return lastCommit; }
    std::int32_t verifiedCount() const noexcept { return verified; }
    bool isRevertRunning() const noexcept { return revertRunning; }

    /** Why the rendered or revert file does not fit the request; empty when it does. */
    static juce::String validateRenderedFile (const RenderRequest& request);

    /** The first free child of the folder named prefix + local time ("%Y%m%d-%H%M%S") +
        ending, with "_2", "_3", ... before the ending when taken. */
    static juce::File timestampedFile (const juce::File& folder,
                                       const juce::String& prefix,
                                       const juce::String& ending,
                                       juce::Time time);

    /** Creates the first free timestamped file (see timestampedFile) exclusively, empty, noted
        in the claims first when there are any; false when the folder takes no new file or the
        note could not be written. */
    static bool claimTimestampedFile (const juce::File& folder,
                                      const juce::String& prefix,
                                      const juce::String& ending,
                                      juce::Time time,
                                      juce::File& fileOut,
                                      FileClaims* claims = nullptr);

    /** The placement tolerance at a rate: max(64, 0.05 x rate) samples, 48,000 Hz when the
        rate is not positive. */
    static std::int64_t placementTolerance (double sampleRate);

private:
    bool isHandled (const juce::String& id) const;
    bool materialIncomplete() const;
    void refuse (const juce::String& statusSentence, const EditActionMessage& actionMessage);
    void fail (const juce::String& statusSentence, const EditActionMessage& actionMessage);
    void settleFailed();
    void discard (const juce::File& file);
    bool failAnswer (const juce::String& reason,
                     const EditActionMessage& warpMessage,
                     const LiveAnswer& answer,
                     bool late);
    juce::String checkAnswer (const LiveAnswer& answer, EditActionMessage& warpMessage) const;
    void verify();
    static std::int64_t nowMs();
    static EditActionMessage catalogue (const juce::String& code, const juce::String& action = {});

    Renderer renderer;
    FileClaims* fileClaims = nullptr;
    std::function<void()> onCommitted, onReverted;
    juce::File workFolder, source;
    std::int64_t clipStart = 0, clipLength = 0;
    double sampleRate = 0.0;
    std::int32_t channels = 0;
    std::uint32_t busyState = 0;
    Phase currentPhase = Phase::idle;
    juce::String runningId, lateId;
    juce::StringArray handledIds;
    juce::File output, committed_;
    juce::String statusText = "Idle.";
    juce::String editorName = "The editor";
    EditActionMessage message = EditActionMessage::plain ("Idle.");
    std::int32_t verified = 0;
    bool lastCommit = false;
    std::int64_t waitStartedMs = 0;
    bool revertRunning = false;
    bool warpedSource = false;
    std::int64_t sourceSizeAtOpen = -1;
    juce::Time sourceTimeAtOpen;
    std::int64_t windowLength = 0;
    juce::String windowExtension = ".wav";
    double windowRate = 0.0;
    bool windowed = false;
    Phase previousPhase = Phase::idle;

    JUCE_DECLARE_NON_COPYABLE (EditCommitController)
};
} // namespace orvantide::edit
