#pragma once

#include "plugins/DiscoveryCache.h"
#include "plugins/IPluginDiscovery.h"
#include "plugins/IntegrationSettings.h"
#include "plugins/ModuleInspector.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvantide::plugins
{
/** Plug-in discovery: finds the supported editors and aligners installed on this computer,
    grades them against the catalog, remembers them in "discovery-cache.json" so that the next
    start loads nothing when nothing changed, and keeps the user's integration settings
    ("integration-settings.json"). The main window owns one and runs it on its "VST3 scan"
    thread; every other operation may come from any thread.

    Every plug-in is loaded in a child process (the probe program, through the inspector), and
    the service's lock is never held while one is: readers never wait on a plug-in. A plug-in
    whose inspection crashed, hung or was cut short by the end of this process is listed in the
    inspection marker "RecentlyCrashedPluginsList" and is not loaded again until a forced run;
    the marker also keeps how its probe ended, so that the runs after name that cause, and a
    candidate without one is the one this process was inspecting when it ended. The marker
    blocks that candidate only: its failure is kept in the cache like any record, so the next
    starts are served from the cache while nothing changed on disk. */
class PluginDiscovery final : public IPluginDiscovery
{
public:
    struct Options
    {
        juce::File dataFolder;                                           // the folder of the discovery files
        std::vector<juce::File> vst3Folders;                             // empty: standardVst3Folders()
        std::shared_ptr<orvantide::plugins::IModuleInspector> inspector; // null: the probe program
    };

    /** The data folder stays unset until setDataFolder; the standard folders; the probe program
        at probeExecutable(). */
    PluginDiscovery();
    explicit PluginDiscovery (Options options);
    ~PluginDiscovery() override;

    /** Sets the folder of the discovery files; before the first run or settings operation. */
    void setDataFolder (const juce::File& folder);

    /** One discovery run on the calling thread ("VST3 scan"); force bypasses the cache and the
        marker's block and clears the marker's entries of the candidates it inspected. */
    void run (bool force);

    // Read operations: any thread, each under the lock for its own duration.
    std::vector<IntegrationRecord> discoveredIntegrations() const override;
    std::vector<IntegrationRecord> integrationStatuses() const override;
    juce::String productDefault (std::uint8_t product) const override;
    std::uint64_t generation() const override;
    std::uint8_t runState() const override;
    bool usedCache() const override;
    juce::String lastRunMessage() const override;
    juce::String editQualificationSelection() const;
    juce::File discoveryCacheFile() const;
    juce::File dataFolder() const;

    // Settings: any thread; a failed operation fills errorOut with a user text.
    bool loadIntegrationSettings();
    bool writeIntegrationSettings();
    bool setProductDefault (std::uint8_t product,
                            const juce::String& integrationId,
                            juce::String& errorOut) override;
    bool setEditQualificationSelection (const juce::String& integrationId, juce::String& errorOut) override;
    bool setDefaultEditor (const juce::String& integrationId, juce::String& errorOut) override;
    bool useAutomaticLocation (const juce::String& integrationId, juce::String& errorOut) override;
    bool addAlignerByHand (const juce::String& pluginPath, juce::String& errorOut) override;

    /** Checks a bundle the user chose and stores it as the custom location of a catalog
        integration; the plug-in is loaded in a child process, without the lock. ["VST3 scan"] */
    bool setIntegrationLocation (const juce::String& integrationId,
                                 const juce::String& path,
                                 juce::String& errorOut);

    /** The custom location of an integration, empty when none. */
    juce::String customLocation (const juce::String& integrationId) const;

    /** The VST3 folders of this platform: on Windows the common-files VST3 folders of both
        program-files folders and "VST3" in the all-users application data; on Linux ~/.vst3,
        /usr/lib/vst3 and /usr/local/lib/vst3. */
    static std::vector<juce::File> standardVst3Folders();

    /** The folders this service searches. */
    std::vector<juce::File> vst3Folders() const;

    /** The marker file's name in the data folder. */
    static constexpr const char* markerFileName = "RecentlyCrashedPluginsList";

private:
    struct Candidate
    {
        const orvantide::discovery::CatalogEntry* row = nullptr;
        juce::String path;
        std::uint8_t source = IntegrationSource::automatic;
        juce::String realPath; // every link resolved; empty when nothing is at the path
    };

    /** A line of the inspection marker: the candidate's path, and how its probe ended when it
        crashed or hung; without one, the inspection was under way when this process ended. */
    struct MarkerEntry
    {
        juce::String path;
        std::optional<InspectionEnd> probeEnd;
    };

    static MarkerEntry markerEntryOf (const juce::String& line);
    static juce::String markerLineOf (const MarkerEntry& entry);

    /** The marked candidates of a run, by path. */
    using MarkedCandidates = std::map<juce::String, std::optional<InspectionEnd>>;

    struct RunResult
    {
        std::vector<IntegrationRecord> records;
        bool usedCache = false;
        std::uint8_t runState = DiscoveryRunState::finished;
    };

    void publishResults (RunResult result);
    std::vector<Candidate>
    discoveryCandidates (const std::map<juce::String, juce::String>& customLocations) const;
    bool tryCache (const std::vector<Candidate>& candidates, const MarkedCandidates& marked);
    void inspectCandidate (const Candidate& candidate,
                           bool force,
                           const MarkedCandidates& marked,
                           std::vector<IntegrationRecord>& records,
                           std::vector<orvantide::plugins::DiscoveryCacheEntry>& cacheEntries,
                           bool& cacheable);
    bool readDiscoveryCache (std::vector<orvantide::plugins::DiscoveryCacheEntry>& entries) const;
    bool writeDiscoveryCache (const std::vector<orvantide::plugins::DiscoveryCacheEntry>& entries) const;
    bool loadSettingsLocked() const;
    bool writeSettingsLocked() const;
    const IntegrationRecord* publishedRecordLocked (const juce::String& integrationId,
                                                    std::initializer_list<IntegrationState> states,
                                                    bool requirePath) const;

    // The inspection marker: one entry a line, the path alone while it is inspected, the path,
    // a tab and the probe's end once that crashed or hung. Used by the scan thread only.
    juce::File markerFile() const;
    std::vector<MarkerEntry> readMarker() const;
    void writeMarker (const std::vector<MarkerEntry>& entries) const;
    /** Puts the path in the marker, replacing an entry it had: under way, or with its probe's end. */
    void addToMarker (const juce::String& path, std::optional<InspectionEnd> probeEnd = std::nullopt) const;
    void removeFromMarker (const juce::String& path) const;
    /** Keeps the path in the marker when its probe crashed or hung, else takes it out. */
    void settleMarker (const juce::String& path, InspectionEnd end) const;

    mutable juce::CriticalSection lock;
    juce::File folder;
    std::vector<juce::File> searchFolders;
    std::shared_ptr<orvantide::plugins::IModuleInspector> inspector;

    std::vector<IntegrationRecord> published;
    bool cacheWasUsed = false;
    std::uint8_t currentRunState = DiscoveryRunState::none;
    std::uint64_t runsStarted = 0;
    juce::String runMessage;

    // Read lazily by the first operation that needs them, hence mutable.
    mutable bool settingsLoaded = false;
    mutable orvantide::plugins::IntegrationSettings settings;
};
} // namespace orvantide::plugins
