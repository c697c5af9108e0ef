#include "panel/Block.h"

namespace orvantide::panel
{
    const char* blockKindName (BlockKind kind)
    {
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

        const auto effective = shortExplanations ? juce::jmax (level, 1) : level;
        return effective >= block.minLevel && effective <= block.maxLevel;
    }
} // namespace orvantide::panel
