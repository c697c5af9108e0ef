#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test executable initialises JUCE once, on the thread that runs the tests, which thereby
// becomes the message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
