#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::edit
{
/** The shared result of one message-thread step of a KIVO command. KIVO's steps go through the
    message-thread runner with LateStep::stillRuns: a step that misses its limit still runs
    whenever the message thread reaches it, and nothing cancels it. The request thread and the
    step both hold this record, so a late step writes into a record that is still alive, and its
    result is simply dropped. */
struct Job
{
    bool ok = false;
    bool safeUnchanged = false;
    juce::String stateWord;
    int outcome = 0;
    juce::String text;
    juce::String message;
    juce::String resultPath;
    juce::String backupPath;
    int trackIndex = -1;
    double startBeats = 0.0;
    juce::StringArray notes;
    /** A result that matches no operation this program is waiting for. */
    bool unmatched = false;
};
} // namespace orvantide::edit
