#pragma once

#include "ui/widgets/WaveformPreview.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvantide::ui
{
/** A clip's length as minutes, seconds and tenths ("1:05.3"); "--:--" when not above 0. */
juce::String formatClipLength (double seconds);

/** One clip of an activity page: a small capital role caption, the clip's name and length,
    and its waveform below; a waiting or failure message while the audio is not ready.
    The row paints nothing itself. [message thread] */
class ClipRow : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum class RowState : int
    {
        empty = 0,
        pending = 1,
        clip = 2,
        failed = 3,
    };

    /** `emptyText` is the name line shown while the row has no clip. */
    ClipRow (const juce::String& roleName, const juce::String& emptyText);

    void showPending (const juce::String& text);
    void showFailure (const juce::String& text);
    /** Shows the clip; its waveform is left as it is until setPeaks. */
    void setClip (const juce::String& name, const juce::String& detail, double seconds);
    void clear();
    void setPeaks (records::AudioAnalysis&& analysis);
    void setWaveformEmphasis (bool emphasised);

    /** "detail — name", the name alone, or the message when there is no name. */
    juce::String displayName() const;
    int preferredHeight() const;

    RowState getState() const { return state; }
    juce::Label& getRoleLabel() { return roleLabel; }
    juce::Label& getNameLabel() { return nameLabel; }
    juce::Label& getLengthLabel() { return lengthLabel; }
    WaveformPreview& getWaveform() { return waveform; }

    void resized() override;

private:
    void refresh();

    juce::Label roleLabel, nameLabel, lengthLabel;
    WaveformPreview waveform;
    juce::String roleName, emptyText;
    juce::String clipName, detail, message;
    double lengthSeconds = 0.0;
    RowState state = RowState::empty;
};
} // namespace orvantide::ui
