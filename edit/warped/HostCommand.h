#pragma once

#include "platform/LiveWindowAccess.h"

#include <cstdint>
#include <string>

namespace orvantide::edit
{
/** The outcome of one call of Live's Edit menu driver. */
enum class HostCommandStatus : int32_t
{
    ok = 0,
    accessibilityDenied = 1,
    accessibilityUnavailable = 2,
    liveNotFound = 3,
    liveNotUnique = 4,
    liveNotFrontmost = 5,
    focusedWindowUnavailable = 6,
    arrangementContextUnavailable = 7,
    arrangementNotFocused = 8,
    selectionUnavailable = 9,
    selectionAmbiguous = 10,
    exactRangeUnavailable = 11,
    timeSignatureUnavailable = 12,
    expectedSelectionMismatch = 13,
    menuUnavailable = 14,
    consolidateUnavailable = 15,
    invalidGuard = 16,
    unsupportedShortcut = 17,
    injectionUnavailable = 18,
    injectionFailed = 19
};

/** The status's word for logs ("ok", "live-not-found", ...), "unknown" for any other value. */
std::string hostCommandStatusName (HostCommandStatus status);

/** The commands the driver knows: Consolidate, and the native Undo that it always refuses. */
enum class HostCommand : int32_t
{
    consolidate = 0,
    nativeUndo = 1
};

/** What the caller expects of Live and of the clip before Consolidate is sent. */
struct ConsolidateGuard
{
    uint32_t expectedProcessId = 0;        // 0 accepts any Live
    uint64_t expectedProcessStartTime = 0; // ns since 1601; 0 accepts any Live
    std::string clipId;
    std::string trackIndex; // decimal text
    std::string clipName;
    std::string trackName;
    bool audio = false;
    bool hasTimeSignature = false;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
    double startBeat = 0.0;
    double endBeat = 0.0;
    bool hasRange = false;
    std::string selectionFingerprint;
    bool final = false;

    /** A time signature is given, its numerator is 1 to 16 and its denominator 2, 4, 8 or 16. */
    static bool hasSupportedTimeSignature (const ConsolidateGuard& guard);
};

/** What the driver saw of Live in one observation. */
struct HostObservation
{
    HostCommandStatus status = HostCommandStatus::injectionUnavailable;
    bool available = false;
    bool menuReading = true;
    std::string permissionNote = "Windows reads Live's own menu bar; no permission is required.";
    uint32_t processId = 0;
    std::string hostIdentity;
    std::string executableName;
    uint64_t processStartTime = 0;
    bool frontmost = false;
    bool focusedFrontmost = false;
    std::string selectionNote = "Windows has no host-side selection evidence; the clip identity and range "
                                "come from the caller's LOM guard.";
    platform::EditMenuReading reading;
    bool consolidatePresent = false;
    std::string menuNote;
    std::string detail;
};

/** The answer of one driver call; only status ok with posted set means that a command went to
    Live. */
struct HostCommandResult
{
    HostCommandStatus status = HostCommandStatus::injectionUnavailable;
    bool posted = false;
    std::string detail;
    HostObservation observation;
};
} // namespace orvantide::edit
