#pragma once

#include "plugins/IAraEditorSearch.h"
#include "plugins/ModuleInspector.h"

#include <functional>
#include <memory>

namespace orvantide::plugins
{
/** The search for ARA editors beside the catalogue's own: walks VST3 folders for bundles that
    discovery has not claimed, probes each in a child process (several at once), keeps the ones
    with an ARA main factory, puts aligners apart, remembers the plug-ins whose probe failed so
    that they are not probed again, and keeps it all in "ara-editors.json". The user can also add
    one bundle by hand.

    The lists have their own lock, held only for list and file work, never while a plug-in is
    probed or a folder walked. search and addEditorByHand run on the "VST3 scan" thread; the
    readers may be called from any thread. */
class AraEditorSearch final : public IAraEditorSearch
{
public:
    /** What one search did. */
    struct Outcome
    {
        int candidates = 0;                // bundles probed
        int editorsFound = 0;              // editors this search found (hand-added ones aside)
        std::vector<juce::String> skipped; // not probed: an earlier probe failed, or no probe program
        std::vector<juce::String> crashed; // their probe failed in this search
        juce::String error;                // "The list of ARA editors could not be saved." or empty
        juce::String notInspectedReason;   // why bundles were left unprobed, when they were
    };

    using Progress = std::function<void (int done, int total)>;

    AraEditorSearch();
    explicit AraEditorSearch (std::shared_ptr<orvantide::plugins::IModuleInspector> inspector);
    ~AraEditorSearch() override;

    /** Sets the folder of "ara-editors.json" and loads the lists from it. */
    void setDataFolder (const juce::File& folder);

    std::vector<AraEditorRecord> editors() const override;
    std::vector<AraEditorRecord> alignerEntries() const override;
    std::optional<AraEditorRecord> findEditor (const juce::String& id) const override;
    bool removeEditor (const juce::String& id) override;

    /** Full paths of plug-ins whose probe failed or crashed. */
    std::vector<juce::String> crashedPaths() const;

    /** Probes the bundles below the folders (four levels deep) that are not skipped, each once by
        its real path; a link leads the walk only to another place inside the same folder. A
        skipped path covers what is at its real path too. Progress is called from the probing
        threads. When the calling thread is asked to end meanwhile, the probes are stopped and
        the lists and their file stay as they were. ["VST3 scan"] */
    Outcome search (const std::vector<juce::File>& folders,
                    const std::vector<juce::String>& skipPaths,
                    const Progress& progress = {});

    /** Adds one bundle the user chose; false with a user text in message when it is no editor.
        ["VST3 scan"] */
    bool addEditorByHand (const juce::String& path, juce::String& message, AraEditorRecord* added = nullptr);

    /** What a bundle says of itself: its moduleinfo.json when it has one, else the probe
        program's answer; nothing, without a probe, when its moduleinfo.json is refused (not a
        plain file, too large, nested too deep). failed is set when the probe failed;
        notInspected when there is no probe program to ask (nothing is loaded into this
        process). */
    std::optional<ProbeResult>
    probeCandidate (const juce::String& path, bool* failed = nullptr, bool* notInspected = nullptr);

    /** A record whose name or ARA class names an aligner. */
    static bool isAlignerName (const juce::String& name, const juce::String& araClass);

    /** The record of a probed bundle: "ara." + vendor key + "." + name key as its id. */
    static AraEditorRecord makeRecord (const ProbeResult& result, const juce::String& path, bool manual);

private:
    bool saveLocked() const;
    juce::File fileLocked() const;

    mutable juce::CriticalSection lock;
    std::shared_ptr<orvantide::plugins::IModuleInspector> inspector;
    juce::File dataFolder;
    std::vector<AraEditorRecord> editorList;
    std::vector<AraEditorRecord> alignerList;
    std::vector<juce::String> crashed;
};
} // namespace orvantide::plugins
