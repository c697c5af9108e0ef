#pragma once

#include "records/ClipHistory.h"

namespace orvtest
{
/** A file record with complete made-up facts (the file need not exist). */
orvantide::records::cliphistory::FileRecord madeUpFileRecord (const juce::String& path);

/** A placement on a named track. */
orvantide::records::cliphistory::Placement
placementAt (int trackIndex, double startBeats, double lengthBeats, const juce::String& trackName = "Vox");

/** A history "h-test" of two steps: s1 (no parent) applied, s2 (parent s1) pending. */
orvantide::records::cliphistory::History twoStepHistory();

/** The history's document text as the store writes it. */
juce::String documentText (const orvantide::records::cliphistory::History& history);
} // namespace orvtest
