#pragma once

#include "bridge-plugin/BridgeStats.h"
#include "shared/ProductVersion.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvantide::bridge
{
/** The banner's kind. */
enum class ViewKind : int
{
    playingEdit = 0,
    playingOriginal = 1,
    quiet = 2,
    inProgress = 3,
    attention = 4
};

/** The colour of a status row. */
enum class RowTone : int
{
    good = 0,
    updateNeeded = 1,
    problem = 2,
    neutral = 3,
    busy = 4
};

/** What the window gathers besides the processor's statistics, once per tick. */
struct BridgeViewInputs
{
    bool active = true;
    bool regionMapped = false;
    bool versionMismatch = false;
    std::uint32_t layoutVersion = 0;
    std::string regionError;
    bool mainRunning = false;
    bool windowStretched = false;
    bool loadedFromUserFolder = false;
    std::string modulePath;
};

/** The devices of the Bridge's track as Live's control-surface script reported them, in chain
    order, and the Bridge's own place among them (-1: none). Empty means no advice. */
struct BridgeChainModel
{
    std::vector<std::string> deviceNames;
    int bridgeIndex = -1;

    bool isEmpty() const noexcept { return deviceNames.empty() && bridgeIndex < 0; }
};

struct StatusRow
{
    std::string name, value;
    RowTone tone = RowTone::neutral;
};

struct DetailRow
{
    std::string name, value;
};

struct DetailSection
{
    std::string title;
    std::vector<DetailRow> rows;
};

/** Everything the Bridge's window says, in plain words; built afresh on every tick. All texts
    are UTF-8. */
struct EditBridgeViewModel
{
    ViewKind kind = ViewKind::attention;
    std::string version = orvantide::shared::productVersion;
    std::string headline, body, note;
    std::string chainTip =
        "Put the Bridge first on the track, so you hear your edit through all its effects.";
    std::string chainHeading, chainBody;
    bool bridgeFirst = true;
    std::vector<std::string> deviceNames;
    int bridgeIndex = -1;
    bool showStatus = true;
    std::string clipLine;
    bool busy = false;
    std::string stretchNote;
    std::vector<StatusRow> statusRows;
    std::vector<DetailSection> sections;         ///< drawn under "Technical details" and reported
    std::vector<DetailSection> advancedSections; ///< only in the support report

    /** Adds the effect-order advice of the track's device chain; nothing changes for a chain
        without a valid Bridge place, or while the banner asks for attention. */
    void applyChainAdvice (const BridgeChainModel& chain);
};

/** The session state's text: "Idle" to "Error", "Unknown" for any other code. */
std::string describeSessionState (std::uint32_t state);

/** A fallback reason's text, "Unknown" for a code outside 0..16. */
std::string describeFallbackReason (std::uint32_t reason);

std::string describeYesNo (bool flag);

/** The window's model for these statistics and inputs (before the chain advice). Pure. */
EditBridgeViewModel buildViewModel (const BridgeStatsSnapshot& stats, const BridgeViewInputs& inputs);

/** The plain-text support report: version, banner, status rows, then every section and
    advanced section, each line ended by "\n". Pure. */
std::string supportReportText (const EditBridgeViewModel& model);

/** Everything the window draws, as one text: two models draw the same when their
    fingerprints are equal (the advanced sections are left out). Pure. */
std::string modelFingerprint (const EditBridgeViewModel& model);

/** The compile date and time of this build, as the support report shows it. */
std::string compiledAtText();
} // namespace orvantide::bridge
