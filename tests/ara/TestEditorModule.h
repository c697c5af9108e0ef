#pragma once

#include "ara/port/AraFactory.h"
#include "tests/fixtures/TestAraEditorControl.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace orvtest
{
/** The test editor's bundle in the build tree. */
juce::File testEditorBundle();

/** The bundle of one of the probing fixtures. */
juce::File fixtureBundle (const juce::String& name);

/** The test editor's module, loaded for the process, and its control. */
ITestAraEditorControl& testEditorControl();

/** The test editor's ARA factory, reached through its module as the hosts reach it. */
orvantide::araport::AraFactoryWrapper testEditorFactory();

/** All the breaches the test editor noticed, one per line. */
std::string testEditorFailures();

/** Writes a WAV (32-bit float unless told) whose samples sample (channel, frame) gives. */
void writeFloatWav (const juce::File& file,
                    double sampleRate,
                    int channels,
                    int frames,
                    const std::function<float (int, int)>& sample,
                    int bitsPerSample = 32);

/** A distinct value for every channel and frame, exact in 32-bit float. */
inline float rampSample (int channel, int frame)
{
    return static_cast<float> ((frame % 1000) + 1) / 2048.0f * (channel == 0 ? 1.0f : -1.0f);
}
} // namespace orvtest
