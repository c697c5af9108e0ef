/*
 * Fetches the release manifest on a background thread and turns it into a status for the views. A
 * check goes from the timer or a direct call to checkNow, then to the thread, which leaves its
 * outcome in the pending fields under the lock, and then through the async update back to the
 * message thread, where the state is stored and the callbacks run. A second short-lived thread
 * ends a fetch that takes too long by cancelling the shared download stream. The last good
 * manifest is kept as text and compared with the running version whenever the status is asked for.
 */
#include "ui/updates/UpdateChecker.h"

#include "records/RecordJson.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvantide::updates
{
namespace
{
    /** A local http address must not name another host through a user part ("127.0.0.1:80@host"). */
    bool authorityIsPlain (const juce::String& url)
    {
        // Cuts out the part between "://" and the first slash, question mark or hash, so an "@"
        // later in the path or query does not count.
        const auto rest = url.fromFirstOccurrenceOf ("://", false, false);
        const auto authority = rest.upToFirstOccurrenceOf ("/", false, false)
                                   .upToFirstOccurrenceOf ("?", false, false)
                                   .upToFirstOccurrenceOf ("#", false, false);
        return ! authority.containsChar ('@');
    }

    // The comparison is case-sensitive. The colon or slash that ends each local prefix keeps out a
    // longer host name that merely begins with "localhost".
    bool isAcceptedTestAddress (const juce::String& url)
    {
        if (url.startsWith ("https://") || url.startsWith ("file:"))
            return true;

        for (const char* local :
             { "http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/" })
            if (url.startsWith (local))
                return authorityIsPlain (url);

        return false;
    }

    juce::int64 nowMs() { return juce::Time::currentTimeMillis(); }

    /** How much one read asks for. The framework's Windows read waits until it has all it
        asked for, and its cancel does not always end that wait: one byte at a time, a slow
        server still lets the deadline be seen between reads. */
#if JUCE_WINDOWS
    constexpr int readChunkBytes = 1;
#else
    constexpr int readChunkBytes = 4096;
#endif

    // Whole seconds are written without a decimal: 15000 gives "15", 1500 gives "1.5".
    juce::String secondsText (int ms)
    {
        return ms % 1000 == 0 ? juce::String (ms / 1000) : juce::String (ms / 1000.0, 1);
    }

    UpdateChecker::FetchResult failure (const juce::String& error) { return { false, {}, error }; }

    /** Cancels a stream when a fetch takes too long, so that a blocked read returns. Runs a
        small thread of its own for the length of one fetch. */
    class FetchDeadline
    {
    public:
        FetchDeadline (int limitMs, std::function<void()> onExpiry)
            : watcher (
                [this, limitMs, expire = std::move (onExpiry)]
                {
                    std::unique_lock<std::mutex> guard (mutex);
                    // The predicate makes a spurious wake-up go back to waiting, so the block
                    // below runs when the time is up and the fetch has not finished.
                    if (! wake.wait_for (
                            guard, std::chrono::milliseconds (limitMs), [this] { return finished; }))
                    {
                        // Set before the cancel, so that when the blocked read returns, the fetch
                        // already sees that the deadline was the cause. The mutex is still held
                        // during the callback, which itself takes the checker's lock. The deadline
                        // must therefore not be destroyed by code that holds that lock, or the two
                        // threads would wait for each other.
                        passed = true;
                        expire();
                    }
                })
        {
        }

        // Setting the flag under the mutex means the watcher cannot miss it between its test and
        // its wait. After the join the callback can no longer run, so what it captured may go
        // away.
        ~FetchDeadline()
        {
            {
                const std::lock_guard<std::mutex> guard (mutex);
                finished = true;
            }
            wake.notify_one();
            watcher.join();
        }

        const std::atomic<bool>& hasPassed() const { return passed; }

    private:
        std::mutex mutex;
        std::condition_variable wake;
        bool finished = false;
        std::atomic<bool> passed{ false };
        // Declared last because the thread starts during construction and uses the members above
        // at once; they have to exist before it does.
        std::thread watcher;
    };
} // namespace

UpdateChecker::UpdateChecker (juce::File stateFileToUse, juce::String manifestUrlToUse, juce::String version)
    : juce::Thread ("Orvantide update check")
    , stateFile (std::move (stateFileToUse))
    , manifestUrl (std::move (manifestUrlToUse))
    , currentVersion (std::move (version))
{
}

UpdateChecker::~UpdateChecker()
{
    stopTimer();
    cancelPendingUpdate();
    // The exit signal comes before the lock is taken. fetchFromWeb tests the signal under the same
    // lock before it makes a stream, so either it sees the signal and makes none, or the stream is
    // already there to be cancelled.
    signalThreadShouldExit();
    {
        const juce::ScopedLock guard (lock);
        if (download != nullptr)
            download->cancel();
    }
    stopThread (4000);
}

// An attempt one hour ago leaves 82800000 ms, which is 23 hours. One from two days ago, or none
// (0), gives the minimum of one minute. An attempt time ahead of the clock is held to one day. The
// range also fits the int that startTimer takes.
juce::int64 UpdateChecker::firstCheckDelayMs (juce::int64 lastAttemptMs, juce::int64 now)
{
    return juce::jlimit (firstCheckMinimumMs, checkIntervalMs, lastAttemptMs + checkIntervalMs - now);
}

void UpdateChecker::scheduleFromState()
{
    if (! hasAddress())
    {
        if (onStatusChanged)
            onStatusChanged();
        return;
    }

    // The state has to be loaded before the delay is worked out, since the delay depends on the
    // last attempt.
    loadState();
    startTimer ((int) firstCheckDelayMs (lastAttempt, nowMs()));

    if (onStatusChanged)
        onStatusChanged();
}

void UpdateChecker::timerCallback() { checkNow(); }

void UpdateChecker::checkNow()
{
    // The flag stays set until handleAsyncUpdate has taken the result, so a new check cannot
    // overwrite one still waiting for delivery. The thread test covers a thread that has delivered
    // its result but is still finishing.
    if (checking || isThreadRunning() || ! hasAddress())
        return;

    checking = true;
    // The attempt is counted from its start, whatever the outcome, so a failed check also waits a
    // full day for the next one. Restarting the timer replaces the shorter first delay and moves
    // the next check to a day after a manual one.
    lastAttempt = nowMs();
    startTimer ((int) checkIntervalMs);
    startThread (juce::Thread::Priority::background);

    if (onStatusChanged)
        onStatusChanged();
}

void UpdateChecker::run()
{
    auto result = fetchManifest();

    if (result.ok)
    {
        const auto manifest = parseUpdateManifest (result.text, platformKey);
        // A manifest that is not accepted becomes a failure with empty text, so it cannot replace
        // the stored one.
        if (! manifest.valid)
            result = failure ("manifest not accepted: " + manifest.rejection);
    }

    {
        const juce::ScopedLock guard (lock);
        pendingOk = result.ok;
        pendingText = result.text;
        pendingError = result.error;
    }

    // Once exit has been asked for, the result is left undelivered, because the checker is being
    // destroyed.
    if (! threadShouldExit())
        triggerAsyncUpdate();
}

UpdateChecker::FetchResult UpdateChecker::fetchManifest()
{
    if (manifestUrl.startsWith ("file:"))
        return fetchLocalFile();

    return fetchFromWeb();
}

UpdateChecker::FetchResult UpdateChecker::fetchLocalFile() const
{
    const auto file = juce::URL (manifestUrl).getLocalFile();

    // The size is tested before the file is loaded; a file of exactly maxBodyBytes is still
    // accepted.
    if (! file.existsAsFile() || file.getSize() > limits.maxBodyBytes)
        return failure ("test file missing or too large");

    return { true, file.loadFileAsString(), {} };
}

UpdateChecker::FetchResult UpdateChecker::fetchFromWeb()
{
    // The stream is used through this plain pointer outside the lock. Holding the lock while
    // connecting or reading would block the very calls that cancel the stream. The pointer stays
    // valid because the stream is destroyed at the end of this method, on this same thread.
    juce::WebInputStream* stream = nullptr;
    {
        const juce::ScopedLock guard (lock);

        if (threadShouldExit())
            return {};

        // The framework's own time-outs (on Linux also its low-speed limit, which gives up on a
        // server that sends less than 100 bytes a second; on Windows one per receive) are the
        // fetch's whole time, so that none of them ends a slow fetch before its deadline does.
        download = std::make_unique<juce::WebInputStream> (juce::URL (manifestUrl), false);
        download->withConnectionTimeout (limits.totalTimeMs)
            .withNumRedirectsToFollow (3)
            .withExtraHeaders ("Accept: application/json\r\nCache-Control: no-cache");
        stream = download.get();
    }

    // The clock is read as well as the watcher's flag, so a late watcher does not let the fetch
    // run on.
    const auto startMs = juce::Time::getMillisecondCounter();
    FetchResult result;
    {
        FetchDeadline deadline (limits.totalTimeMs,
                                [this]
                                {
                                    const juce::ScopedLock guard (lock);
                                    if (download != nullptr)
                                        download->cancel();
                                });

        // The time-out is tested first because its cancel also shows up as a failed connection;
        // the text then names the cause and not the symptom.
        if (! stream->connect (nullptr) || stream->isError())
            result = failure (outOfTime (startMs, deadline.hasPassed()) ? tookTooLongText()
                              : threadShouldExit()                      ? "cancelled"
                                                                        : "no connection");
        else if (const auto code = stream->getStatusCode(); code != 200)
            result = failure ("server answered " + juce::String (code));
        else
            result = readBody (*stream, startMs, deadline.hasPassed());
    }

    // The inner block has ended, so the watcher is joined and this thread can take the lock
    // without a deadlock. The reset happens under the lock because the destructor may be about to
    // cancel the stream.
    const juce::ScopedLock guard (lock);
    download.reset();
    return result;
}

juce::String UpdateChecker::tookTooLongText() const
{
    return "took longer than " + secondsText (limits.totalTimeMs) + " s";
}

bool UpdateChecker::outOfTime (juce::uint32 startMs, bool deadlinePassed) const
{
    // The unsigned subtraction stays right when the millisecond counter wraps: a start of
    // 4294967290 and a present value of 10 give 16 ms.
    return deadlinePassed
           || juce::Time::getMillisecondCounter() - startMs >= (juce::uint32) limits.totalTimeMs;
}

UpdateChecker::FetchResult UpdateChecker::readBody (juce::WebInputStream& stream,
                                                    juce::uint32 startMs,
                                                    const std::atomic<bool>& deadlinePassed)
{
    // An answer whose announced length is already too large is refused before any of it is
    // read (the Windows reads go one byte at a time).
    if (stream.getTotalLength() > (juce::int64) limits.maxBodyBytes)
        return failure ("answer larger than " + juce::String (limits.maxBodyBytes) + " bytes");

    juce::MemoryOutputStream body;
    char buffer[readChunkBytes];

    // The exit signal, the end of the stream and the deadline are looked at between reads, so a
    // single read must not block for long; the deadline's cancel is there for one that does.
    while (! threadShouldExit() && ! stream.isExhausted())
    {
        if (outOfTime (startMs, deadlinePassed))
            return failure (tookTooLongText());

        const auto count = stream.read (buffer, (int) sizeof (buffer));

        if (count < 0 || (stream.isError() && ! threadShouldExit()))
            return failure (outOfTime (startMs, deadlinePassed) ? tookTooLongText() : "connection lost");

        // No data yet is not the end of the answer. The short sleep avoids a busy loop, and the
        // conditions above are then tested again.
        if (count == 0)
        {
            juce::Thread::sleep (20);
            continue;
        }

        body.write (buffer, (size_t) count);

        // Needed for a server that announces no length or sends more than it announced. The body
        // can pass the limit by at most one chunk before this stops it.
        if (body.getDataSize() > (size_t) limits.maxBodyBytes)
            return failure ("answer larger than " + juce::String (limits.maxBodyBytes) + " bytes");
    }

    // Tested before the length, so that a cancelled fetch is reported as cancelled and not as a
    // lost connection.
    if (threadShouldExit())
        return failure ("cancelled");

    // A read that gave up (a time-out, a cancel) can look like the end of the answer.
    const auto announced = stream.getTotalLength();

    // A negative length means none was announced, and the end of the stream is then taken as the
    // end of the answer. With 5000 bytes announced and 4096 received, the fetch fails and the
    // partial text is dropped.
    if (announced >= 0 && (juce::int64) body.getDataSize() < announced)
        return failure (outOfTime (startMs, deadlinePassed) ? tookTooLongText() : "connection lost");

    return { true, body.toUTF8(), {} };
}

void UpdateChecker::handleAsyncUpdate()
{
    bool ok = false;
    juce::String text, error;
    {
        // The pending fields are taken and reset in one step. The lock is released before the file
        // is written and the callbacks run, so those cannot hold up the update thread.
        const juce::ScopedLock guard (lock);
        ok = std::exchange (pendingOk, false);
        text = std::exchange (pendingText, {});
        error = std::exchange (pendingError, {});
    }

    // Cleared before the callbacks, so that a status read inside them no longer says that a check
    // is running.
    checking = false;
    lastAttemptFailed = ! ok;

    if (ok)
    {
        // A failed check leaves the earlier manifest and success time in place, so an update found
        // before stays visible.
        manifestText = text;
        lastSuccess = nowMs();
    }

    saveState();

    if (onLog)
    {
        if (! ok)
            onLog ("Update check could not complete: " + error + ".");
        else if (const auto now = status(); now.state == 2)
            onLog ("Update check: " + now.version + " is available.");
        else
            onLog ("Update check: up to date.");
    }

    if (onStatusChanged)
        onStatusChanged();
}

UpdateStatus UpdateChecker::status() const
{
    UpdateStatus result;
    if (! hasAddress())
    {
        result.noAddress = true;
        return result;
    }

    result.checking = checking;

    if (lastSuccess > 0)
        result.lastSuccess = juce::Time (lastSuccess);

    // The stored manifest is compared with the running version on each call. Once the version it
    // names has been installed, it is no longer newer, and the status changes without another
    // fetch.
    const auto manifest = parseUpdateManifest (manifestText, platformKey);

    if (isNewerThan (manifest, currentVersion))
    {
        result.state = 2;
        result.version = manifest.version;
        result.released = manifest.released;
        result.summary = manifest.summary;
        result.notesUrl = manifest.notesUrl;
        result.downloadUrl = manifest.downloadUrl;
        result.minimumOs = manifest.minimumOs;
        result.minimumLive = manifest.minimumLive;
        result.file = manifest.file;
        result.bytes = manifest.bytes;
        result.sha256 = manifest.sha256;
    }
    else
    {
        // A known update takes precedence over a failure: found yesterday and failed today still
        // gives 2. Without one, a failed last attempt gives 3 even after earlier successes, then 1
        // if a check has ever succeeded, else 0.
        result.state = lastAttemptFailed ? 3 : lastSuccess > 0 ? 1 : 0;
    }

    return result;
}

void UpdateChecker::loadState()
{
    // Each early return here leaves the fields as they were, so a first start without a state file
    // begins at "never checked".
    if (! stateFile.existsAsFile() || stateFile.getSize() > 262144)
        return;

    const auto text = stateFile.loadFileAsString();
    // The nesting depth is tested on the raw text, before the JSON parser is given it.
    if (! isShallowJson (text, maxJsonDepth))
        return;

    const auto parsed = juce::JSON::parse (text);
    if (parsed.getDynamicObject() == nullptr || parsed.isArray())
        return;

    const auto now = nowMs();
    const auto timeField = [&parsed, now] (const char* name)
    {
        // A missing field reads as 0, which stands for never. A time later than now, for instance
        // after the clock was set back, becomes now, so the next check is a full day away.
        const auto& value = parsed[name];
        // Any number may stand in the file: one beyond the 64-bit range reads as its end.
        return value.isVoid() ? juce::int64 (0)
                              : juce::jmin (now, (juce::int64) records::recordjson::truncatedInt64 (value));
    };

    lastAttempt = timeField ("lastAttempt");
    lastSuccess = timeField ("lastSuccess");
    lastAttemptFailed = parsed.hasProperty ("lastAttemptFailed") && (bool) parsed["lastAttemptFailed"];
    manifestText = parsed.hasProperty ("manifest") ? parsed["manifest"].toString() : juce::String();
}

void UpdateChecker::saveState() const
{
    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the new object, which is freed when this goes out of
    // scope.
    const juce::var holder (object);
    object->setProperty ("lastAttempt", lastAttempt);
    object->setProperty ("lastSuccess", lastSuccess);
    object->setProperty ("lastAttemptFailed", lastAttemptFailed);
    object->setProperty ("manifest", manifestText);

    // JUCE writes multi-line JSON with "\r\n" line ends already.
    const auto text = juce::JSON::toString (holder, false);

    if (! stateFile.getParentDirectory().createDirectory())
        return;

    const juce::File temporary (stateFile.getFullPathName() + ".tmp");
    {
        // JUCE's FileOutputStream appends to an existing file, so a leftover temporary file has to
        // go first or the new text would follow the old.
        temporary.deleteFile();
        juce::FileOutputStream out (temporary);
        if (! out.openedOk() || ! out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return;
        out.flush();
        if (out.getStatus().failed())
            return;
    }

    // The block above has closed the stream by now; Windows does not move a file that is still
    // open for writing. The old state file is untouched until this point.
    temporary.moveFileTo (stateFile);
}

juce::String resolveUpdateManifestUrl (const juce::String& defaultUrl, juce::String& logLine)
{
    logLine.clear();
    // Trimming makes a variable of nothing but spaces count as unset, which gives the default
    // address and an empty log line.
    const auto value = juce::SystemStats::getEnvironmentVariable ("ORVANTIDE_UPDATE_MANIFEST_URL", {}).trim();
    if (value.isEmpty())
        return defaultUrl;

    if (isAcceptedTestAddress (value))
    {
        logLine = "Update check uses the test address " + value;
        return value;
    }

    logLine = "Update check ignored ORVANTIDE_UPDATE_MANIFEST_URL (not https, local http or a file).";
    // An ignored variable falls back to the default. When that is empty too, hasAddress is false
    // and no check will run, so the log line says so.
    if (defaultUrl.isEmpty())
        logLine << " Update check off: this build has no update address.";
    return defaultUrl;
}
} // namespace orvantide::updates
