/*
 * Runs plug-in discovery and the editor search on one background thread and brings their progress
 * to the message thread. Requests only raise flags; run() takes a flag by exchanging it for false,
 * does the work, and sleeps when no flag is up. Progress goes the other way as a text under
 * scanLock, followed by an async update that shows it. startScanning() has to come first, since
 * other calls do not start the thread before it.
 */
#include "app/PluginScanService.h"

#include "app/SettingsFolder.h"
#include "app/TestHooks.h"
#include "plugins/Vst3Probe.h"

#include <mutex>
#include <utility>

namespace orvantide::app
{
PluginScanService::PluginScanService (ProgressShower shower)
    : juce::Thread ("VST3 scan")
    , showProgress (std::move (shower))
{
    // The discovery files and the editor list live in the program's application-data folder.
    const auto dataFolder = integrationSettingsFolder();
    // Both sources get their folder before the thread exists, so run() can look for the editor
    // list there at once.
    pluginDiscovery.setDataFolder (dataFolder);
    araEditorSearch.setDataFolder (dataFolder);
}

PluginScanService::~PluginScanService() { stopScanning(); }

void PluginScanService::startScanning()
{
    // Every plug-in is loaded by the probe program beside this one; its path is set before
    // the scan thread can read it.
    setProbeExecutable (
        probeExecutableBeside (juce::File::getSpecialLocation (juce::File::currentExecutableFile)));
    // Set before the thread starts. A request made earlier only raises its flag, and the first
    // pass then picks it up.
    running = true;
    startThread();
}

void PluginScanService::stopScanning()
{
    // The exit flag goes up before the wake-up, so that a thread sleeping in run() finds it on
    // waking. The join has no time limit. The pending update is cancelled last, when the thread
    // can no longer post another.
    signalThreadShouldExit();
    notify();
    stopThread (-1);
    cancelPendingUpdate();
}

void PluginScanService::wakeScanThread()
{
    if (isThreadRunning())
        notify();
    else if (running)
        startThread();
}

void PluginScanService::rescanPlugins()
{
    // The flag must be up before the thread is woken; otherwise the thread could find nothing to
    // do and go back to sleep.
    rescanRequested = true;
    integrationChoices.requestRecount();
    wakeScanThread();
}

void PluginScanService::requestEditorSearch()
{
    editorSearchRequested = true;
    editorSearchBusy = true;

    if (! isThreadRunning() && running)
        startThread();
}

void PluginScanService::holdEditorSearchBusy (juce::int64 untilMs)
{
    editorSearchBusyUntilMs = untilMs;
    integrationChoices.setEditorSearchDeadline (untilMs);
}

void PluginScanService::useDiscoveryForTesting (IPluginDiscovery& discovery, IAraEditorSearch& editorSearch)
{
    integrationChoices.useSources (discovery, editorSearch);
}

void PluginScanService::scanProgress (int done, int total)
{
    // Reports closer than 250 ms to the last accepted one are dropped, except the final one, where
    // done equals total. Across a wrap, a last tick of 4294967200 and a new one of 100 give a
    // difference of 196, so that report is dropped too.
    const auto now = juce::Time::getMillisecondCounter();

    // The tick counter wraps; the unsigned difference does not mind.
    if (done != total && (juce::uint32) (now - lastScanProgressTick) < 250)
        return;

    lastScanProgressTick = now;

    {
        const juce::ScopedLock guard (scanLock);
        scanStatusText = "Checking plug-ins: " + juce::String (done) + " of " + juce::String (total)
                         + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    }

    // Several triggers before the message thread gets round to it become one callback, which reads
    // only the newest text.
    triggerAsyncUpdate();
}

juce::String PluginScanService::getScanStatusText() const
{
    const juce::ScopedLock guard (scanLock);
    return scanStatusText;
}

void PluginScanService::run()
{
    // The first start also searches for editors, so that the list exists from then on.
    bool firstSearch = ! araEditorSearchListExists();

    while (! threadShouldExit())
    {
        // Taking the flag clears it before the work begins, so a rescan asked for during this pass
        // leads to another one.
        pluginDiscovery.run (rescanRequested.exchange (false));

        if (threadShouldExit())
            break;

        const bool searched = editorSearchRequested.exchange (false) || std::exchange (firstSearch, false);

        if (searched)
        {
            // Plug-ins that discovery already knows by path are left out of the editor search.
            std::vector<juce::String> skip;

            for (const auto& record : pluginDiscovery.discoveredIntegrations())
                if (record.path.isNotEmpty())
                    skip.push_back (record.path);

            // The search reports from its probing threads, one at a time here.
            std::mutex progressLock;
            // The callback refers to progressLock on this stack frame, so it must not be called
            // after search() has returned.
            araEditorSearch.search (pluginDiscovery.vst3Folders(),
                                    skip,
                                    [this, &progressLock] (int done, int total)
                                    {
                                        const std::scoped_lock guard (progressLock);
                                        scanProgress (done, total);
                                    });
        }

        // A search requested during this pass keeps the busy state up until a later pass has
        // served it.
        if (! editorSearchRequested.load())
            editorSearchBusy = false;

        testhooks::noteEvent (juce::String ("plug-in scan: ")
                              + (pluginDiscovery.usedCache() ? "from the cache" : "scanned")
                              + (searched ? ", editors searched" : ""));

        if (threadShouldExit())
            break;

        triggerAsyncUpdate();

        // A notify() that lands between this check and the wait is not lost: the wait then returns
        // at once.
        if (! rescanRequested.load() && ! editorSearchRequested.load())
            wait (-1);
    }
}

bool PluginScanService::araEditorSearchListExists() const
{
    return pluginDiscovery.dataFolder().getChildFile ("ara-editors.json").existsAsFile();
}

/** Shows the discovery progress that the scan thread left. */
void PluginScanService::handleAsyncUpdate()
{
    const auto text = getScanStatusText();

    // run() also triggers an update at the end of a pass, when the text may be unchanged; the
    // comparison keeps it from being shown twice.
    if (text.isNotEmpty() && text != shownScanStatusText)
    {
        shownScanStatusText = text;

        if (showProgress)
            showProgress (text);
    }
}
} // namespace orvantide::app
