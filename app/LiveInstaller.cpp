/*
 * Recognises an installer run by its switch; the install step reports failure.
 */
#include "app/LiveInstaller.h"

bool isInstallerCommandLine (const juce::String& parameters)
{
    return parameters.contains ("--install-device");
}

bool installLiveDeviceAndScript()
{
    return false;
}
