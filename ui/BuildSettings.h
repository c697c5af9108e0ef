#pragma once

#include "shared/BuildAddresses.h"
#include "shared/ProductVersion.h"

#include <juce_core/juce_core.h>

namespace orvantide::ui
{
/** The maker's help page, opened from the About window and the panels. A build setting; empty
    when the build has none. */
inline constexpr const char* helpPageAddress = orvantide::shared::helpPageAddress;

/** The maker's update manifest address; empty when the build makes no update check. */
inline constexpr const char* updateManifestAddress = orvantide::shared::updateManifestAddress;
} // namespace orvantide::ui

namespace orvantide::ui
{
/** The maker's setup guide pages (build settings, each may be empty) and the anchors of their
    sections that the setup checklist links to. */
inline constexpr const char* installGuideAddress = orvantide::shared::installGuideAddress;
inline constexpr const char* troubleshootingGuideAddress = orvantide::shared::troubleshootingGuideAddress;
inline constexpr const char* installGuideDeviceAnchor = "#2-add-the-device-to-your-master-track";
inline constexpr const char* installGuideRequirementsAnchor = "#what-you-need";
inline constexpr const char* installGuideBridgeAnchor = "#3-add-the-kivo-bridge-to-a-track";
inline constexpr const char* troubleshootingBridgeWindowAnchor = "#what-the-kivo-bridge-window-says";
} // namespace orvantide::ui

namespace orvantide::ui
{
/** The version the window shows and the update check compares against. */
inline constexpr const char* programVersion = orvantide::shared::productVersion;

/** The program's website and support address, shown on the About page. Build settings; the
    website address may be empty. */
inline constexpr const char* websiteAddress = orvantide::shared::websiteAddress;
inline constexpr const char* supportAddress = orvantide::shared::supportAddress;
} // namespace orvantide::ui

namespace orvantide::ui
{
/** The maker's copyright line and the licence the program is under, on the About window and
    page. Build settings (cmake/OrvantideTargets.cmake). */
inline constexpr const char* copyrightLine = orvantide::shared::productCopyright;
inline constexpr const char* licenceLine = orvantide::shared::productLicence;
} // namespace orvantide::ui

namespace orvantide::ui
{
/** The addresses the windows link to. The windows take them from the build unless given
    others (the tests show both a build with addresses and one without). An empty address
    means no link or button that would lead there (the support address is never empty). */
struct LinkAddresses
{
    juce::String help, installGuide, troubleshootingGuide, website, support;

    static LinkAddresses ofThisBuild()
    {
        return {
            helpPageAddress, installGuideAddress, troubleshootingGuideAddress, websiteAddress, supportAddress
        };
    }
};
} // namespace orvantide::ui
