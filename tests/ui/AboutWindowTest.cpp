#include "ui/AboutWindow.h"
#include "ui/BuildSettings.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray textsUnder (juce::Component& root)
{
    juce::StringArray texts;
    for (auto* child : root.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
            texts.add (label->getText());
        else if (auto* button = dynamic_cast<juce::Button*> (child))
            texts.add (button->getButtonText());
        texts.addArray (textsUnder (*child));
    }
    return texts;
}
} // namespace

TEST (AboutWindow, NamesTheProgramItsVersionHelpSupportAndCopyrightAndCannotBeResized)
{
    ui::AboutWindow window;
    EXPECT_EQ (window.getName(), "Orvantide");
    EXPECT_FALSE (window.isResizable());
    ASSERT_NE (window.getContentComponent(), nullptr);
    EXPECT_EQ (window.getContentComponent()->getWidth(), 460);
    EXPECT_EQ (window.getContentComponent()->getHeight(), 230);

    const auto texts = textsUnder (*window.getContentComponent());
    for (const auto& expected : { juce::String ("Orvantide"),
                                  juce::String ("Version 1.2.0"),
                                  juce::String ("Help and troubleshooting"),
                                  juce::String (ui::supportAddress),
                                  juce::String (ui::copyrightLine) })
        EXPECT_TRUE (texts.contains (expected)) << expected << " in " << texts.joinIntoString (" | ");
}
