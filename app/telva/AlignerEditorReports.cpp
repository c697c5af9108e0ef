#include "app/telva/AlignerEditorReports.h"

#include "messages/FormatMessage.h"

using namespace orvantide::messages;

namespace orvantide::app
{
AlignerEditorHost::Reports
makeAlignerEditorReports (DiagnosticsFeed& diagnostics,
                          StatusBoard& statusBoard,
                          const std::unique_ptr<orvantide::panel::PanelHost>& panelHost)
{
    using orvantide::panel::Product;

    AlignerEditorHost::Reports reports;
    auto& capture = reports.capture;
    capture.runtimeLog = [&diagnostics] (const juce::String& text) { diagnostics.appendRuntimeLog (text); };

    capture.setAlignNote = [&panelHost] (const juce::String& catalogueKey)
    {
        if (auto* panels = panelHost.get())
            panels->setAlignNote (catalogueKey.isEmpty() ? juce::String() : formatMessage (catalogueKey));
    };

    capture.showPanelProblem = [&panelHost] (const juce::String& text, bool isCatalogueKey)
    {
        if (auto* panels = panelHost.get())
            panels->showProblem (Product::align, isCatalogueKey ? formatMessage (text) : text);
    };

    capture.setProductProblem = [&diagnostics, &statusBoard] (const juce::String& tag,
                                                              const juce::String& message,
                                                              const juce::String& detail)
    { diagnostics.appendRuntimeLog (statusBoard.setProductProblem (tag, message, detail)); };

    capture.setStatus = [&statusBoard] (const juce::String& text)
    { statusBoard.setStatus (orvantide::messages::StatusLevel::activity, text); };

    reports.setAlignerBusy = [&panelHost] (bool busy)
    {
        if (auto* panels = panelHost.get())
            panels->setAlignerBusy (busy);
    };

    return reports;
}
} // namespace orvantide::app
