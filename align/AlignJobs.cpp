/*
 * Tracks each Dub from waiting to its end and times the first one that ends, so that the panel can
 * pace its bar. The constructor gives states and startMs the length of the label list, which is
 * why one range check covers both. Engine callbacks write and copy() reads under the same lock, so
 * a reader gets a consistent snapshot.
 */
#include "align/AlignJobs.h"

#include <algorithm>

namespace orvantide::align
{
AlignProgress::AlignProgress (const juce::StringArray& dubLabels)
{
    view.dubLabels = dubLabels;
    view.states.assign ((size_t) dubLabels.size(), waiting);
    startMs.assign ((size_t) dubLabels.size(), 0.0);
}

void AlignProgress::dubStarted (int index)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (index < 0 || (size_t) index >= view.states.size())
        return;

    view.states[(size_t) index] = running;
    startMs[(size_t) index] = juce::Time::getMillisecondCounterHiRes();
}

void AlignProgress::dubFinished (int index, bool ok)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (index < 0 || (size_t) index >= view.states.size())
        return;

    // Taken before this Dub's own state is written below; afterwards it would never be true. A
    // failed Dub counts as ended too.
    const auto noneEnded = std::none_of (
        view.states.begin(), view.states.end(), [] (int s) { return s == finished || s == failed; });

    // A start time of 0.0 means dubStarted never ran for this Dub, so the estimate stays. Started
    // at 1000 ms and ended at 4500 ms gives a pace of 3.5 seconds.
    if (noneEnded && startMs[(size_t) index] > 0.0)
        view.paceSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs[(size_t) index]) / 1000.0;

    view.states[(size_t) index] = ok ? finished : failed;
}

void AlignProgress::setEstimatedPace (double seconds)
{
    const std::lock_guard<std::mutex> guard (lock);
    view.paceSeconds = seconds;
}

AlignProgressView AlignProgress::copy() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return view;
}
} // namespace orvantide::align
