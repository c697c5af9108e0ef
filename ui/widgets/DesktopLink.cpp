/*
 * Hands a clicked link's address to the desktop's opener; an address that is not well formed does
 * nothing.
 */
#include "ui/widgets/DesktopLink.h"

#include "platform/DesktopOpen.h"

namespace orvantide::ui
{
void DesktopLink::clicked()
{
    const auto& address = getURL();
    if (address.isWellFormed())
        platform::openWithDesktop (address.toString (true).toStdString());
}
} // namespace orvantide::ui
