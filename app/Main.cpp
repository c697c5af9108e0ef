#include <juce_gui_basics/juce_gui_basics.h>

class OrvantideApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Orvantide"; }
    const juce::String getApplicationVersion() override { return "1.2.0"; }
    bool moreThanOneInstanceAllowed() override { return false; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
};

START_JUCE_APPLICATION (OrvantideApplication)
