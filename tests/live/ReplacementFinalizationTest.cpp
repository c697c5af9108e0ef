/*
 * Checks which reason is given when a clip reported by Live does not match the replacement that
 * was expected. A fixture builds a matching expectation, request and clip, a test changes a detail
 * or two, and reason() returns the first rule that fails. The fixture sets no file signature, so a
 * clip that passes every earlier rule still ends with "the file's signature differs"; in these
 * tests that text means the change was accepted.
 */
#include "live/ReplacementFinalization.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvantide::live;

namespace
{
// Muted and pitchFine are left at their defaults on both sides, which compare as equal. A field
// added to the comparison needs matching values here, or the unchanged case fails.
struct Fixture
{
    orvtest::TemporaryFolder temporary;
    // Built from temporary, so it has to stay declared after it: members are initialised in order
    // of declaration.
    juce::File aligned = juce::File (juce::String (temporary.path())).getChildFile ("aligned-dub.wav");
    ReplacementExpectation expected;
    orvantide::bridge::CommandRequest request;
    orvantide::bridge::LiveClip clip;

    Fixture()
    {
        // The file has to exist on disk, because the symbolic link test needs a real target.
        aligned.replaceWithText ("audio");

        auto& record = expected.record;
        record.trackIndex = 2;
        record.trackName = "Dub";
        record.startBeats = 16.0;
        record.lengthBeats = 8.0;
        record.clipSnapshot.stateCaptured = true;
        record.clipSnapshot.name = "Dub take";
        record.clipSnapshot.gain = 0.5;
        record.clipSnapshot.color = 7;
        record.clipSnapshot.pitchCoarse = 1;
        expected.expectedAudioPath = aligned.getFullPathName();

        request.resultProvided = true;
        request.operationOk = true;

        clip.trackIndex = 2;
        clip.track = "Dub";
        clip.isArrangement = true;
        clip.startBeats = 16.0;
        clip.lengthBeats = 8.0;
        clip.name = "Dub take";
        clip.gain = 0.5;
        clip.color = 7;
        clip.pitchCoarse = 1;
        clip.filePath = aligned.getFullPathName();
    }

    juce::String reason() const { return replacementMismatchReason (expected, request, clip); }
};
} // namespace

TEST (ReplacementFinalizationTest, MismatchRulesInTheirOrder)
{
    using Change = std::function<void (Fixture&)>;
    // The beats and gain cases mark tolerances. A start off by 0.08 beats passes and one off by
    // 0.081 does not; a length off by 0.2 passes and one off by 0.25 fails; a gain off by 0.009
    // passes and one off by 0.02 fails.
    const std::pair<Change, const char*> cases[] = {
        { [] (Fixture&) {}, "the file's signature differs" },
        { [] (Fixture& f)
          {
              // The wrong track is a second fault, planted to show that a missing result is
              // reported ahead of it.
              f.request.resultProvided = false;
              f.clip.trackIndex = 9;
          },
          "no result from Live" },
        { [] (Fixture& f)
          {
              f.request.operationOk = false;
              f.clip.trackIndex = 9;
          },
          "Live reported a failure" },
        { [] (Fixture& f)
          {
              // Both the track and the Arrangement rule are broken; the track is named because it
              // is checked first.
              f.clip.trackIndex = 3;
              f.clip.isArrangement = false;
          },
          "track 3 instead of 2" },
        { [] (Fixture& f) { f.clip.track = "Dub 2"; }, "the track's name changed" },
        { [] (Fixture& f)
          {
              // An empty recorded name means there is nothing to compare, so the rename is
              // accepted.
              f.expected.record.trackName = {};
              f.clip.track = "Renamed";
          },
          "the file's signature differs" },
        { [] (Fixture& f) { f.clip.isArrangement = false; }, "not an Arrangement clip" },
        { [] (Fixture& f) { f.clip.startBeats = 16.08; }, "the file's signature differs" },
        { [] (Fixture& f) { f.clip.startBeats = 16.081; }, "start 16.081 instead of 16.000" },
        { [] (Fixture& f) { f.clip.startBeats = 15.5; }, "start 15.500 instead of 16.000" },
        { [] (Fixture& f) { f.clip.lengthBeats = 8.2; }, "the file's signature differs" },
        { [] (Fixture& f) { f.clip.lengthBeats = 7.75; }, "length 7.750 instead of 8.000" },
        { [] (Fixture& f) { f.clip.name = "Other"; }, "the clip's name changed" },
        { [] (Fixture& f) { f.clip.gain = 0.52; }, "the clip's gain changed" },
        { [] (Fixture& f) { f.clip.gain = 0.509; }, "the file's signature differs" },
        { [] (Fixture& f) { f.clip.color = 8; }, "the clip's colour changed" },
        { [] (Fixture& f)
          {
              // A recorded colour of -1 likewise switches the colour rule off.
              f.expected.record.clipSnapshot.color = -1;
              f.clip.color = 8;
          },
          "the file's signature differs" },
        { [] (Fixture& f) { f.clip.muted = true; }, "the clip's mute changed" },
        { [] (Fixture& f) { f.clip.pitchFine = 5; }, "the clip's pitch changed" },
        { [] (Fixture& f)
          {
              // Without a captured state neither the name nor the mute is compared, though both
              // differ from the record.
              f.expected.record.clipSnapshot.stateCaptured = false;
              f.clip.name = "Other";
              f.clip.muted = true;
          },
          "the file's signature differs" },
        { [] (Fixture& f) { f.clip.filePath = {}; }, "Live plays another file" },
        { [] (Fixture& f) { f.clip.filePath = f.aligned.getSiblingFile ("original.wav").getFullPathName(); },
          "Live plays another file" },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // A new fixture for each case keeps one change from reaching the next.
        Fixture fixture;
        cases[i].first (fixture);
        EXPECT_EQ (fixture.reason(), cases[i].second) << "case " << i;
    }
}

TEST (ReplacementFinalizationTest, TheSameFileThroughALinkIsTheExpectedFile)
{
#if ! defined(_WIN32)
    Fixture fixture;
    const auto link = fixture.aligned.getSiblingFile ("link.wav");
    // Called on the target, with the link's place as the argument; true replaces a link that is
    // already there. The paths differ as text, so reaching the signature rule shows that the link
    // was followed. On Windows the body is empty and the test passes.
    ASSERT_TRUE (fixture.aligned.createSymbolicLink (link, true));
    fixture.clip.filePath = link.getFullPathName();
    EXPECT_EQ (fixture.reason(), "the file's signature differs");
#endif
}

TEST (ReplacementFinalizationTest, TheGivenUpTextNamesLive)
{
    // Only the start of the sentence is fixed here; the name that follows may change freely.
    EXPECT_TRUE (noConfirmationText().startsWith ("Live didn't confirm the last change to "));
}
