#include "live/CommandResponse.h"

namespace orvantide::bridge
{
CommandResponse::CommandResponse (const CommandResponse& other)
    : CommandResponseFields (other)
{
    editors = other.editors.clone();
    tempoMap = other.tempoMap.clone();
    bridges = other.bridges.clone();
    stopped = other.stopped.clone();
}

CommandResponse& CommandResponse::operator= (const CommandResponse& other)
{
    // A copy made by the copy constructor, so that the list of cloned values stands once.
    if (this != &other)
        *this = CommandResponse (other);

    return *this;
}
} // namespace orvantide::bridge
