#pragma once

#include "ara/port/AraFactoryDescription.h"

#include <pluginterfaces/base/funknown.h>

namespace orvantide::araport
{
/** The interface that the object of a plug-in's "ARA Main Factory Class" answers: it hands out
    the plug-in's ARA factory, which lives as long as the object. */
class IMainFactory : public Steinberg::FUnknown
{
public:
    virtual const FactoryDescription* PLUGIN_API getFactory() = 0;
};

/** The interface id of IMainFactory: 23EE96D4-5E39-435B-AAD8-9012AA64F169, our own, so only
    plug-ins built for this layer answer it. */
inline const Steinberg::TUID mainFactoryIid = INLINE_UID (0x23EE96D4, 0x5E39435B, 0xAAD89012, 0xAA64F169);
} // namespace orvantide::araport
