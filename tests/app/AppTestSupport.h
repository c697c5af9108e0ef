#pragma once

#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace orvtest
{
/** A home folder of its own for code that writes the user's settings, so that no test
    touches the real user's folders. */
struct TemporaryHome
{
    TemporaryFolder folder;
#if JUCE_WINDOWS
    // The program takes its application-data folder from %APPDATA% when that names a folder,
    // and a test's Music folder from ORVANTIDE_TEST_MUSIC_FOLDER (the shell's is shared).
    bool made = juce::File (folder.path()).getChildFile ("AppData/Roaming").createDirectory().wasOk();
    ScopedEnvironment appData{
        "APPDATA",
        juce::File (folder.path()).getChildFile ("AppData/Roaming").getFullPathName().toStdString()
    };
    ScopedEnvironment music{
        "ORVANTIDE_TEST_MUSIC_FOLDER",
        juce::File (folder.path()).getChildFile ("Music").getFullPathName().toStdString()
    };

    juce::File settingsFolder() const
    {
        return juce::File (folder.path()).getChildFile ("AppData/Roaming/Orvantide");
    }
#else
    ScopedEnvironment home{ "HOME", folder.path() };
    ScopedEnvironment config{ "XDG_CONFIG_HOME", std::nullopt };

    juce::File settingsFolder() const
    {
        return juce::File (folder.path()).getChildFile (".config/Orvantide");
    }
#endif
};
} // namespace orvtest
