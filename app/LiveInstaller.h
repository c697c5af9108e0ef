#pragma once

#include <juce_core/juce_core.h>

/** Whether the command-line parameters ask for the installer mode: the plain, case-sensitive
    substring "--install-device". */
bool isInstallerCommandLine (const juce::String& parameters);

/** Puts the Max for Live device and the control-surface script where Live finds them; true
    exactly when the device file was copied. The installer is not built yet: this gives false,
    so an installer run ends with exit code 1. [message thread] */
bool installLiveDeviceAndScript();
