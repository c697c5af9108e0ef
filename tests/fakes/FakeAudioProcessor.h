/*
 * Stands in for a plug-in where a test needs only its editor: it leaves audio and MIDI untouched,
 * saves no state and offers one unnamed program. The optional size given at construction drives
 * both hasEditor and createEditor, so they agree: without it there is no editor and null is
 * returned, with it a plain grey one of that size.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace orvtest
{
/** A plug-in stand-in with an editor of a given size, or none. */
class FakeAudioProcessor final : public juce::AudioProcessor
{
public:
    explicit FakeAudioProcessor (std::optional<juce::Point<int>> editorSize, bool resizableEditor = false)
        : size (editorSize)
        , resizable (resizableEditor)
    {
    }

    const juce::String getName() const override { return "Fake Aligner"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return size.has_value(); }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorEditor* createEditor() override
    {
        if (! size)
            return nullptr;

        struct Editor final : public juce::AudioProcessorEditor
        {
            Editor (juce::AudioProcessor& p, juce::Point<int> s, bool canResize)
                : juce::AudioProcessorEditor (p)
            {
                setResizable (canResize, false);
                // JUCE expects an editor to have its size by the end of its constructor.
                setSize (s.x, s.y);
            }
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
        };
        // The caller owns the editor and must delete it before this processor, which the editor
        // refers to.
        return new Editor (*this, *size, resizable);
    }

private:
    std::optional<juce::Point<int>> size;
    bool resizable;
};
} // namespace orvtest
