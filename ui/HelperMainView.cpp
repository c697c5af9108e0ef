#include "ui/HelperMainView.h"

#include "ui/look/ThemeState.h"

namespace ui
{
    namespace
    {
        juce::String pageName (int page)
        {
            switch (page)
            {
                case overview:
                    return "Overview";
                case alignActivity:
                    return "TELVA";
                case editActivity:
                    return "KIVO";
                case plugins:
                    return "Plug-Ins";
                case defaultPlugins:
                    return "Default Plug-Ins";
                case updates:
                    return "Updates";
                case troubleshooting:
                    return "Troubleshooting";
                case about:
                    return "About";
                default:
                    return {};
            }
        }
    }

    HelperMainView::HelperMainView()
    {
        title.setText ("Orvantide", juce::dontSendNotification);
        title.setFont (juce::Font (17.0f, juce::Font::bold));
        addAndMakeVisible (title);
        addAndMakeVisible (pageLabel);

        technicalDetails.setMultiLine (true, true);
        technicalDetails.setReadOnly (true);
        technicalDetails.setCaretVisible (false);
        technicalDetails.setScrollbarsShown (true);
        addAndMakeVisible (technicalDetails);

        setWantsKeyboardFocus (true);
        showPage (overview);
        setSize (980, 700);
    }

    HelperMainView::~HelperMainView() = default;

    void HelperMainView::setNameTooltipsEnabled (bool enabled)
    {
        if (! enabled)
            nameTooltips.reset();
        else if (nameTooltips == nullptr)
            nameTooltips = std::make_unique<juce::TooltipWindow> (this, 600);
    }

    void HelperMainView::setTechnicalDetails (const juce::String& text)
    {
        technicalDetails.setText (text, false);
    }

    void HelperMainView::showPage (int page)
    {
        const bool toTroubleshooting = page == troubleshooting && currentPage != troubleshooting;
        currentPage = page;
        pageLabel.setText (pageName (page), juce::dontSendNotification);
        technicalDetails.setVisible (page == troubleshooting);
        resized();
        repaint();

        if (toTroubleshooting && onTroubleshootingShown)
            onTroubleshootingShown();
    }

    void HelperMainView::paint (juce::Graphics& g)
    {
        g.fillAll (currentPalette().windowBackground);
        g.setColour (currentPalette().sidebarBackground);
        g.fillRect (getLocalBounds().removeFromLeft (220));
    }

    void HelperMainView::resized()
    {
        auto area = getLocalBounds();
        auto column = area.removeFromLeft (220).reduced (20, 20);
        title.setBounds (column.removeFromTop (24));
        auto page = area.withTrimmedLeft (1).reduced (24);
        pageLabel.setBounds (page.removeFromTop (28));
        technicalDetails.setBounds (page.withTrimmedTop (8));
    }

    bool HelperMainView::keyPressed (const juce::KeyPress& key)
    {
        if (key == juce::KeyPress ('d', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0))
        {
            if (onShowTroubleshootingLog)
                onShowTroubleshootingLog();
            showPage (troubleshooting);
            return true;
        }
        return false;
    }
}
