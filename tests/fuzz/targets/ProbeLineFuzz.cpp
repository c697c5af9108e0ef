// The probe program's output as the main program reads it: the whole output of a probe child
// (whatever a chatty plug-in printed before), for the result line with the exit statuses that
// matter, the types line and the ARA factory line. What the probe writes of a result (the
// plug-in's names read from its class information) the main program reads back unchanged,
// whatever bytes the plug-in named itself with.

#include "FuzzInput.h"

#include "plugins/ProbeLine.h"
#include "plugins/ProbeReport.h"
#include "plugins/Vst3Module.h"

#include <algorithm>

using namespace orvantide;

namespace
{
void checkResultLine (const std::string& output)
{
    for (const auto exit :
         { platform::ChildExit{ true, 0 }, platform::ChildExit{ true, 2 }, platform::ChildExit{ false, 11 } })
    {
        bool failed = false;
        const auto result = plugins::interpretProbeOutput (output, exit, failed);
        fuzz::require (! (result && failed), "a result is never also a failure");
    }
}

/** The four texts of a result as the probe reads them from the plug-in's class and factory
    information (fixed fields of bytes, UTF-8 or not), written as the probe writes them. */
void checkRoundTrip (std::string_view input)
{
    constexpr std::size_t fieldBytes = 128;
    const auto pieces = fuzz::splitPieces (input, 4);
    plugins::ProbeResult written;
    juce::String* const fields[] = { &written.name, &written.vendor, &written.version, &written.araClass };

    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
        char field[fieldBytes] = {};
        std::copy_n (pieces[i].begin(), std::min (pieces[i].size(), fieldBytes), field);
        *fields[i] = plugins::textFromVst3Field (field, fieldBytes);
    }

    const auto read = plugins::ProbeLine::parseLastMarkerLine ("plug-in chatter\n"
                                                               + plugins::ProbeLine::formatLine (written));
    fuzz::require (read.has_value() && *read == written, "a result line reads back as the probe wrote it");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto bytes = fuzz::bytesOf (data, size);
    const std::string output (bytes);

    checkResultLine (output);
    juce::ignoreUnused (plugins::ProbeReport::parseTypesLine (output));
    juce::ignoreUnused (plugins::ProbeReport::parseFactoryLine (output));
    checkRoundTrip (bytes);
    return 0;
}
