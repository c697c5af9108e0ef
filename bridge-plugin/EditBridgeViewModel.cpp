/*
 * Turns one snapshot of playback statistics and one set of inputs into the words the Bridge's
 * window shows. The facts are first reduced to a small situation; from it an ordered chain of
 * tests picks one banner, and the status rows, clip line and detail sections are built around that
 * choice. The banner has to come first, because the Orvantide status row reads the kind it set.
 * Advice about the device chain is a separate, later step on the finished model, since it depends
 * on that kind too. Two plain-text forms are then made from a model: a readable support report and
 * a compact fingerprint for comparing models.
 */
#include "bridge-plugin/EditBridgeViewModel.h"

#include "shared/EditLaneRegion.h"

#include <cstdio>

namespace orvantide::bridge
{
namespace
{
    // Shared by the attention banners, so every problem is paired with the same reassurance about
    // the audio.
    constexpr const char* safeNote = "Your audio is safe. This track plays your original audio as usual.";
    // Used both while playing and while an edit is ready, the two stages before Apply.
    constexpr const char* unchangedNote = "Your original clip stays unchanged until you press Apply.";
    // Shared by two arms of chooseBanner: no fresh statistics while the main program runs, and a
    // connected session whose state matches no other arm.
    constexpr const char* selectBody = "Select a clip on this track and press Edit. Until then the Bridge "
                                       "passes your audio through unchanged.";
    // UTF-8 bytes of the middle dot, written as escapes so that the result doesn't depend on the
    // encoding the source is read in.
    constexpr const char* middleDot = "\xc2\xb7";
    // The literal is split just before "Auto-Scale" on purpose: a hex escape takes in every hex
    // digit that follows, so an "A" directly after \x9c would become part of the escape.
    constexpr const char* stretchNoteText =
        "Text looks blurry or stretched? Live is enlarging this window. In Live, right-click the KIVO Bridge "
        "title bar and turn off \xe2\x80\x9c"
        "Auto-Scale Plug-In Window\xe2\x80\x9d. Then remove the KIVO Bridge from the track and add it again.";

    /** What the statistics and inputs say before any text is chosen. */
    struct Situation
    {
        // Outranks the rest: when set, connected and editorOpen are both false.
        bool needsUpdate = false;
        bool connected = false;
        bool original = false;
        // Copied from the snapshot even when it is not fresh, so test connected before drawing
        // conclusions from it.
        std::uint32_t state = 0;
        bool editorOpen = false;
    };

    Situation situationOf (const BridgeStatsSnapshot& stats, const BridgeViewInputs& inputs)
    {
        Situation s;
        // Either flag is enough. The layout version numbers are printed later but not compared
        // here.
        s.needsUpdate = inputs.versionMismatch || stats.differentRelease;
        // Needs all three: fresh statistics, a mapped region and matching versions. Fresh
        // statistics without a mapped region therefore count as not connected.
        s.connected = stats.fresh && inputs.regionMapped && ! s.needsUpdate;
        s.original = stats.listeningOriginal;
        s.state = stats.sessionState;
        // States 3 to 7 count as open, including 6 (applying) and 7 (applied). State 2 is still
        // opening, and state 8, the problem state, is excluded.
        s.editorOpen = s.connected && s.state >= 3 && s.state <= 7;
        return s;
    }

    // Writes the four banner fields together, so no arm can leave a text from another. The busy
    // flag is not touched; arms that need it set it afterwards.
    void setBanner (EditBridgeViewModel& m,
                    ViewKind kind,
                    std::string headline,
                    std::string body,
                    std::string note)
    {
        m.kind = kind;
        m.headline = std::move (headline);
        m.body = std::move (body);
        m.note = std::move (note);
    }

    // The first matching arm wins, so the order is the priority: version trouble, connection,
    // track selection, lease, problem state, and then the progress of the edit. From the test of
    // inputs.active onwards the code relies on being connected, because the arms above have taken
    // every other case. Moving an arm up can hide a more important message.
    void chooseBanner (EditBridgeViewModel& m,
                       const BridgeStatsSnapshot& stats,
                       const BridgeViewInputs& inputs,
                       const Situation& s)
    {
        using K = ViewKind;

        // The advice depends on where the plug-in was loaded from: installing the latest release
        // is suggested unless this copy came from the user's own folder, where it has to be
        // deleted instead.
        if (s.needsUpdate)
            setBanner (m,
                       K::attention,
                       "Update needed",
                       inputs.loadedFromUserFolder
                           ? "Live loaded an older KIVO Bridge from your own Plug-Ins folder. "
                             "Delete that copy, then restart Live."
                           : "This KIVO Bridge and Orvantide are different versions. "
                             "Install the latest Orvantide, then restart Live.",
                       safeNote);
        else if (! stats.fresh && inputs.mainRunning)
            setBanner (m, K::quiet, "Nothing to play yet", selectBody, {});
        else if (! s.connected)
            setBanner (m,
                       K::attention,
                       stats.fresh ? "Can\xe2\x80\x99t reach Orvantide"
                                   : "Orvantide isn\xe2\x80\x99t running",
                       stats.fresh ? "Quit and reopen Orvantide, then try again."
                                   : "Open Orvantide to hear your edits here.",
                       safeNote);
        else if (! inputs.active)
            setBanner (
                m,
                K::quiet,
                "Editing another track",
                "To hear an edit here, select a clip on this track, then choose Edit on the KIVO panel.",
                "This track plays your original audio as usual.");
        else if (! stats.leaseOwned)
            setBanner (m,
                       K::attention,
                       "Another KIVO Bridge is in use",
                       "Only one KIVO Bridge plays your edit. Remove the extra one from this track.",
                       safeNote);
        else if (s.state == 8)
            setBanner (m,
                       K::attention,
                       "KIVO ran into a problem",
                       "Open the KIVO panel to see what to do.",
                       safeNote);
        else if (stats.engaged && stats.playing && s.state == 5)
            setBanner (m,
                       s.original ? K::playingOriginal : K::playingEdit,
                       s.original ? "Playing the original" : "Playing your edit",
                       s.original
                           ? "You\xe2\x80\x99re hearing the original clip. Choose Edited on the KIVO panel "
                             "to hear your edit."
                           : "You\xe2\x80\x99re hearing your edit through this track\xe2\x80\x99s effects.",
                       unchangedNote);
        else if (s.state == 1 || s.state == 2)
        {
            // States 1 and 2 share a headline and differ in the body. State 5 that is not both
            // engaged and playing falls further down to "Edit ready" or "Original selected".
            setBanner (m,
                       K::inProgress,
                       "Getting ready",
                       s.state == 2 ? "Opening the editor for this clip." : "Getting the clip ready.",
                       {});
            // Set after setBanner, here and for applying, the two stages where work is under way.
            m.busy = true;
        }
        else if (s.state == 6)
        {
            setBanner (m, K::inProgress, "Applying", "Putting the edited audio into your Live Set.", {});
            m.busy = true;
        }
        else if (s.state == 7)
            setBanner (m,
                       K::quiet,
                       "Applied",
                       "The edited audio is now in your Live Set.",
                       "Revert on the KIVO panel brings the original back.");
        else if (s.state >= 3 && s.state <= 5)
            setBanner (m,
                       K::inProgress,
                       s.original ? "Original selected" : "Edit ready",
                       s.original
                           ? "Press play in Live to hear the original. Choose Edited on the KIVO panel to "
                             "hear your edit."
                           : "Press play in Live to hear your edit.",
                       unchangedNote);
        else
            setBanner (m, K::quiet, "Nothing to play yet", selectBody, {});
    }

    // Works in two steps: a provisional row from the connection facts, then a correction from the
    // banner's kind, so the row and the banner agree. Call it after chooseBanner.
    StatusRow orvantideRow (const EditBridgeViewModel& m,
                            const BridgeStatsSnapshot& stats,
                            const BridgeViewInputs& inputs,
                            const Situation& s)
    {
        // This default survives only for attention banners on a working connection: a lease held
        // elsewhere or state 8. The row then still says "Connected" although the banner reports a
        // problem.
        StatusRow row{ "Orvantide", "Connected", RowTone::good };

        // These two tests match the update and unreachable arms of the banner. Stale statistics
        // while the main program runs match neither; that banner is quiet, so the row ends as
        // "Waiting".
        if (s.needsUpdate)
            row = { "Orvantide", "Update needed", RowTone::updateNeeded };
        else if (! s.connected && (stats.fresh || ! inputs.mainRunning))
            row = { "Orvantide", stats.fresh ? "Can\xe2\x80\x99t reach" : "Not running", RowTone::problem };

        switch (m.kind)
        {
            case ViewKind::playingEdit:
                row.value = "Playing your edit";
                row.tone = RowTone::good;
                break;
            case ViewKind::playingOriginal:
                row.value = "Playing the original";
                row.tone = RowTone::neutral;
                break;
            // Covers more than idle states: "Applied" is a quiet banner as well, so it also shows
            // "Waiting" here.
            case ViewKind::quiet:
            case ViewKind::inProgress:
                row.value = "Waiting";
                row.tone = RowTone::neutral;
                break;
            // Keeps the row chosen above, which already names the specific trouble.
            case ViewKind::attention:
                break;
        }

        return row;
    }

    // States 0, 1 and 8 end as "Not open", as does any state while disconnected, because both
    // earlier tests require a connection.
    StatusRow editorRow (const Situation& s)
    {
        if (s.connected && s.state == 2)
            return { "Editor", "Opening", RowTone::busy };

        if (s.editorOpen)
            return { "Editor", "Open", RowTone::good };

        return { "Editor", "Not open", RowTone::neutral };
    }

    std::string
    clipLineFor (const BridgeStatsSnapshot& stats, const BridgeViewInputs& inputs, const Situation& s)
    {
        // An empty string means there is no line to show. A count is given only when this Bridge
        // is connected, on the active track, holding the lease and out of the problem state.
        if (! s.connected || ! inputs.active || ! stats.leaseOwned || stats.clipsOnLane == 0 || s.state == 8)
            return {};

        if (stats.clipsOnLane == 1)
            return "1 clip on this track is in the edit.";

        return std::to_string (stats.clipsOnLane) + " clips on this track are in the edit.";
    }

    // One decimal is kept: 44100 gives "44.1 kHz", 48000 gives "48.0 kHz" and a rate of 0 gives
    // "0.0 kHz". snprintf cuts the text at the buffer's size and still terminates it.
    std::string kiloHertz (double rate)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.1f kHz", rate / 1000.0);
        return text;
    }

    // Drops the last path component and its separator: "/a/b/c" becomes "/a/b". A path without a
    // separator is returned whole.
    std::string folderOf (const std::string& modulePath)
    {
        if (modulePath.empty())
            return "not known";

        // Either separator: the path is the host system's own.
        const auto cut = modulePath.find_last_of ("/\\");
        return cut == std::string::npos ? modulePath : modulePath.substr (0, cut);
    }

    // Three sections come every time; at most one more follows, "Versions" or "Connection". A
    // version mismatch takes precedence over a region error.
    std::vector<DetailSection>
    sectionsFor (const BridgeStatsSnapshot& stats, const BridgeViewInputs& inputs, const Situation& s)
    {
        const std::string dot = std::string (" ") + middleDot + " ";
        std::vector<DetailSection> sections;

        sections.push_back ({ "Live",
                              { { "Transport",
                                  std::string (stats.playing ? "Playing" : "Stopped") + dot
                                      + (stats.looping ? "Looping" : "Not looping") },
                                { "Playhead", stats.positionUnknown ? "Unavailable" : "Available" },
                                { "Sample rate", kiloHertz (stats.sampleRate) },
                                { "Buffer size", std::to_string (stats.bufferSize) + " samples" } } });
        sections.push_back ({ "KIVO Bridge", { { "Version", orvantide::shared::productVersion } } });
        sections.push_back (
            { "Playback",
              { { "Edit switched on", describeYesNo (stats.engaged) },
                { "Dropouts", std::to_string (stats.dropouts) },
                { "Clicks", std::to_string (stats.discontinuities) },
                { "Last fallback to original", describeFallbackReason (stats.lastReason) } } });

        if (s.needsUpdate)
            sections.push_back (
                { "Versions",
                  { { "This KIVO Bridge", "format " + std::to_string (shared::laneLayoutVersion) },
                    { "Orvantide", "format " + std::to_string (inputs.layoutVersion) },
                    { "Loaded from", folderOf (inputs.modulePath) },
                    { "What to do",
                      inputs.loadedFromUserFolder ? "Delete this copy, then restart Live"
                                                  : "Install the latest Orvantide" } } });
        else if (! inputs.regionMapped && ! inputs.regionError.empty())
            sections.push_back ({ "Connection", { { "Details", inputs.regionError } } });

        return sections;
    }

    // Holds the counters and internal states. These rows also go into the support report, but
    // modelFingerprint leaves them out.
    std::vector<DetailSection>
    advancedSectionsFor (const BridgeStatsSnapshot& stats, const BridgeViewInputs& inputs, const Situation& s)
    {
        const auto version = std::to_string (shared::laneLayoutVersion);
        const auto runtimeVersion = std::to_string (inputs.layoutVersion);
        // A mismatch is tested before the mapping, so the runtime's version is still reported when
        // the region is not mapped.
        const std::string runtimeProtocol = s.needsUpdate         ? "Mismatch (v" + runtimeVersion + ")"
                                            : inputs.regionMapped ? "v" + runtimeVersion
                                                                  : "Unavailable";
        // Ownership is tested first. Without it, an active track means that another Bridge holds
        // the lease, while an inactive one is merely waiting.
        const std::string lease = stats.leaseOwned ? "Owned"
                                  : inputs.active  ? "Conflict (another bridge active)"
                                                   : "Standby (unselected track)";

        std::vector<DetailSection> sections;
        sections.push_back (
            { "Components",
              { { "Behaviour", "MT-tempo-map-real-time" },
                { "Compiled", compiledAtText() },
                { "Shared region", inputs.regionMapped ? "Mapped" : "Not mapped" },
                { "Protocol version", "v" + version },
                { "Runtime protocol", runtimeProtocol },
                { "Lease", lease },
                { "Bridge instance",
                  stats.instanceToken == 0 ? "Unassigned" : std::to_string (stats.instanceToken) } } });
        // Freshness decides only the "Connection" row. State and heartbeat print whatever the
        // snapshot holds, even beside "Runtime disconnected".
        sections.push_back ({ "Session",
                              { { "Connection",
                                  stats.fresh ? "Connected " + std::string (middleDot) + " Session "
                                                    + std::to_string (stats.sessionGeneration)
                                              : "Runtime disconnected" },
                                { "State", describeSessionState (s.state) },
                                { "Heartbeat", std::to_string (stats.heartbeat) } } });
        sections.push_back ({ "Editor",
                              { { "Loaded", describeYesNo (stats.editorLoaded) },
                                { "ARA readiness", stats.araReady ? "Ready" : "Not ready" },
                                { "Render lead", std::to_string (stats.renderLead) + " frames" } } });
        sections.push_back ({ "Substitution",
                              { { "Blocks processed", std::to_string (stats.blocksProcessed) },
                                { "Blocks substituted", std::to_string (stats.blocksSubstituted) },
                                { "Fallbacks", std::to_string (stats.fallbacks) },
                                { "Stale rejections", std::to_string (stats.staleRejections) },
                                { "Torn reads", std::to_string (stats.tornReads) } } });
        sections.push_back ({ "Position",
                              { { "Generation", std::to_string (stats.discontinuityEpoch) },
                                { "Project sample", std::to_string (stats.projectSample) },
                                { "Returned sample", std::to_string (stats.returnedSample) } } });
        return sections;
    }
} // namespace

std::string describeSessionState (std::uint32_t state) { return shared::editSessionStateText (state); }

std::string describeFallbackReason (std::uint32_t reason) { return shared::fallbackReasonText (reason); }

std::string describeYesNo (bool flag) { return flag ? "Yes" : "No"; }

// The macros expand when this source file is compiled, so the text dates this file's build and
// stays put if only other files are rebuilt.
std::string compiledAtText() { return __DATE__ " " __TIME__; }

EditBridgeViewModel buildViewModel (const BridgeStatsSnapshot& stats, const BridgeViewInputs& inputs)
{
    const auto situation = situationOf (stats, inputs);

    EditBridgeViewModel model;
    chooseBanner (model, stats, inputs, situation);
    // Must follow chooseBanner, since orvantideRow reads model.kind.
    model.statusRows = { orvantideRow (model, stats, inputs, situation), editorRow (situation) };
    model.clipLine = clipLineFor (stats, inputs, situation);

    if (inputs.windowStretched)
        model.stretchNote = stretchNoteText;

    model.sections = sectionsFor (stats, inputs, situation);
    model.advancedSections = advancedSectionsFor (stats, inputs, situation);
    return model;
}

// Run this on a model that already has its banner. An index outside the device list, which
// includes any index into an empty list, or an attention banner leaves the model as it was. The
// last assignment compares the numeric value of the kind, so the order of ViewKind's enumerators
// matters here.
void EditBridgeViewModel::applyChainAdvice (const BridgeChainModel& chain)
{
    if (chain.bridgeIndex < 0 || chain.bridgeIndex >= static_cast<int> (chain.deviceNames.size())
        || kind == ViewKind::attention)
        return;

    // The index is zero-based and so equals the number of devices before the Bridge: 0 means
    // first, and 2 gives "2 effects before the Bridge are skipped".
    deviceNames = chain.deviceNames;
    bridgeIndex = chain.bridgeIndex;
    bridgeFirst = bridgeIndex == 0;

    if (bridgeFirst)
    {
        chainHeading = "First on this track";
        chainBody = "You hear your edit through every effect on this track.";
        // Cleared explicitly so that applying advice again to the same model leaves no tip from a
        // later position.
        chainTip.clear();
    }
    else
    {
        chainHeading = bridgeIndex == 1 ? "1 effect before the Bridge is skipped while you edit"
                                        : std::to_string (bridgeIndex)
                                              + " effects before the Bridge are skipped while you edit";
        chainBody =
            "Fine if you meant it, for example to edit without a heavy effect. To hear everything, drag "
            "the Bridge to the start of the chain.";
        chainTip = "After Apply, every effect plays your edit again.";
    }

    // While the edit or the original plays, the chain takes the banner's place.
    showStatus = static_cast<int> (kind) > 1;
}

// Puts the headline and status rows first, then the ordinary and the advanced sections, each set
// off by a blank line. Texts are copied as the model holds them, including the folder in a "Loaded
// from" row.
std::string supportReportText (const EditBridgeViewModel& model)
{
    std::string text = "Orvantide KIVO Bridge " + model.version + "\n";
    text += model.headline + " - " + model.body + "\n";

    for (const auto& row : model.statusRows)
        text += row.name + ": " + row.value + "\n";

    // Loops over pointers, so the two section lists are not copied.
    for (const auto* group : { &model.sections, &model.advancedSections })
        for (const auto& section : *group)
        {
            text += "\n" + section.title + "\n";

            for (const auto& row : section.rows)
                text += "  " + row.name + ": " + row.value + "\n";
        }

    return text;
}

// Equal strings stand for models that are treated as the same. A new model field that changes what
// is drawn has to be added here, or its change goes unnoticed in a comparison. The advanced
// sections are left out, so a new heartbeat or block count alone gives the same string;
// bridgeFirst is omitted too, but follows from bridgeIndex.
std::string modelFingerprint (const EditBridgeViewModel& model)
{
    std::string names;

    for (std::size_t i = 0; i < model.deviceNames.size(); ++i)
        names += (i == 0 ? "" : ",") + model.deviceNames[i];

    std::string text;
    // The kind comes first and is never empty as a number, so every later part gets its "|" even
    // when it is empty, and each field keeps its position.
    for (const auto& part : { std::to_string (static_cast<int> (model.kind)),
                              model.version,
                              model.headline,
                              model.body,
                              model.note,
                              model.clipLine,
                              std::to_string (model.busy ? 1 : 0),
                              model.stretchNote,
                              model.chainTip,
                              model.chainHeading,
                              model.chainBody,
                              std::to_string (model.bridgeIndex),
                              names,
                              std::to_string (model.showStatus ? 1 : 0) })
        text += (text.empty() ? "" : "|") + part;

    // The tone is included because a row can change its tone while its words stay the same.
    for (const auto& row : model.statusRows)
        text += "|" + row.name + "=" + row.value + ":" + std::to_string (static_cast<int> (row.tone));

    // Gives text such as "|Playback;Edit switched on=Yes;Dropouts=0", so one more dropout is
    // enough to change the fingerprint.
    for (const auto& section : model.sections)
    {
        text += "|" + section.title;

        for (const auto& row : section.rows)
            text += ";" + row.name + "=" + row.value;
    }

    return text;
}
} // namespace orvantide::bridge
