#include "app/integrations/PluginScanService.h"

#include "app/kivo/EditBridgeBundle.h"

#include "app/SettingsFolder.h"
#include "app/TestHooks.h"
#include "plugins/Vst3Probe.h"

#include <mutex>
#include <utility>

using namespace orvantide::plugins;

namespace orvantide::app
{
PluginScanService::PluginScanService (ProgressShower shower, PassFinished finished)
    : juce::Thread ("VST3 scan")
    , showProgress (std::move (shower))
    , passFinished (std::move (finished))
{
    // The discovery files and the editor list live in the program's application-data folder.
    const auto dataFolder = integrationSettingsFolder();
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
    running = true;
    startThread();
}

bool PluginScanService::stopScanning (int limitMs)
{
    signalThreadShouldExit();
    notify();

    // Never the framework's forced end of a thread, which would leave its locks and files as
    // they were at that moment.
    const bool stopped = waitForThreadToExit (limitMs);

    if (! stopped)
        leftRunning = true;

    cancelPendingUpdate();
    return stopped;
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
    rescanRequested = true;
    integrationChoices.requestRecount();
    wakeScanThread();
}

void PluginScanService::requestEditorSearch()
{
    editorSearchRequested = true;
    editorSearchBusy = true;

    // The scan thread may already wait for work: a request that only set the flag would then
    // stay unanswered until some other request woke it.
    wakeScanThread();
}

void PluginScanService::requestAddEditor (const juce::String& bundlePath)
{
    {
        const juce::ScopedLock guard (scanLock);
        pendingEditorToAdd = bundlePath;
    }

    addEditorBusy = true;
    wakeScanThread();
}

bool PluginScanService::hasPendingRequest() const
{
    const juce::ScopedLock guard (scanLock);
    return editorSearchRequested.load() || pendingEditorToAdd.isNotEmpty();
}

juce::String PluginScanService::takeLocationError()
{
    const juce::ScopedLock guard (scanLock);
    return std::exchange (locationError, {});
}

juce::String PluginScanService::takePassResultText()
{
    const juce::ScopedLock guard (scanLock);
    return std::exchange (passResultText, {});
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

    triggerAsyncUpdate();
}

juce::String PluginScanService::getScanStatusText() const
{
    const juce::ScopedLock guard (scanLock);
    return scanStatusText;
}

/** A custom location the user chose is checked (the plug-in loads in the probe program) and
    stored before the discovery run that it forces. */
void PluginScanService::checkPendingLocation (bool& locationTaken)
{
    locationTaken = false;
    const auto pending = integrationChoices.takePendingPluginLocation();

    if (! pending.has_value() || pending->integrationId.isEmpty())
        return;

    locationTaken = true;
    juce::String error;

    if (! pluginDiscovery.setIntegrationLocation (
            pending->integrationId, pending->path.getFullPathName(), error))
    {
        const juce::ScopedLock guard (scanLock);
        locationError = error;
    }
}

juce::String PluginScanService::addPendingEditor()
{
    juce::String path;
    {
        const juce::ScopedLock guard (scanLock);
        path = std::exchange (pendingEditorToAdd, {});
    }

    if (path.isEmpty() || threadShouldExit())
        return {};

    juce::String message;
    AraEditorRecord added;

    if (araEditorSearch.addEditorByHand (path, message, &added))
        return "Added " + added.name + ". Orvantide has not tested it; it may not work as expected.";

    return message;
}

juce::String PluginScanService::searchEditors()
{
    std::vector<juce::String> skip;

    for (const auto& record : pluginDiscovery.discoveredIntegrations())
        if (record.path.isNotEmpty())
            skip.push_back (record.path);

    // The search reports from its probing threads, one at a time here.
    std::mutex progressLock;
    lastScanProgressTick = juce::Time::getMillisecondCounter();
    const auto outcome = araEditorSearch.search (pluginDiscovery.vst3Folders(),
                                                 skip,
                                                 [this, &progressLock] (int done, int total)
                                                 {
                                                     const std::scoped_lock guard (progressLock);
                                                     scanProgress (done, total);
                                                 });

    juce::String text;

    if (outcome.error.isNotEmpty())
        text = "The list of editors couldn't be saved. Try again.";
    else if (outcome.editorsFound == 1)
        text = "Found 1 more editor.";
    else if (outcome.editorsFound > 1)
        text = "Found " + juce::String (outcome.editorsFound) + " more editors.";
    else
        text = "No other editors found.";

    if (const auto unchecked = (int) (outcome.skipped.size() + outcome.crashed.size()); unchecked > 0)
        text << " Skipped " << unchecked << (unchecked == 1 ? " plug-in" : " plug-ins")
             << juce::String (juce::CharPointer_UTF8 (" that couldn\xe2\x80\x99t be checked."));

    return text;
}

void PluginScanService::run()
{
    // The first start also searches for editors, so that the list exists from then on.
    bool firstSearch = ! araEditorSearchListExists();

    while (! threadShouldExit())
    {
        editBridgeInstalled = editbridge::isEditBridgeInstalled();

        if (passStarting != nullptr)
            passStarting();

        bool locationTaken = false;
        checkPendingLocation (locationTaken);

        pluginDiscovery.run (rescanRequested.exchange (false) || locationTaken);

        if (threadShouldExit())
            break;

        auto passText = addPendingEditor();
        const bool searched = editorSearchRequested.exchange (false) || std::exchange (firstSearch, false);

        if (searched && ! threadShouldExit())
            passText = searchEditors();

        if (passText.isNotEmpty())
        {
            const juce::ScopedLock guard (scanLock);
            passResultText = passText;
        }

        if (! editorSearchRequested.load())
            editorSearchBusy = false;

        addEditorBusy = false;

        testhooks::noteEvent (juce::String ("plug-in scan: ")
                              + (pluginDiscovery.usedCache() ? "from the cache" : "scanned")
                              + (searched ? ", editors searched" : ""));

        if (threadShouldExit())
            break;

        passDone = true;
        triggerAsyncUpdate();

        if (! rescanRequested.load() && ! hasPendingRequest()
            && ! integrationChoices.hasPendingPluginLocation())
            wait (-1);
    }
}

bool PluginScanService::araEditorSearchListExists() const
{
    return pluginDiscovery.dataFolder().getChildFile ("ara-editors.json").existsAsFile();
}

/** Shows the discovery progress that the scan thread left, and hands a finished pass on. */
void PluginScanService::handleAsyncUpdate()
{
    if (leftRunning.load())
        return;

    if (passDone.exchange (false) && passFinished)
        passFinished();

    const auto text = getScanStatusText();

    if (text.isNotEmpty() && text != shownScanStatusText)
    {
        shownScanStatusText = text;

        if (showProgress)
            showProgress (text);
    }
}
} // namespace orvantide::app
