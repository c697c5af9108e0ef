#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvantide::updates
{
    /** What the views show of the update check. The release fields are filled only when an
        update is available (state 2). */
    struct UpdateStatus
    {
        int state = 0; ///< 0 never checked, 1 up to date, 2 update available, 3 last check failed
        bool checking = false;
        juce::String version, released, summary, notesUrl, downloadUrl, minimumOs, minimumLive, file;
        juce::int64 bytes = 0;
        juce::String sha256;
        juce::Time lastSuccess;
    };

    /** Finds out, at most once a day, whether a newer release exists.

        This is the checker's outline: it keeps its address and version, reports "never checked"
        and runs no check yet. [message thread] */
    class UpdateChecker
    {
    public:
        UpdateChecker (juce::File stateFile, juce::String manifestUrl, juce::String currentVersion);
        ~UpdateChecker();

        /** Called after scheduling, when a check starts and when a check ends. */
        std::function<void()> onStatusChanged;

        /** Receives one log line per finished check. */
        std::function<void (const juce::String&)> onLog;

        /** Loads the state file and arms the daily check. */
        void scheduleFromState();

        /** Starts a check unless one is running. */
        void checkNow();

        UpdateStatus status() const;

        const juce::String& getManifestUrl() const { return manifestUrl; }

    private:
        juce::File stateFile;
        juce::String manifestUrl;
        juce::String currentVersion;

        JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
    };

    /** The manifest address to use: the default, or the test address in the environment
        variable "ORVANTIDE_UPDATE_MANIFEST_URL" when that is https, plain http to this computer
        (127.0.0.1 or localhost) or a file address. The log line says which was used or why the
        variable was ignored; it is empty when the variable is unset or blank. */
    juce::String resolveUpdateManifestUrl (const juce::String& defaultUrl, juce::String& logLine);
}
