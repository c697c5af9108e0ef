#pragma once

#include "plugins/ProbeReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace orvantide::plugins
{
/** Loads the module into this process and describes each of its audio classes as a plug-in
    type, from the factory's class information alone (no component is created): name, maker
    (the factory's vendor, else the class's), version and sub-categories, the module file as
    file identifier, the two numeric ids the framework's VST3 host derives from the class id,
    and the ARA flag when a class of category "ARA Main Factory Class" has the same name.
    Classes that repeat a name are listed once. Absent when the module cannot be loaded or has
    no factory.

    This is the probe program's work: the module's code runs in the calling process. */
std::optional<std::vector<juce::PluginDescription>> listModuleTypes (const juce::String& path);

/** Loads the module into this process and creates the ARA factory of the named class of
    category "ARA Main Factory Class"; the facts, or the reason none was made. The probe
    program's work, like listModuleTypes. */
ProbeReport::FactoryAnswer readAraFactoryFacts (const juce::String& moduleFile,
                                                const juce::String& className);

/** The two numeric ids of a VST3 class id, as the framework's VST3 host derives them: the
    hash of the raw 16 bytes, and the hash of the id's four 32-bit words. */
struct Vst3ClassIds
{
    int deprecatedUid = 0;
    int uniqueId = 0;
};
Vst3ClassIds vst3ClassIds (const char (&classId)[16]);
} // namespace orvantide::plugins
