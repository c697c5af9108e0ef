#pragma once

#include "plugins/IAraEditorSearch.h"

/** The search for ARA editors beside the catalogue's own, with its own lock. The main window
    owns one; this outline has found none yet. */
class AraEditorSearch final : public IAraEditorSearch
{
public:
    AraEditorSearch();
    ~AraEditorSearch() override;

    std::vector<AraEditorRecord> editors() const override;
    std::vector<AraEditorRecord> alignerEntries() const override;
    std::optional<AraEditorRecord> findEditor (const juce::String& id) const override;
    bool removeEditor (const juce::String& id) override;

private:
    juce::CriticalSection lock;
};
