#include "platform/CommandLine.h"
#include "platform/CrashHandling.h"
#include "plugins/ProbeLine.h"
#include "plugins/Vst3Probe.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

// Loads the one VST3 module named on the command line and prints what its factory says about it
// as one marker line. Whatever the plug-in prints itself may come before; the caller reads the
// last marker line. A plug-in that crashes or hangs ends only this process.
int main (int argc, char** argv)
{
    const auto arguments = orvantide::platform::utf8Arguments (argc, argv);

    if (arguments.size() < 2)
    {
        std::fputs ("usage: Orvantide Plug-in Probe <path to .vst3>\n", stderr);
        std::fflush (stderr);
        return 64;
    }

    // A plug-in that faults must end this process, not leave it waiting for a person.
    orvantide::platform::endAtOnceOnFaults();

    std::optional<ProbeResult> result;
    {
        // Plug-ins expect a process with the framework's GUI support and message handling.
        juce::ScopedJuceInitialiser_GUI framework;
        result = probeModule (juce::String::fromUTF8 (arguments[1].c_str()));

        if (result)
        {
            const auto line = ProbeLine::formatLine (*result);
            std::fwrite (line.data(), 1, line.size(), stdout);
            std::fflush (stdout);

            // End at once: the module's threads and any tear-down of the plug-in or the
            // framework could still crash or hang after the result is out.
            std::_Exit (0);
        }
    }

    return 2;
}
