#pragma once

#include "EngineCorpus.h"

#include "align/engine/AlignmentCore.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace orvtest
{
/** What the engine answered for one corpus pair, as a JSON object: the path's rows (each Guide
    frame's Dub offset in microseconds and whether it has a feature match, run-length coded), the
    warp map's anchors (microseconds),
    and every decision: quality and map labels, pass-through, the confidence model's rejection
    and reason, plus the onset counts and the confidence values for the record. */
juce::var answerOf (const std::string& pairName, const orvantide::align::engine::CoreResult& core);

/** Writes the pair into the folder and runs the alignment core on it (tightness 1). */
juce::var answerFor (const CorpusPair& pair, const std::string& folder);

/** How far one answer moved from a recorded one. */
struct AnswerDrift
{
    double largestRowShiftMs = 0.0;        // largest change of a matched path row's Dub time
    double largestMapShiftMs = 0.0;        // largest change of the warp map's input time, 1 ms grid
    double confidenceChange = 0.0;         // change of the overall confidence
    std::size_t movedRows = 0;             // matched path rows that moved by more than the limit
    std::size_t movedRowsWithoutMatch = 0; // rows without a feature match that did (no change)
    std::vector<std::string> differences;  // each path or decision beyond the limits, in words

    std::string summary() const;
};

/** Compares an answer with the recorded one: every path row with a feature match and every
    point of the warp map must stay within limitMs, and every decision must be the same. */
AnswerDrift compareAnswers (const juce::var& recorded, const juce::var& current, double limitMs = 1.0);

/** The recorded answer of the named pair in a record (a JSON array of answers), or void. */
juce::var recordedAnswer (const juce::var& record, const std::string& pairName);
} // namespace orvtest
