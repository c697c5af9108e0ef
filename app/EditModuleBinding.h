#pragma once

#include "app/DiagnosticsFeed.h"
#include "live/LiveBridgeServer.h"

namespace orvantide::edit
{
class EditModule;
}

namespace orvantide::app
{
/** Wires a new KIVO edit engine to the program around it: its Bridge sentences reach the Live
    link's Bridge flags and the runtime log, Live's side hears when clips left unchanged moved,
    and its editor windows keep their places in the data root. Everything it wires outlives the
    engine. [message thread] */
void bindEditModuleCallbacks (edit::EditModule& engine,
                              live::LiveBridgeServer& bridge,
                              DiagnosticsFeed& diagnostics,
                              const juce::File& dataRoot);
} // namespace orvantide::app
