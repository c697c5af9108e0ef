/*
 * Holds the rules of a Block that need no layout: its name, ownership of children, whether it
 * shows, and how full a progress bar is.
 */
#include "panel/Block.h"

#include <cmath>

namespace orvantide::panel
{
const char* blockKindName (BlockKind kind)
{
    // Entries must follow the numbers of BlockKind, because the kind is used directly as the
    // index.
    static const char* const names[blockKindCount] = {
        "stack",       "card",      "box",         "warningBox", "doneNote",     "promptBox", "roomyCard",
        "stepTracker", "text",      "clipCard",    "waveform",   "button",       "pair",      "tickRow",
        "menuRow",     "menu",      "progressBar", "busyLine",   "doneHeader",   "list",      "option",
        "note",        "labelLine", "spacer",      "titledText", "compareSwitch"
    };

    const auto index = (int) kind;
    return index >= 0 && index < blockKindCount ? names[index] : "unknown";
}

Block& Block::add (std::unique_ptr<Block> child)
{
    jassert (child != nullptr);
    children.push_back (std::move (child));
    return *children.back();
}

bool isBlockShown (const Block& block, int level, bool shortExplanations)
{
    if (block.explanation && (level >= 1 || shortExplanations))
        return false;

    if ((block.hideFromLevel2 && level >= 2) || (block.hideFromLevel3 && level >= 3))
        return false;

    // Short explanations lift level 0 to 1, so a Block with maxLevel 0 hides and one with minLevel
    // 1 shows even on a roomy page.
    const auto effective = shortExplanations ? juce::jmax (level, 1) : level;
    return effective >= block.minLevel && effective <= block.maxLevel;
}

double progressBarShare (const Block& bar, double panelNow, double sinceScreenChange)
{
    if (bar.fraction >= 0.0)
        return juce::jmin (bar.fraction, 1.0);

    const auto elapsed =
        bar.phaseStart >= 0.0 ? panelNow - bar.phaseStart : sinceScreenChange - bar.startDelay;
    const auto timeConstant = juce::jmax (bar.timeConstant, 1.0e-3);
    // With timeConstant 1.8 the divisor is 4.5, so after 4.5 seconds the share is 0.92 * 0.632,
    // about 0.58. Negative elapsed time gives 0.
    return 0.92 * (1.0 - std::exp (-juce::jmax (0.0, elapsed) / (2.5 * timeConstant)));
}
} // namespace orvantide::panel
