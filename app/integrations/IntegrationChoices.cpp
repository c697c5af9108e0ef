/*
 * Turns the plug-in discovery's records and the editor search's finds into the aligner and editor
 * to use, the settings window's model and the editor list of a command response.
 * editorIntegrations merges both sources; chosenEditEditor, buildModel and writeEditorChoices all
 * start from that list. Pending editor choices and a pending plug-in location are kept under two
 * separate locks. buildModel is more than a reader: it refreshes the search summary and may clear
 * an explicit editor choice that is no longer offered.
 */
#include "app/integrations/IntegrationChoices.h"

#include "align/engine/BuiltInAlignAdapter.h"

#include "edit/editor/EditCandidateLabel.h"
#include "plugins/IntegrationCatalog.h"
#include "ui/PluginTexts.h"

#include <algorithm>

using namespace orvantide::edit;
using namespace orvantide::plugins;

namespace orvantide::app
{
namespace
{
    namespace CatalogPlatform = orvantide::discovery::CatalogPlatform;
    namespace CatalogProduct = orvantide::discovery::CatalogProduct;

    constexpr std::uint8_t alignProduct = CatalogProduct::align, editProduct = CatalogProduct::edit;

    bool isSupportedOrReady (IntegrationState state)
    {
        return state == IntegrationState::supported || state == IntegrationState::ready;
    }

    // Null when the Windows catalog has no row for the id, so callers test the result before using
    // it.
    const orvantide::discovery::CatalogEntry* catalogRowOf (const juce::String& integrationId)
    {
        return orvantide::discovery::findWindowsCatalogEntry (integrationId.toStdString());
    }

    /** The qualified version when the record is supported or ready and one is known, else the
        version found. */
    juce::String versionText (const IntegrationRecord& record)
    {
        if (isSupportedOrReady (record.state) && record.qualifiedVersion.isNotEmpty())
            return record.qualifiedVersion;

        return record.description.version;
    }

    // Serves two purposes: it keeps an id from being offered twice, and it tells whether a
    // remembered default is still on offer.
    bool listsId (const std::vector<ui::PluginChoice>& choices, const juce::String& id)
    {
        return std::any_of (
            choices.begin(), choices.end(), [&id] (const ui::PluginChoice& c) { return c.id == id; });
    }

    ui::IntegrationRowModel rowOf (const IntegrationRecord& record)
    {
        ui::IntegrationRowModel row;
        row.integrationId = record.integrationId;
        row.name = record.name;
        row.version = versionText (record);
        row.state = integrationStatusName (record.state);
        row.source = record.source == IntegrationSource::custom ? "custom" : "automatic";
        row.failure = ui::pluginLocationFailureText (record.failure);

        // The catalog separates versions with a bar: "5.1|5.2" is shown as "5.1, 5.2".
        if (const auto* catalogRow = catalogRowOf (record.integrationId))
            row.qualifiedVersions =
                juce::String (std::string (catalogRow->qualifiedVersions)).replace ("|", ", ");

        row.customLocation = record.source == IntegrationSource::custom;
        // This compares the displayed status names, so a change to the texts of
        // integrationStatusName also changes which rows can be launched.
        row.launchable = record.launchVisible && row.state != "experimental" && row.state != "none";
        row.launchableCustomLocation = row.launchable && row.customLocation;
        row.isEditor = record.product == editProduct;
        return row;
    }

    /** A record made from an editor that the editor search found outside the catalog's places. */
    IntegrationRecord recordOfSearchedEditor (const AraEditorRecord& editor, bool hasEditCatalogRow)
    {
        IntegrationRecord record;
        record.integrationId = editor.id;
        record.name = editor.name;
        record.manufacturer = editor.vendor;
        record.description.name = editor.name;
        record.description.manufacturerName = editor.vendor;
        record.description.version = editor.version;
        record.description.fileOrIdentifier = editor.path;
        // The version found also serves as the qualified one, so versionText returns the same text
        // by either path.
        record.qualifiedVersion = editor.version;
        record.path = editor.path;
        record.product = editProduct;
        record.araCapable = true;
        // Together with araCapable and the product this makes isUsableEditor accept the record.
        // Whether the editor was tested is carried by untested alone, not by the state.
        record.state = IntegrationState::supported;
        record.compatibility = IntegrationCompatibility::compatible;
        record.source = editor.manual ? IntegrationSource::custom : IntegrationSource::automatic;
        record.untested = ! hasEditCatalogRow;
        // The text is a note for the user here, not a sign of failure: the record is still
        // supported.
        record.failure = hasEditCatalogRow ? "A tested editor, found outside its usual location."
                                           : "Not tested by Orvantide. It may not work as expected.";
        return record;
    }

    juce::String timeOfDay (juce::int64 milliseconds)
    {
        return juce::Time (milliseconds).formatted ("%H:%M");
    }

    /** Products without a usable plug-in, by the rule of the setup checklist: TELVA counts
        versions not yet tested as usable. */
    std::vector<int> productsWithoutSupportedPlugin (const std::vector<IntegrationRecord>& statuses)
    {
        bool align = false, edit = false;

        for (const auto& record : statuses)
        {
            const auto usable =
                isSupportedOrReady (record.state)
                || (record.product == alignProduct && record.state == IntegrationState::unsupportedVersion);

            if (usable && record.product == alignProduct)
                align = true;
            else if (usable && record.product == editProduct)
                edit = true;
        }

        // 0 stands for the align product and 1 for the edit product. With a usable editor but no
        // aligner the result is { 0 }; with both it is empty.
        std::vector<int> lacking;

        if (! align)
            lacking.push_back (0);

        if (! edit)
            lacking.push_back (1);

        return lacking;
    }
} // namespace

// A version not yet tested is enough here; buildModel marks it as such in its label. The built-in
// engine does not pass, as its id is not among the known aligners, so callers add it themselves.
bool isUsableAligner (const IntegrationRecord& record)
{
    const auto& id = record.integrationId;
    const auto knownAligner = id == integrationids::vocAlignPro || id == integrationids::vocAlignStandard
                              || id == integrationids::vocAlign7 || id == integrationids::syncVx;

    return record.product == alignProduct && record.araCapable && record.path.isNotEmpty() && knownAligner
           && (isSupportedOrReady (record.state) || record.state == IntegrationState::unsupportedVersion);
}

// Stricter than the aligner's rule, since an unsupported version is refused. The path is not
// checked here; buildModel does that itself for discovered records.
bool isUsableEditor (const IntegrationRecord& record)
{
    return record.product == editProduct && record.araCapable && isSupportedOrReady (record.state);
}

// Judges by the id alone, whatever the state or path, and unlike isUsableAligner it accepts the
// built-in engine.
bool isKnownAlignerChoice (const std::optional<IntegrationRecord>& record)
{
    if (! record.has_value())
        return false;

    const auto& id = record->integrationId;
    return id == integrationids::builtInEngine || id == integrationids::vocAlignPro
           || id == integrationids::vocAlignStandard || id == integrationids::vocAlign7
           || id == integrationids::syncVx;
}

// Only the addresses are kept: both sources must outlive this object, or stay alive until
// useSources replaces them.
IntegrationChoices::IntegrationChoices (IPluginDiscovery& discovery, IAraEditorSearch& editorSearch)
    : discoverySource (&discovery)
    , editorSearchSource (&editorSearch)
{
}

// Only the pointers change; the pending choices, the search summary and the last generation seen
// stay as they were.
void IntegrationChoices::useSources (IPluginDiscovery& discovery, IAraEditorSearch& editorSearch)
{
    discoverySource = &discovery;
    editorSearchSource = &editorSearch;
}

// Takes the saved default if it is usable, then VocAlign 7, Pro and Standard in that order, and
// the built-in engine last.
std::optional<IntegrationRecord> IntegrationChoices::chosenAlignIntegration() const
{
    const auto savedDefault = discoverySource->productDefault (alignProduct);

    // Answered before any record is read, so a saved built-in engine is available even while the
    // search runs.
    if (savedDefault == integrationids::builtInEngine)
        return orvantide::align::makeBuiltInIntegration();

    std::optional<IntegrationRecord> vocAlign7, pro, standard;

    for (const auto& record : discoverySource->discoveredIntegrations())
    {
        if (! isUsableAligner (record))
            continue;

        // Returning at once lets the saved default win over the preferred order below, wherever it
        // stands in the list.
        if (savedDefault.isNotEmpty() && record.integrationId == savedDefault)
            return record;

        // The last usable record of each; Sync Vx is taken only as the saved default.
        if (record.integrationId == integrationids::vocAlign7)
            vocAlign7 = record;
        else if (record.integrationId == integrationids::vocAlignPro)
            pro = record;
        else if (record.integrationId == integrationids::vocAlignStandard)
            standard = record;
    }

    // The order of this list is the order of preference: with Pro and Standard both usable and no
    // VocAlign 7, Pro is returned.
    for (const auto* fallback : { &vocAlign7, &pro, &standard })
        if (fallback->has_value())
            return *fallback;

    // The built-in engine steps in only after a finished search, because until then a plug-in may
    // still turn up. In any other run state, one stopped early included, the result is empty.
    if (discoverySource->runState() == DiscoveryRunState::finished)
        return orvantide::align::makeBuiltInIntegration();

    return std::nullopt;
}

// Tries the explicit choice, then the requested one, then the saved default and finally the first
// usable editor. Only the explicit choice rules out the steps after it.
std::optional<IntegrationRecord> IntegrationChoices::chosenEditEditor() const
{
    const auto explicitId = pendingExplicitEditor();
    const auto requestedId = pendingRequestedEditor();

    // An explicit choice is met exactly or not at all: if it is missing, no other editor takes its
    // place. It is sought among the discovered records only, and the qualification rule replaces
    // isUsableEditor.
    if (explicitId.isNotEmpty())
    {
        for (const auto& record : discoverySource->discoveredIntegrations())
            if (record.product == editProduct && record.integrationId == explicitId
                && orvantide::discovery::isEditQualificationCandidate (record))
                return record;

        return std::nullopt;
    }

    const auto editors = editorIntegrations();

    // A requested editor that is missing or not usable is passed over without notice, and the
    // saved default decides.
    if (requestedId.isNotEmpty())
        for (const auto& record : editors)
            if (record.integrationId == requestedId && isUsableEditor (record))
                return record;

    const auto savedDefault = discoverySource->productDefault (editProduct);
    std::optional<IntegrationRecord> firstUsable;

    for (const auto& record : editors)
    {
        if (! isUsableEditor (record))
            continue;

        if (record.integrationId == savedDefault)
            return record;

        // Remembered rather than returned, because the saved default may still follow later in the
        // list.
        if (! firstUsable.has_value())
            firstUsable = record;
    }

    return firstUsable;
}

// Lists the discovered editors first, then those of the editor search that add something new.
// Discovered records go in whether usable or not, so callers filter the result with
// isUsableEditor.
std::vector<IntegrationRecord> IntegrationChoices::editorIntegrations() const
{
    std::vector<IntegrationRecord> list;
    // A searched editor at one of these paths is the same plug-in and is skipped. The paths are
    // compared as exact text, case included.
    juce::StringArray claimedPaths;

    for (const auto& record : discoverySource->discoveredIntegrations())
    {
        if (record.product != editProduct)
            continue;

        list.push_back (record);

        if (record.path.isNotEmpty())
            claimedPaths.add (record.path);
    }

    for (const auto& editor : editorSearchSource->editors())
    {
        if (editor.path.isEmpty() || ! juce::File (editor.path).exists()
            || claimedPaths.contains (editor.path))
            continue;

        const auto name = editor.name.toStdString(), vendor = editor.vendor.toStdString();
        // The two catalog look-ups differ only in their last argument. This one can rule the
        // editor out as an aligner; the second decides whether it counts as a tested editor.
        const auto* ownRow =
            orvantide::discovery::findCatalogEntryByNames (name, vendor, CatalogPlatform::windows, true);

        // An aligner the catalog knows is never offered as an editor.
        if (ownRow != nullptr && ownRow->product == alignProduct)
            continue;

        const auto* anyRow =
            orvantide::discovery::findCatalogEntryByNames (name, vendor, CatalogPlatform::windows, false);
        const auto editRow = anyRow != nullptr && anyRow->product == editProduct ? anyRow : nullptr;

        if (editRow != nullptr)
        {
            const auto rowId = juce::String (std::string (editRow->integrationId));
            // Only a usable record of the same catalog row keeps the find out. If the catalog's
            // own record is there but not usable, the editor found elsewhere is still added.
            const auto alreadyUsable = std::any_of (list.begin(),
                                                    list.end(),
                                                    [&rowId] (const IntegrationRecord& r) {
                                                        return r.integrationId == rowId && isUsableEditor (r);
                                                    });

            if (alreadyUsable)
                continue;
        }

        list.push_back (recordOfSearchedEditor (editor, editRow != nullptr));
    }

    return list;
}

// Does its work once per finished search, however often buildModel calls it; the generation tells
// one search from the next.
void IntegrationChoices::updateSearchSummary (juce::int64 nowMs)
{
    if (discoverySource->runState() != DiscoveryRunState::finished)
        return;

    const auto generation = discoverySource->generation();

    if (generation == lastGenerationSeen)
        return;

    lastGenerationSeen = generation;
    // This is the time at which a model was first built after the search, not the moment the
    // search ended.
    lastFinishedMs = nowMs;

    // The request is taken only after the checks above, so one made while a search runs waits for
    // that search to finish. Without a request the earlier summary stays.
    if (! recountRequested.exchange (false))
        return;

    int supported = 0;

    for (const auto& record : discoverySource->integrationStatuses())
        if (isSupportedOrReady (record.state))
            ++supported;

    // A single hit at 14:05 reads "Searched at 14:05: 1 supported plug-in found"; 0 takes the
    // plural.
    searchSummary = "Searched at " + timeOfDay (lastFinishedMs) + ": " + juce::String (supported)
                    + (supported == 1 ? " supported plug-in found" : " supported plug-ins found");
}

// Needs model.editChoices to be complete, because every candidate is checked against it or taken
// from it. The result is empty only if no choice offers an id.
juce::String IntegrationChoices::editDefaultFor (ui::PluginSettingsModel& model, const WindowFacts& facts)
{
    const auto explicitId = pendingExplicitEditor();

    if (listsId (model.editChoices, explicitId))
    {
        model.editDefaultExplicit = true;
        return explicitId;
    }

    // While a search runs the chosen editor may merely not have been found yet, so the choice is
    // forgotten only after a finished one.
    if (explicitId.isNotEmpty() && discoverySource->runState() == DiscoveryRunState::finished)
    {
        // The explicit choice is no longer offered: forget it, here and in the saved settings.
        juce::String error;

        // The saved selection is cleared first in the condition, so this happens even without a
        // log function. A failure is only logged; the pending choice below is cleared either way.
        if (! discoverySource->setEditQualificationSelection ({}, error) && facts.appendRuntimeLog)
            facts.appendRuntimeLog ("KIVO qualification selection clear failed: " + error + "\n");

        setPendingExplicitEditor ({});
    }

    auto id = discoverySource->productDefault (editProduct);

    // A saved default that is not on offer is ignored for this model but stays in the settings, so
    // it counts again once the editor is back.
    if (! listsId (model.editChoices, id))
        id = {};

    if (id.isEmpty())
    {
        for (const auto& record : discoverySource->discoveredIntegrations())
        {
            if (isUsableEditor (record) && listsId (model.editChoices, record.integrationId))
            {
                id = record.integrationId;
                break;
            }
        }
    }

    // Reached when no discovered record qualifies, for example when the editor search alone
    // supplied the choices.
    if (id.isEmpty() && ! model.editChoices.empty())
        id = model.editChoices.front().id;

    return id;
}

// The order of the steps matters: editDefaultFor reads the finished editChoices, and the search
// status reads what updateSearchSummary has just stored.
ui::PluginSettingsModel IntegrationChoices::buildModel (const WindowFacts& facts)
{
    ui::PluginSettingsModel model;
    const auto statuses = discoverySource->integrationStatuses();
    const auto discovered = discoverySource->discoveredIntegrations();
    const auto editors = editorIntegrations();

    for (const auto& record : statuses)
        model.integrations.push_back (rowOf (record));

    for (const auto& record : discovered)
    {
        // The first usable record of an id supplies the label; later ones with the same id are
        // left out.
        if (isUsableAligner (record) && ! listsId (model.alignChoices, record.integrationId))
        {
            auto label = record.name;

            if (record.state == IntegrationState::unsupportedVersion)
                label << "  (not yet tested)";

            model.alignChoices.push_back ({ record.integrationId, label });
        }
    }

    // Added without condition and last, so the list has at least one element for the front() calls
    // below, and a plug-in found goes ahead of the built-in engine.
    model.alignChoices.push_back ({ integrationids::builtInEngine, "Built-in (no plug-in needed)" });

    model.alignDefault = discoverySource->productDefault (alignProduct);

    if (model.alignDefault.isEmpty())
        model.alignDefault = model.alignChoices.front().id;

    // Discovered editors go in before those of the search, which puts them first when a default
    // has to be picked.
    for (const auto& record : discovered)
        if (isUsableEditor (record) && record.integrationId.isNotEmpty() && record.path.isNotEmpty()
            && ! listsId (model.editChoices, record.integrationId))
            model.editChoices.push_back ({ record.integrationId, editCandidateLabel (record) });

    // From the merged list only ids beginning with "ara." are added, since the loop above has
    // dealt with the discovered records.
    for (const auto& record : editors)
        if (record.integrationId.startsWith ("ara.") && isUsableEditor (record)
            && ! listsId (model.editChoices, record.integrationId))
            model.editChoices.push_back ({ record.integrationId, editCandidateLabel (record) });

    model.editDefault = editDefaultFor (model, facts);

    // The label stays empty when no status record carries the default's id.
    for (const auto& record : statuses)
    {
        if (record.integrationId == model.editDefault)
        {
            model.editDefaultLabel = record.name;
            const auto version = versionText (record);

            // The bytes are a middle dot in UTF-8, which juce::String must be told, as it takes a
            // plain literal for ASCII. The name "Editor" with version 5.2 becomes "Editor · 5.2".
            if (version.isNotEmpty())
                model.editDefaultLabel << juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) << version;

            break;
        }
    }

    updateSearchSummary (facts.nowMs);
    const auto runState = discoverySource->runState();
    const auto running = DiscoveryRunState::isRunning (runState);
    const auto finished = runState == DiscoveryRunState::finished;

    // An earlier summary is held back while a new search runs. A lastFinishedMs of 0 means that no
    // finished search has been seen, so no time is passed on.
    if (searchSummary.isNotEmpty() && ! running)
        model.searchStatus = searchSummary;
    else
        model.searchStatus = ui::pluginSearchStatusText (
            running, false, lastFinishedMs > 0 ? timeOfDay (lastFinishedMs) : juce::String());

    if (discoverySource->lastRunMessage().isNotEmpty() || runState == DiscoveryRunState::stoppedEarly
        || runState == DiscoveryRunState::stoppedForExit)
        model.searchStopped = ui::pluginSearchStatusText (false, true, {});

    // A single choice can only be the built-in engine, as it is added in every case.
    if (model.alignChoices.size() == 1)
        model.onlyAlignChoiceLabel = model.alignChoices.front().label;

    // Before the search has finished, a product without a plug-in may just not have been reached
    // yet, so nothing is reported missing.
    if (finished)
        model.missingPluginsText = ui::noSupportedPluginText (productsWithoutSupportedPlugin (statuses));

    for (const auto& record : editors)
    {
        if (! record.integrationId.startsWith ("ara."))
            continue;

        // The search is asked again for its manual flag; an editor it no longer knows counts as
        // not added by hand.
        const auto found = editorSearchSource->findEditor (record.integrationId);
        model.foundEditors.push_back ({ record.integrationId,
                                        record.name,
                                        record.qualifiedVersion,
                                        record.untested,
                                        found.has_value() && found->manual,
                                        false });
    }

    for (const auto& aligner : editorSearchSource->alignerEntries())
        model.alignerEntries.push_back ({ aligner.id, aligner.name, aligner.version, true, false, false });

    model.editorSearchMessage = editorSearchMessage;
    // Until its deadline a search is shown as running even if the source does not report it: with
    // a deadline of 5000 it still runs at 4999 and no longer at 5000.
    model.pluginSearchRunning = running || facts.nowMs < pluginSearchDeadlineMs;
    model.editorSearchRunning = editorSearchRunning || facts.nowMs < editorSearchDeadlineMs;
    model.editorAddRunning = editorAddRunning;

    // Stored in the object as well, so the block remains known after this model has been handed
    // out.
    editorChangeBlocked = facts.editBusy;

    if (facts.editBusy)
        model.busyHint = "Press Stop editing on the KIVO panel, then search for or add an editor.";

    return model;
}

// Writes each usable editor once, by its id, followed by the current choice. The caller decides
// whether a change is allowed; the value is only passed on.
void IntegrationChoices::writeEditorChoices (bridge::CommandResponse& response,
                                             bool editorChangeAllowed) const
{
    juce::Array<juce::var> list;
    juce::StringArray listed;

    for (const auto& record : editorIntegrations())
    {
        if (! isUsableEditor (record) || listed.contains (record.integrationId))
            continue;

        listed.add (record.integrationId);

        const auto* row = catalogRowOf (record.integrationId);
        // Also guards the two row reads below: without a catalog row, multiClip and warpRegions
        // become false and the null pointer is not followed.
        const auto editRow = row != nullptr && row->product == editProduct;

        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("id", record.integrationId);
        object->setProperty ("name", record.name);
        // Matches versionText for these records, since isUsableEditor has let through only
        // supported and ready ones.
        object->setProperty ("version",
                             record.qualifiedVersion.isNotEmpty() ? record.qualifiedVersion
                                                                  : record.description.version);
        object->setProperty ("tested", ! record.untested);
        object->setProperty ("multiClip", editRow && row->multiClip);
        object->setProperty ("warpRegions", editRow && row->warpRegions);
        object->setProperty ("role", "edits");
        // The var takes over the reference-counted object; release keeps the unique_ptr from
        // deleting it a second time.
        list.add (juce::var (object.release()));
    }

    response.editors = list;

    // With no editor chosen, selectedEditor is left as the caller passed it.
    if (const auto chosen = chosenEditEditor())
        response.selectedEditor = chosen->integrationId;

    response.editorChangeAllowed = editorChangeAllowed;
}

// An empty id withdraws the choice. While one is set, chosenEditEditor looks at neither the
// requested editor nor the saved default.
void IntegrationChoices::setPendingExplicitEditor (const juce::String& integrationId)
{
    const juce::ScopedLock guard (editorChoiceLock);
    explicitEditorId = integrationId;
}

// The weaker of the two wishes: it has no effect while an explicit choice is set.
void IntegrationChoices::setPendingRequestedEditor (const juce::String& integrationId)
{
    const juce::ScopedLock guard (editorChoiceLock);
    requestedEditorId = integrationId;
}

// Hands out a copy made under the lock, so callers can go on to query the sources without holding
// it.
juce::String IntegrationChoices::pendingExplicitEditor() const
{
    const juce::ScopedLock guard (editorChoiceLock);
    return explicitEditorId;
}

juce::String IntegrationChoices::pendingRequestedEditor() const
{
    const juce::ScopedLock guard (editorChoiceLock);
    return requestedEditorId;
}

// There is one slot: a location set before the last one was taken replaces it.
void IntegrationChoices::setPendingPluginLocation (const juce::String& integrationId, const juce::File& path)
{
    const juce::ScopedLock guard (pluginLocationLock);
    pendingLocation = { integrationId, path };
    locationPending = true;
}

// Only a snapshot, as another thread may take the location right afterwards;
// takePendingPluginLocation gives the binding answer.
bool IntegrationChoices::hasPendingPluginLocation() const
{
    const juce::ScopedLock guard (pluginLocationLock);
    return locationPending;
}

// Check and reset happen under one lock, so a location is handed out once: of two callers the
// second gets nothing.
std::optional<IntegrationChoices::PendingPluginLocation> IntegrationChoices::takePendingPluginLocation()
{
    const juce::ScopedLock guard (pluginLocationLock);

    if (! locationPending)
        return std::nullopt;

    // Only the flag is reset; the old value stays in the slot but is not returned again.
    locationPending = false;
    return pendingLocation;
}

// The values show up in the next model that buildModel makes; there a search deadline still ahead
// keeps the search marked as running even when searchRunning is false.
void IntegrationChoices::setEditorSearchState (bool searchRunning,
                                               bool addRunning,
                                               const juce::String& message)
{
    editorSearchRunning = searchRunning;
    editorAddRunning = addRunning;
    editorSearchMessage = message;
}
} // namespace orvantide::app
