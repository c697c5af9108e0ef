#pragma once

#include "ara/port/AraFactory.h"
#include "plugins/ProbeChild.h"
#include "plugins/Vst3Probe.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvantide::plugins
{
/** How an inspection that loads a plug-in's module ended. */
enum class InspectionEnd
{
    answered,      // the module was read (the list of types may be empty)
    nothingToRead, // the module could not be loaded or has no plug-in factory
    crashed,       // the probe child crashed, or ended without a readable answer
    timedOut,      // the probe child did not answer in time and was killed
    stopped,       // the program is quitting: the probe child was killed; nothing is known
    noProbeProgram // the probe program is missing: nothing was loaded
};

/** The plug-in types a module lists, and how the inspection ended. */
struct ModuleTypes
{
    InspectionEnd end = InspectionEnd::nothingToRead;
    std::vector<juce::PluginDescription> types;
};

/** Everything plug-in discovery learns by loading a third-party module: each answer comes
    from a child process (the probe program), so a module that crashes or hangs ends only
    that child. There is no in-process fallback. ProbeProgramInspector is the program's
    implementation; tests may use a fake. Any thread; calls may overlap. */
class IModuleInspector
{
public:
    virtual ~IModuleInspector() = default;

    /** The plug-in types of a bundle folder or module file. */
    virtual ModuleTypes listTypes (const juce::String& path) = 0;

    /** Name, maker, version and ARA class of a module; failed as for probeModuleOutOfProcess,
        and also when the probe program is missing. */
    virtual std::optional<ProbeResult> probe (const juce::String& path, bool& failed) = 0;

    /** True when the probe program can be started at all. */
    virtual bool canInspect() const = 0;

    /** Creates ARA factories in a child process; what it hands back is a copy of the
        factory's facts, so nothing of the plug-in lives in this process. */
    virtual araport::IAraFactorySource& araFactories() = 0;
};

/** The user texts of an inspection that did not answer. */
juce::String inspectionFailureText (InspectionEnd end);

/** Inspects through the probe program; the program's location is read at each call (so a
    location set later is seen), through the given function, by default probeExecutable(). */
class ProbeProgramInspector final : public IModuleInspector
{
public:
    using ProgramLocator = std::function<juce::File()>;

    ProbeProgramInspector();
    explicit ProbeProgramInspector (ProgramLocator locator,
                                    std::chrono::milliseconds timeLimit = probeTimeLimit);
    ~ProbeProgramInspector() override;

    ModuleTypes listTypes (const juce::String& path) override;
    std::optional<ProbeResult> probe (const juce::String& path, bool& failed) override;
    bool canInspect() const override;
    araport::IAraFactorySource& araFactories() override;

private:
    class FactorySource;

    ProgramLocator locator;
    std::chrono::milliseconds timeLimit;
    std::unique_ptr<FactorySource> factorySource;
};
} // namespace orvantide::plugins
