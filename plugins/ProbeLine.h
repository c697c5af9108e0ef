#pragma once

#include "platform/ChildProcess.h"
#include "plugins/Vst3Probe.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvantide::plugins
{
/** The probe program's one result line, owned here for both sides: the probe program writes it,
    probeModuleOutOfProcess reads it.

    The line is a line end, the marker "ORVANTIDE-PROBE ", a one-line JSON object with the string
    members "name", "vendor", "version" and "araClass" in that order, and a line end. */
namespace ProbeLine
{
    inline constexpr const char* marker = "ORVANTIDE-PROBE ";
    inline constexpr int markerLength = 16;

    /** The JSON object of a result, e.g. {"name": "A", "vendor": "B", "version": "1", "araClass": ""}. */
    std::string formatObject (const ProbeResult& result);

    /** The whole output: line end, marker, object, line end. */
    std::string formatLine (const ProbeResult& result);

    /** The rest of the last line of the output that begins with the given marker, or nothing. */
    std::optional<std::string_view> lastPayloadAfter (std::string_view output, std::string_view markerText);

    /** The result in the last marker line of an output, when its rest is a flat JSON object;
        nothing otherwise. */
    std::optional<ProbeResult> parseLastMarkerLine (const std::string& output);
} // namespace ProbeLine

/** What a probe child's output and exit mean: status 2 is no result and no failure; any other
    non-zero status, a signal, or a 0 without a readable marker line is a failure. */
std::optional<ProbeResult>
interpretProbeOutput (const std::string& output, const orvantide::platform::ChildExit& exit, bool& failed);
} // namespace orvantide::plugins
