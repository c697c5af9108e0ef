/*
 * Carries out the user's choice of aligner or editor plug-in, or refuses it with a sentence for
 * the user. Selecting an aligner, selecting an editor and resetting a location first turn the
 * owner's facts into a block code and stop when it is not 0. Choosing an aligner default works the
 * other way round: it saves first and meets that check only if it goes on to switch the adapter,
 * putting an earlier default back if the switch fails. The class holds only references, so the
 * state itself lives in discovery, the choices, the adapter and the bridge.
 */
#include "app/telva/IntegrationSelection.h"

#include "align/engine/BuiltInAlignAdapter.h"
#include "plugins/IntegrationCatalog.h"

using namespace orvantide::live;
using namespace orvantide::plugins;

namespace orvantide::app
{
namespace
{
    // These numbers are compared with a record's product and passed to discovery and the bridge,
    // so both sides must keep the same numbering.
    constexpr std::uint8_t alignProduct = 0, editProduct = 1;

    bool isSupportedOrReady (IntegrationState state)
    {
        return state == IntegrationState::supported || state == IntegrationState::ready;
    }
} // namespace

// The tests run from the strongest reason to the weakest, and the first that holds wins. With
// gateState 2 and the aligner's editor open the result is 2; once the editor is closed the same
// gate state gives 3. Gate states from 2 up map to one code higher, because code 2 is taken by the
// open editor.
std::uint8_t alignChangeBlockCode (const AlignChangeFacts& facts)
{
    if (facts.recoveryUncertain)
        return 7;
    if (facts.replacementPending)
        return 6;
    if (facts.alignerEditorVisible)
        return 2;

    switch (facts.gateState)
    {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return 3;
        case 3:
            return 4;
        case 4:
            return 5;
        // A gate state outside 0 to 4 counts as uncertain, so an unknown state blocks the change
        // instead of allowing it.
        default:
            return 7;
    }
}

juce::String alignIntegrationChangeBlocker (std::uint8_t code)
{
    switch (code)
    {
        case 0:
            return {};
        case 1:
            return "Integration change rejected while Guide or Dub preparation is active.";
        case 2:
            return "Integration change rejected while a third-party editor is open.";
        case 3:
            return "Integration change rejected while Align is active.";
        case 4:
            return "Integration change rejected while Commit is active.";
        case 5:
            return "Integration change rejected while Revert is active.";
        case 6:
            return "Integration change rejected while TELVA recovery is pending.";
        case 7:
            return "Integration change rejected while TELVA state is uncertain.";
        // Reached only by a code above 7, so that a refusal still carries a sentence.
        default:
            return "Integration change rejected while TELVA is busy.";
    }
}

IntegrationSelection::IntegrationSelection (Owner& selectionOwner,
                                            IntegrationChoices& integrationChoices,
                                            LiveBridgeServer& bridgeServer)
    : owner (selectionOwner)
    , choices (integrationChoices)
    , bridge (bridgeServer)
{
}

// Works without an adapter as well: the visible editor alone is then enough to count as a held
// session.
bool IntegrationSelection::alignSessionHeld()
{
    auto* adapter = owner.alignAdapter();
    return (adapter != nullptr && adapter->hasSession()) || owner.alignChangeFacts().alignerEditorVisible;
}

// Runs its checks before touching anything: block code, discovery, record, session, adapter. Only
// then is an old plug-in session reset, the adapter switched and the bridge told, so a refusal by
// one of those checks leaves the current integration in place.
bool IntegrationSelection::selectAlignIntegration (const juce::String& integrationId, juce::String& message)
{
    message.clear();

    if (const auto code = changeBlockCode(); code != 0)
    {
        message = alignIntegrationChangeBlocker (code);
        return false;
    }

    const bool builtIn = integrationId == integrationids::builtInEngine;
    auto& discovery = choices.discovery();

    // The built-in engine's record is made here and not found by a scan, so it alone can be chosen
    // while discovery is still running.
    if (! builtIn && discovery.runState() != DiscoveryRunState::finished)
    {
        message = "Wait for plugin discovery to finish before selecting an integration.";
        return false;
    }

    // The list is a local copy to which the built-in record is added, so one search covers both
    // kinds. The pointer taken below points into this copy, so the list must not grow or shrink
    // after the search.
    auto records = discovery.discoveredIntegrations();
    records.push_back (orvantide::align::makeBuiltInIntegration());

    const IntegrationRecord* chosen = nullptr;
    // The first match wins. The built-in engine is accepted by its id alone, without passing
    // isUsableAligner, but its product must still be the aligner's.
    for (const auto& record : records)
        if (record.integrationId == integrationId && record.product == alignProduct
            && (isUsableAligner (record) || record.integrationId == integrationids::builtInEngine))
        {
            chosen = &record;
            break;
        }

    if (chosen == nullptr)
    {
        message = "Choose an installed VocAlign integration; untested versions remain clearly marked.";
        return false;
    }

    auto* adapter = owner.alignAdapter();

    if (alignSessionHeld())
    {
        message = "Integration change rejected while the current TELVA session is active.";
        return false;
    }

    if (adapter == nullptr)
    {
        message = "TELVA engine adapter is unavailable.";
        return false;
    }

    // The reset comes before the switch, so that a session made for one plug-in is not carried
    // over to another. Choosing the same plug-in again skips it.
    if (adapter->pluginIdentifier() != chosen->description.fileOrIdentifier)
        owner.closeAlignerEditorAndResetSession();

    // The built-in engine runs without the plug-in adapter: its record is the status itself.
    juce::String statusId, statusVersion;
    int state = 0;
    bool ready = false;

    if (builtIn)
    {
        statusId = chosen->integrationId;
        statusVersion = chosen->qualifiedVersion;
        state = (int) chosen->state;
        ready = chosen->compatibility == IntegrationCompatibility::compatible;
    }
    else
    {
        // The adapter fills in the message when it refuses, and the bridge's status then stays as
        // it was.
        if (! adapter->selectIntegration (*chosen, message))
            return false;

        // Id, version and state are read back from the adapter after the switch, so the bridge is
        // told what the adapter now reports and not what was asked for.
        const auto& identity = adapter->identity();
        statusId = juce::String (identity.integrationId);
        statusVersion = juce::String (identity.qualifiedVersion);
        state = identity.state;
        ready = identity.compatibility == (std::uint8_t) IntegrationCompatibility::compatible;
    }

    bridge.setAlignIntegrationStatus (statusId, chosen->name, state, ready, {});

    // The status is read back from the bridge as the acknowledgement. Only the id is compared, not
    // the state or the readiness.
    if (juce::String (bridge.runtimeStatus().alignIntegration.integrationId) == statusId)
        return true;

    message = "The runtime did not acknowledge the integration change.";
    return false;
}

void IntegrationSelection::selectAlignDefault (const juce::String& integrationId)
{
    auto& discovery = choices.discovery();
    // Must be read before the new default is saved, since the save overwrites it and a failed
    // switch needs the old value.
    const auto previous = discovery.productDefault (alignProduct);
    juce::String message;

    if (! discovery.setProductDefault (alignProduct, integrationId, message))
    {
        owner.setProductProblem ("TELVA-DEFAULT", message, message);
        owner.integrationsChanged (false);
        return;
    }

    // Only the adapter, the session and the gate are looked at here. With gateState 3 the default
    // is saved and no switch is tried; with gateState 0 and a replacement pending the switch is
    // tried, refused with code 6, and the rollback below runs.
    const bool switchNow =
        owner.alignAdapter() != nullptr && ! alignSessionHeld() && owner.alignChangeFacts().gateState == 0;

    if (! switchNow || selectAlignIntegration (integrationId, message))
    {
        bridge.setPreferredIntegration (alignProduct, integrationId);
        owner.integrationsChanged (false);
        owner.pushAlignEngineState();
        return;
    }

    if (previous.isNotEmpty())
    {
        // A separate string takes this call's text, so the message still holds the reason the
        // switch failed when it is reported below.
        juce::String ignored;
        discovery.setProductDefault (alignProduct, previous, ignored);
    }

    bridge.setPreferredIntegration (alignProduct, previous);
    owner.setProductProblem ("TELVA-DEFAULT-ACTIVATE", message, message);
    owner.integrationsChanged (false);
}

// The rows are rebuilt after a refusal too, though the KIVO status is not republished. Returning
// void lets callers refuse and leave in one statement.
void IntegrationSelection::refuseEditChoice (const juce::String& tag,
                                             const juce::String& text,
                                             const juce::String& detail)
{
    owner.setProductProblem (tag, text, detail);
    owner.integrationsChanged (false);
}

// Takes one of three routes after the common checks: an "ara." id is looked up among the editor
// choices, a qualification candidate becomes a selection under test, and any other id goes to
// discovery as an ordinary product default.
void IntegrationSelection::selectEditEditor (const juce::String& integrationId)
{
    if (const auto code = changeBlockCode(); code != 0)
        return refuseEditChoice (
            "KIVO-DEFAULT-BUSY", alignIntegrationChangeBlocker (code), "KIVO editor selection is idle-only.");

    auto& discovery = choices.discovery();

    if (discovery.runState() != DiscoveryRunState::finished)
        return refuseEditChoice ("KIVO-DEFAULT-SCAN",
                                 "Wait for plugin discovery to finish before choosing an KIVO editor.",
                                 "KIVO editor selection requires a ready discovery pass.");

    // Shared ending of the two routes that save a real default. Both pending editors are cleared,
    // so that an earlier unfinished choice does not compete with the new one.
    const auto madeDefault = [this, &integrationId]
    {
        choices.setPendingExplicitEditor ({});
        choices.setPendingRequestedEditor ({});
        bridge.setPreferredIntegration (editProduct, integrationId);
        owner.integrationsChanged (true);
    };

    juce::String message;

    if (integrationId.startsWith ("ara."))
    {
        bool found = false;
        // All four conditions must hold for the same record, so an editor that was listed earlier
        // but has since changed state is refused.
        for (const auto& record : choices.editorIntegrations())
            if (record.integrationId == integrationId && record.product == editProduct && record.araCapable
                && isSupportedOrReady (record.state))
                found = true;

        if (! found)
            return refuseEditChoice (
                "KIVO-DEFAULT", "That editor is no longer available.", "That editor is no longer available.");

        if (! discovery.setDefaultEditor (integrationId, message))
            return refuseEditChoice ("KIVO-DEFAULT", message, message);

        return madeDefault();
    }

    // The record is copied, so it stays usable after the loop's list is gone. It stays empty for
    // an unknown id, which then falls through to setProductDefault for the answer.
    std::optional<IntegrationRecord> status;
    for (const auto& record : discovery.integrationStatuses())
        if (record.integrationId == integrationId && record.product == editProduct)
        {
            status = record;
            break;
        }

    if (status.has_value() && orvantide::discovery::isEditQualificationCandidate (*status))
    {
        if (discovery.setEditQualificationSelection (integrationId, message))
        {
            // Here the editor is recorded as pending instead of being cleared as madeDefault does,
            // because it is a selection and not yet a saved default.
            choices.setPendingExplicitEditor (integrationId);
            bridge.setPreferredIntegration (editProduct, integrationId);
            owner.integrationsChanged (true);
            return;
        }

        return refuseEditChoice ("KIVO-QUALIFICATION-SELECTION", message, message);
    }

    if (! discovery.setProductDefault (editProduct, integrationId, message))
        return refuseEditChoice ("KIVO-DEFAULT", message, message);

    madeDefault();
}

void IntegrationSelection::useAutomaticPluginLocation (const juce::String& integrationId)
{
    if (const auto code = changeBlockCode(); code != 0)
    {
        owner.setProductProblem ("PLUGIN-AUTOMATIC-BUSY",
                                 alignIntegrationChangeBlocker (code),
                                 "Automatic-location reset is idle-only.");
        return;
    }

    juce::String message;
    // The rescan follows only a successful reset, since otherwise no location has changed.
    if (choices.discovery().useAutomaticLocation (integrationId, message))
        owner.rescanPlugins();
    else
        owner.setProductProblem ("PLUGIN-AUTOMATIC", message, message);
}
} // namespace orvantide::app
