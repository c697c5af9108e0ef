/*
 * Turns catalog rows and VST3 folders into candidate paths, has each readable one inspected
 * through the module inspector, and publishes the resulting records for readers on other threads.
 * A run first tries the cache file, which is used whole or not at all; otherwise it inspects
 * candidate by candidate, writes the cache and then publishes. One lock guards the settings, the
 * published records and the run state, and it is released while a plug-in is being loaded. The
 * marker file is written before a load and settled after it, so a later unforced run can skip a
 * path whose load crashed, hung or was cut off. Settings are read on first use, which is why the
 * methods that touch them call loadSettingsLocked() first.
 */
#include "plugins/PluginDiscovery.h"

#include "platform/RealPath.h"
#include "platform/Vst3ModuleConventions.h"
#include "plugins/DiscoveryJson.h"
#include "plugins/Qualification.h"
#include "plugins/Vst3Probe.h"
#include "shared/TestStopPoint.h"

#include <cstring>

namespace orvantide::plugins
{
using orvantide::discovery::CatalogEntry;
using orvantide::plugins::DiscoveryCacheEntry;
using orvantide::plugins::InspectionEnd;

namespace
{
    namespace catalog = orvantide::discovery;

    // Shown for a marked path with no recorded probe end: this program itself ended between
    // writing the marker and settling it.
    constexpr const char* interruptedText =
        "The previous discovery was interrupted while inspecting this candidate. Press Rescan to retry.";
    // Chosen when the inspection did not crash or hang and the list of types came back empty.
    constexpr const char* noDescriptionText =
        "The candidate was found but did not expose a readable VST3 description.";
    // Chosen when types were listed but none of them gave a record for the candidate's own catalog
    // row.
    constexpr const char* noIdentityText =
        "The candidate identity did not match an explicit P05 integration.";
    constexpr const char* otherIntegrationText =
        "The selected path does not contain the expected integration.";
    // The trailing space matters: the reason from validateAraFactory is appended directly.
    constexpr const char* factoryFailedText =
        "The exact product/version was found, but its expected ARA factory could not be validated. ";
    // For a path that exists while isMissing() still reports true, which is a bundle folder
    // without a module file.
    constexpr const char* notInstalledText =
        "The plug-in's folder is here without its code file, so it is not installed. Reinstall it to use it.";
    constexpr const char* notFoundText = "No matching plugin bundle was found at this location.";
    constexpr const char* notATargetText = "This integration is not an explicit P05 location target.";
    constexpr const char* defaultNotSavedText = "The default could not be saved.";

    // Compared with juce::String::length(), so it counts characters, not UTF-8 bytes.
    constexpr std::size_t maximumLocationLength = 2048;

    // A string_view need not end in a null character, so its size is passed on instead of relying
    // on a terminator.
    juce::String textOf (std::string_view view)
    {
        return juce::String::fromUTF8 (view.data(), static_cast<int> (view.size()));
    }

    bool hasVst3Extension (const juce::File& file)
    {
        return file.getFileExtension().equalsIgnoreCase (".vst3");
    }

    /** A path as the run compares it: the full path of an absolute path, else nothing. */
    juce::String fullPathOf (const juce::String& path)
    {
        // juce::File expects an absolute path, so a relative one is turned away before it is
        // built. Callers treat the empty result as no path: setIntegrationLocation() refuses it
        // and discoveryCandidates() adds nothing.
        return juce::File::isAbsolutePath (path) ? juce::File (path).getFullPathName() : juce::String();
    }

    // True for a path that does not exist, and for a folder where moduleFileForBundle() gives back
    // the folder itself instead of a file inside it. A plain file that exists is not missing.
    bool isMissing (const juce::String& path)
    {
        const juce::File file (path);

        if (! file.exists())
            return true;

        return file.isDirectory() && moduleFileForBundle (path) == path;
    }

    // Covers the two ends that are blamed on the plug-in. InspectionEnd::stopped is left out in
    // spite of the similar name: it means the program is quitting and tells nothing about the
    // plug-in.
    bool inspectionStopped (InspectionEnd end)
    {
        return end == InspectionEnd::crashed || end == InspectionEnd::timedOut;
    }

    /** Adds a record unless one of the same integration, path and version is already there. */
    void addUnique (std::vector<IntegrationRecord>& records, IntegrationRecord record)
    {
        // The first record wins. A bundle that lists two types of one integration with the same
        // version therefore gives one record, while two versions at one path give two.
        for (const auto& existing : records)
            if (existing.integrationId == record.integrationId && existing.path == record.path
                && existing.description.version == record.description.version)
                return;

        records.push_back (std::move (record));
    }

    // JUCE answers false on a thread that is not a juce::Thread, so a run started from such a
    // thread goes on to its end.
    bool threadAskedToEnd() { return juce::Thread::currentThreadShouldExit(); }

    // How a marker line tells how the candidate's probe ended, after the path and a tab.
    constexpr const char* crashedWord = "crashed";
    // Both words are stored in the marker file and matched again by markerEntryOf(). If one is
    // changed, lines written earlier are read as a path that includes the tab and the old word.
    constexpr const char* timedOutWord = "timed out";

    /** The failure of a candidate whose probe crashed or hung: in the run where it did, and in
        the runs after, which do not load it again. */
    juce::String stoppedProbeText (InspectionEnd end)
    {
        return orvantide::plugins::inspectionFailureText (end) + " Press Rescan to retry.";
    }
} // namespace

// Splits a marker line into path and probe end. For a 20-character path, a tab and "timed out",
// the line has 30 characters and 9 + 1 are dropped from the end, which leaves the path.
PluginDiscovery::MarkerEntry PluginDiscovery::markerEntryOf (const juce::String& line)
{
    for (const auto& [word, end] : { std::pair{ crashedWord, InspectionEnd::crashed },
                                     std::pair{ timedOutWord, InspectionEnd::timedOut } })
        if (line.endsWith (juce::String ("\t") + word))
            return { line.dropLastCharacters (static_cast<int> (std::strlen (word)) + 1).trim(), end };

    // No known word at the end: the inspection was under way when the line was written, and the
    // whole line is the path.
    return { line, std::nullopt };
}

// The inverse of markerEntryOf(). Any end other than timedOut is written as crashed, so callers
// must pass no end or one of those two; settleMarker() keeps to this.
juce::String PluginDiscovery::markerLineOf (const MarkerEntry& entry)
{
    if (! entry.probeEnd)
        return entry.path;

    return entry.path + "\t" + (*entry.probeEnd == InspectionEnd::timedOut ? timedOutWord : crashedWord);
}

PluginDiscovery::PluginDiscovery()
    : PluginDiscovery (Options{})
{
}

// An empty folder list means the standard folders, and a null inspector means the one that uses
// the probe program. Tests can therefore replace either without touching the other.
PluginDiscovery::PluginDiscovery (Options options)
    : folder (std::move (options.dataFolder))
    , searchFolders (options.vst3Folders.empty() ? standardVst3Folders() : std::move (options.vst3Folders))
    , inspector (options.inspector != nullptr ? std::move (options.inspector)
                                              : std::make_shared<orvantide::plugins::ProbeProgramInspector>())
{
}

PluginDiscovery::~PluginDiscovery() = default;

// Drops the settings in memory, so the next access reads them from the new folder. The published
// records and the run state stay as they are until another run replaces them.
void PluginDiscovery::setDataFolder (const juce::File& dataFolder)
{
    const juce::ScopedLock guard (lock);
    folder = dataFolder;
    settingsLoaded = false;
    settings = {};
}

juce::File PluginDiscovery::dataFolder() const
{
    const juce::ScopedLock guard (lock);
    return folder;
}

// Gives the path whether or not the file exists, and an empty File when no data folder is set.
juce::File PluginDiscovery::discoveryCacheFile() const
{
    const juce::ScopedLock guard (lock);
    return folder == juce::File() ? juce::File() : folder.getChildFile ("discovery-cache.json");
}

std::vector<juce::File> PluginDiscovery::standardVst3Folders()
{
#if JUCE_WINDOWS
    return {
        juce::File ("C:/Program Files/Common Files/VST3"),
        juce::File ("C:/Program Files (x86)/Common Files/VST3"),
        juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory).getChildFile ("VST3")
    };
#else
    std::vector<juce::File> folders;
    const auto perUser = juce::String::fromUTF8 (orvantide::platform::perUserVst3Folder().c_str());

    // The per-user folder may be unknown, and an empty or relative text must not become a search
    // folder. When present it comes first, so its bundles come before those of the system folders
    // in the candidates of a row.
    if (juce::File::isAbsolutePath (perUser))
        folders.emplace_back (perUser);

    folders.emplace_back ("/usr/lib/vst3");
    folders.emplace_back ("/usr/local/lib/vst3");
    return folders;
#endif
}

std::vector<juce::File> PluginDiscovery::vst3Folders() const { return searchFolders; }

//==============================================================================
// Read operations

std::vector<IntegrationRecord> PluginDiscovery::discoveredIntegrations() const
{
    // The list is copied under the lock, so the caller can go on using it while a run replaces the
    // published one.
    const juce::ScopedLock guard (lock);
    return published;
}

std::vector<IntegrationRecord> PluginDiscovery::integrationStatuses() const
{
    const juce::ScopedLock guard (lock);
    loadSettingsLocked();

    // The lookup reads the settings without locking, so it relies on the lock taken above and must
    // not be kept beyond this call.
    return buildIntegrationStatuses (published,
                                     [this] (const juce::String& id) -> std::optional<juce::String>
                                     {
                                         const auto found = settings.customLocations.find (id);

                                         if (found == settings.customLocations.end())
                                             return std::nullopt;

                                         return found->second;
                                     });
}

juce::String PluginDiscovery::productDefault (std::uint8_t product) const
{
    const juce::ScopedLock guard (lock);
    loadSettingsLocked();
    const auto found = settings.productDefaults.find (orvantide::plugins::productKey (product));
    return found != settings.productDefaults.end() ? found->second : juce::String();
}

juce::String PluginDiscovery::editQualificationSelection() const
{
    const juce::ScopedLock guard (lock);
    loadSettingsLocked();
    return settings.editQualificationSelection;
}

juce::String PluginDiscovery::customLocation (const juce::String& integrationId) const
{
    const juce::ScopedLock guard (lock);
    loadSettingsLocked();
    const auto found = settings.customLocations.find (integrationId);
    return found != settings.customLocations.end() ? found->second : juce::String();
}

// Counts runs as they start, not as they publish: a higher number means that a new run has begun,
// while the records may still be those of the run before.
std::uint64_t PluginDiscovery::generation() const
{
    const juce::ScopedLock guard (lock);
    return runsStarted;
}

std::uint8_t PluginDiscovery::runState() const
{
    const juce::ScopedLock guard (lock);
    return currentRunState;
}

bool PluginDiscovery::usedCache() const
{
    const juce::ScopedLock guard (lock);
    return cacheWasUsed;
}

juce::String PluginDiscovery::lastRunMessage() const
{
    const juce::ScopedLock guard (lock);
    return runMessage;
}

//==============================================================================
// Settings

bool PluginDiscovery::loadSettingsLocked() const
{
    // The caller must hold the lock. A later call returns true without reading again, even when
    // the first attempt failed and left default settings.
    if (settingsLoaded)
        return true;

    // Set before the file is read, so a missing or unreadable file is tried once and not at every
    // access, until setDataFolder() resets the flag.
    settingsLoaded = true;
    settings = {};

    if (folder == juce::File())
        return false;

    const auto text =
        orvantide::plugins::readSmallFile (folder.getChildFile ("integration-settings.json"), 65536);

    if (! text)
        return false;

    auto read = orvantide::plugins::parseIntegrationSettings (*text);

    if (! read)
        return false;

    // Assigned before the possible rewrite, because writeSettingsLocked() writes out this member.
    // When the parser asks for a rewrite, the result of that write becomes the result of the load.
    settings = std::move (read->settings);
    return ! read->rewrite || writeSettingsLocked();
}

// Writes the whole settings object, so the caller must hold the lock and have loaded the settings
// first; otherwise defaults would replace what the file holds. Without a data folder it fails, and
// the setters report that as not saved.
bool PluginDiscovery::writeSettingsLocked() const
{
    if (folder == juce::File())
        return false;

    return orvantide::plugins::replaceFileWithText (folder.getChildFile ("integration-settings.json"),
                                                    orvantide::plugins::formatIntegrationSettings (settings));
}

bool PluginDiscovery::loadIntegrationSettings()
{
    const juce::ScopedLock guard (lock);
    return loadSettingsLocked();
}

bool PluginDiscovery::writeIntegrationSettings()
{
    const juce::ScopedLock guard (lock);
    loadSettingsLocked();
    return writeSettingsLocked();
}

// Returns the first match or null. The pointer leads into the published list, which
// publishResults() replaces, so it is valid only while the caller holds the lock.
const IntegrationRecord*
PluginDiscovery::publishedRecordLocked (const juce::String& integrationId,
                                        std::initializer_list<IntegrationState> states,
                                        bool requirePath) const
{
    for (const auto& record : published)
        if (record.integrationId == integrationId && (! requirePath || record.path.isNotEmpty())
            && std::find (states.begin(), states.end(), record.state) != states.end())
            return &record;

    return nullptr;
}

bool PluginDiscovery::setProductDefault (std::uint8_t product,
                                         const juce::String& integrationId,
                                         juce::String& errorOut)
{
    const juce::ScopedLock guard (lock);
    loadSettingsLocked();
    errorOut.clear();
    const auto key = orvantide::plugins::productKey (product);

    // These two ids are accepted for the align product without a catalog row, a finished run or an
    // installed record.
    if (product == catalog::CatalogProduct::align
        && (integrationId == "orvantide.engine.align" || integrationId == "integration.waves.sync-vx.ara"))
    {
        settings.productDefaults[key] = integrationId;

        if (! writeSettingsLocked())
        {
            errorOut = defaultNotSavedText;
            return false;
        }

        return true;
    }

    // The id must exist in the catalog and belong to the same product: an align row cannot become
    // the edit default.
    const auto* row = catalog::findWindowsCatalogEntry (integrationId.toStdString());

    if (row == nullptr || row->product != product)
    {
        errorOut = "That integration is not a valid default for this product.";
        return false;
    }

    const bool edit = product == catalog::CatalogProduct::edit;

    // The records of the previous run stay published while a new one works, so the run state, not
    // the list, tells whether the choice can be checked against current results.
    if (currentRunState != DiscoveryRunState::finished)
    {
        errorOut = edit ? "Wait for plugin discovery to finish before choosing an KIVO default."
                        : "Wait for plugin discovery to finish before choosing an TELVA default.";
        return false;
    }

    bool usable =
        publishedRecordLocked (integrationId, { IntegrationState::supported, IntegrationState::ready }, false)
        != nullptr;

    // Products other than edit also accept an untested version, provided it can do ARA. For
    // example, an installed aligner in state unsupportedVersion with araCapable set passes here,
    // while an edit integration in the same state is refused.
    if (! edit && ! usable)
        for (const auto& record : published)
            usable = usable
                     || (record.integrationId == integrationId
                         && record.state == IntegrationState::unsupportedVersion && record.araCapable);

    if (! usable)
    {
        errorOut =
            edit ? "Only a qualified, ready KIVO integration can be a default."
                 : "Choose an installed VocAlign integration; untested versions remain marked as untested.";
        return false;
    }

    settings.productDefaults[key] = integrationId;

    // A chosen edit default ends the qualification selection, as in setDefaultEditor(), so both
    // changes go to the file in one write.
    if (edit)
        settings.editQualificationSelection.clear();

    if (! writeSettingsLocked())
    {
        errorOut = defaultNotSavedText;
        return false;
    }

    return true;
}

bool PluginDiscovery::setEditQualificationSelection (const juce::String& integrationId,
                                                     juce::String& errorOut)
{
    const juce::ScopedLock guard (lock);
    loadSettingsLocked();
    errorOut.clear();
    // Kept so that a failed write can put the old value back, which leaves memory and file in
    // agreement.
    const auto previous = settings.editQualificationSelection;

    // An empty id means clearing the selection. This needs no catalog row and no finished run.
    if (integrationId.isEmpty())
    {
        settings.editQualificationSelection.clear();

        if (! writeSettingsLocked())
        {
            settings.editQualificationSelection = previous;
            errorOut = "The KIVO qualification selection could not be cleared.";
            return false;
        }

        return true;
    }

    const auto* row = catalog::findWindowsCatalogEntry (integrationId.toStdString());

    if (row == nullptr || row->product != catalog::CatalogProduct::edit)
    {
        errorOut = "That integration is not an explicit KIVO qualification candidate.";
        return false;
    }

    if (currentRunState != DiscoveryRunState::finished)
    {
        errorOut = "Wait for plugin discovery to finish before choosing an KIVO editor.";
        return false;
    }

    // The opposite of the test for a default: supported and ready are not in this list, but a
    // candidate that failed to load is. The record must have a path, so a selection always had a
    // place on disk when it was made.
    if (publishedRecordLocked (integrationId,
                               { IntegrationState::detectedUnqualified,
                                 IntegrationState::experimental,
                                 IntegrationState::loadFailed },
                               true)
        == nullptr)
    {
        errorOut = "That KIVO qualification candidate is no longer available.";
        return false;
    }

    settings.editQualificationSelection = integrationId;

    if (! writeSettingsLocked())
    {
        settings.editQualificationSelection = previous;
        errorOut = "The KIVO qualification selection could not be saved.";
        return false;
    }

    return true;
}

// Checks the prefix of the id and nothing else: neither the catalog nor the run state is asked, so
// an editor outside the catalog can be stored as well.
bool PluginDiscovery::setDefaultEditor (const juce::String& integrationId, juce::String& errorOut)
{
    const juce::ScopedLock guard (lock);
    loadSettingsLocked();
    errorOut.clear();

    if (! integrationId.startsWith ("ara."))
    {
        errorOut = "That editor is not a valid default for KIVO.";
        return false;
    }

    settings.productDefaults["edit"] = integrationId;
    settings.editQualificationSelection.clear();

    if (! writeSettingsLocked())
    {
        errorOut = defaultNotSavedText;
        return false;
    }

    return true;
}

bool PluginDiscovery::useAutomaticLocation (const juce::String& integrationId, juce::String& errorOut)
{
    const juce::ScopedLock guard (lock);
    loadSettingsLocked();
    errorOut.clear();

    if (catalog::findWindowsCatalogEntry (integrationId.toStdString()) == nullptr)
    {
        errorOut = notATargetText;
        return false;
    }

    // Erasing an id without a custom location changes nothing and still succeeds. The standard
    // folders are searched for this integration from the next run on.
    settings.customLocations.erase (integrationId);

    if (! writeSettingsLocked())
    {
        errorOut = "Automatic location could not be saved.";
        return false;
    }

    return true;
}

bool PluginDiscovery::addAlignerByHand (const juce::String&, juce::String& errorOut)
{
    errorOut = "That isn't an aligner.";
    return false;
}

// Loads the chosen bundle and stores its path if one of its types is the wanted integration in a
// supported or ready state and, where the row asks for it, its ARA factory validates. The checks
// of the text come first, so an unusable path is refused before anything is loaded.
bool PluginDiscovery::setIntegrationLocation (const juce::String& integrationId,
                                              const juce::String& path,
                                              juce::String& errorOut)
{
    {
        // Held just for the load of the settings: keeping it would block every reader while the
        // child process works.
        const juce::ScopedLock guard (lock);
        loadSettingsLocked();
    }

    errorOut.clear();
    const auto* row = catalog::findWindowsCatalogEntry (integrationId.toStdString());

    if (row == nullptr || ! row->explicitTarget)
    {
        errorOut = notATargetText;
        return false;
    }

    const auto displayName = textOf (row->displayName);
    const auto fullPath = fullPathOf (path);

    if (fullPath.isEmpty() || ! juce::File (fullPath).exists() || ! hasVst3Extension (juce::File (fullPath)))
    {
        errorOut = "Choose the exact VST3 plug-in for " + displayName + ".";
        return false;
    }

    // Measures the path as the caller gave it, because that text is what gets stored, not the full
    // path. 2048 characters pass and 2049 are refused.
    if (path.length() > static_cast<int> (maximumLocationLength))
    {
        errorOut = "That plugin location is too long to store safely.";
        return false;
    }

    // The plug-in is loaded in a child process, so the lock is not held meanwhile; the marker
    // keeps the path when the child crashes or hangs, so the plug-in is remembered.
    addToMarker (fullPath);
    const auto listed = inspector->listTypes (fullPath);
    settleMarker (fullPath, listed.end);

    // nothingToRead goes on with an empty list and ends at the identity message below, since the
    // module did not crash the probe; the other failures have texts of their own.
    if (listed.end != InspectionEnd::answered && listed.end != InspectionEnd::nothingToRead)
    {
        errorOut = orvantide::plugins::inspectionFailureText (listed.end);
        return false;
    }

    // Remember why types were passed over, because a later type in the same bundle may still be
    // accepted and the message is chosen after the loop.
    bool versionUnqualified = false;
    bool otherIntegration = false;

    for (const auto& description : listed.types)
    {
        const auto verdict = qualifyDescription (description, fullPath);

        if (verdict.row == nullptr)
            continue;

        if (verdict.row->integrationId != row->integrationId)
        {
            otherIntegration = true;
            continue;
        }

        if (verdict.state == IntegrationState::unsupportedVersion)
        {
            versionUnqualified = true;
            continue;
        }

        if (verdict.state != IntegrationState::supported && verdict.state != IntegrationState::ready)
            continue;

        if (row->checkAraFactory)
        {
            juce::String reason;
            // Validating the factory loads the plug-in a second time, after settleMarker() has
            // already removed the path, so it has to be marked again.
            addToMarker (fullPath);
            const bool validated = validateAraFactory (inspector->araFactories(), description, *row, reason);
            // Removed for both outcomes, so a failed validation does not keep the path from
            // loading in later runs.
            removeFromMarker (fullPath);

            if (! validated)
            {
                errorOut = factoryFailedText + reason;
                // A later type may still pass, so the reason is kept in errorOut and the search
                // goes on.
                continue;
            }
        }

        const juce::ScopedLock guard (lock);
        // Stored as given; discoveryCandidates() makes it a full path again at each run.
        settings.customLocations[integrationId] = path;

        if (! writeSettingsLocked())
        {
            errorOut = "The exact plugin was validated, but its custom location could not be saved.";
            return false;
        }

        // Clears the factory reason that an earlier type of the same bundle may have left.
        errorOut.clear();
        return true;
    }

    // The order sets which reason wins. An unqualified version outranks a different integration,
    // and both replace a factory reason already in errorOut; the identity text is used when no
    // other reason was found.
    if (versionUnqualified)
        errorOut = "This installed version has not been qualified for Orvantide.";
    else if (otherIntegration)
        errorOut =
            "The selected bundle is a different integration. Choose the exact " + displayName + " bundle.";
    else if (errorOut.isEmpty())
        errorOut = "The selected bundle did not expose the expected " + textOf (row->vendor) + " identity.";

    return false;
}

//==============================================================================
// The inspection marker

juce::File PluginDiscovery::markerFile() const
{
    const juce::ScopedLock guard (lock);
    return folder == juce::File() ? juce::File() : folder.getChildFile (markerFileName);
}

std::vector<PluginDiscovery::MarkerEntry> PluginDiscovery::readMarker() const
{
    std::vector<MarkerEntry> entries;
    const auto file = markerFile();

    // No data folder, no file, or one larger than 1 MiB all count as an empty marker, so nothing
    // is blocked.
    if (file == juce::File() || ! file.existsAsFile() || file.getSize() > 1024 * 1024)
        return entries;

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (const auto& line : lines)
    {
        auto entry = markerEntryOf (line.trim());
        const auto samePath = [&entry] (const MarkerEntry& e) { return e.path == entry.path; };

        // The first line of a path wins: "A" with crashed followed by a bare "A" gives one entry
        // that still says crashed.
        if (entry.path.isNotEmpty() && std::none_of (entries.begin(), entries.end(), samePath))
            entries.push_back (std::move (entry));
    }

    return entries;
}

void PluginDiscovery::writeMarker (const std::vector<MarkerEntry>& entries) const
{
    const auto file = markerFile();

    if (file == juce::File())
        return;

    // An empty marker is the absence of the file, which readMarker() reads back as no entries.
    if (entries.empty())
    {
        file.deleteFile();
        return;
    }

    juce::String text;

    for (const auto& entry : entries)
        text << markerLineOf (entry) << "\r\n";

    orvantide::plugins::replaceFileWithText (file, text.toStdString());
}

// Reads the whole marker, changes one entry and writes it back, so the other paths keep theirs. It
// has to reach the disk before the plug-in loads: if this program dies meanwhile, the line is the
// one trace left for the next run.
void PluginDiscovery::addToMarker (const juce::String& path, std::optional<InspectionEnd> probeEnd) const
{
    auto entries = readMarker();
    const auto found = std::find_if (
        entries.begin(), entries.end(), [&path] (const MarkerEntry& e) { return e.path == path; });

    // An entry of the path is replaced: inspected again, it is under way again.
    if (found != entries.end())
        found->probeEnd = probeEnd;
    else
        entries.push_back ({ path, probeEnd });

    writeMarker (entries);
}

void PluginDiscovery::removeFromMarker (const juce::String& path) const
{
    auto entries = readMarker();
    entries.erase (std::remove_if (entries.begin(),
                                   entries.end(),
                                   [&path] (const MarkerEntry& e) { return e.path == path; }),
                   entries.end());
    writeMarker (entries);
}

// Called once the inspection has ended. Every end but a crash or hang removes the path, including
// stopped, so quitting in the middle of an inspection does not block the plug-in next time.
void PluginDiscovery::settleMarker (const juce::String& path, InspectionEnd end) const
{
    // A plug-in that crashed or hung stays in the marker: it is not loaded again until a forced run.
    if (inspectionStopped (end))
        addToMarker (path, end);
    else
        removeFromMarker (path);
}

//==============================================================================
// The discovery cache

bool PluginDiscovery::readDiscoveryCache (std::vector<DiscoveryCacheEntry>& entries) const
{
    const juce::ScopedLock guard (lock);
    // Cleared first, so a caller that gets false is not left with old entries.
    entries.clear();

    if (folder == juce::File())
        return false;

    const auto text = orvantide::plugins::readSmallFile (folder.getChildFile ("discovery-cache.json"),
                                                         orvantide::plugins::maximumCacheFileBytes);

    if (! text)
        return false;

    auto contents = orvantide::plugins::parseDiscoveryCache (*text);

    if (! contents)
        return false;

    entries = std::move (contents->entries);
    return true;
}

bool PluginDiscovery::writeDiscoveryCache (const std::vector<DiscoveryCacheEntry>& entries) const
{
    const juce::ScopedLock guard (lock);

    // Too many entries are refused, not cut short: tryCache() needs as many entries as there are
    // candidates, so a shortened cache could not be used.
    if (entries.size() > orvantide::plugins::maximumCacheEntries || folder == juce::File())
        return false;

    return orvantide::plugins::replaceFileWithText (
        folder.getChildFile ("discovery-cache.json"),
        orvantide::plugins::formatDiscoveryCache (
            entries, orvantide::plugins::cachePlatformName(), orvantide::plugins::cacheArchitectureName()));
}

//==============================================================================
// The run

std::vector<PluginDiscovery::Candidate>
PluginDiscovery::discoveryCandidates (const std::map<juce::String, juce::String>& customLocations) const
{
    // Candidates point to rows of the catalog itself, not to copies. Paths are listed whether or
    // not something is there, and missing ones are sorted out later by inspectCandidate().
    std::vector<Candidate> candidates;

    const auto add = [&candidates] (const CatalogEntry& row, const juce::String& path, std::uint8_t source)
    {
        if (path.isEmpty())
            return;

        // Two VST3 folders may lead to one place through a link: its bundle is one candidate.
        const auto realPath = juce::String::fromUTF8 (platform::realPathOf (path.toStdString()).c_str());

        // Duplicates are sought within one integration and one source, so a bundle named by two
        // rows stays two candidates. If /usr/local/lib/vst3 links to /usr/lib/vst3, A.vst3 found
        // through both has one real path and is added once. An empty real path matches nothing and
        // leaves the decision to the path text.
        for (const auto& existing : candidates)
            if (existing.row->integrationId == row.integrationId && existing.source == source
                && (existing.path.equalsIgnoreCase (path)
                    || (realPath.isNotEmpty() && existing.realPath == realPath)))
                return;

        candidates.push_back ({ &row, path, source, realPath });
    };

    for (const auto& row : catalog::integrationCatalog)
    {
        if (row.platform != catalog::CatalogPlatform::windows)
            continue;

        // A custom location replaces the folder search for its integration. If the stored text is
        // not an absolute path, add() ignores it and the integration has no candidate in this run.
        if (const auto custom = customLocations.find (textOf (row.integrationId));
            custom != customLocations.end())
        {
            add (row, fullPathOf (custom->second), IntegrationSource::custom);
            continue;
        }

        // Each folder is paired with each non-empty bundle name: three folders and two names give
        // up to six candidates for one row.
        for (const auto& vst3Folder : searchFolders)
            for (const auto bundleName : row.bundleNames)
                if (! bundleName.empty())
                    add (row,
                         vst3Folder.getChildFile (textOf (bundleName)).getFullPathName(),
                         IntegrationSource::automatic);
    }

    return candidates;
}

// Sets records, cache flag and run state under one lock, so a reader who sees the new state also
// finds the records that belong to it.
void PluginDiscovery::publishResults (RunResult result)
{
    const juce::ScopedLock guard (lock);
    published = std::move (result.records);
    cacheWasUsed = result.usedCache;
    currentRunState = result.runState;
}

// Publishes from the cache only if it answers for every candidate; one changed, added or removed
// candidate sends the run to a full scan. On false nothing has been published.
bool PluginDiscovery::tryCache (const std::vector<Candidate>& candidates, const MarkedCandidates& marked)
{
    std::vector<DiscoveryCacheEntry> entries;

    // A scan that writes the cache keeps exactly one entry per candidate, missing bundles
    // included, so a different count means that the folders, locations or catalog gave other
    // candidates.
    if (! readDiscoveryCache (entries) || entries.size() != candidates.size())
        return false;

    for (const auto& candidate : candidates)
    {
        if (! orvantide::plugins::candidateMatchesCache (
                entries, *candidate.row, candidate.path, candidate.source, bundleMetadata (candidate.path)))
            return false;

        // A candidate that the marker names is blocked, not the whole cache: the cache serves it
        // when it keeps that candidate's failure (a crash or hang of its inspection, or an earlier
        // run's block), unchanged on disk since. An entry of any other state predates the
        // interrupted inspection, so the run scans.
        if (marked.count (candidate.path) > 0)
        {
            const auto* entry = orvantide::plugins::findCacheEntry (
                entries, *candidate.row, candidate.path, candidate.source);

            if (entry == nullptr || entry->record.state != IntegrationState::loadFailed)
                return false;
        }
    }

    RunResult result;
    result.usedCache = true;

    for (auto& entry : entries)
    {
        // Depends on the order of IntegrationState. Entries of missing bundles were needed for the
        // match above but are not shown, just as a scan leaves them out of its records.
        if (entry.record.state > IntegrationState::notDetected)
        {
            entry.record.fromCache = true;
            result.records.push_back (std::move (entry.record));
        }
    }

    publishResults (std::move (result));
    return true;
}

// Classifies one candidate. Records are what the user will see and may be several; the cache gets
// one entry for the candidate itself, except when the probe program is missing, and then cacheable
// turns false.
void PluginDiscovery::inspectCandidate (const Candidate& candidate,
                                        bool force,
                                        const MarkedCandidates& marked,
                                        std::vector<IntegrationRecord>& records,
                                        std::vector<DiscoveryCacheEntry>& cacheEntries,
                                        bool& cacheable)
{
    const auto& row = *candidate.row;
    auto placeholder = makePlaceholderRecord (row, candidate.path, candidate.source);
    // Stores the state of the bundle on disk beside the record; tryCache() compares it with the
    // state found at the next run.
    const auto keep = [&] (const IntegrationRecord& record) {
        cacheEntries.push_back ({ record, bundleMetadata (candidate.path) });
    };

    // A missing bundle goes to the cache but not to the records. Its entry lets the next run
    // notice when the bundle has appeared.
    if (isMissing (candidate.path))
    {
        placeholder.state = IntegrationState::notDetected;
        placeholder.failure = juce::File (candidate.path).exists() ? notInstalledText : notFoundText;
        keep (placeholder);
        return;
    }

    // A forced run passes over the mark and loads the plug-in again. Otherwise the path is not
    // loaded and its marker line stays, so the block lasts until a forced run settles it.
    if (const auto mark = marked.find (candidate.path); ! force && mark != marked.end())
    {
        placeholder.state = IntegrationState::loadFailed;
        placeholder.failure =
            mark->second ? stoppedProbeText (*mark->second) : juce::String (interruptedText);
        addUnique (records, placeholder);
        keep (placeholder);
        return;
    }

    addToMarker (candidate.path);
    orvantide::shared::stopHereIfAsked ("discovery-inspecting");
    const auto listed = inspector->listTypes (candidate.path);
    settleMarker (candidate.path, listed.end);

    if (listed.end == InspectionEnd::noProbeProgram)
    {
        // Not inspected: nothing about it may be remembered in the cache.
        cacheable = false;
        placeholder.state = IntegrationState::loadFailed;
        placeholder.compatibility = IntegrationCompatibility::rejected;
        placeholder.failure = orvantide::plugins::inspectionFailureText (listed.end);
        addUnique (records, placeholder);
        return;
    }

    // The record for the candidate's own row. One bundle can list several types, and one of them
    // has to stand for the candidate.
    std::optional<IntegrationRecord> best;

    for (const auto& description : listed.types)
    {
        const auto verdict = qualifyDescription (description, candidate.path);

        // The bundle holds an integration of another row. It is shown under its own identity but
        // rejected, whatever its verdict was, and does not count as a find for this candidate.
        if (verdict.row != nullptr && verdict.row->integrationId != row.integrationId)
        {
            auto record =
                makeFoundRecord (description, *verdict.row, verdict, candidate.source, candidate.path);
            record.state = IntegrationState::detectedUnqualified;
            record.compatibility = IntegrationCompatibility::rejected;
            record.failure = otherIntegrationText;
            addUnique (records, std::move (record));
        }
        else if (verdict.row != nullptr)
        {
            auto record = makeFoundRecord (description, row, verdict, candidate.source, candidate.path);

            // Loading the plug-in a second time is worth it just for a supported version; a record
            // in another state keeps its verdict without a factory check.
            if (record.state == IntegrationState::supported && row.checkAraFactory)
            {
                juce::String message;
                addToMarker (candidate.path);
                const bool validated =
                    validateAraFactory (inspector->araFactories(), record.description, row, message);
                // Removed before the outcome is applied and whatever it is: a factory that fails
                // validation is told by the record, not by the marker.
                removeFromMarker (candidate.path);
                applyAraFactoryOutcome (record, row, validated, message);
            }

            // The first match is kept until a supported one comes. With the states
            // unsupportedVersion, supported, unsupportedVersion the second stays; of two supported
            // ones the later stays. The state is read after the factory check, which takes the
            // record and may have changed it.
            if (! best || record.state == IntegrationState::supported)
                best = std::move (record);
        }
        else if (description.hasARAExtension)
        {
            // An ARA plug-in that matches no catalog row is shown without an integration id, so
            // the user sees it was found. A type that has neither a row nor ARA leaves no record.
            auto record = placeholder;
            record.integrationId.clear();
            record.name = description.name;
            record.manufacturer = description.manufacturerName;
            record.path = description.fileOrIdentifier;
            record.description = description;
            record.araCapable = true;
            record.state = IntegrationState::detectedUnqualified;
            record.compatibility = IntegrationCompatibility::rejected;
            record.failure = verdict.message;
            record.identityToken = descriptionFingerprint (description);
            record.bundleFingerprint = bundleMetadata (candidate.path).fingerprint;
            addUnique (records, std::move (record));
        }
    }

    if (best)
    {
        // Other records of this bundle are published but not cached, which keeps the count at one
        // entry per candidate.
        addUnique (records, *best);
        keep (*best);
        return;
    }

    placeholder.state = IntegrationState::loadFailed;
    placeholder.compatibility = IntegrationCompatibility::rejected;
    // A crash or hang is tested first, because such an inspection may also have an empty list and
    // would otherwise be reported as a missing description.
    placeholder.failure = inspectionStopped (listed.end) ? stoppedProbeText (listed.end)
                          : listed.types.empty()         ? juce::String (noDescriptionText)
                                                         : juce::String (noIdentityText);
    addUnique (records, placeholder);
    keep (placeholder);
}

// Runs in a fixed order: settings and state, candidates, marker, cache, scan. With force, both the
// cache and the blocks from the marker are passed over.
void PluginDiscovery::run (bool force)
{
    std::map<juce::String, juce::String> customLocations;

    {
        const juce::ScopedLock guard (lock);
        loadSettingsLocked();
        ++runsStarted;
        cacheWasUsed = false;
        currentRunState = DiscoveryRunState::started;
        // Copied so that the search for candidates can work without the lock while the user
        // changes a location.
        customLocations = settings.customLocations;

        if (folder != juce::File())
            folder.createDirectory();
    }

    const auto candidates = discoveryCandidates (customLocations);

    // Marker entries name plug-ins whose inspection never finished, or whose probe crashed or
    // hung. One that names a current candidate keeps it from loading; one that names a path no
    // longer there is dropped; one that names another existing path (a location check that
    // failed) is kept.
    MarkedCandidates marked;
    {
        const auto entries = readMarker();
        std::vector<MarkerEntry> kept;

        for (const auto& entry : entries)
        {
            const bool isCandidate =
                std::any_of (candidates.begin(),
                             candidates.end(),
                             [&entry] (const Candidate& c) { return c.path == entry.path; });

            if (isCandidate)
                marked.emplace (entry.path, entry.probeEnd);

            if (isCandidate || juce::File (entry.path).exists())
                kept.push_back (entry);
        }

        // Entries are only ever dropped here, so an equal count means an unchanged marker and the
        // file is left alone.
        if (kept.size() != entries.size())
            writeMarker (kept);
    }

    // Comes after the marker is read, because the cache may serve a marked candidate only when it
    // holds that candidate's failure.
    if (! force && tryCache (candidates, marked))
        return;

    {
        const juce::ScopedLock guard (lock);
        currentRunState = DiscoveryRunState::inspecting;
    }

    std::vector<IntegrationRecord> records;
    std::vector<DiscoveryCacheEntry> cacheEntries;
    // One candidate that could not be inspected keeps the whole run out of the cache, since a
    // partial cache would not match the candidates next time.
    bool cacheable = true;

    for (const auto& candidate : candidates)
    {
        // Asked before each load, which can be slow. The partial records are dropped and an empty
        // list is published; the cache file from before stays as it was.
        if (threadAskedToEnd())
        {
            publishResults ({ {}, false, DiscoveryRunState::stoppedForExit });
            return;
        }

        inspectCandidate (candidate, force, marked, records, cacheEntries, cacheable);
    }

    // Asked once more because the request may arrive during the last inspection, whose result
    // would then be incomplete and must reach neither the cache nor the readers.
    if (threadAskedToEnd())
    {
        publishResults ({ {}, false, DiscoveryRunState::stoppedForExit });
        return;
    }

    // The result is not looked at: a cache that cannot be written does not make the run fail, and
    // the records are published all the same.
    if (cacheable)
        writeDiscoveryCache (cacheEntries);

    publishResults ({ std::move (records), false, DiscoveryRunState::finished });
}
} // namespace orvantide::plugins
