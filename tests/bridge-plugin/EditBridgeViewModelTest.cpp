// What the Bridge's window says, built from a snapshot of the statistics and the window's inputs
// without any window: the banner and status rows of every situation, the sections, the chain
// advice, the support report and the fingerprint.
#include "bridge-plugin/EditBridgeViewModel.h"

#include <gtest/gtest.h>

using namespace orvantide::bridge;

namespace
{
/** A session the main program keeps fresh on a mapped lane, editing, this Bridge holding the lease. */
BridgeStatsSnapshot connectedStats (std::uint32_t state = 4)
{
    // Fields not set here keep their defaults, so tests that need playback set engaged and playing
    // themselves. Generation 7 and token 3 are distinct on purpose of reading: they turn up in the
    // support report as "Session 7" and "Bridge instance: 3".
    BridgeStatsSnapshot stats;
    stats.fresh = true;
    stats.sessionState = state;
    stats.leaseOwned = true;
    stats.sampleRate = 48000.0;
    stats.bufferSize = 512;
    stats.sessionGeneration = 7;
    stats.instanceToken = 3;
    return stats;
}

BridgeViewInputs mappedInputs()
{
    BridgeViewInputs inputs;
    inputs.active = true;
    inputs.regionMapped = true;
    // Shows up as "format 5" in the Versions section and as "v5" among the components.
    inputs.layoutVersion = 5;
    inputs.mainRunning = true;
    // The Versions section shows the folder part of this path, without the file name at its end.
    inputs.modulePath = "/plugins/Orvantide KIVO Bridge.vst3/Contents/x86_64-linux/Orvantide KIVO Bridge.so";
    return inputs;
}

// Returns the first row with this name in a section with this title, or null. The pointer leads
// into the caller's sections, so it is valid no longer than they are.
const DetailRow*
findRow (const std::vector<DetailSection>& sections, const std::string& title, const std::string& name)
{
    for (const auto& section : sections)
        if (section.title == title)
            for (const auto& row : section.rows)
                if (row.name == name)
                    return &row;

    return nullptr;
}

// Returns a copy, so callers may pass the sections of a temporary model: the temporary lives until
// the end of the full expression, and the text outlasts it. An absent row yields "<missing>",
// which makes the comparison fail with a readable value instead of following a null pointer.
std::string
rowValue (const std::vector<DetailSection>& sections, const std::string& title, const std::string& name)
{
    const auto* row = findRow (sections, title, name);
    return row != nullptr ? row->value : "<missing>";
}

const std::string safeNote = "Your audio is safe. This track plays your original audio as usual.";
const std::string unchangedNote = "Your original clip stays unchanged until you press Apply.";
const std::string selectBody =
    "Select a clip on this track and press Edit. Until then the Bridge passes your audio through unchanged.";
} // namespace

// A table drives the test. Each case starts from the connected session and mapped inputs, changes
// a few fields through arrange, and lists the complete banner and both status rows expected from
// that. A new situation needs just one more entry, with the values in the order of the struct's
// members.
TEST (EditBridgeViewModel, EverySituationGetsItsBannerStatusRowsAndNote)
{
    struct Case
    {
        const char* situation;
        // Changes the two fresh copies made for this case; whatever it leaves alone keeps the
        // value of the connected starting point.
        std::function<void (BridgeStatsSnapshot&, BridgeViewInputs&)> arrange;
        ViewKind kind;
        std::string headline, body, note;
        bool busy;
        std::string orvantide;
        RowTone orvantideTone;
        std::string editor;
        RowTone editorTone;
    };

    const std::vector<Case> cases = {
        { "older Bridge from the user's folder",
          [] (auto& s, auto& i)
          {
              // The mismatch decides the banner even though the session is not fresh either; with
              // fresh alone cleared, as two cases further down, the result is the quiet "Nothing
              // to play yet".
              i.versionMismatch = true;
              i.layoutVersion = 4;
              // Selects the advice to delete the user's own copy. The next case leaves this flag
              // alone and gets the advice to install the latest release instead.
              i.loadedFromUserFolder = true;
              s.fresh = false;
          },
          ViewKind::attention,
          "Update needed",
          "Live loaded an older KIVO Bridge from your own Plug-Ins folder. Delete that copy, then restart "
          "Live.",
          safeNote,
          false,
          "Update needed",
          RowTone::updateNeeded,
          "Not open",
          RowTone::neutral },
        { "another release of the main program",
          [] (auto& s, auto&) { s.differentRelease = true; },
          ViewKind::attention,
          "Update needed",
          "This KIVO Bridge and Orvantide are different versions. Install the latest Orvantide, then restart "
          "Live.",
          safeNote,
          false,
          "Update needed",
          RowTone::updateNeeded,
          "Not open",
          RowTone::neutral },
        { "main program running, no session",
          [] (auto& s, auto&) { s.fresh = false; },
          ViewKind::quiet,
          "Nothing to play yet",
          selectBody,
          "",
          false,
          "Waiting",
          RowTone::neutral,
          "Not open",
          RowTone::neutral },
        { "main program not running",
          [] (auto& s, auto& i)
          {
              // The missing session alone would give the quiet banner of the case above. It is the
              // main program not running that turns it into a request for attention, and this also
              // takes precedence over the unmapped region, which by itself reads "Can't reach
              // Orvantide".
              s.fresh = false;
              i.mainRunning = false;
              i.regionMapped = false;
          },
          ViewKind::attention,
          "Orvantide isn\xe2\x80\x99t running",
          "Open Orvantide to hear your edits here.",
          safeNote,
          false,
          "Not running",
          RowTone::problem,
          "Not open",
          RowTone::neutral },
        { "fresh session but no mapped region",
          [] (auto&, auto& i) { i.regionMapped = false; },
          ViewKind::attention,
          "Can\xe2\x80\x99t reach Orvantide",
          "Quit and reopen Orvantide, then try again.",
          safeNote,
          false,
          "Can\xe2\x80\x99t reach",
          RowTone::problem,
          "Not open",
          RowTone::neutral },
        { "switched off on this track",
          [] (auto&, auto& i) { i.active = false; },
          ViewKind::quiet,
          "Editing another track",
          "To hear an edit here, select a clip on this track, then choose Edit on the KIVO panel.",
          "This track plays your original audio as usual.",
          false,
          "Waiting",
          RowTone::neutral,
          "Open",
          RowTone::good },
        { "another Bridge holds the lease",
          [] (auto& s, auto&) { s.leaseOwned = false; },
          ViewKind::attention,
          "Another KIVO Bridge is in use",
          "Only one KIVO Bridge plays your edit. Remove the extra one from this track.",
          safeNote,
          false,
          "Connected",
          RowTone::good,
          "Open",
          RowTone::good },
        { "session error",
          [] (auto& s, auto&) { s.sessionState = 8; },
          ViewKind::attention,
          "KIVO ran into a problem",
          "Open the KIVO panel to see what to do.",
          safeNote,
          false,
          "Connected",
          RowTone::good,
          "Not open",
          RowTone::neutral },
        { "playing the edit",
          [] (auto& s, auto&)
          {
              // State 5 together with engaged and playing makes the edit count as heard. The
              // Orvantide row then repeats the headline instead of saying "Waiting".
              s.sessionState = 5;
              s.engaged = true;
              s.playing = true;
          },
          ViewKind::playingEdit,
          "Playing your edit",
          "You\xe2\x80\x99re hearing your edit through this track\xe2\x80\x99s effects.",
          unchangedNote,
          false,
          "Playing your edit",
          RowTone::good,
          "Open",
          RowTone::good },
        { "playing the original",
          [] (auto& s, auto&)
          {
              s.sessionState = 5;
              s.engaged = true;
              s.playing = true;
              // The one difference from the case above: with the same state and the same running
              // transport, this flag changes the headline and takes the Orvantide row from good to
              // neutral.
              s.listeningOriginal = true;
          },
          ViewKind::playingOriginal,
          "Playing the original",
          "You\xe2\x80\x99re hearing the original clip. Choose Edited on the KIVO panel to hear your edit.",
          unchangedNote,
          false,
          "Playing the original",
          RowTone::neutral,
          "Open",
          RowTone::good },
        { "preparing",
          [] (auto& s, auto&) { s.sessionState = 1; },
          ViewKind::inProgress,
          "Getting ready",
          "Getting the clip ready.",
          "",
          true,
          "Waiting",
          RowTone::neutral,
          "Not open",
          RowTone::neutral },
        { "loading the editor",
          [] (auto& s, auto&) { s.sessionState = 2; },
          ViewKind::inProgress,
          "Getting ready",
          "Opening the editor for this clip.",
          "",
          true,
          "Waiting",
          RowTone::neutral,
          "Opening",
          RowTone::busy },
        { "applying",
          [] (auto& s, auto&) { s.sessionState = 6; },
          ViewKind::inProgress,
          "Applying",
          "Putting the edited audio into your Live Set.",
          "",
          true,
          "Waiting",
          RowTone::neutral,
          "Open",
          RowTone::good },
        { "applied",
          [] (auto& s, auto&) { s.sessionState = 7; },
          ViewKind::quiet,
          "Applied",
          "The edited audio is now in your Live Set.",
          "Revert on the KIVO panel brings the original back.",
          false,
          "Waiting",
          RowTone::neutral,
          "Open",
          RowTone::good },
        { "edit ready, stopped",
          [] (auto& s, auto&) { s.sessionState = 4; },
          ViewKind::inProgress,
          "Edit ready",
          "Press play in Live to hear your edit.",
          unchangedNote,
          false,
          "Waiting",
          RowTone::neutral,
          "Open",
          RowTone::good },
        { "original chosen, engaged but stopped",
          [] (auto& s, auto&)
          {
              // Same as "playing the original" except that playing stays unset. The banner falls
              // back to inProgress with a hint to press play, and the Orvantide row returns to
              // "Waiting", while busy stays false because the user is to act, not to wait.
              s.sessionState = 5;
              s.engaged = true;
              s.listeningOriginal = true;
          },
          ViewKind::inProgress,
          "Original selected",
          "Press play in Live to hear the original. Choose Edited on the KIVO panel to hear your edit.",
          unchangedNote,
          false,
          "Waiting",
          RowTone::neutral,
          "Open",
          RowTone::good },
        { "idle session",
          [] (auto& s, auto&) { s.sessionState = 0; },
          ViewKind::quiet,
          "Nothing to play yet",
          selectBody,
          "",
          false,
          "Waiting",
          RowTone::neutral,
          "Not open",
          RowTone::neutral },
        { "unknown state",
          [] (auto& s, auto&) { s.sessionState = 42; },
          ViewKind::quiet,
          "Nothing to play yet",
          selectBody,
          "",
          false,
          "Waiting",
          RowTone::neutral,
          "Not open",
          RowTone::neutral },
    };

    for (const auto& c : cases)
    {
        // Adds the situation's name to each failure below, since all cases share the same source
        // lines.
        SCOPED_TRACE (c.situation);
        auto stats = connectedStats();
        auto inputs = mappedInputs();
        // Works on copies made inside the loop, so one case's changes cannot reach the next.
        c.arrange (stats, inputs);

        const auto model = buildViewModel (stats, inputs);
        EXPECT_EQ (model.kind, c.kind);
        EXPECT_EQ (model.headline, c.headline);
        EXPECT_EQ (model.body, c.body);
        EXPECT_EQ (model.note, c.note);
        EXPECT_EQ (model.busy, c.busy);
        // An ASSERT, because the lines below index both rows and would read past the end of a
        // shorter list. It leaves the whole test on failure, so later cases do not run. The order
        // is part of the expectation: Orvantide first, Editor second.
        ASSERT_EQ (model.statusRows.size(), 2u);
        EXPECT_EQ (model.statusRows[0].name, "Orvantide");
        EXPECT_EQ (model.statusRows[0].value, c.orvantide);
        EXPECT_EQ (model.statusRows[0].tone, c.orvantideTone);
        EXPECT_EQ (model.statusRows[1].name, "Editor");
        EXPECT_EQ (model.statusRows[1].value, c.editor);
        EXPECT_EQ (model.statusRows[1].tone, c.editorTone);
    }
}

// Checks the complete tables of texts through the finished model, reading the reason from the
// ordinary sections and the state from the advanced ones.
TEST (EditBridgeViewModel, TheLastFallbackReasonAndTheSessionStateReadAsTheirTexts)
{
    // Codes 0 to 16 each have a text of their own. 17 is the first beyond them and 0xFFFFFFFF the
    // largest a 32-bit code can hold; both must read "Unknown", so a value from a newer writer
    // never indexes past the known texts.
    const std::vector<std::pair<std::uint32_t, std::string>> reasons = {
        { 0, "None" },
        { 1, "Edit switched off" },
        { 2, "Orvantide closed" },
        { 3, "Edit was changing" },
        { 4, "Edit not ready in time" },
        { 5, "Edit arrived late" },
        { 6, "Different audio format" },
        { 7, "A different clip" },
        { 8, "Before the clip" },
        { 9, "Edit changed while read" },
        { 10, "Another KIVO Bridge" },
        { 11, "Editing another track" },
        { 12, "Different version" },
        { 13, "Clip position unknown" },
        { 14, "Outside the clip" },
        { 15, "Different release" },
        { 16, "Edit is for another track" },
        { 17, "Unknown" },
        { 0xFFFFFFFFu, "Unknown" },
    };

    for (const auto& [reason, text] : reasons)
    {
        // The session is otherwise healthy, so the row is shown whatever the banner says: a past
        // fallback stays readable after playback has recovered.
        auto stats = connectedStats();
        stats.lastReason = reason;
        EXPECT_EQ (rowValue (buildViewModel (stats, mappedInputs()).sections,
                             "Playback",
                             "Last fallback to original"),
                   text)
            << reason;
    }

    // 0 to 8 are the known states and 9 is the first unknown one. The advanced section names the
    // state itself, where the banner groups several together: 0 and an unknown number share a
    // banner, but here they read "Idle" and "Unknown".
    const std::vector<std::pair<std::uint32_t, std::string>> states = {
        { 0, "Idle" },    { 1, "Preparing" },         { 2, "Loading editor" }, { 3, "Ready" },
        { 4, "Editing" }, { 5, "Realtime playback" }, { 6, "Committing" },     { 7, "Committed" },
        { 8, "Error" },   { 9, "Unknown" },
    };

    for (const auto& [state, text] : states)
        EXPECT_EQ (rowValue (buildViewModel (connectedStats (state), mappedInputs()).advancedSections,
                             "Session",
                             "State"),
                   text)
            << state;
}

// Covers three small texts that depend on single fields. The same stats object is changed step by
// step, so each part builds on the values left by the one before.
TEST (EditBridgeViewModel, ClipLineStretchNoteAndSampleRateRead)
{
    auto stats = connectedStats();
    stats.clipsOnLane = 3;
    EXPECT_EQ (buildViewModel (stats, mappedInputs()).clipLine, "3 clips on this track are in the edit.");

    // One clip needs its own wording, "clip ... is" in place of "clips ... are".
    stats.clipsOnLane = 1;
    EXPECT_EQ (buildViewModel (stats, mappedInputs()).clipLine, "1 clip on this track is in the edit.");

    // No clip line while switched off, without the lease, in error or disconnected.
    for (const auto& arrange :
         std::vector<std::function<void (BridgeStatsSnapshot&, BridgeViewInputs&)>>{
             [] (auto&, auto&i) { i.active = false; },
             [] (auto&s, auto&) { s.leaseOwned = false; },
             [] (auto&s, auto&) { s.sessionState = 8; },
             [] (auto&s, auto&) { s.fresh = false; } })
    {
        // The copy still has one clip on the lane, so an empty line can come just from the change
        // that arrange makes. Each of the four conditions is thereby shown to be enough alone.
        auto s = stats;
        auto i = mappedInputs();
        arrange (s, i);
        EXPECT_EQ (buildViewModel (s, i).clipLine, "");
    }

    auto inputs = mappedInputs();
    EXPECT_EQ (buildViewModel (stats, inputs).stretchNote, "");
    inputs.windowStretched = true;
    // Looks for the name of Live's setting and leaves the rest of the sentence free to change.
    EXPECT_NE (buildViewModel (stats, inputs).stretchNote.find ("Auto-Scale Plug-In Window"),
               std::string::npos);

    for (const auto& [rate, text] : std::vector<std::pair<double, std::string>>{
             { 44100.0, "44.1 kHz" }, { 48000.0, "48.0 kHz" }, { 96000.0, "96.0 kHz" }, { 0.0, "0.0 kHz" } })
    {
        // The rate is given in kilohertz with one decimal: 44100 reads "44.1 kHz" and 48000 keeps
        // its zero as "48.0 kHz". A rate of 0 still gives a number and not an empty row.
        stats.sampleRate = rate;
        EXPECT_EQ (rowValue (buildViewModel (stats, mappedInputs()).sections, "Live", "Sample rate"), text);
    }
}

// Both conditions bring the count of sections from three to four, but with different extra
// sections, so the test looks at each in turn and ends with the plain session as the baseline.
TEST (EditBridgeViewModel, ADifferentReleaseAddsTheVersionsSectionAndAFailedMappingItsDetails)
{
    auto stats = connectedStats();
    stats.differentRelease = true;
    auto model = buildViewModel (stats, mappedInputs());

    // Stops the test before sections[3] is read from a shorter list. The versions come last, after
    // the three sections a healthy session has.
    ASSERT_EQ (model.sections.size(), 4u);
    EXPECT_EQ (model.sections[3].title, "Versions");
    // Both sides read "format 5" because the layout is the same; what differs is the release. A
    // shared layout version therefore does not rule out this section.
    EXPECT_EQ (rowValue (model.sections, "Versions", "This KIVO Bridge"), "format 5");
    EXPECT_EQ (rowValue (model.sections, "Versions", "Orvantide"), "format 5");
    // The module's own file name is cut off, leaving the folder in which the user has to look.
    EXPECT_EQ (rowValue (model.sections, "Versions", "Loaded from"),
               "/plugins/Orvantide KIVO Bridge.vst3/Contents/x86_64-linux");
    EXPECT_EQ (rowValue (model.sections, "Versions", "What to do"), "Install the latest Orvantide");
    // Reports a mismatch although the number is the expected one: the release flag alone is enough
    // for it.
    EXPECT_EQ (rowValue (model.advancedSections, "Components", "Runtime protocol"), "Mismatch (v5)");

    auto inputs = mappedInputs();
    // Without a path there is no folder to cut out, so the row says so in words rather than
    // staying blank.
    inputs.modulePath.clear();
    EXPECT_EQ (rowValue (buildViewModel (stats, inputs).sections, "Versions", "Loaded from"), "not known");

    inputs = mappedInputs();
    inputs.regionMapped = false;
    inputs.regionError = "shm_open failed (13)";
    // Starts again from a connected session to drop the release flag set above; otherwise the
    // fourth section could be the Versions one, and the count below would prove nothing about the
    // failed mapping.
    stats = connectedStats();
    model = buildViewModel (stats, inputs);
    ASSERT_EQ (model.sections.size(), 4u);
    // The system's error text is passed through unchanged, so support sees the call and its code.
    EXPECT_EQ (rowValue (model.sections, "Connection", "Details"), "shm_open failed (13)");
    EXPECT_EQ (rowValue (model.advancedSections, "Components", "Runtime protocol"), "Unavailable");
    EXPECT_EQ (rowValue (model.advancedSections, "Components", "Shared region"), "Not mapped");

    // The baseline for both counts above: without a release difference or a mapping error there is
    // no fourth section.
    EXPECT_EQ (buildViewModel (connectedStats(), mappedInputs()).sections.size(), 3u);
}

// The advice is applied to a model that is already built, and what it may change depends on that
// model's banner. Each step therefore builds a new model first, as a second application would
// start from the first one's results.
TEST (EditBridgeViewModel, TheChainAdviceNamesSkippedEffectsAndTakesTheBannersPlaceWhilePlaying)
{
    auto stats = connectedStats (5);
    stats.engaged = stats.playing = true;

    auto model = buildViewModel (stats, mappedInputs());
    // The number is the Bridge's index in the list, counted from 0, and so equals the number of
    // devices before it. Index 2 means "EQ Eight" and "Compressor" are skipped; "Reverb" comes
    // after the Bridge and is not counted.
    model.applyChainAdvice ({ { "EQ Eight", "Compressor", "KIVO Bridge", "Reverb" }, 2 });
    EXPECT_EQ (model.chainHeading, "2 effects before the Bridge are skipped while you edit");
    EXPECT_FALSE (model.bridgeFirst);
    // While the edit plays, the advice takes the place of the banner.
    EXPECT_FALSE (model.showStatus);
    EXPECT_EQ (model.chainTip, "After Apply, every effect plays your edit again.");
    EXPECT_EQ (model.deviceNames.size(), 4u);

    model = buildViewModel (stats, mappedInputs());
    // Index 1 leaves a single device before the Bridge, which needs the singular "effect ... is".
    model.applyChainAdvice ({ { "EQ", "KIVO Bridge" }, 1 });
    EXPECT_EQ (model.chainHeading, "1 effect before the Bridge is skipped while you edit");

    // First on the track while waiting: the banner stays, the tip goes.
    model = buildViewModel (connectedStats (4), mappedInputs());
    // Index 0 means that nothing is skipped, so there is nothing to advise and the tip is emptied.
    model.applyChainAdvice ({ { "KIVO Bridge", "Reverb" }, 0 });
    EXPECT_EQ (model.chainHeading, "First on this track");
    EXPECT_EQ (model.chainBody, "You hear your edit through every effect on this track.");
    EXPECT_EQ (model.chainTip, "");
    EXPECT_TRUE (model.showStatus);

    // No advice for a chain without a valid place, nor while the banner asks for attention.
    for (const BridgeChainModel& chain : { BridgeChainModel{}, BridgeChainModel{ { "A", "B" }, 2 } })
    {
        model = buildViewModel (stats, mappedInputs());
        // Comparing fingerprints from before and after covers all drawn parts at once. The second
        // chain has two devices, so its valid places are 0 and 1, and place 2 lies just past the
        // end; the first chain has no devices at all.
        const auto before = modelFingerprint (model);
        model.applyChainAdvice (chain);
        EXPECT_EQ (modelFingerprint (model), before);
    }

    // Without the lease the banner asks for attention. The chain given below is valid, so it is
    // the banner alone that keeps the advice out: no device names are taken over, and the tip
    // keeps its general text.
    auto attention = connectedStats();
    attention.leaseOwned = false;
    model = buildViewModel (attention, mappedInputs());
    model.applyChainAdvice ({ { "EQ", "KIVO Bridge" }, 1 });
    EXPECT_TRUE (model.deviceNames.empty());
    EXPECT_EQ (model.chainTip,
               "Put the Bridge first on the track, so you hear your edit through all its effects.");
}

// Gives nearly every counter a value of its own, so that a row filled from the wrong field shows
// up in the comparison.
TEST (EditBridgeViewModel, TheSupportReportListsBannerRowsSectionsAndAdvancedSections)
{
    auto stats = connectedStats (5);
    stats.engaged = stats.playing = true;
    // The three counters fit together: 1100 substituted blocks and 100 fallbacks make 1200
    // processed ones.
    stats.blocksProcessed = 1200;
    stats.blocksSubstituted = 1100;
    stats.fallbacks = 100;
    stats.dropouts = 2;
    stats.discontinuities = 4;
    // Reason 4 appears in the report as its text, "Edit not ready in time".
    stats.lastReason = 4;
    stats.heartbeat = 99;
    stats.renderLead = 2048;
    stats.projectSample = 480000;
    // 512 samples behind the project position, 480000 - 479488, which is one buffer of this
    // session.
    stats.returnedSample = 479488;
    stats.discontinuityEpoch = 4;
    stats.editorLoaded = stats.araReady = true;

    const auto report = supportReportText (buildViewModel (stats, mappedInputs()));
    // The order is version, banner, the two status rows, the sections and then the advanced
    // sections, with a blank line before each section and rows indented by two spaces. The compile
    // time comes from the same function the model's text has to match, because it changes with the
    // build. The escapes are the UTF-8 bytes of the curly apostrophe and the middle dot.
    const std::string expected =
        "Orvantide KIVO Bridge 1.2.0\n"
        "Playing your edit - You\xe2\x80\x99re hearing your edit through this track\xe2\x80\x99s effects.\n"
        "Orvantide: Playing your edit\n"
        "Editor: Open\n"
        "\n"
        "Live\n"
        "  Transport: Playing \xc2\xb7 Not looping\n"
        "  Playhead: Available\n"
        "  Sample rate: 48.0 kHz\n"
        "  Buffer size: 512 samples\n"
        "\n"
        "KIVO Bridge\n"
        "  Version: 1.2.0\n"
        "\n"
        "Playback\n"
        "  Edit switched on: Yes\n"
        "  Dropouts: 2\n"
        "  Clicks: 4\n"
        "  Last fallback to original: Edit not ready in time\n"
        "\n"
        "Components\n"
        "  Behaviour: MT-tempo-map-real-time\n"
        "  Compiled: "
        + compiledAtText()
        + "\n"
          "  Shared region: Mapped\n"
          "  Protocol version: v5\n"
          "  Runtime protocol: v5\n"
          "  Lease: Owned\n"
          "  Bridge instance: 3\n"
          "\n"
          "Session\n"
          "  Connection: Connected \xc2\xb7 Session 7\n"
          "  State: Realtime playback\n"
          "  Heartbeat: 99\n"
          "\n"
          "Editor\n"
          "  Loaded: Yes\n"
          "  ARA readiness: Ready\n"
          "  Render lead: 2048 frames\n"
          "\n"
          "Substitution\n"
          "  Blocks processed: 1200\n"
          "  Blocks substituted: 1100\n"
          "  Fallbacks: 100\n"
          "  Stale rejections: 0\n"
          "  Torn reads: 0\n"
          "\n"
          "Position\n"
          "  Generation: 4\n"
          "  Project sample: 480000\n"
          "  Returned sample: 479488\n";
    // Compares the text as a whole, so a new, renamed or moved row in any section needs a change
    // here as well.
    EXPECT_EQ (report, expected);

    // Lease and instance wording when the lease is elsewhere or the token was never drawn.
    stats.leaseOwned = false;
    // 0 stands for no token yet, so the row shows a word instead of the number.
    stats.instanceToken = 0;
    auto inputs = mappedInputs();
    EXPECT_EQ (rowValue (buildViewModel (stats, inputs).advancedSections, "Components", "Lease"),
               "Conflict (another bridge active)");
    EXPECT_EQ (rowValue (buildViewModel (stats, inputs).advancedSections, "Components", "Bridge instance"),
               "Unassigned");
    // The lease is still not owned, but a Bridge switched off on its track is not competing for
    // it, so the wording changes from a conflict to standby.
    inputs.active = false;
    EXPECT_EQ (rowValue (buildViewModel (stats, inputs).advancedSections, "Components", "Lease"),
               "Standby (unselected track)");
    // Once the session is stale the connection row drops the session number, although generation 7
    // is still in the stats.
    stats.fresh = false;
    EXPECT_EQ (rowValue (buildViewModel (stats, inputs).advancedSections, "Session", "Connection"),
               "Runtime disconnected");
}

// The fingerprint tells whether the drawn content has changed. It has to differ when a visible row
// does, and has to stay equal when just the advanced counters move, as these change with almost
// every block during playback.
TEST (EditBridgeViewModel, TheFingerprintFollowsWhatIsDrawnAndIgnoresTheAdvancedCounters)
{
    auto stats = connectedStats (5);
    stats.engaged = stats.playing = true;
    const auto base = buildViewModel (stats, mappedInputs());

    auto counters = stats;
    counters.blocksProcessed += 500;
    counters.heartbeat += 9;
    counters.projectSample += 512;
    // The three changed values appear in the advanced sections alone, so the models differ while
    // their fingerprints do not.
    EXPECT_EQ (modelFingerprint (buildViewModel (counters, mappedInputs())), modelFingerprint (base));

    auto dropouts = stats;
    dropouts.dropouts = 1;
    // Dropouts are listed under Playback, an ordinary section, so a single one must alter the
    // fingerprint.
    EXPECT_NE (modelFingerprint (buildViewModel (dropouts, mappedInputs())), modelFingerprint (base));

    auto chained = base;
    // Changes a copy of the finished model and not the stats, which shows that the chain advice
    // itself is part of the fingerprint.
    chained.applyChainAdvice ({ { "KIVO Bridge" }, 0 });
    EXPECT_NE (modelFingerprint (chained), modelFingerprint (base));

    // Pins the exact form for a default model: fields are joined by "|", and empty ones keep their
    // separators, so a text cannot slip unnoticed into a neighbouring field. The literal contains
    // the version and the default chain tip, and must be updated along with either of them or when
    // a field is added or moved.
    EXPECT_EQ (modelFingerprint (EditBridgeViewModel{}),
               "4|1.2.0|||||0||Put the Bridge first on the track, so you hear your edit through all its "
               "effects.|||-1||1");
}
