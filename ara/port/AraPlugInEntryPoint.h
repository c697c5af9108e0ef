#pragma once

#include "ara/port/AraDocumentController.h"

#include <pluginterfaces/base/funknown.h>

namespace orvantide::araport
{
/** The interface a plug-in's VST3 component answers when its instances can be bound to an
    ARA document. [message thread] */
class IPlugInEntryPoint : public Steinberg::FUnknown
{
public:
    /** Binds this instance to the document of the controller (made by the same plug-in's
        factory) with the assigned roles out of the known ones. The result lives as long as
        the instance; nullptr when the binding was refused. */
    virtual const PlugInExtensionInstance* PLUGIN_API
    bindToDocumentControllerWithRoles (IDocumentController* documentController,
                                       PlugInInstanceRoleFlags knownRoles,
                                       PlugInInstanceRoleFlags assignedRoles) = 0;
};

/** The interface id of IPlugInEntryPoint: 5B0C71E2-8A43-4F6D-9E15-3C7D2A90B4E8, our own, so
    only plug-ins built for this layer answer it. */
inline const Steinberg::TUID plugInEntryPointIid =
    INLINE_UID (0x5B0C71E2, 0x8A434F6D, 0x9E153C7D, 0x2A90B4E8);
} // namespace orvantide::araport
