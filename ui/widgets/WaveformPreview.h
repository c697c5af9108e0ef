#pragma once

#include "records/AudioAnalysisCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace orvantide::ui
{
/** A clip's waveform drawn from its minimum and maximum peaks in a sunken well, or a waiting
    or failure message in a dashed well while there are no peaks. [message thread] */
class WaveformPreview : public juce::Component
{
public:
    enum class PreviewState : int
    {
        empty = 0,
        pending = 1,
        peaks = 2,
        failed = 3,
    };

    /** Drops the peaks and the message. */
    void clear();
    /** Drops the peaks and shows `text` in the given state. */
    void showMessage (PreviewState state, const juce::String& text);
    /** Takes the analysis's peaks over; an unreadable one shows "Audio could not be read". */
    void setPeaks (records::AudioAnalysis&& analysis);

    void setEmphasised (bool shouldBeEmphasised);
    bool isEmphasised() const { return emphasised; }

    PreviewState getState() const { return state; }
    const juce::String& getMessage() const { return message; }
    const std::vector<float>& getMinimums() const { return minimums; }
    const std::vector<float>& getMaximums() const { return maximums; }

    void paint (juce::Graphics&) override;

private:
    bool hasPeaks() const;

    std::vector<float> minimums, maximums;
    bool readable = false;
    PreviewState state = PreviewState::empty;
    juce::String message;
    bool emphasised = false;
};
} // namespace orvantide::ui
