#include "plugins/PluginDiscovery.h"

PluginDiscovery::PluginDiscovery() = default;
PluginDiscovery::~PluginDiscovery() = default;
