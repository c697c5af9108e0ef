#include "live/CommandResponse.h"

namespace bridge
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
        if (this != &other)
        {
            CommandResponseFields::operator= (other);
            editors = other.editors.clone();
            tempoMap = other.tempoMap.clone();
            bridges = other.bridges.clone();
            stopped = other.stopped.clone();
        }

        return *this;
    }
}
