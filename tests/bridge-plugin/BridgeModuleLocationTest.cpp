// Where the Bridge's module lies: inside the per-user plug-in folder or elsewhere.
#include "bridge-plugin/BridgeModuleLocation.h"

#include <gtest/gtest.h>

using orvantide::bridge::BridgeModuleLocation;

// Windows and other systems each define the same four names, so the checks after the #endif serve
// both; the check on letter case exists for Windows alone.
TEST (BridgeModuleLocation, AModuleCountsAsTheUsersOwnCopyOnlyInsideTheUserPluginFolder)
{
#ifdef _WIN32
    const std::string folder = R"(C:\Users\someone\AppData\Local\Programs\Common\VST3)";
    const std::string inside =
        folder + R"(\Orvantide KIVO Bridge.vst3\Contents\x86_64-win\Orvantide KIVO Bridge.vst3)";
    // Differs from the folder in letter case from the drive letter on, since Windows paths are
    // compared without regard to case.
    const std::string otherCase = R"(c:\users\SOMEONE\appdata\local\programs\common\vst3\Bridge.vst3)";
    const std::string elsewhere = R"(C:\Program Files\Common Files\VST3\Orvantide KIVO Bridge.vst3)";
    // Shares the folder's whole text as its beginning: "VST3-old" starts with "VST3". A match must
    // therefore end at a path separator, not merely at the folder's last character.
    const std::string sibling = R"(C:\Users\someone\AppData\Local\Programs\Common\VST3-old\Bridge.vst3)";
    EXPECT_TRUE (BridgeModuleLocation::isInsideFolder (otherCase, folder));
#else
    const std::string folder = "/home/someone/.vst3";
    const std::string inside =
        folder + "/Orvantide KIVO Bridge.vst3/Contents/x86_64-linux/Orvantide KIVO Bridge.so";
    const std::string elsewhere =
        "/usr/lib/vst3/Orvantide KIVO Bridge.vst3/Contents/x86_64-linux/Orvantide KIVO Bridge.so";
    const std::string sibling = "/home/someone/.vst3-old/Orvantide KIVO Bridge.so";
#endif

    EXPECT_TRUE (BridgeModuleLocation::isInsideFolder (inside, folder));
    EXPECT_FALSE (BridgeModuleLocation::isInsideFolder (elsewhere, folder));
    EXPECT_FALSE (BridgeModuleLocation::isInsideFolder (sibling, folder));
    // An empty folder contains nothing, although an empty string is a prefix of every path.
    EXPECT_FALSE (BridgeModuleLocation::isInsideFolder (inside, ""));
    EXPECT_FALSE (BridgeModuleLocation::isInsideFolder ("", folder));
    // A relative path has no known place, so it counts as outside.
    EXPECT_FALSE (BridgeModuleLocation::isInsideFolder ("relative/Bridge.so", folder));

    // Inside the test the module is the test program itself, which lies in the build tree.
    EXPECT_FALSE (BridgeModuleLocation::modulePath().empty());
    EXPECT_FALSE (BridgeModuleLocation::loadedFromUserFolder());
}
