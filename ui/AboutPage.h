#pragma once

#include "ui/widgets/Badge.h"
#include "ui/widgets/PageScaffold.h"
#include "ui/widgets/PanelFrame.h"

namespace orvantide::ui
{
/** The product's name, version and release kind, its website and support address, and the
    notices of the software it is built with. Its links act by themselves. [message thread] */
class AboutPage final : public PageScaffold
{
public:
    AboutPage();

    void refreshAppearance();

    juce::Label& getVersionLabel() { return versionLabel; }
    Badge& getReleaseBadge() { return releaseBadge; }

protected:
    int layoutContent (juce::Rectangle<int> area, bool apply) override;

private:
    PanelFrame identityFrame, linksFrame;
    juce::Label productLabel, versionLabel;
    Badge releaseBadge;
    juce::Label rowLabels[4];
    juce::HyperlinkButton websiteLink, supportLink, noticesLink;
    juce::Label replyTimeLabel;
};
} // namespace orvantide::ui
