#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test executable initialises JUCE once, on the thread that runs the tests, which thereby
// becomes the message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Windows on a bare X server (Xvfb, no window manager) draw harmless X errors, which Xlib's
    // default handler turns into an exit. JUCE installs its own quiet handlers for a standalone
    // program only, so the tests run as one (no application object is ever made from this).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
