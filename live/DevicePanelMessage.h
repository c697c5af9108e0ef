#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvantide::live
{
/** The one-datagram messages that ask the Max for Live device in Live to open one of its
    panels: the OSC message "/align-panel" with one string argument, the panel name. */

/** The OSC 1.0 bytes of the message for a panel name ("open" or "open-edit"): the address,
    the type tags ",s" and the name, each with a zero byte and padded to 4 bytes. */
std::vector<std::uint8_t> buildAlignPanelMessage (const std::string& panelName);

/** Asks the device to open its TELVA panel: "open" to 127.0.0.1 and the device's port, from a
    fresh unbound socket closed right after the send. A message nobody receives is lost
    silently. [any thread] */
void openAlignPanel (int devicePort = 47152);

/** Asks the device to open its KIVO panel: "open-edit", as openAlignPanel. [any thread] */
void openEditPanel (int devicePort = 47152);
} // namespace orvantide::live
