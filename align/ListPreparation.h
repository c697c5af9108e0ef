#pragma once

#include "align/AlignRun.h"
#include "align/AlignerControl.h"
#include "align/IAlignWorkflow.h"
#include "align/ReplacementSettlement.h"
#include "align/TelvaLifecycle.h"
#include "align/TelvaReports.h"
#include "align/TelvaWorkingAudio.h"
#include "live/LiveBridgeServer.h"
#include "records/AlignOperationGate.h"
#include "records/SharedTempoMap.h"

#include <functional>
#include <optional>
#include <thread>

namespace orvantide::align
{
/** A change of TELVA's Guide and Dub list from Live's side, up to its answer: the checks of the
    Dubs asked for, the clears answered at once, the aligner made to serve the list, and the
    preparation of the working audio on a thread of its own, whose result is taken over on the
    message thread. Every change is answered exactly once, and each ends the operation gate's
    operation it began. Also keeps what the list's changes leave for the Align: Live's tempo and
    whether the working audio must be made again.

    [message thread] unless said otherwise; the preparation job runs on its own thread and
    reaches the message thread only through the result it posts. */
class ListPreparation final
{
public:
    /** What the preparation asks of the workflow that owns it: the aligner in use and its run,
        and the cleanup of files no record names. [message thread] */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** The adapter in use, or null before the first list change chose one. */
        virtual AlignmentEngineAdapter* alignAdapter() const = 0;

        /** Makes the adapter in use serve the aligner chosen when it serves another; false with
            the adapter's error (possibly empty) when the aligner could not be activated. */
        virtual bool useChosenAligner (const plugins::IntegrationRecord& chosen, juce::String& errorOut) = 0;

        /** Cancels a running built-in alignment and joins its worker. */
        virtual void stopAlignThread() = 0;

        /** Removes what TELVA made for Live that no record names and Live never got. */
        virtual void removeUnrecordedFiles() = 0;
    };

    /** What the preparation uses; each outlives it. */
    struct Services
    {
        Owner& owner;
        TelvaReports& reports;
        AlignerControl& aligner;
        TelvaLifecycle& lifecycle;
        AlignRun& run;
        records::AlignOperationGate& gate;
        records::SharedTempoMap& tempoMap;
        live::LiveBridgeServer& bridge;
        TelvaWorkingAudio& working;
        ReplacementSettlement& settlement;
        /** Runs the preparation job's body (the commands' session update job). [job thread] */
        std::function<void (const bridge::CommandRequest&, const bridge::LiveSession&, const juce::String&)>
            runPreparationJob;
    };

    explicit ListPreparation (Services services);

    /** Joins the preparation job. */
    ~ListPreparation();

    /** A list command of Live's side: refused, answered at once (a clear), or prepared by the
        job, whose result comes back through applyPreparedAlignSession. */
    void handleLiveSessionUpdate (const bridge::CommandRequest& request,
                                  const bridge::LiveSession& list,
                                  IAlignWorkflow::FinishPreparation finish);

    /** Takes the job's result over and answers the change it prepared; a result of another
        request, or one already answered, is ignored. */
    void applyPreparedAlignSession (const SessionUpdateResult& result);

    /** Joins the preparation job (shutdown). */
    void joinJob();

    /** Live's tempo as the last list command gave it (0 before one did); the preparation job
        reads it after the command that started the job set it. */
    double deviceTempo() const { return deviceTempoBpm; }

    /** A Dub was cleared while a Guide and a Dub stayed: the working audio is made again before
        the next Align, which says so once it did. */
    bool isWorkingAudioStale() const { return workingAudioStale; }
    void workingAudioRemade() { workingAudioStale = false; }

    /** Whether the Dubs a list command asks for may be added with the aligner chosen: an aligner
        of one Dub takes no more, at most maximumDubs Dubs, and no Dub asked for is the Guide or
        another Dub of the list (equal clip ids, else the same track and a start within 0.05
        beat). False with the user's sentence. [any thread] */
    static bool checkDubCanBeAdded (const bridge::CommandRequest& request,
                                    const bridge::LiveSession& list,
                                    const std::optional<plugins::IntegrationRecord>& chosen,
                                    juce::String& errorOut);

    /** A text for every clip: name, track, place and file. */
    static juce::String describeLiveClip (const bridge::LiveClip& clip);

    static constexpr int maximumDubs = 8;

private:
    void clearRoleAndAnswer (const bridge::LiveSession& list,
                             const juce::String& operationId,
                             const IAlignWorkflow::FinishPreparation& answer);
    void logRoleChange (const juce::String& command, double startMs, const bridge::LiveSession& list);

    /** Makes the adapter in use serve the aligner chosen; the refusal's text when there is none
        or it could not be activated. */
    std::optional<juce::String> activateChosenAligner();

    /** Logs the list, settles what an earlier run left, and starts the job that prepares the
        list's working audio; the job's result answers the change. */
    void startPreparationJob (const bridge::CommandRequest& request,
                              const bridge::LiveSession& list,
                              const juce::String& operationId,
                              double startMs,
                              IAlignWorkflow::FinishPreparation finish);

    Services services;

    double deviceTempoBpm = 0.0;
    bool workingAudioStale = false;

    // The one preparation waiting for its job: answered exactly once.
    juce::String preparationOperationId;
    juce::String preparationRequestId;
    IAlignWorkflow::FinishPreparation preparationFinish;
    std::thread preparationThread;

    JUCE_DECLARE_NON_COPYABLE (ListPreparation)
};
} // namespace orvantide::align
