#include "panel/PanelHost.h"

namespace orvantide::panel
{
    PanelHost::PanelHost() = default;
    PanelHost::~PanelHost() = default;
}
