/*
 * Closes any earlier region, checks the name, then passes the object name it yields to the
 * system's own openSystemObject, which fills in the view.
 */
#include "platform/NamedFileMapping.h"

namespace orvantide::platform
{
NamedFileMapping::~NamedFileMapping() { close(); }

bool NamedFileMapping::open (const std::string& name, std::size_t byteCount)
{
    // Without this a second open would overwrite view and handle and leak the first region.
    close();
    error.clear();

    const auto object = systemObjectName (name);

    if (object.empty())
    {
        error = "invalid shared region name";
        return false;
    }

    return openSystemObject (object, byteCount);
}

void NamedFileMapping::setError (const char* function, unsigned long code)
{
    error = std::string (function) + " failed (" + std::to_string (code) + ")";
}
} // namespace orvantide::platform
