#pragma once

#include "ui/updates/UpdateManifest.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvantide::updates
{
/** What the views show of the update check. The release fields are filled only when an
    update is available (state 2). */
struct UpdateStatus
{
    int state = 0; ///< 0 never checked, 1 up to date, 2 update available, 3 last check failed
    bool checking = false;
    bool noAddress = false; ///< the checker has no manifest address: it never checks (state 0)
    juce::String version, released, summary, notesUrl, downloadUrl, minimumOs, minimumLive, file;
    juce::int64 bytes = 0;
    juce::String sha256;
    juce::Time lastSuccess; ///< unset when never
};

/** How long and how much a fetch may take; fixed for the program, shorter in tests. The total
    time is the one time limit: whatever the server does (no connection, no answer, an answer
    a byte at a time), a fetch that has not finished by then ends with the time-out text. */
struct FetchLimits
{
    int totalTimeMs = 15000;
    int maxBodyBytes = maxManifestBytes;
};

/** Finds out, at most once a day, whether a newer release exists, by fetching the release
    manifest. It never downloads or runs a package: it keeps the last accepted manifest and
    reports whether that names a newer version.

    The fetch runs on the thread "Orvantide update check", which touches only the pending
    result and the download stream, under the checker's lock; everything else, the timer and
    the async update included, runs on the message thread. */
class UpdateChecker : public juce::Thread, public juce::Timer, public juce::AsyncUpdater
{
public:
    static constexpr juce::int64 checkIntervalMs = 86400000;
    static constexpr juce::int64 firstCheckMinimumMs = 60000;

    UpdateChecker (juce::File stateFile, juce::String manifestUrl, juce::String currentVersion);

    /** Cancels a fetch in progress and waits a bounded time for the thread. */
    ~UpdateChecker() override;

    /** Called after scheduling, when a check starts and when a check ends. */
    std::function<void()> onStatusChanged;

    /** Receives one log line per finished check. */
    std::function<void (const juce::String&)> onLog;

    /** Set before the first check; tests make them short. */
    FetchLimits limits;

    /** Loads the state file and arms the daily check; without a manifest address it only
        reports its status. */
    void scheduleFromState();

    /** Starts a check unless one is running or there is no manifest address. */
    void checkNow();

    /** False for a build without an update address (and no test address): nothing is ever
        fetched, and the status says so. */
    bool hasAddress() const { return manifestUrl.isNotEmpty(); }

    UpdateStatus status() const;

    const juce::String& getManifestUrl() const { return manifestUrl; }
    const juce::File& getStateFile() const { return stateFile; }

    /** Takes the stored state, pulling times in the future back to now; an unreadable, too
        large or non-object file is ignored. */
    void loadState();

    /** Writes the state through a temporary file, so that a failed write leaves the old one. */
    void saveState() const;

    struct FetchResult
    {
        bool ok = false;
        juce::String text;
        juce::String error;
    };

    /** Fetches the manifest body. [update thread] */
    FetchResult fetchManifest();

    /** How long the first check after start waits, counted from the last attempt. */
    static juce::int64 firstCheckDelayMs (juce::int64 lastAttemptMs, juce::int64 nowMs);

private:
    void run() override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    FetchResult fetchLocalFile() const;
    FetchResult fetchFromWeb();
    FetchResult
    readBody (juce::WebInputStream& stream, juce::uint32 startMs, const std::atomic<bool>& deadlinePassed);
    /** The fetch's one time rule: its deadline passed, or its whole time has. [update thread] */
    bool outOfTime (juce::uint32 startMs, bool deadlinePassed) const;
    juce::String tookTooLongText() const;

    juce::File stateFile;
    juce::String manifestUrl;
    juce::String currentVersion;

    // Message thread only.
    juce::int64 lastAttempt = 0, lastSuccess = 0;
    bool lastAttemptFailed = false;
    bool checking = false;
    juce::String manifestText;

    // Shared with the update thread, under lock.
    juce::CriticalSection lock;
    bool pendingOk = false;
    juce::String pendingText, pendingError;
    std::unique_ptr<juce::WebInputStream> download;

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};

/** The manifest address to use: the default (the build's, empty when it has none), or the
    test address in the environment variable "ORVANTIDE_UPDATE_MANIFEST_URL" when that is
    https, plain http to this computer (127.0.0.1 or localhost) or a file address. The log line
    says which was used or why the variable was ignored (and then whether the build has an
    address); it is empty when the variable is unset or blank. */
juce::String resolveUpdateManifestUrl (const juce::String& defaultUrl, juce::String& logLine);
} // namespace orvantide::updates
