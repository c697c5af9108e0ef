#pragma once

namespace orvantide::ui
{
/** The maker's help page, opened from the About window and the main view. A build setting:
    the maker puts the real address here. */
inline constexpr const char* helpPageAddress = "https://orvantide.invalid/help";

/** The maker's update manifest address (its path is "/updates/manifest.json"). A build setting. */
inline constexpr const char* updateManifestAddress = "https://orvantide.invalid/updates/manifest.json";
} // namespace orvantide::ui

namespace orvantide::ui
{
/** The maker's setup guide pages and the anchors of their sections that the setup checklist
    links to. Build settings, like the addresses above. */
inline constexpr const char* installGuideAddress = "https://orvantide.invalid/help/install/";
inline constexpr const char* troubleshootingGuideAddress = "https://orvantide.invalid/help/troubleshooting/";
inline constexpr const char* installGuideDeviceAnchor = "#2-add-the-device-to-your-master-track";
inline constexpr const char* installGuideRequirementsAnchor = "#what-you-need";
inline constexpr const char* installGuideBridgeAnchor = "#3-add-the-kivo-bridge-to-a-track";
inline constexpr const char* troubleshootingBridgeWindowAnchor = "#what-the-kivo-bridge-window-says";
} // namespace orvantide::ui

namespace orvantide::ui
{
/** The version the window shows and the update check compares against. */
inline constexpr const char* programVersion = "1.2.0";

/** The program's website and support address, shown on the About page. Build settings. */
inline constexpr const char* websiteAddress = "https://orvantide.invalid/";
inline constexpr const char* supportAddress = "support@orvantide.invalid";
} // namespace orvantide::ui

namespace orvantide::ui
{
/** The maker's copyright line on the About window. A build setting. */
inline constexpr const char* copyrightLine = "Copyright 2026 Orvantide. All rights reserved.";
} // namespace orvantide::ui
