#include "plugins/PluginDiscovery.h"

PluginDiscovery::PluginDiscovery() = default;
PluginDiscovery::~PluginDiscovery() = default;

std::vector<IntegrationRecord> PluginDiscovery::discoveredIntegrations() const { return {}; }

std::vector<IntegrationRecord> PluginDiscovery::integrationStatuses() const { return {}; }

juce::String PluginDiscovery::productDefault (std::uint8_t) const { return {}; }

std::uint64_t PluginDiscovery::generation() const { return 0; }

std::uint8_t PluginDiscovery::runState() const { return DiscoveryRunState::none; }

juce::String PluginDiscovery::lastRunMessage() const { return {}; }

bool PluginDiscovery::setEditQualificationSelection (const juce::String& integrationId,
                                                     juce::String& errorOut)
{
    if (integrationId.isEmpty())
        return true;

    errorOut = "Wait for plugin discovery to finish before choosing an KIVO editor.";
    return false;
}

bool PluginDiscovery::addAlignerByHand (const juce::String&, juce::String& errorOut)
{
    errorOut = "That isn't an aligner.";
    return false;
}
