#pragma once

namespace orvantide::platform
{
/** Makes a fault in this process end it at once, with no error box or debugger waiting for a
    person (Windows shows one for a crash or a missing library unless told not to). For
    programs that run unattended, such as the probe. [main thread, at start] */
void endAtOnceOnFaults();
} // namespace orvantide::platform
