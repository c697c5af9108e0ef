#pragma once

/** Plug-in discovery: finds the supported editors and aligners installed on this computer. The
    main window owns one; nothing runs until its "VST3 scan" thread runs a discovery. This
    outline finds nothing yet. */
class PluginDiscovery
{
public:
    PluginDiscovery();
    ~PluginDiscovery();
};
