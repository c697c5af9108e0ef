#pragma once

#include <juce_core/juce_core.h>

/** The search for ARA editors beside the catalogue's own, with its own lock. The main window
    owns one; this outline has found none yet. */
class AraEditorSearch
{
public:
    AraEditorSearch();
    ~AraEditorSearch();

private:
    juce::CriticalSection lock;
};
