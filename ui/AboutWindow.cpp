#include "ui/AboutWindow.h"

#include "shared/ProductVersion.h"
#include "ui/look/ThemeState.h"
#include "ui/BuildSettings.h"

namespace ui
{
    namespace
    {
        struct Content final : public juce::Component
        {
            Content()
            {
                nameLabel.setText ("Orvantide", juce::dontSendNotification);
                nameLabel.setFont (juce::Font (17.0f, juce::Font::bold));
                versionLabel.setText (juce::String ("Version ") + orvantide::shared::productVersion, juce::dontSendNotification);
                versionLabel.setColour (juce::Label::textColourId, currentPalette().textSecondary);
                helpLink.setButtonText ("Help and troubleshooting");
                helpLink.setURL (juce::URL (helpPageAddress));
                helpLink.setJustificationType (juce::Justification::centredLeft);
                for (auto* child : std::initializer_list<juce::Component*> { &nameLabel, &versionLabel, &helpLink })
                    addAndMakeVisible (child);
                setSize (460, 230);
            }

            void paint (juce::Graphics& g) override
            {
                g.fillAll (currentPalette().windowBackground);
                g.setColour (currentPalette().border);
                g.drawRect (getLocalBounds());
            }

            void resized() override
            {
                auto text = getLocalBounds().reduced (16).withTrimmedLeft (116);
                nameLabel.setBounds (text.removeFromTop (28));
                versionLabel.setBounds (text.removeFromTop (24));
                text.removeFromTop (8);
                helpLink.setBounds (text.removeFromTop (24));
            }

            juce::Label nameLabel, versionLabel;
            juce::HyperlinkButton helpLink;
        };
    }

    AboutWindow::AboutWindow()
        : juce::DocumentWindow ("Orvantide", currentPalette().windowBackground, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setResizable (false, false);
        setContentOwned (new Content(), true);
        centreWithSize (getWidth(), getHeight());
    }

    AboutWindow::~AboutWindow() = default;

    void AboutWindow::closeButtonPressed() { setVisible (false); }
}
