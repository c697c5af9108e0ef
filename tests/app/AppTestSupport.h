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
        ScopedEnvironment home { "HOME", folder.path() };
        ScopedEnvironment config { "XDG_CONFIG_HOME", std::nullopt };

        juce::File settingsFolder() const { return juce::File (folder.path()).getChildFile (".config/Orvantide"); }
    };
}
