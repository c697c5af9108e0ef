#pragma once

#include "plugins/IntegrationRecord.h"

#include <cstdint>
#include <vector>

namespace orvantide::plugins
{
/** The run states that IPluginDiscovery::runState reports. */
namespace DiscoveryRunState
{
    constexpr std::uint8_t none = 0; // no run yet
    constexpr std::uint8_t started = 1;
    constexpr std::uint8_t inspecting = 2; // candidates are being inspected
    constexpr std::uint8_t finished = 3;
    constexpr std::uint8_t stoppedEarly = 4;
    constexpr std::uint8_t stoppedForExit = 5; // the scan thread was asked to end

    inline bool isRunning (std::uint8_t state) { return state == started || state == inspecting; }
} // namespace DiscoveryRunState

/** What the main window reads of plug-in discovery, and the settings it asks discovery to change.
    Every call takes the service's own lock for its own duration and hands out copies, so it may
    be called from any thread. PluginDiscovery is the program's implementation; tests use a fake. */
class IPluginDiscovery
{
public:
    virtual ~IPluginDiscovery() = default;

    /** The records the last run published, in its order; empty before the first run. */
    virtual std::vector<IntegrationRecord> discoveredIntegrations() const = 0;

    /** One record or more per catalog integration of this platform (found, else a placeholder). */
    virtual std::vector<IntegrationRecord> integrationStatuses() const = 0;

    /** The saved default integration id of a product (0 TELVA, 1 KIVO); empty when none. */
    virtual juce::String productDefault (std::uint8_t product) const = 0;

    /** The number of runs started; rises at the start of every run. */
    virtual std::uint64_t generation() const = 0;

    /** A DiscoveryRunState value. */
    virtual std::uint8_t runState() const = 0;

    /** True when the last run that published was served from the discovery cache. */
    virtual bool usedCache() const = 0;

    /** The last run's message; empty when it had nothing to report. */
    virtual juce::String lastRunMessage() const = 0;

    /** Sets (or, with an empty id, clears) the saved KIVO qualification selection. */
    virtual bool setEditQualificationSelection (const juce::String& integrationId,
                                                juce::String& errorOut) = 0;

    /** Saves the default integration of a product (0 TELVA, 1 KIVO); false with a user text
        when the id is refused or the settings could not be written. */
    virtual bool
    setProductDefault (std::uint8_t product, const juce::String& integrationId, juce::String& errorOut) = 0;

    /** Saves an editor of the ARA editor search as the KIVO default. */
    virtual bool setDefaultEditor (const juce::String& integrationId, juce::String& errorOut) = 0;

    /** Forgets the custom location of an integration. */
    virtual bool useAutomaticLocation (const juce::String& integrationId, juce::String& errorOut) = 0;

    /** Adds an aligner plug-in chosen by hand. */
    virtual bool addAlignerByHand (const juce::String& pluginPath, juce::String& errorOut) = 0;
};
} // namespace orvantide::plugins
