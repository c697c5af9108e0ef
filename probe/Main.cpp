#include "platform/CommandLine.h"
#include "platform/CrashHandling.h"
#include "plugins/ProbeChild.h"
#include "plugins/ProbeLine.h"
#include "plugins/ProbeReport.h"
#include "plugins/Vst3Probe.h"
#include "plugins/Vst3Types.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace orvantide::plugins;

namespace
{
// The modes "--types <path>" and "--ara-factory <module file> <class name>" are for
// Orvantide itself; the usage line names the one a person runs.
constexpr const char* usage = "usage: Orvantide Plug-in Probe <path to .vst3>\n";

juce::String textOf (const std::string& argument) { return juce::String::fromUTF8 (argument.c_str()); }

/** Writes the result and ends at once: the module's threads and any tear-down of the plug-in
    or the framework could still crash or hang after the result is out. */
[[noreturn]] void answerAndEnd (const std::string& line, int status)
{
    std::fwrite (line.data(), 1, line.size(), stdout);
    std::fflush (stdout);
    std::_Exit (status);
}

int probe (const juce::String& path)
{
    if (const auto result = probeModule (path))
        answerAndEnd (ProbeLine::formatLine (*result), 0);

    return 2;
}

int listTypes (const juce::String& path)
{
    if (const auto types = orvantide::plugins::listModuleTypes (path))
        answerAndEnd (orvantide::plugins::ProbeReport::formatTypesLine (*types), 0);

    return 2;
}

int createAraFactory (const juce::String& moduleFile, const juce::String& className)
{
    const auto answer = orvantide::plugins::readAraFactoryFacts (moduleFile, className);
    answerAndEnd (orvantide::plugins::ProbeReport::formatFactoryLine (answer), answer.facts ? 0 : 2);
}
} // namespace

// Loads the one VST3 module named on the command line and prints what it says about itself as
// one marker line: by default its name, maker, version and ARA class; with "--types" its plug-in
// types; with "--ara-factory" the facts of one ARA factory. Whatever the plug-in prints itself
// may come before; the caller reads the last marker line. A plug-in that crashes or hangs ends
// only this process, which ends itself after probeSelfLimit in any case.
int main (int argc, char** argv)
{
    const auto arguments = orvantide::platform::utf8Arguments (argc, argv);
    const auto mode = arguments.size() > 1 ? arguments[1] : std::string();

    const bool valid = (arguments.size() >= 2 && mode != "--types" && mode != "--ara-factory")
                       || (mode == "--types" && arguments.size() >= 3)
                       || (mode == "--ara-factory" && arguments.size() >= 4);

    if (! valid)
    {
        std::fputs (usage, stderr);
        std::fflush (stderr);
        return 64;
    }

    // A plug-in that faults must end this process, not leave it waiting for a person; one that
    // hangs or spins must not keep it alive once the program that asked is gone.
    orvantide::platform::endAtOnceOnFaults();
    orvantide::platform::endAtOnceAfter (probeSelfLimitFrom (std::getenv (probeSelfLimitVariable)),
                                         probeSelfLimitExitCode);

    // Plug-ins expect a process with the framework's GUI support and message handling.
    juce::ScopedJuceInitialiser_GUI framework;

    if (mode == "--types")
        return listTypes (textOf (arguments[2]));

    if (mode == "--ara-factory")
        return createAraFactory (textOf (arguments[2]), textOf (arguments[3]));

    return probe (textOf (arguments[1]));
}
