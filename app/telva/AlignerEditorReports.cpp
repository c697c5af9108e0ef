/*
 * Builds the callbacks through which the aligner's side reaches the main window. Each lambda holds
 * the window by reference and looks up its target when it is called, so a panel made or replaced
 * later is still found. The window must therefore outlive the returned reports.
 */
#include "app/telva/AlignerEditorReports.h"

#include "app/MainWindow.h"
#include "messages/FormatMessage.h"

using namespace orvantide::messages;

namespace orvantide::app
{
AlignerEditorHost::Reports makeAlignerEditorReports (MainWindow& window)
{
    using orvantide::panel::Product;

    // The capture sequence's watchUntilQuiet stays unset here, as the quiet watch belongs to the
    // host.
    AlignerEditorHost::Reports reports;
    auto& capture = reports.capture;
    capture.runtimeLog = [&window] (const juce::String& text)
    { window.getDiagnostics().appendRuntimeLog (text); };

    // An empty key clears the note without a catalogue lookup.
    capture.setAlignNote = [&window] (const juce::String& catalogueKey)
    {
        if (auto* panels = window.getPanelHost())
            panels->setAlignNote (catalogueKey.isEmpty() ? juce::String() : formatMessage (catalogueKey));
    };

    // The flag tells a catalogue key, which is looked up, from finished text, which is shown as
    // given.
    capture.showPanelProblem = [&window] (const juce::String& text, bool isCatalogueKey)
    {
        if (auto* panels = window.getPanelHost())
            panels->showProblem (Product::align, isCatalogueKey ? formatMessage (text) : text);
    };

    capture.setProductProblem =
        [&window] (const juce::String& tag, const juce::String& message, const juce::String& detail)
    { window.setProductProblem (tag, message, detail); };

    capture.setStatus = [&window] (const juce::String& text)
    { window.getStatusBoard().setStatus (orvantide::messages::StatusLevel::activity, text); };

    reports.setAlignerBusy = [&window] (bool busy)
    {
        if (auto* panels = window.getPanelHost())
            panels->setAlignerBusy (busy);
    };

    return reports;
}
} // namespace orvantide::app
