#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <optional>

namespace orvantide::platform
{
class IVersionResourceReader;
}

namespace orvantide::plugins
{
/** What a probe learned of a VST3 module; any text may be empty. An absent result (the optional
    of the probing operations) means nothing could be read. */
struct ProbeResult
{
    juce::String name;     // name of the first class of category "Audio Module Class"
    juce::String vendor;   // the factory's vendor
    juce::String version;  // extended class version of that first audio class
    juce::String araClass; // name of the first class of category "ARA Main Factory Class"

    bool operator== (const ProbeResult&) const = default;
};

/** The identity and file version from a module's version information. */
struct VersionResourceInfo
{
    juce::String identity;    // company (or product) name, "|", original file name (or the module's own)
    juce::String fileVersion; // empty when the module gives none
};

/** The module file of a path: for a folder whose name ends in ".vst3" (any letter case), the
    platform's module inside its "Contents" folder when that file exists; otherwise the path. */
juce::String moduleFileForBundle (const juce::String& path);

/** Loads the module into this process and reads its factory.

    The module's own code runs here: a module that crashes takes the calling process with it, so
    the main program uses the probe program instead wherever it can. Any thread; several at once. */
std::optional<ProbeResult> probeModule (const juce::String& path);

/** How reading a bundle's "moduleinfo.json" went. */
enum class ModuleInfoStatus
{
    none,    // no such file, or it holds no JSON object: only the module can tell
    refused, // not a plain file, too large or nested too deep: the bundle is no plug-in to read
    read
};

/** Reads the bundle's "Contents/Resources/moduleinfo.json" without loading anything; absent when
    there is no such file, it holds no JSON object, or it was refused (status tells which): only
    a plain file of at most 64 KiB that nests at most 64 levels is parsed. A refusal is logged
    with withoutIt, what the caller does with the bundle then. Any thread. */
std::optional<ProbeResult>
readModuleInfo (const juce::String& bundleFolder,
                ModuleInfoStatus* status = nullptr,
                const juce::String& withoutIt = "its bundle is not read as a plug-in");

/** Runs the probe program on the path in a child process and reads its marker line back.

    Sets failed when the program cannot be started, runs longer than 10 s (it is then killed),
    ends with a status other than 0 or 2, or prints no readable result; exit status 2 means the
    module held no plug-in and is no failure, nor is a probe stopped because the calling thread
    was asked to end. Any thread; each call has its own child. */
std::optional<ProbeResult> probeModuleOutOfProcess (const juce::String& path, bool& failed);

/** The same with the probe program and the time limit given; for tests and tools. */
std::optional<ProbeResult> probeModuleOutOfProcess (const juce::File& probeProgram,
                                                    const juce::String& path,
                                                    bool& failed,
                                                    std::chrono::milliseconds timeLimit);

/** Sets the probe program's location, once, on the message thread. */
void setProbeExecutable (const juce::File& file);

/** The probe program's location; empty until set. Any thread. */
juce::File probeExecutable();

/** Where the probe program lies when installed beside the given program file. */
juce::File probeExecutableBeside (const juce::File& programFile);

/** The platform's version reader, answering on Linux from the bundle's "moduleinfo.json"
    (readModuleInfo). One stateless instance for the process. Any thread. */
const orvantide::platform::IVersionResourceReader& moduleVersionReader();

/** Identity and file version from the module's version information (through the platform's
    reader); absent when the module does not exist or gives no identity. */
std::optional<VersionResourceInfo> readVersionResource (const juce::String& path);
std::optional<VersionResourceInfo>
readVersionResource (const juce::String& path, const orvantide::platform::IVersionResourceReader& reader);
} // namespace orvantide::plugins
