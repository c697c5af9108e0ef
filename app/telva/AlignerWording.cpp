/*
 * Rewords a finished user text by plain substring replacement, whole hints first and then, for
 * Sync Vx, the name that remains.
 */
#include "app/telva/AlignerWording.h"

#include <utility>

namespace orvantide::app
{
juce::String wordForAligner (const juce::String& text, ActiveAligner aligner)
{
    // Each hint below contains the name, so a text without it has nothing to replace.
    if (aligner == ActiveAligner::vocAlign || ! text.contains ("VocAlign"))
        return text;

    // The longer hints first, so that a shorter one never cuts into them.
    const bool syncVx = aligner == ActiveAligner::syncVx;
    const std::pair<const char*, const char*> hints[] = {
        { "Match the clips in VocAlign, then press Apply again.",
          syncVx ? "Check the Dub in Sync Vx, then press Apply again." : "Press Align, then Apply again." },
        { "Match in VocAlign, then press Apply again.",
          syncVx ? "Check the Dub in Sync Vx, then press Apply again." : "Press Align, then Apply again." },
        { "Match the clips in VocAlign, then press Apply.",
          syncVx ? "Check the Dub in Sync Vx, then press Apply." : "Press Align, then Apply." },
        { "Match in VocAlign, then try Export again.",
          syncVx ? "Check the Dub in Sync Vx, then try Export again."
                 : "Press Align, then try Export again." },
    };

    auto worded = text;

    // With the built-in engine, "Match in VocAlign, then press Apply again." becomes "Press Align,
    // then Apply again."
    for (const auto& [from, to] : hints)
        worded = worded.replace (from, to);

    // The bare name goes last: replaced earlier, it would change the hints and none would match.
    return syncVx ? worded.replace ("VocAlign", "Sync Vx") : worded;
}
} // namespace orvantide::app
