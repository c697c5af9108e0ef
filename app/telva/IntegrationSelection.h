#pragma once

#include "align/AlignmentEngineAdapter.h"
#include "app/integrations/IntegrationChoices.h"
#include "live/LiveBridgeServer.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace orvantide::app
{
/** What decides whether TELVA's integration may change now. */
struct AlignChangeFacts
{
    bool recoveryUncertain = false;
    bool replacementPending = false;
    bool alignerEditorVisible = false;
    int gateState =
        0; // an records::AlignOperationGate state: 0 idle, 1 preparing, 2 aligning, 3 committing, 4 reverting
};

/** The TELVA change-block code: 0 when a change is allowed, else why not (7 uncertain, 6 a
    replacement result awaited, 2 the aligner's editor open, 1 preparing, 3 aligning,
    4 committing, 5 reverting). */
std::uint8_t alignChangeBlockCode (const AlignChangeFacts& facts);

/** The sentence of a change-block code; empty for 0. */
juce::String alignIntegrationChangeBlocker (std::uint8_t code);

/** The user's choices of plug-ins: the TELVA aligner and default, the KIVO editor, and the
    return of an integration to its automatic location. Every change is refused while TELVA is
    at work, with the reason; an accepted one is saved through plug-in discovery, told to the
    bridge's runtime status and shown by rebuilding the choices. [message thread] */
class IntegrationSelection final
{
public:
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual AlignChangeFacts alignChangeFacts() = 0;
        /** The TELVA adapter, or nullptr when there is none. */
        virtual orvantide::align::AlignmentEngineAdapter* alignAdapter() = 0;
        /** Closes the aligner's editor window and resets the adapter's session. */
        virtual void closeAlignerEditorAndResetSession() = 0;
        virtual void
        setProductProblem (const juce::String& tag, const juce::String& text, const juce::String& detail) = 0;
        /** Rebuilds the choice rows; republishes the KIVO status too when asked. */
        virtual void integrationsChanged (bool editChanged) = 0;
        virtual void pushAlignEngineState() = 0;
        virtual void rescanPlugins() = 0;
    };

    IntegrationSelection (Owner& owner, IntegrationChoices& choices, live::LiveBridgeServer& bridge);

    /** Makes the TELVA adapter use the integration; true once the bridge's runtime status
        acknowledges it, else false with the reason in the message. */
    bool selectAlignIntegration (const juce::String& integrationId, juce::String& message);

    /** Saves the TELVA default and, when TELVA is idle, switches to it now. */
    void selectAlignDefault (const juce::String& integrationId);

    /** Makes the editor the KIVO default, or the KIVO qualification selection for a catalog
        editor still being qualified. */
    void selectEditEditor (const juce::String& integrationId);

    /** Forgets an integration's custom location and rescans. */
    void useAutomaticPluginLocation (const juce::String& integrationId);

    std::uint8_t changeBlockCode() { return alignChangeBlockCode (owner.alignChangeFacts()); }

private:
    bool alignSessionHeld();
    void refuseEditChoice (const juce::String& tag, const juce::String& text, const juce::String& detail);

    Owner& owner;
    IntegrationChoices& choices;
    live::LiveBridgeServer& bridge;
};
} // namespace orvantide::app
