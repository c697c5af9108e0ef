#pragma once

#include "live/CommandResponse.h"
#include "plugins/IAraEditorSearch.h"
#include "plugins/IPluginDiscovery.h"
#include "ui/PluginSettingsModel.h"

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace orvantide::app
{
/** The integration ids the choices know by name. */
namespace integrationids
{
    inline constexpr const char* builtInEngine = "orvantide.engine.align";
    inline constexpr const char* vocAlignPro = "integration.synchroarts.vocalign-pro.vst3";
    inline constexpr const char* vocAlignStandard = "integration.synchroarts.vocalign-standard.vst3";
    inline constexpr const char* vocAlign7 = "integration.synchroarts.vocalign-7.vst3";
    inline constexpr const char* syncVx = "integration.waves.sync-vx.ara";
} // namespace integrationids

/** A TELVA aligner the program can drive: ARA, installed, one of the four known aligners, and
    supported, ready or of a version not yet tested. */
bool isUsableAligner (const plugins::IntegrationRecord& record);

/** A KIVO editor the program can open: ARA, and supported or ready. */
bool isUsableEditor (const plugins::IntegrationRecord& record);

/** The record is the built-in engine or one of the four known aligners. */
bool isKnownAlignerChoice (const std::optional<plugins::IntegrationRecord>& record);

/** The main window's decisions about which plug-in each product uses, and what it tells the
    pages and Live's side about them. Reads plug-in discovery and the ARA editor search through
    their interfaces; holds the pending choices of the user and of the Live Set under their own
    locks. [message thread] unless a method says otherwise. */
class IntegrationChoices
{
public:
    IntegrationChoices (plugins::IPluginDiscovery& discovery, plugins::IAraEditorSearch& editorSearch);

    /** Reads other sources from now on (the tests' fakes). */
    void useSources (plugins::IPluginDiscovery& discovery, plugins::IAraEditorSearch& editorSearch);

    plugins::IPluginDiscovery& discovery() const { return *discoverySource; }
    plugins::IAraEditorSearch& editorSearch() const { return *editorSearchSource; }

    /** The TELVA aligner for new work: the built-in engine when it is the saved default; else the
        saved default among the usable aligners; else VocAlign 7, Pro, then Standard; else the
        built-in engine once discovery has finished; else none. [any thread] */
    std::optional<plugins::IntegrationRecord> chosenAlignIntegration() const;

    /** The KIVO editor: the user's explicit qualification candidate, else the editor the Live Set
        asked for, else the saved default, else the first usable editor. [any thread] */
    std::optional<plugins::IntegrationRecord> chosenEditEditor() const;

    /** The discovered KIVO integrations, then the ARA editors of the editor search that are not
        already listed and are not aligners. [any thread] */
    std::vector<plugins::IntegrationRecord> editorIntegrations() const;

    /** What the model needs of the rest of the window. */
    struct WindowFacts
    {
        juce::int64 nowMs = 0;
        bool editBusy = false; // a KIVO state other than 0, or the edit engine is busy
        std::function<void (const juce::String&)> appendRuntimeLog;
    };

    /** The model of the Plug-Ins and Default Plug-Ins pages. Clears an explicit editor choice
        that is no longer offered once discovery has finished, and keeps the search summary. */
    ui::PluginSettingsModel buildModel (const WindowFacts& facts);

    /** Fills the reply's editor list and selected editor; the caller says whether the editor may
        be changed now. [any thread] */
    void writeEditorChoices (bridge::CommandResponse& response, bool editorChangeAllowed) const;

    //==============================================================================
    // Pending choices, each under its lock. [any thread]

    void setPendingExplicitEditor (const juce::String& integrationId);
    void setPendingRequestedEditor (const juce::String& integrationId);
    juce::String pendingExplicitEditor() const;
    juce::String pendingRequestedEditor() const;

    /** A custom location waiting for the next discovery run. */
    struct PendingPluginLocation
    {
        juce::String integrationId;
        juce::File path;
    };

    void setPendingPluginLocation (const juce::String& integrationId, const juce::File& path);
    bool hasPendingPluginLocation() const;

    /** The pending location, which is no longer pending afterwards; read by the "VST3 scan"
        thread at the start of a run. */
    std::optional<PendingPluginLocation> takePendingPluginLocation();

    //==============================================================================
    // Search state the window's search steps keep.

    /** The next finished run stores a fresh "Searched at" summary. */
    void requestRecount() { recountRequested = true; }

    /** Until when the plug-in search and the editor search count as running for the pages. */
    void setPluginSearchDeadline (juce::int64 untilMs) { pluginSearchDeadlineMs = untilMs; }
    void setEditorSearchDeadline (juce::int64 untilMs) { editorSearchDeadlineMs = untilMs; }
    void setEditorSearchState (bool searchRunning, bool addRunning, const juce::String& message);

    bool isEditorChangeBlocked() const { return editorChangeBlocked; }

private:
    void updateSearchSummary (juce::int64 nowMs);
    juce::String editDefaultFor (ui::PluginSettingsModel& model, const WindowFacts& facts);

    plugins::IPluginDiscovery* discoverySource;
    plugins::IAraEditorSearch* editorSearchSource;

    mutable juce::CriticalSection editorChoiceLock;
    juce::String explicitEditorId, requestedEditorId;

    mutable juce::CriticalSection pluginLocationLock;
    PendingPluginLocation pendingLocation;
    bool locationPending = false;

    juce::String searchSummary;
    juce::int64 lastFinishedMs = 0;
    std::uint64_t lastGenerationSeen = 0;
    std::atomic<bool> recountRequested{ true };
    juce::int64 pluginSearchDeadlineMs = 0, editorSearchDeadlineMs = 0;
    bool editorSearchRunning = false, editorAddRunning = false;
    juce::String editorSearchMessage;
    std::atomic<bool> editorChangeBlocked{ false };
};
} // namespace orvantide::app
