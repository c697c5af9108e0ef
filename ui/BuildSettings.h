#pragma once

namespace ui
{
    /** The maker's help page, opened from the About window and the main view. A build setting:
        the maker puts the real address here. */
    inline constexpr const char* helpPageAddress = "https://orvantide.invalid/help";

    /** The maker's update manifest address (its path is "/updates/manifest.json"). A build setting. */
    inline constexpr const char* updateManifestAddress = "https://orvantide.invalid/updates/manifest.json";
}
