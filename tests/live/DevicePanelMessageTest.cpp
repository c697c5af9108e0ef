/*
 * Checks the messages that ask the device to open a panel, first as raw bytes from the builder,
 * then as the requests a simulated device takes in on its own port.
 */
#include "live/DevicePanelMessage.h"
#include "sim/SimScript.h"

#include <gtest/gtest.h>

using namespace orvantide::live;

using namespace std::chrono_literals;

TEST (DevicePanelMessage, TheBytesAreExactlyTheOscMessage)
{
    // OSC pads a string with NULs to a multiple of four, at least one: the 12-byte address takes
    // 16, ",s" takes 4 and "open" takes 8, so 28 bytes.
    const std::vector<std::uint8_t> open{ 0x2F, 0x61, 0x6C, 0x69, 0x67, 0x6E, 0x2D, 0x70, 0x61, 0x6E,
                                          0x65, 0x6C, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x73, 0x00, 0x00,
                                          0x6F, 0x70, 0x65, 0x6E, 0x00, 0x00, 0x00, 0x00 };
    EXPECT_EQ (buildAlignPanelMessage ("open"), open);

    // The first 20 bytes, address and type tag, are the same for both panels.
    auto openEdit = std::vector<std::uint8_t> (open.begin(), open.begin() + 20);
    for (const std::uint8_t b : { 0x6F, 0x70, 0x65, 0x6E, 0x2D, 0x65, 0x64, 0x69, 0x74, 0x00, 0x00, 0x00 })
        openEdit.push_back (b);
    EXPECT_EQ (buildAlignPanelMessage ("open-edit"), openEdit);
    EXPECT_EQ (openEdit.size(), 32u);
}

TEST (DevicePanelMessage, TheDeviceHearsWhichPanelToOpen)
{
    orvsim::SimDevice device (0);
    ASSERT_TRUE (device.isOpen());

    openAlignPanel (device.port());
    openEditPanel (device.port());
    ASSERT_TRUE (device.waitForPanelRequests (2, 2s));
    EXPECT_EQ (device.panelRequests(), (std::vector<std::string>{ "open", "open-edit" }));

    // Nobody listening: lost without a word.
    const int nobody = orvsim::findFreePort();
    openAlignPanel (nobody);
}
