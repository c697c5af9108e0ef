// Times plug-in discovery over 20 installed modules: a cold discovery run (nothing cached, every
// candidate loaded by the probe program, one after another as the run inspects them), a warm run
// served by the discovery cache, and a cold ARA editor search over the same modules (probes side
// by side, one child process per module).
//
//   orv_discovery_bench [probe program] [stand-in bundle]
//
// Both default to the build tree's probe program and its Vovious stand-in module.

#include "platform/Vst3ModuleConventions.h"
#include "plugins/AraEditorSearch.h"
#include "plugins/IntegrationCatalog.h"
#include "plugins/PluginDiscovery.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>

using namespace orvantide::plugins;

namespace
{
constexpr int moduleCount = 20;

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Copies the stand-in bundle to the path, its module renamed as the platform expects. */
bool installAs (const juce::File& source, const juce::File& target)
{
    using namespace orvantide::platform;
    target.getParentDirectory().createDirectory();

    if (! source.copyDirectoryTo (target))
        return false;

    const auto folder = target.getChildFile ("Contents").getChildFile (vst3ArchitectureFolderName());
    const auto from = folder.getChildFile (vst3ModuleFileName (source.getFileName().toStdString()));
    const auto to = folder.getChildFile (vst3ModuleFileName (target.getFileName().toStdString()));
    return from == to || from.moveFileTo (to);
}

/** The catalog's bundle names, as the run looks for them in each folder. */
juce::StringArray bundleNames()
{
    juce::StringArray names;

    for (const auto& row : orvantide::discovery::integrationCatalog)
        if (row.platform == orvantide::discovery::CatalogPlatform::windows)
            for (const auto name : row.bundleNames)
                if (! name.empty())
                    names.addIfNotAlreadyThere (juce::String (std::string (name)));

    return names;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    const juce::File probe (argc > 1 ? juce::String (argv[1]) : juce::String (ORV_BENCH_PROBE_PROGRAM));
    const juce::File standIn (argc > 2 ? juce::String (argv[2]) : juce::String (ORV_BENCH_STAND_IN));

    if (! probe.existsAsFile() || ! standIn.isDirectory())
    {
        std::fprintf (stderr, "needs the probe program and a stand-in bundle (build the tests first)\n");
        return 2;
    }

    setProbeExecutable (probe);
    const juce::TemporaryFile temporary;
    const auto root = temporary.getFile();
    const std::vector<juce::File> folders{ root.getChildFile ("A"),
                                           root.getChildFile ("B"),
                                           root.getChildFile ("C") };
    const auto names = bundleNames();
    int installed = 0;

    for (const auto& folder : folders)
        for (const auto& name : names)
            if (installed < moduleCount && installAs (standIn, folder.getChildFile (name)))
                ++installed;

    std::printf ("modules installed: %d in %d folders; %d logical processors\n",
                 installed,
                 static_cast<int> (folders.size()),
                 juce::SystemStats::getNumCpus());

    const auto data = root.getChildFile ("data");
    const auto runOnce = [&] (const char* label)
    {
        PluginDiscovery discovery ({ data, folders, nullptr });
        const auto start = std::chrono::steady_clock::now();
        discovery.run (false);
        std::printf ("%-34s %8.3f s  (%zu records, %s)\n",
                     label,
                     secondsSince (start),
                     discovery.discoveredIntegrations().size(),
                     discovery.usedCache() ? "from the cache" : "scanned");
    };

    runOnce ("discovery, cold (loads each module)");
    runOnce ("discovery, warm (cache)");

    AraEditorSearch search;
    search.setDataFolder (data);
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = search.search (folders, {});
    std::printf ("%-34s %8.3f s  (%d candidates, %d editors)\n",
                 "editor search, cold (in parallel)",
                 secondsSince (start),
                 outcome.candidates,
                 outcome.editorsFound);

    root.deleteRecursively();
    return 0;
}
