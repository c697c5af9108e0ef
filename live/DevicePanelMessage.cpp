/*
 * Encodes a panel name as one OSC message and sends it once through a new loopback socket; a
 * socket that does not open means nothing is sent.
 */
#include "live/DevicePanelMessage.h"

#include "platform/LoopbackSocket.h"

namespace orvantide::live
{
namespace
{
    void appendOscString (std::vector<std::uint8_t>& bytes, const std::string& text)
    {
        bytes.insert (bytes.end(), text.begin(), text.end());
        bytes.push_back (0);

        // Padding counts the whole buffer, which works because each string starts on a multiple of
        // 4: "open" and its zero make 5 bytes, padded to 8.
        while (bytes.size() % 4 != 0)
            bytes.push_back (0);
    }

    void sendToDevice (const std::string& panelName, int devicePort)
    {
        const auto message = buildAlignPanelMessage (panelName);
        orvantide::platform::LoopbackUdpSocket socket;

        if (socket.openForSending())
            socket.sendTo (devicePort, message.data(), message.size());
    }
} // namespace

std::vector<std::uint8_t> buildAlignPanelMessage (const std::string& panelName)
{
    std::vector<std::uint8_t> bytes;
    appendOscString (bytes, "/align-panel");
    appendOscString (bytes, ",s");
    appendOscString (bytes, panelName);
    return bytes;
}

void openAlignPanel (int devicePort) { sendToDevice ("open", devicePort); }

void openEditPanel (int devicePort) { sendToDevice ("open-edit", devicePort); }
} // namespace orvantide::live
