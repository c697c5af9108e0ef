#include "app/EditModuleBinding.h"

#include "edit/EditBridgeStatusText.h"
#include "edit/EditModule.h"

using namespace orvantide::edit;
using namespace orvantide::live;

namespace orvantide::app
{
void bindEditModuleCallbacks (EditModule& engine,
                              LiveBridgeServer& bridge,
                              DiagnosticsFeed& diagnostics,
                              const juce::File& dataRoot)
{
    engine.setUnchangedMovedCallback (
        [&bridge]
        { bridge.sendBridgeDatagram (R"({"v":1,"ok":true,"push":true,"cmd":"editUnchangedMoved"})"); });

    engine.araHost().setEditorWindowFile (dataRoot.getChildFile ("edit-editor-window.json"));

    // Any thread: the flags are atomic and the runtime log has its own lock.
    engine.setBridgeStatusCallback (
        [&engine, &bridge, &diagnostics] (const juce::String& text)
        {
            const auto meaning =
                orvantide::edit::EditBridgeStatusText::read (text, engine.isMultiClipSession());
            bridge.setEditBridgeFlags (engine.isSessionOpen(), engine.allBridgesPresent(), meaning.missing);

            if (text.isNotEmpty())
                diagnostics.appendRuntimeLog ("\nKIVO: " + text);
        });
}
} // namespace orvantide::app
