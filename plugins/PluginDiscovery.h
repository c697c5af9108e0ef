#pragma once

#include "plugins/IPluginDiscovery.h"

/** Plug-in discovery: finds the supported editors and aligners installed on this computer. The
    main window owns one; nothing runs until its "VST3 scan" thread runs a discovery. This
    outline finds nothing yet: it has published no records, runs no search and keeps no
    settings. */
class PluginDiscovery final : public IPluginDiscovery
{
public:
    PluginDiscovery();
    ~PluginDiscovery() override;

    std::vector<IntegrationRecord> discoveredIntegrations() const override;
    std::vector<IntegrationRecord> integrationStatuses() const override;
    juce::String productDefault (std::uint8_t product) const override;
    std::uint64_t generation() const override;
    std::uint8_t runState() const override;
    juce::String lastRunMessage() const override;
    bool setEditQualificationSelection (const juce::String& integrationId, juce::String& errorOut) override;
    bool addAlignerByHand (const juce::String& pluginPath, juce::String& errorOut) override;
};
