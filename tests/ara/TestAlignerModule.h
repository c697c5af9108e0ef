#pragma once

#include "tests/fixtures/TestAraAlignerControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace orvtest
{
/** The test aligner's bundle in the build tree. */
juce::File testAlignerBundle();

/** The test aligner as the framework's VST3 format describes it after a scan. */
juce::PluginDescription testAlignerDescription();

/** The test aligner's module, loaded for the process, and its control. */
ITestAraAlignerControl& testAlignerControl();

/** All the breaches the test aligner noticed, one per line. */
std::string testAlignerFailures();
} // namespace orvtest
