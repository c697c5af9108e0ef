#pragma once

#include "ui/BuildSettings.h"
#include "ui/widgets/Badge.h"
#include "ui/widgets/DesktopLink.h"
#include "ui/widgets/PageScaffold.h"
#include "ui/widgets/PanelFrame.h"

namespace orvantide::ui
{
/** The product's name, version and release kind, its copyright and licence, its website and
    support address, and the notices of the software it is built with. Its links act by
    themselves; without a website address there is no website row. [message thread] */
class AboutPage final : public PageScaffold
{
public:
    explicit AboutPage (const LinkAddresses& addresses = LinkAddresses::ofThisBuild());

    void refreshAppearance();

    /** The file "View notices" opens: "THIRD-PARTY-NOTICES.txt" beside the program. */
    static juce::File noticesFile();

    juce::Label& getProductLabel() { return productLabel; }
    juce::Label& getVersionLabel() { return versionLabel; }
    juce::Label& getLicenceLabel() { return licenceLabel; }
    Badge& getReleaseBadge() { return releaseBadge; }
    juce::Label& getRowLabel (int row) { return rowLabels[row]; }
    DesktopLink& getWebsiteLink() { return websiteLink; }
    DesktopLink& getSupportLink() { return supportLink; }
    DesktopLink& getNoticesLink() { return noticesLink; }
    juce::Label& getReplyTimeLabel() { return replyTimeLabel; }
    PanelFrame& getIdentityFrame() { return identityFrame; }
    PanelFrame& getLinksFrame() { return linksFrame; }

protected:
    int layoutContent (juce::Rectangle<int> area, bool apply) override;

private:
    PanelFrame identityFrame, linksFrame;
    juce::Label productLabel, versionLabel, licenceLabel;
    Badge releaseBadge;
    juce::Label rowLabels[4];
    DesktopLink websiteLink, supportLink, noticesLink;
    juce::Label replyTimeLabel;
    /** Website, Support, Replies, Third-party software: the website row only when the build
        has a website address. */
    bool rowShown[4] = { true, true, true, true };
};
} // namespace orvantide::ui
