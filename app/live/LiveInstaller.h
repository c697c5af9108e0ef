#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvantide::app
{
/** Whether the command-line parameters ask for the installer mode: the plain, case-sensitive
    substring "--install-device". */
bool isInstallerCommandLine (const juce::String& parameters);

/** The places the installer reads from and writes to. */
struct InstallerPlaces
{
    juce::File programFile;                  ///< the program's own executable
    juce::File deviceSource;                 ///< "Orvantide.amxd" beside the program
    juce::File scriptSource;                 ///< "Remote Scripts/orvantide" beside the program
    std::function<juce::File()> userLibrary; ///< Live's User Library, looked up at each use
    juce::File perUserVst3Folder;            ///< the VST3 folder of this user alone
    std::function<juce::File()> dataRoot;    ///< where "helper-app.txt" goes, looked up at use

    /** The places of this program and this user. */
    static InstallerPlaces forThisProgram();
};

/** Puts the Max for Live device and the control-surface script where Live finds them, removes a
    per-user copy of the bridge plug-in and writes "helper-app.txt" (the program's path) into the
    data root. True exactly when the device file was copied; without the device file nothing at
    all is changed. Reports nothing else. [message thread, before any other thread exists] */
bool installLiveDeviceAndScript();

/** The same run on the given places. */
bool installLiveDeviceAndScript (const InstallerPlaces& places);

/** Deletes "Orvantide KIVO Bridge.vst3" from the folder when it holds one of the bridge
    plug-in's module files; true when it was deleted. Links are not followed into. */
bool removeUserBridgeBundle (const juce::File& vst3Folder);
} // namespace orvantide::app
