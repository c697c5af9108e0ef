#include "plugins/AraEditorSearch.h"

AraEditorSearch::AraEditorSearch() = default;
AraEditorSearch::~AraEditorSearch() = default;

std::vector<AraEditorRecord> AraEditorSearch::editors() const { return {}; }

std::vector<AraEditorRecord> AraEditorSearch::alignerEntries() const { return {}; }

std::optional<AraEditorRecord> AraEditorSearch::findEditor (const juce::String&) const
{
    return std::nullopt;
}

bool AraEditorSearch::removeEditor (const juce::String&) { return false; }
