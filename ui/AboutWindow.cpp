/*
 * Builds a small window of fixed size around a single component that holds the icon, the texts and
 * the links. That component sets up its children first and sizes itself last, which lays them out;
 * the window then takes its size from it and centres itself. The constructor does not show the
 * window, and closing hides it, so the owner decides with setVisible when it is on screen.
 */
#include "ui/AboutWindow.h"

#include "shared/ProductVersion.h"
#include "ui/BuildSettings.h"
#include "ui/ProgramArt.h"
#include "ui/look/Palette.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"
#include "ui/widgets/DesktopLink.h"

namespace orvantide::ui
{
namespace
{
    // The addresses are read only during construction. Label and link colours are fixed there too,
    // while the background and border are looked up at each paint.
    struct Content final : public juce::Component
    {
        explicit Content (const LinkAddresses& addresses)
        {
            icon.setImage (ProgramArt::makeIconImage(), juce::RectanglePlacement::centred);
            icon.setInterceptsMouseClicks (false, false);
            addAndMakeVisible (icon);
            nameLabel.setText ("Orvantide", juce::dontSendNotification);
            nameLabel.setFont (uiHeadingFont());
            nameLabel.setColour (juce::Label::textColourId, paletteOf (*this).textPrimary);
            versionLabel.setText (juce::String ("Version ") + orvantide::shared::productVersion,
                                  juce::dontSendNotification);
            versionLabel.setFont (uiLabelFont());
            versionLabel.setColour (juce::Label::textColourId, paletteOf (*this).textSecondary);
            licenceLabel.setText (licenceLine, juce::dontSendNotification);
            copyrightLabel.setText (copyrightLine, juce::dontSendNotification);
            for (auto* label : { &licenceLabel, &copyrightLabel })
            {
                label->setFont (uiBodyFont());
                label->setColour (juce::Label::textColourId, paletteOf (*this).textSecondary);
            }
            // Without the label's inner margin the texts start right at the left edge of their
            // bounds, and the whole height is free for the line.
            for (auto* label : { &nameLabel, &versionLabel, &licenceLabel, &copyrightLabel })
                label->setBorderSize ({});

            helpLink.setButtonText ("Help and troubleshooting");
            helpLink.setURL (juce::URL (addresses.help));
            supportLink.setButtonText (addresses.support);
            supportLink.setURL (juce::URL ("mailto:" + addresses.support));
            for (auto* link : { &helpLink, &supportLink })
            {
                link->setFont (underlinedFont (uiLabelFont()), false, juce::Justification::centredLeft);
                link->setColour (juce::HyperlinkButton::textColourId, paletteOf (*this).textLink);
            }
            for (auto* child : std::initializer_list<juce::Component*>{
                     &nameLabel, &versionLabel, &licenceLabel, &copyrightLabel, &helpLink, &supportLink })
                addAndMakeVisible (child);
            // Has to follow the loop above, which makes every child visible, and precede setSize,
            // because resized() checks this visibility to place the support link.
            helpLink.setVisible (addresses.help.isNotEmpty());
            // Runs resized() at once, so it stays last, when texts, fonts and visibility are
            // settled.
            setSize (460, 230);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (paletteOf (*this).windowBackground);
            g.setColour (paletteOf (*this).border);
            g.drawRect (getLocalBounds());
        }

        void resized() override
        {
            // At 460 by 230 this leaves 428 by 198. The icon is centred in a column 104 wide on
            // the left, and the 116 trimmed below is that column plus a gap of 12, so the texts
            // start at x = 132.
            auto inner = getLocalBounds().reduced (16);
            const auto column = inner.withWidth (juce::jmin (inner.getWidth(), 104));
            icon.setBounds (column.withSizeKeepingCentre (juce::jmin (88, column.getWidth()),
                                                          juce::jmin (88, column.getHeight())));
            copyrightLabel.setBounds (inner.removeFromBottom (20).withTrimmedLeft (116));
            licenceLabel.setBounds (inner.removeFromBottom (20).withTrimmedLeft (116));
            auto text = inner.withTrimmedLeft (116);
            nameLabel.setBounds (text.removeFromTop (28));
            versionLabel.setBounds (text.removeFromTop (24));
            text.removeFromTop (8);
            // A hidden help link takes no height, so the support link moves up from y = 100 to y =
            // 76.
            if (helpLink.isVisible())
                helpLink.setBounds (text.removeFromTop (24));
            supportLink.setBounds (text.removeFromTop (24));
        }

        juce::ImageComponent icon;
        juce::Label nameLabel, versionLabel, licenceLabel, copyrightLabel;
        DesktopLink helpLink, supportLink;
    };
} // namespace

// The base class needs its background colour before this window exists as a component, so the
// palette comes from the default look and feel.
AboutWindow::AboutWindow (const LinkAddresses& addresses)
    : juce::DocumentWindow ("Orvantide",
                            paletteOf (juce::LookAndFeel::getDefaultLookAndFeel()).windowBackground,
                            juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    // The window owns the content and deletes it. The true makes the window fit the content's
    // size, so this must come before centreWithSize, which reads that width and height.
    setContentOwned (new Content (addresses), true);
    centreWithSize (getWidth(), getHeight());
}

AboutWindow::~AboutWindow() = default;

// The content stays alive while hidden, so showing the window again needs no rebuilding.
void AboutWindow::closeButtonPressed() { setVisible (false); }
} // namespace orvantide::ui
