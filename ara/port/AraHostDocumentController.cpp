/*
 * Makes, holds and ends a plug-in's document controller, and folds nested edit cycles into one
 * through editDepth.
 */
#include "ara/port/AraHostDocumentController.h"

namespace orvantide::araport
{
std::unique_ptr<HostDocumentController>
HostDocumentController::create (const AraFactoryWrapper& factory,
                                const DocumentControllerHostInstance& host,
                                const juce::String& documentName)
{
    if (! factory.hostsDocuments())
        return {};

    // Must stay a named local: properties points into its characters while the plug-in's function
    // runs.
    const auto name = documentName.toStdString();
    const DocumentProperties properties{ name.c_str() };
    auto* controller = factory.get()->createDocumentControllerWithDocument (&host, &properties);

    if (controller == nullptr)
        return {};

    return std::unique_ptr<HostDocumentController> (new HostDocumentController (factory, controller));
}

HostDocumentController::HostDocumentController (AraFactoryWrapper factoryIn,
                                                IDocumentController* controllerIn)
    : araFactory (std::move (factoryIn))
    , controller (controllerIn)
{
}

HostDocumentController::~HostDocumentController()
{
    jassert (editDepth == 0);
    // Runs before the members are destroyed, so araFactory still keeps the plug-in's code loaded
    // during this call.
    controller->destroyDocumentController();
}

void HostDocumentController::beginEditing()
{
    // Two nested calls take the depth from 0 to 2, but only the first reaches the plug-in; of the
    // two matching endEditing() calls, only the one returning it to 0 does.
    if (editDepth++ == 0)
        controller->beginEditing();
}

void HostDocumentController::endEditing()
{
    jassert (editDepth > 0);

    if (editDepth > 0 && --editDepth == 0)
        controller->endEditing();
}
} // namespace orvantide::araport
