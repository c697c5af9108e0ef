/*
 * Gives driver outcomes their log words and decides which time signatures a Consolidate guard may
 * carry. Both functions depend only on their argument, and the driver's execute uses both: the
 * word as a fallback detail, the signature test before it looks at Live.
 */
#include "edit/warped/HostCommand.h"

namespace orvantide::edit
{
std::string hostCommandStatusName (HostCommandStatus status)
{
    // Indexed by the enum's number, so the order must match HostCommandStatus. A status added in
    // the middle without its word here would shift the later names; one added at the end would
    // read "unknown".
    static const char* const names[] = { "ok",
                                         "accessibility-denied",
                                         "accessibility-unavailable",
                                         "live-not-found",
                                         "live-not-unique",
                                         "live-not-frontmost",
                                         "focused-window-unavailable",
                                         "arrangement-context-unavailable",
                                         "arrangement-not-focused",
                                         "selection-unavailable",
                                         "selection-ambiguous",
                                         "exact-range-unavailable",
                                         "time-signature-unavailable",
                                         "expected-selection-mismatch",
                                         "menu-unavailable",
                                         "consolidate-unavailable",
                                         "invalid-guard",
                                         "unsupported-shortcut",
                                         "injection-unavailable",
                                         "injection-failed" };
    const auto value = (int32_t) status;

    if (value < 0 || value >= (int32_t) (sizeof (names) / sizeof (names[0])))
        return "unknown";

    return names[value];
}

bool ConsolidateGuard::hasSupportedTimeSignature (const ConsolidateGuard& guard)
{
    // 6/8 passes; 17/16 fails on the numerator and 4/1 on the denominator.
    const int32_t d = guard.timeSigDenominator;
    return guard.hasTimeSignature && guard.timeSigNumerator >= 1 && guard.timeSigNumerator <= 16
           && (d == 2 || d == 4 || d == 8 || d == 16);
}
} // namespace orvantide::edit
