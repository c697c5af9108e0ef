#pragma once

#include "ara/port/AraDocumentController.h"
#include "ara/port/AraFactory.h"
#include "ara/port/AraHostControllers.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace orvantide::araport
{
/** A plug-in's document controller as the host holds it: made from the factory, destroyed
    with this object. Its copy of the factory keeps the plug-in's module loaded meanwhile.

    Edit cycles nest on the host side: the plug-in is told to begin and end editing only at
    the outermost level (EditGuard). One thread at a time. [message thread] */
class HostDocumentController
{
public:
    /** A document controller of the factory for the host's controllers (which must outlive
        it), or nullptr when the factory hosts no documents or made none. */
    static std::unique_ptr<HostDocumentController> create (const AraFactoryWrapper& factory,
                                                           const DocumentControllerHostInstance& host,
                                                           const juce::String& documentName);

    ~HostDocumentController();

    HostDocumentController (const HostDocumentController&) = delete;
    HostDocumentController& operator= (const HostDocumentController&) = delete;

    IDocumentController& get() const noexcept { return *controller; }
    const AraFactoryWrapper& factory() const noexcept { return araFactory; }

    void beginEditing();
    void endEditing();
    bool isEditing() const noexcept { return editDepth > 0; }

private:
    HostDocumentController (AraFactoryWrapper, IDocumentController*);

    AraFactoryWrapper araFactory;
    IDocumentController* controller = nullptr;
    int editDepth = 0;
};

/** One edit cycle of a document controller for the guard's scope; nested guards share the
    outermost cycle. */
class EditGuard
{
public:
    explicit EditGuard (HostDocumentController& controllerIn)
        : controller (controllerIn)
    {
        controller.beginEditing();
    }

    ~EditGuard() { controller.endEditing(); }

    EditGuard (const EditGuard&) = delete;
    EditGuard& operator= (const EditGuard&) = delete;

private:
    HostDocumentController& controller;
};
} // namespace orvantide::araport
