#pragma once

#include "align/AlignFileClaims.h"
#include "align/AlignmentEngineAdapter.h"
#include "align/DubPreRenders.h"
#include "align/TelvaReports.h"
#include "records/RecoveryRecord.h"
#include "records/SessionStore.h"

#include <juce_core/juce_core.h>

namespace orvantide::align
{
/** Where TELVA's files for Live go and how they get there: the folder of committed audio (the
    Live Project's media folder, or TELVA's own), the aligner's result put into a file (a render
    made ahead moved into place, or a render now), the copy of the protected original a Revert
    gives Live, and the export of the aligned audio. A folder made for Live's files and the
    Revert's copy are writable by the user alone, whatever the umask. [message thread] */
class AlignedFilePlacement
{
public:
    AlignedFilePlacement (TelvaReports& reports,
                          const records::SessionStore& store,
                          DubPreRenders& preRenders,
                          AlignFileClaims& claims);

    /** The "Imported" folder in the "Samples" folder of the Set's Live Project, when the Set is
        saved in a real Live Project folder and that folder can be made and written; else the
        own folder. One runtime-log line says which. */
    juce::File commitAudioFolder (const juce::String& projectPath, const juce::File& ownFolder);

    /** "stem.ext" in the folder, or "stem (n).ext" with the first n from 2 on that names
        nothing (no file, no link). */
    static juce::File
    firstFreeFile (const juce::File& folder, const juce::String& stem, const juce::String& extension);

    /** The aligner's current result for one Dub, into the target, checked for its sample rate;
        the texts of an Apply or of an export. */
    bool applyAlignedRender (AlignmentEngineAdapter* aligner,
                             const juce::File& target,
                             juce::String& errorOut,
                             int dubNumber,
                             bool forExport = false);

    /** A "reverted-..." copy of the record's protected original beside the committed audio, the
        path Live is given for a Revert; empty when the original itself must be used. The copy
        is noted in the claims until Live is given it. [message thread, or a bridge request
        thread while the Revert holds the operation gate] */
    juce::String placeRevertedAudio (const records::RecoveryRecord& record, const juce::String& projectPath);

    /** Writes the aligner's current result for Dub 1 to "aligned.wav" in the data root's "out"
        folder, without touching Live; a failure is filed as a TELVA problem. */
    bool exportAlignedAudio (AlignmentEngineAdapter* aligner);

private:
    TelvaReports& reports;
    const records::SessionStore& store;
    DubPreRenders& preRenders;
    AlignFileClaims& claims;

    JUCE_DECLARE_NON_COPYABLE (AlignedFilePlacement)
};
} // namespace orvantide::align
