#pragma once

#include "ui/IntegrationSnapshot.h"

namespace orvtest
{
/** A snapshot in which everything is set up: Live connected, both plug-ins supported, the
    KIVO Bridge installed and on a track, setup recorded as done. Tests change one thing. */
inline orvantide::ui::IntegrationSnapshot readySnapshot()
{
    orvantide::ui::IntegrationSnapshot s;
    s.deviceConnected = true;
    s.liveOpen = true;
    s.alignSupported = true;
    s.alignPluginName = "VocAlign Pro";
    s.editSupported = true;
    s.editPluginName = "Melodyne";
    s.bridgeInstalled = true;
    s.bridgeFileFound = true;
    s.bridgeOnTrack = true;
    s.liveVersion = "12.3.1";
    s.setupDone = true;
    return s;
}
} // namespace orvtest
