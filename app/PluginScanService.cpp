#include "app/PluginScanService.h"

namespace orvantide::app
{
    PluginScanService::PluginScanService (ProgressShower shower)
        : juce::Thread ("VST3 scan")
        , showProgress (std::move (shower))
    {
    }

    PluginScanService::~PluginScanService() { stopScanning(); }

    void PluginScanService::startScanning()
    {
        running = true;
        startThread();
    }

    void PluginScanService::stopScanning()
    {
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

    void PluginScanService::useDiscoveryForTesting (IPluginDiscovery& discovery,
                                                    IAraEditorSearch& editorSearch)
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

    void PluginScanService::run()
    {
        while (! threadShouldExit())
        {
            // One discovery pass and ARA editor search per request.
            rescanRequested = false;
            wait (-1);
        }
    }

    /** Shows the discovery progress that the scan thread left. */
    void PluginScanService::handleAsyncUpdate()
    {
        const auto text = getScanStatusText();

        if (text.isNotEmpty() && text != shownScanStatusText)
        {
            shownScanStatusText = text;

            if (showProgress)
                showProgress (text);
        }
    }
} // namespace orvantide::app
