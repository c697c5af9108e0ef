/*
 * Explains in one line why the clip that Live reports is not the expected replacement. The checks
 * go from the result itself through the clip's place and settings to its audio path, and the first
 * that fails supplies the text, so later differences stay unmentioned. The record, the request and
 * the clip are only read, and nothing is kept between calls.
 */
#include "live/ReplacementFinalization.h"

#include "messages/FormatMessage.h"
#include "records/FileReplacement.h"

#include <cmath>

using namespace orvantide::messages;
using namespace orvantide::records;

namespace orvantide::live
{
namespace
{
    juce::String beats (double value) { return juce::String (value, 3); }

    bool namesExpectedFile (const juce::String& reported, const juce::String& expected)
    {
        // Two empty paths would compare as equal below, so a missing path counts as no match.
        if (reported.isEmpty() || expected.isEmpty())
            return false;

        // juce::File expects absolute paths; other text is compared character by character.
        if (! juce::File::isAbsolutePath (reported) || ! juce::File::isAbsolutePath (expected))
            return reported == expected;

        return refersToSameFile (juce::File (reported), juce::File (expected));
    }
} // namespace

juce::String replacementMismatchReason (const ReplacementExpectation& expected,
                                        const bridge::CommandRequest& request,
                                        const bridge::LiveClip& clip)
{
    const auto& record = expected.record;
    const auto& before = record.clipSnapshot;

    if (! request.resultProvided)
        return "no result from Live";

    if (! request.operationOk)
        return "Live reported a failure";

    if (clip.trackIndex != record.trackIndex)
        return "track " + juce::String (clip.trackIndex) + " instead of " + juce::String (record.trackIndex);

    if (record.trackName.isNotEmpty() && record.trackName != clip.track)
        return "the track's name changed";

    if (! clip.isArrangement)
        return "not an Arrangement clip";

    // With 16 beats expected, 16.05 passes and 16.1 gives "start 16.100 instead of 16.000".
    if (std::abs (clip.startBeats - record.startBeats) > 0.08)
        return "start " + beats (clip.startBeats) + " instead of " + beats (record.startBeats);

    if (std::abs (clip.lengthBeats - record.lengthBeats) > 0.2)
        return "length " + beats (clip.lengthBeats) + " instead of " + beats (record.lengthBeats);

    if (before.stateCaptured)
    {
        if (clip.name != before.name)
            return "the clip's name changed";

        if (std::abs (clip.gain - before.gain) > 0.01)
            return "the clip's gain changed";

        // A negative colour in the record leaves nothing to compare with.
        if (before.color >= 0 && before.color != clip.color)
            return "the clip's colour changed";

        if (clip.muted != before.muted)
            return "the clip's mute changed";

        if (clip.pitchCoarse != before.pitchCoarse || clip.pitchFine != before.pitchFine)
            return "the clip's pitch changed";
    }

    if (! namesExpectedFile (clip.filePath, expected.expectedAudioPath))
        return "Live plays another file";

    // Reached when every comparison above agrees. No signature is computed here, so the caller
    // must already know that verification failed.
    return "the file's signature differs";
}

juce::String noConfirmationText() { return formatMessage ("action-live-no-confirm-restart"); }
} // namespace orvantide::live
