#pragma once

#include "align/AlignFileClaims.h"
#include "align/AlignedFilePlacement.h"
#include "align/AlignmentEngineAdapter.h"
#include "align/AlignerCaptureSteps.h"
#include "align/TelvaReports.h"
#include "align/TelvaWorkingAudio.h"
#include "records/RecoveryRecord.h"
#include "records/SessionStore.h"
#include "records/SharedTempoMap.h"

#include <juce_core/juce_core.h>

namespace orvantide::align
{
/** The protected preparation of one aligned Dub ahead of an Apply: the Dub's source copied
    into TELVA's storage (padded to the shared Arrangement window, its length checked against
    the clip) or its record taken up again, its inputs proven unchanged, the aligner's result
    rendered into a new "aligned-..." file, checked for its format, trimmed to the clip, and the
    record filled in state "pendingCommit". The copy and the aligned file are noted in the claims
    before they are made, and given the access of a file Live plays. [message thread] */
class ProtectedDub
{
public:
    ProtectedDub (TelvaReports& reports,
                  AlignerCaptureSteps& captureSteps,
                  const records::SessionStore& store,
                  records::SharedTempoMap& tempoMap,
                  TelvaWorkingAudio& working,
                  AlignedFilePlacement& placement,
                  AlignFileClaims& claims);

    /** What one Dub's preparation is given: the list, the request's tempo (the fallback where
        the tempo map has no answer), the Live Set's path, the ids, the Dub, whether its record
        is written, the aligner in use and the times the timing line and the unchanged-render
        rule read. */
    struct Request
    {
        bridge::LiveSession list;
        double tempo = 0.0;
        juce::String projectPath, projectId, requestId, operationId;
        int dubNumber = 1;
        bool writeRecord = true;
        AlignmentEngineAdapter* aligner = nullptr;
        bool builtInEngine = false;
        /** When the last Align started (the millisecond counter), 0 before any. */
        juce::uint32 alignStartedAtMs = 0;
        /** How long the Apply waited in the message queue (high-resolution milliseconds). */
        double queuedMs = 0.0;
    };

    /** What the preparation made. */
    struct Result
    {
        /** One user sentence when it failed. */
        juce::String error;
        juce::String alignedPath;
        records::RecoveryRecord record;
        /** A protected copy made by this preparation (none when the record existed). */
        juce::File protectedCopy;
    };

    /** Prepares the Dub. On failure one user sentence; the aligned file is gone and no record
        was written. Live is not given the files yet: their notes stay until it is. */
    bool prepareProtectedDub (const Request& request, Result& result);

    /** The aligned render has the working Dub's rate, channels and length. */
    static bool
    checkAlignedDubFormat (const juce::File& aligned, const juce::File& working, juce::String& errorOut);

    /** Cuts the aligned render back to the Dub's clip within the shared Arrangement window. */
    bool trimAlignedDubToClip (const juce::File& aligned, juce::String& errorOut, int dubNumber);

    /** Why the record's files no longer allow an Apply or a Revert; true (and no reason) when
        every file it signed still matches. */
    static bool changeBlocker (const records::RecoveryRecord& record, juce::String& reasonOut);

private:
    /** The files and facts the preparation starts from. */
    struct Inputs
    {
        const bridge::LiveClip* clip = nullptr;
        juce::String key;
        juce::File guide, workingDub, dubFolder, source, recoveryFile;
        records::AudioFileFacts sourceFacts, guideFacts;
    };

    bool checkInputs (const Request& request, Inputs& in, juce::String& errorOut);
    bool protectSource (const Request& request, const Inputs& in, Result& result);
    bool padToSharedWindow (const Request& request,
                            const Inputs& in,
                            const shared::orvedit::TempoMap* map,
                            const juce::File& copy,
                            records::AudioFileFacts& copyFacts,
                            juce::String& errorOut);
    bool checkPreparedLength (const Request& request,
                              const Inputs& in,
                              const shared::orvedit::TempoMap* map,
                              const records::AudioFileFacts& copyFacts,
                              Result& result);
    static records::RecoveryRecord newRecord (const Request& request,
                                              const Inputs& in,
                                              const juce::File& copy,
                                              const records::AudioFileFacts& copyFacts);
    static bool takeUpRecord (const Inputs& in, records::RecoveryRecord& record, juce::String& errorOut);
    juce::File chooseAlignedFile (const Request& request,
                                  const Inputs& in,
                                  const records::RecoveryRecord& record,
                                  juce::String& errorOut);
    bool renderChecked (const Request& request,
                        const Inputs& in,
                        const juce::File& aligned,
                        juce::String& errorOut);
    juce::String unchangedRenderBlocker (const Request& request);
    bool signPending (const Request& request, const Inputs& in, const juce::File& aligned, Result& result);

    TelvaReports& reports;
    AlignerCaptureSteps& captureSteps;
    const records::SessionStore& store;
    records::SharedTempoMap& tempoMap;
    TelvaWorkingAudio& working;
    AlignedFilePlacement& placement;
    AlignFileClaims& claims;

    JUCE_DECLARE_NON_COPYABLE (ProtectedDub)
};
} // namespace orvantide::align
