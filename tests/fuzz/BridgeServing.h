#pragma once

#include <juce_core/juce_core.h>

/** The bridge's request handling as its transport drives it, for the bridge's fuzz targets. */
namespace orvantide::fuzz
{
/** Serves one request text as the transport hands it on: nested deeper than the transport's
    limit, it gets the unreadable reply; else the bridge server of the process (never started,
    so no port is opened) serves it. The reply is framed as the "/r" datagrams that carry it,
    and both must stay within what the program bounds them to, whatever the request held. */
void serveRequestText (const juce::String& text);
} // namespace orvantide::fuzz
