/*
 * These in-memory fakes answer the discovery and editor search interfaces from public fields, and
 * a free function builds records to fill them with. A test sets the fields directly or through
 * finishRunWith, and the getters return copies, so a list already handed out doesn't follow later
 * changes. Some setters change that same state, others only log the id they were given, and two
 * flags make setters fail with a message. Nothing locks, so fields must not change while another
 * thread reads them.
 */
#pragma once

#include "plugins/IAraEditorSearch.h"
#include "plugins/IPluginDiscovery.h"

#include <map>

namespace orvtest
{
/** Discovery as a test plants it: the published records, the statuses, the saved defaults
    and the run's state. Records what it was asked to change. */
class FakePluginDiscovery final : public orvantide::plugins::IPluginDiscovery
{
public:
    std::vector<orvantide::plugins::IntegrationRecord> discovered;
    std::vector<orvantide::plugins::IntegrationRecord> statuses;
    std::map<std::uint8_t, juce::String> defaults;
    // Serves as generation(), and only finishRunWith raises it: assigning discovered directly
    // changes the records but leaves the generation as it was.
    std::uint64_t runs = 0;
    std::uint8_t state = orvantide::plugins::DiscoveryRunState::none;
    juce::String runMessage;
    bool servedFromCache = false;
    bool refuseSelection = false;
    // Holds the ids in call order, with repeats and refused attempts included.
    juce::StringArray selectionsSet;

    /** A finished run that published these records, with them as the statuses too. */
    void finishRunWith (std::vector<orvantide::plugins::IntegrationRecord> records)
    {
        // The copy must come before the move, since moving first would leave nothing dependable to
        // copy. runMessage and servedFromCache keep whatever the test set.
        discovered = records;
        statuses = std::move (records);
        ++runs;
        state = orvantide::plugins::DiscoveryRunState::finished;
    }

    std::vector<orvantide::plugins::IntegrationRecord> discoveredIntegrations() const override
    {
        return discovered;
    }
    std::vector<orvantide::plugins::IntegrationRecord> integrationStatuses() const override
    {
        return statuses;
    }

    juce::String productDefault (std::uint8_t product) const override
    {
        // find keeps this const and adds no entry. A product without an entry and one saved with
        // an empty id both read as an empty string.
        const auto found = defaults.find (product);
        return found != defaults.end() ? found->second : juce::String();
    }

    std::uint64_t generation() const override { return runs; }
    std::uint8_t runState() const override { return state; }
    bool usedCache() const override { return servedFromCache; }
    juce::String lastRunMessage() const override { return runMessage; }

    bool setEditQualificationSelection (const juce::String& integrationId, juce::String& errorOut) override
    {
        // Logged ahead of the refusal check, so a test can see that a selection was tried even
        // when it failed.
        selectionsSet.add (integrationId);

        if (refuseSelection)
        {
            errorOut = "The KIVO qualification selection could not be saved.";
            return false;
        }

        return true;
    }

    // Also makes setDefaultEditor fail, as that goes through setProductDefault. Selections have
    // their own flag, refuseSelection.
    bool refuseDefaults = false;
    juce::StringArray automaticLocations;

    bool setProductDefault (std::uint8_t product,
                            const juce::String& integrationId,
                            juce::String& errorOut) override
    {
        if (refuseDefaults)
        {
            errorOut = "The default could not be saved.";
            return false;
        }

        // Replaces an earlier default for the product. A refused call returns before this, so the
        // old default stays, and errorOut is written only on refusal.
        defaults[product] = integrationId;
        return true;
    }

    bool setDefaultEditor (const juce::String& integrationId, juce::String& errorOut) override
    {
        // The editor's default shares the map under key 1, so productDefault (1) reads it back.
        return setProductDefault (1, integrationId, errorOut);
    }

    bool useAutomaticLocation (const juce::String& integrationId, juce::String&) override
    {
        // Only the request is logged: discovered and statuses stay as planted.
        automaticLocations.add (integrationId);
        return true;
    }

    bool addAlignerByHand (const juce::String&, juce::String& errorOut) override
    {
        // Refuses whatever it is given, so only the failure path can be tested through this.
        errorOut = "That isn't an aligner.";
        return false;
    }
};

/** The editor search as a test plants it. */
class FakeAraEditorSearch final : public orvantide::plugins::IAraEditorSearch
{
public:
    std::vector<orvantide::plugins::AraEditorRecord> found;
    std::vector<orvantide::plugins::AraEditorRecord> aligners;

    std::vector<orvantide::plugins::AraEditorRecord> editors() const override { return found; }
    std::vector<orvantide::plugins::AraEditorRecord> alignerEntries() const override { return aligners; }

    std::optional<orvantide::plugins::AraEditorRecord> findEditor (const juce::String& id) const override
    {
        // The first match wins, and aligners is not searched, so an id planted only there gives
        // nullopt.
        for (const auto& editor : found)
            if (editor.id == id)
                return editor;

        return std::nullopt;
    }

    bool removeEditor (const juce::String& id) override
    {
        // The size tells whether anything went. With ids a, b, a, removing a takes both, 3 becomes
        // 1 and the result is true; removing c leaves 3 and gives false.
        const auto before = found.size();
        found.erase (std::remove_if (found.begin(),
                                     found.end(),
                                     [&id] (const orvantide::plugins::AraEditorRecord& e)
                                     { return e.id == id; }),
                     found.end());
        return found.size() != before;
    }
};

/** A record as discovery publishes it for an installed plug-in. */
inline orvantide::plugins::IntegrationRecord installedIntegration (const juce::String& integrationId,
                                                                   std::uint8_t product,
                                                                   orvantide::plugins::IntegrationState state,
                                                                   const juce::String& name,
                                                                   const juce::String& path = {})
{
    orvantide::plugins::IntegrationRecord record;
    record.integrationId = integrationId;
    record.product = product;
    record.state = state;
    record.name = name;
    // An empty path counts as none given: the name "Tuner" then gives "/plugins/Tuner.vst3".
    record.path = path.isNotEmpty() ? path : "/plugins/" + name + ".vst3";
    record.araCapable = true;
    record.description.version = "7.1.0";
    return record;
}
} // namespace orvtest
