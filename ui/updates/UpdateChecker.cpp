#include "ui/updates/UpdateChecker.h"

namespace orvantide::updates
{
    namespace
    {
        /** A local http address must not name another host through a user part ("127.0.0.1:80@host"). */
        bool authorityIsPlain (const juce::String& url)
        {
            const auto rest = url.fromFirstOccurrenceOf ("://", false, false);
            const auto authority = rest.upToFirstOccurrenceOf ("/", false, false)
                                       .upToFirstOccurrenceOf ("?", false, false)
                                       .upToFirstOccurrenceOf ("#", false, false);
            return ! authority.containsChar ('@');
        }

        bool isAcceptedTestAddress (const juce::String& url)
        {
            if (url.startsWith ("https://") || url.startsWith ("file:"))
                return true;

            for (const char* local : { "http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/" })
                if (url.startsWith (local))
                    return authorityIsPlain (url);

            return false;
        }
    }

    UpdateChecker::UpdateChecker (juce::File stateFileToUse, juce::String manifestUrlToUse, juce::String version)
        : stateFile (std::move (stateFileToUse))
        , manifestUrl (std::move (manifestUrlToUse))
        , currentVersion (std::move (version))
    {
    }

    UpdateChecker::~UpdateChecker() = default;

    void UpdateChecker::scheduleFromState()
    {
        if (onStatusChanged)
            onStatusChanged();
    }

    void UpdateChecker::checkNow() {}

    UpdateStatus UpdateChecker::status() const { return {}; }

    juce::String resolveUpdateManifestUrl (const juce::String& defaultUrl, juce::String& logLine)
    {
        logLine.clear();
        const auto value = juce::SystemStats::getEnvironmentVariable ("ORVANTIDE_UPDATE_MANIFEST_URL", {}).trim();
        if (value.isEmpty())
            return defaultUrl;

        if (isAcceptedTestAddress (value))
        {
            logLine = "Update check uses the test address " + value;
            return value;
        }

        logLine = "Update check ignored ORVANTIDE_UPDATE_MANIFEST_URL (not https, local http or a file).";
        return defaultUrl;
    }
}
