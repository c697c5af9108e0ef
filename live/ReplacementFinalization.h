#pragma once

#include "live/BridgeRecords.h"
#include "live/CommandResponse.h"
#include "records/RecoveryRecord.h"

#include <juce_events/juce_events.h>

namespace orvantide::live
{
/** What a verified replacement must look like: the Dub's recovery record (its place and the clip
    as it was before), and the audio file Live should now play. */
struct ReplacementExpectation
{
    records::RecoveryRecord record;
    juce::String expectedAudioPath;
};

/** The first reason why the clip Live reports is not the expected replacement, in the order of
    the checks: the result itself, the track, the Arrangement, start and length, the clip's own
    settings (when the record captured them), and finally the file. Never empty. */
juce::String replacementMismatchReason (const ReplacementExpectation& expected,
                                        const bridge::CommandRequest& request,
                                        const bridge::LiveClip& clip);

/** The catalogue's text for a replacement whose confirmation was given up. */
juce::String noConfirmationText();
} // namespace orvantide::live
