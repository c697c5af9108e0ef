/*
 * Runs a lease that one device in Live holds at a time: datagrams are read, checked, applied to a
 * four-stage state and answered with the result. Accepted packets set stage 1 on the lease thread,
 * validate() can bring stage 2 back to 1 on its caller's thread, and the timer on the message
 * thread moves the stage on to 2 and 3 as time runs out. All three change the same fields under
 * one lock, then log, re-arm the timer and call the change callback after releasing it. start()
 * has to come first, since it resets the state and starts both timer and thread.
 */
#include "live/DeviceLease.h"

#include "live/RequestParsing.h"
#include "platform/LogFile.h"
#include "platform/LoopbackSocket.h"
#include "shared/LogLineText.h"

#include <chrono>
#include <cmath>
#include <mutex>

using namespace orvantide::shared;

namespace orvantide::live
{
namespace
{
    constexpr const char* runtimeIdentity = "orvantide.runtime";
    constexpr const char* launcherIdentity = "orvantide.m4l.launcher";
    constexpr int protocolVersion = 1;
    constexpr int datagramBytes = 8192;
    // The longest wait for a datagram before run() looks at the exit flag again, so it also bounds
    // how long stop() waits for a listening thread.
    constexpr int readinessWaitMs = 250;
    /** How often a lease that cannot bind its port tries again. */
    constexpr int bindRetryMs = 250;
    constexpr int maxJsonDepth = 64;
    constexpr std::int64_t nanosPerSecond = 1000000000;
    // Used twice in a row: a lease counts as held until 3,000,000,000 ns past its deadline, and
    // the reconnect grace then lasts as long again.
    constexpr std::int64_t lapseNanos = DeviceLease::lapseSeconds * nanosPerSecond;

    const juce::String anotherDeviceOwns =
        "Another TELVA device currently owns Orvantide. Wait for its lease to lapse.";
    /** What a refused device reads as the current owner: that the lease is held, not by whom. */
    const juce::String anotherDevice = "another-device";
    const juce::String cannotReachDevice =
        "TELVA can't reach the Orvantide device in Live. Wait a moment, then "
        "try again. If this stays, add the device again.";

    // The default clock is monotonic, so setting the computer's date or time neither ends a lease
    // early nor prolongs it.
    std::int64_t steadyNanos()
    {
        using namespace std::chrono;
        return duration_cast<nanoseconds> (steady_clock::now().time_since_epoch()).count();
    }

    // These words go into the "stage" field of the replies; the log writes the stage number
    // instead.
    juce::String stageName (int stage)
    {
        switch (stage)
        {
            case 0:
                return "waiting-for-claim";
            case 1:
                return "loss-detection";
            case 2:
                return "reconnect-grace";
            case 3:
                return "expired";
            default:
                return "unknown";
        }
    }

    /** Long owner ids are shown by their last 14 characters, an empty one as "<none>". The id
        comes from the device's packet, so it is kept to one log line. */
    juce::String shownOwner (const juce::String& owner)
    {
        if (owner.isEmpty())
            return "<none>";

        // An id of 14 characters is shown whole, one of 15 loses its first character. The cut is
        // for the log only; comparisons use the full id.
        return singleLineForLog (owner.length() >= 15 ? owner.getLastCharacters (14) : owner);
    }

    // Expects seconds already limited to a small range, as applyLease does, so that the rounded
    // product fits 64 bits: 1.5 becomes 1,500,000,000.
    std::int64_t toNanos (double seconds)
    {
        return (std::int64_t) std::llround (seconds * (double) nanosPerSecond);
    }
} // namespace

//==============================================================================
LeaseLog::LeaseLog (juce::File fileToWrite)
    : file (std::move (fileToWrite))
{
}

void LeaseLog::write (const juce::String& text)
{
    if (file == juce::File())
        return;

    const std::lock_guard<std::mutex> guard (lock);

    // The text is compared without its time stamp, so a device's steady heartbeats with the same
    // outcome leave one line, while two texts that alternate are all written.
    if (text == lastLine)
        return;

    lastLine = text;
    const auto line = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S") + " " + text + "\r\n";
    // Appended with the lock still held, so lines from several threads keep the order in which
    // they were compared with the last one.
    orvantide::platform::appendToLogFile (file.getFullPathName().toStdString(), line.toStdString(), maxBytes);
}

juce::String
leaseRequestJson (const juce::String& type, const juce::String& owner, int replyPort, double holdMs)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("type", type);
    object->setProperty ("owner", owner);
    object->setProperty ("runtimeId", runtimeIdentity);
    object->setProperty ("launcherId", launcherIdentity);
    object->setProperty ("protocol", protocolVersion);
    object->setProperty ("replyPort", replyPort);

    // A negative hold leaves the field out, which handlePacket reads as a hold of 0 seconds.
    if (holdMs >= 0)
        object->setProperty ("holdMs", holdMs);

    return juce::JSON::toString (juce::var (object.release()), true);
}

//==============================================================================
DeviceLease::DeviceLease()
    : DeviceLease (Options{})
{
}

// The log takes its file from `options`, not from the moved-from parameter; this relies on
// `options` being declared before `leaseLog` in the class.
DeviceLease::DeviceLease (Options optionsToUse)
    : juce::Thread ("TELVA device lease")
    , options (std::move (optionsToUse))
    , leaseLog (options.logFile)
{
    if (! options.clock)
        options.clock = steadyNanos;

    replyPort = options.replyPort;
}

DeviceLease::~DeviceLease()
{
    stop();
    // After stop() ended a running lease the thread is already gone; -1 means wait without a time
    // limit, so the thread can't outlive the fields it uses.
    stopThread (-1);
}

void DeviceLease::setOnChange (std::function<void()> callback)
{
    const juce::ScopedLock guard (lock);
    onChange = std::move (callback);
}

void DeviceLease::setOnMessage (std::function<void (const juce::String&)> callback)
{
    const juce::ScopedLock guard (lock);
    onMessage = std::move (callback);
}

void DeviceLease::setOnListening (std::function<void()> callback)
{
    const juce::ScopedLock guard (lock);
    onListening = std::move (callback);
}

bool DeviceLease::start()
{
    if (running)
        return true;

    {
        // Clears what an earlier run left, since stop() keeps the state. The thread doesn't run
        // yet, but other threads may be asking for the lease.
        const juce::ScopedLock guard (lock);
        owner.clear();
        ownerSenderPort = 0;
        stage = 0;
        present = false;
        heartbeatSeen = false;
        deadline = 0;
        graceStartedAt = 0;
        ownerChanges = 0;
        replyPort = options.replyPort;
        lifecycleId = "lease-" + juce::Uuid().toString();
        startedAtMs = juce::Time::currentTimeMillis();
        // Makes the first armTimer() wait the full 3 seconds; it is used once and then set to 0.
        nextInterval = (double) lapseSeconds;
    }

    // Each run gets a new token. A re-arm posted during an earlier run still holds that run's
    // token, which stop() set to false, so it stays without effect even though `running` is true
    // again.
    aliveToken = std::make_shared<std::atomic<bool>> (true);
    // Set before the timer and the thread start, because timerCallback() and the posted re-arms do
    // nothing while it is false.
    running = true;
    armTimer();
    startThread();
    return true;
}

void DeviceLease::stop()
{
    if (! running)
        return;

    juce::String finalOwner;
    int finalPort = 0;
    {
        const juce::ScopedLock guard (lock);
        // Copied under the lock so that the id and the reply port belong together; sending then
        // happens without holding up other threads.
        finalOwner = owner;
        finalPort = replyPort;
    }

    if (finalOwner.isNotEmpty())
    {
        const auto datagram =
            buildReply (false, false, true, finalOwner, "Orvantide runtime stopped normally.", 0);
        // The farewell goes out through a socket of its own, as the listening one is a local of
        // run() on the lease thread.
        orvantide::platform::LoopbackUdpSocket socket;

        if (socket.openForSending())
            socket.sendTo (finalPort, datagram.data(), datagram.size());
    }

    // From here on, re-arms that were already posted are dropped, so none can start the timer
    // again after the next line stops it.
    aliveToken->store (false);
    stopTimer();
    signalThreadShouldExit();
    // Wakes a thread that sleeps between two attempts to bind. The exit flag is set first, so the
    // woken thread finds it. A thread waiting on the socket notices the flag when its wait times
    // out.
    notify();
    waitForThreadToExit (-1);
    // Reset only after the thread has ended, because the thread itself writes these two values.
    listeningPort = 0;
    bindFailed = false;
    running = false;
}

//==============================================================================
void DeviceLease::run()
{
    orvantide::platform::LoopbackUdpSocket socket;

    if (! bindWithRetries (socket))
        return;

    std::vector<std::uint8_t> buffer ((size_t) datagramBytes);

    while (! threadShouldExit())
    {
        const auto wait = socket.waitUntilReadable (readinessWaitMs);

        if (wait == orvantide::platform::SocketWait::failed)
            break;

        if (wait == orvantide::platform::SocketWait::timedOut)
            continue;

        const auto received = socket.receive (buffer.data(), (int) buffer.size());

        // Empty datagrams and those from another computer are dropped here without a reply or a
        // log line.
        if (received.failed || received.size < 1 || ! received.senderIsLocalHost)
            continue;

        // The answer goes to the port the packet asked for, which may differ from the port it was
        // sent from; the sender port serves to recognise the owner.
        if (const auto reply = handlePacket (buffer.data(), received.size, received.senderPort))
            socket.sendTo (reply->port, reply->datagram.data(), reply->datagram.size());
    }
}

bool DeviceLease::bindWithRetries (orvantide::platform::LoopbackUdpSocket& socket)
{
    bool reported = false;

    while (! socket.bindTo (options.port))
    {
        // Reported on the first failed attempt only; otherwise a port that stays taken would
        // produce four messages a second.
        if (! reported)
        {
            reported = true;
            bindFailed = true;

            if (const auto callback = messageCallback())
                callback ("TELVA device lease could not listen on port " + juce::String (options.port) + ".");
        }

        // wait() gives true when stop() notified the thread, and false after a quiet 250 ms, which
        // leads to the next attempt.
        if (wait (bindRetryMs) || threadShouldExit())
            return false;
    }

    // The port is known before anyone is told the lease listens.
    listeningPort = socket.localPort();
    bindFailed = false;

    // A port bound at the first attempt calls nobody; the callback only takes back a failure that
    // was reported.
    if (reported)
    {
        std::function<void()> callback;
        {
            const juce::ScopedLock guard (lock);
            callback = onListening;
        }

        if (callback)
            callback();
    }

    return true;
}

std::function<void (const juce::String&)> DeviceLease::messageCallback() const
{
    const juce::ScopedLock guard (lock);
    return onMessage;
}

std::optional<DeviceLease::Reply> DeviceLease::handlePacket (const void* data, int size, int senderPort)
{
    const auto text = extractPacketJson (data, size);

    // The nesting is checked before the parse, so a text found too deep for the limit of 64 never
    // reaches the JSON parser.
    if (text.isEmpty() || inspectJson (text, maxJsonDepth).tooDeep)
        return std::nullopt;

    juce::var value;

    if (juce::JSON::parse (text, value).failed() || value.isArray() || value.getDynamicObject() == nullptr)
        return std::nullopt;

    const auto* request = value.getDynamicObject();
    const auto type = request->getProperty ("type").toString();
    const auto requestOwner = request->getProperty ("owner").toString();
    // A packet without the field counts as protocol 0 and is accepted like protocol 1; 2 or a
    // negative number is refused below.
    const auto protocol =
        request->hasProperty ("protocol") ? readJsonInteger (request->getProperty ("protocol")) : 0;
    const auto port = readPortInRange (request->getProperty ("replyPort"), 1024);
    // A port of 0 stands for no usable one in the packet, and the configured reply port is used
    // instead.
    const auto answerPort = port != 0 ? port : options.replyPort;

    // Checked before the type, so a device with a newer protocol gets an answer even when its
    // packet type is unknown here. Unknown types of a supported protocol are ignored silently.
    if (protocol < 0 || protocol > protocolVersion)
        return Reply{
            buildReply (
                false, true, false, requestOwner, "Unsupported TELVA lease protocol version.", senderPort),
            answerPort
        };

    if (type != "claim" && type != "heartbeat")
        return std::nullopt;

    if (request->getProperty ("runtimeId").toString() != runtimeIdentity
        || request->getProperty ("launcherId").toString() != launcherIdentity)
    {
        writeLog ("packet " + type + " owner=" + shownOwner (requestOwner) + " rejected: runtime identity");
        return Reply{ buildReply (
                          false,
                          true,
                          false,
                          requestOwner,
                          "Unsupported Orvantide runtime identity. Install the current Orvantide.amxd.",
                          senderPort),
                      answerPort };
    }

    double holdSeconds = 0.0;

    // Only a heartbeat can ask for a longer hold; a claim gets 0 even when it carries the field. A
    // holdMs of 5000 gives 5.0 seconds, and applyLease limits the range.
    if (type == "heartbeat" && request->hasProperty ("holdMs"))
    {
        const auto holdMs = (double) request->getProperty ("holdMs");
        holdSeconds = std::isfinite (holdMs) ? holdMs / 1000.0 : 0.0;
    }

    const auto outcome = applyLease (requestOwner, senderPort, holdSeconds, type == "heartbeat");
    // Built after the lease was applied, so an accepted packet reads the new stage and, now being
    // the owner's, its own id as the authoritative owner.
    auto reply =
        buildReply (outcome.allowed, ! outcome.allowed, false, requestOwner, outcome.message, senderPort);

    writeLog ("packet " + type + " owner=" + shownOwner (requestOwner)
              + (outcome.allowed ? " accepted" : " rejected")
              + (outcome.message.isNotEmpty() ? ": " + outcome.message : juce::String()));

    if (outcome.allowed)
    {
        {
            const juce::ScopedLock guard (lock);

            // The lock was released after applyLease, so the timer may have dropped the owner
            // meanwhile. The stored port is the one stop() sends its farewell to, and it must stay
            // the owner's.
            if (requestOwner == owner)
                replyPort = answerPort;
        }

        // Every accepted packet moves the deadline, so the timer must be set anew each time; the
        // change callback is kept for a new owner or stage, not for plain renewals.
        requestGraceTimerArm();

        if (outcome.ownerChanged || outcome.stageChanged)
            notifyChange();
    }

    return Reply{ std::move (reply), answerPort };
}

// Decides whether a claim or heartbeat gets the lease, and records it in the same locked step so
// that two devices can't both win. Refusals return before any field changes. Both packet types
// follow the same rules: a heartbeat can take a free lease, and a claim can renew one.
DeviceLease::Outcome DeviceLease::applyLease (const juce::String& requestOwner,
                                              int senderPort,
                                              double holdSeconds,
                                              bool isHeartbeat)
{
    const juce::ScopedLock guard (lock);
    const auto nowNs = now();
    Outcome outcome;

    if (requestOwner.isEmpty())
    {
        outcome.message = "TELVA device lease request did not include an owner.";
        return outcome;
    }

    bool takeover = false;
    // The owner's id alone proves nothing: another program may have read it. A packet naming
    // it from another socket is treated as another device's until the lease has lapsed.
    const bool fromOwner = requestOwner == owner && senderPort == ownerSenderPort;

    if (owner.isNotEmpty() && ! fromOwner)
    {
        // Measured from the deadline, not from the stage, so it doesn't depend on when the timer
        // ticks. A claim at 10 s with no hold sets the deadline to 10 s: another device is refused
        // at 12.9 s and accepted from 13 s, even while the grace still runs.
        takeover = heartbeatSeen && nowNs - deadline >= lapseNanos;

        if (! takeover)
        {
            outcome.message = anotherDeviceOwns;
            return outcome;
        }
    }

    outcome.allowed = true;

    // Covers a new owner as well as the same id returning from another socket after the lapse. The
    // latter moves the lease to the new port without counting as a change of owner.
    if (! fromOwner)
        ownerSenderPort = senderPort;

    if (requestOwner != owner)
    {
        owner = requestOwner;
        ++ownerChanges;
        outcome.ownerChanged = true;
        outcome.message = takeover ? "TELVA device lease taken over after the former lease lapsed."
                                   : "TELVA device lease accepted.";
    }

    // Compared before the stage is overwritten; true for a first claim, a return from grace and a
    // claim after expiry.
    outcome.stageChanged = stage != 1;
    stage = 1;
    present = true;
    heartbeatSeen = true;
    // The hold comes on top of the 3-second lapse: 5 seconds asked for means lapsing 8 seconds
    // from now. A hold of 200 is cut to 120, and a negative one counts as 0.
    deadline = nowNs + toNanos (juce::jlimit (0.0, (double) maxHoldSeconds, holdSeconds));
    graceStartedAt = 0;

    if (isHeartbeat && outcome.message.isEmpty())
        outcome.message = "TELVA device lease renewed.";

    return outcome;
}

juce::String DeviceLease::shownAuthoritativeOwner (const juce::String& requestOwner, int senderPort) const
{
    if (owner.isEmpty() || (requestOwner == owner && senderPort == ownerSenderPort))
        return owner;

    // A device whose own id happens to be "another-device" would otherwise read the refusal as
    // naming itself the owner.
    return requestOwner == anotherDevice ? anotherDevice + "-not-you" : anotherDevice;
}

Datagram DeviceLease::buildReply (bool accepted,
                                  bool rejected,
                                  bool released,
                                  const juce::String& namedOwner,
                                  const juce::String& message,
                                  int senderPort) const
{
    auto object = std::make_unique<juce::DynamicObject>();
    {
        const juce::ScopedLock guard (lock);
        object->setProperty ("type", "lease");
        object->setProperty ("accepted", accepted);
        object->setProperty ("rejected", rejected);
        object->setProperty ("released", released);
        object->setProperty ("owner", namedOwner);
        object->setProperty ("message", message);
        object->setProperty ("runtimeId", runtimeIdentity);
        object->setProperty ("launcherId", launcherIdentity);
        // The farewell is built with sender port 0, which doesn't match the owner's socket, so a
        // released reply takes the owner directly.
        object->setProperty ("authoritativeOwner",
                             released ? owner : shownAuthoritativeOwner (namedOwner, senderPort));
        object->setProperty ("stage", stageName (stage));
        object->setProperty ("graceSeconds", lapseSeconds);
        object->setProperty ("leaseLifecycleId", lifecycleId);
        object->setProperty ("leaseStartedAtMs", (juce::int64) startedAtMs);
    }

    const auto json = juce::JSON::toString (juce::var (object.release()), false, 15);
    const auto utf8 = json.toStdString();

    Datagram datagram;
    // OSC order is address, type tags, argument, each padded to 4 bytes: 21 characters and a NUL
    // fill 24 bytes, ",s" fills 4, and the JSON text starts at byte 28.
    appendOscString (datagram, "/align-lease-response", 21);
    appendOscString (datagram, ",s", 2);
    appendOscString (datagram, utf8.data(), utf8.size());
    return datagram;
}

//==============================================================================
bool DeviceLease::validate (const juce::String& ownerId, juce::String& error)
{
    bool revived = false;
    juce::String refusal;

    {
        const juce::ScopedLock guard (lock);
        const auto nowNs = now();

        if (ownerId.isEmpty())
        {
            refusal = "validate refused: request names no owner";
        }
        else
        {
            // In grace the owner's own request counts as a sign of life. The deadline becomes now,
            // so the lease lasts 3 more seconds unless a heartbeat follows, and the check below
            // then passes.
            if (ownerId == owner && stage == 2)
            {
                stage = 1;
                present = true;
                heartbeatSeen = true;
                deadline = nowNs;
                graceStartedAt = 0;
                revived = true;
            }

            // Stage 1 alone isn't enough: the timer may tick late, so the time past the deadline
            // is checked too.
            if (owner.isNotEmpty() && stage == 1 && present && heartbeatSeen && nowNs - deadline < lapseNanos)
            {
                if (ownerId != owner)
                {
                    error =
                        "Another Orvantide device in Live is connected. Remove it, then add this one again.";
                    return false;
                }
            }
            else
            {
                // The log gets the full state for diagnosis, while the caller gets one sentence
                // for the user. The text is built under the lock and written after it, which keeps
                // file access out of the locked part.
                refusal = "validate refused: owner=" + shownOwner (owner)
                          + " requested=" + shownOwner (ownerId) + " stage=" + juce::String (stage)
                          + " present=" + (present ? "1" : "0") + " heartbeat=" + (heartbeatSeen ? "1" : "0")
                          + " age=" + juce::String (secondsPastDeadlineLocked (nowNs), 1);
            }
        }
    }

    if (refusal.isNotEmpty())
    {
        writeLog (refusal);
        error = cannotReachDevice;
        return false;
    }

    if (revived)
    {
        writeLog ("validate revived the owner's lease from its request");
        // The timer was still set for the end of the grace and has to follow the new deadline.
        requestGraceTimerArm();
        notifyChange();
    }

    return true;
}

// All fields are read under one lock, so owner, stage and age belong to the same moment. The cast
// relies on LeaseStage having the same numbers as `stage`.
LeaseSnapshot DeviceLease::currentLease() const
{
    const juce::ScopedLock guard (lock);
    LeaseSnapshot snapshot;
    snapshot.owner = owner;
    snapshot.stage = (LeaseStage) stage;
    snapshot.present = present;
    snapshot.secondsPastDeadline = secondsPastDeadlineLocked (now());
    snapshot.ownerChanges = ownerChanges;
    return snapshot;
}

juce::String DeviceLease::leaseLifecycleId() const
{
    const juce::ScopedLock guard (lock);
    return lifecycleId;
}

// The caller holds the lock. With a deadline at 10 s, the result is 2.5 at 12.5 s and 0 at 8 s;
// after expiry it is -1 again, because the heartbeat mark is cleared.
double DeviceLease::secondsPastDeadlineLocked (std::int64_t nowNs) const
{
    if (! heartbeatSeen)
        return -1.0;

    return juce::jmax (0.0, (double) (nowNs - deadline) / (double) nanosPerSecond);
}

//==============================================================================
void DeviceLease::timerCallback()
{
    if (! running)
        return;

    bool stageChanged = false;
    double nextSeconds = -1.0;
    juce::String logLine;

    {
        const juce::ScopedLock guard (lock);
        const auto nowNs = now();

        const auto enterGrace = [&]
        {
            stage = 2;
            present = false;
            graceStartedAt = nowNs;
            nextSeconds = (double) lapseSeconds;
            stageChanged = true;
        };

        switch (stage)
        {
            case 0:
                enterGrace();
                break;

            case 1:
                // A tick can come before the lapse when a heartbeat moved the deadline. With the
                // deadline at 10 s and a tick at 11 s, the timer is set for the remaining 2
                // seconds.
                if (heartbeatSeen && nowNs - deadline < lapseNanos)
                    nextSeconds = (double) (deadline + lapseNanos - nowNs) / (double) nanosPerSecond;
                else
                    enterGrace();
                break;

            case 2:
                if (nowNs - graceStartedAt < lapseNanos)
                {
                    nextSeconds = (double) (graceStartedAt + lapseNanos - nowNs) / (double) nanosPerSecond;
                }
                else
                {
                    // Forgetting the owner and its port makes the lease free, so the next claim
                    // from any device is accepted at once. The timer then rests until an accepted
                    // packet arms it.
                    stage = 3;
                    owner.clear();
                    ownerSenderPort = 0;
                    present = false;
                    heartbeatSeen = false;
                    deadline = 0;
                    graceStartedAt = 0;
                    stageChanged = true;
                }
                break;

            default:
                break;
        }

        if (stageChanged)
            logLine = "timer: stage=" + juce::String (stage) + " owner=" + shownOwner (owner);
    }

    // A packet accepted after the lock was released can't be lost here: its re-arm is posted to
    // this same message thread, runs after this callback and sets the timer from the new deadline.
    if (nextSeconds < 0)
        stopTimer();
    else
        startTimer (juce::jmax (1, (int) std::llround (juce::jmax (0.001, nextSeconds) * 1000.0)));

    if (stageChanged)
    {
        writeLog (logLine);
        notifyChange();
    }
}

// Sets the timer from the current state, so running it late or twice does no harm. With a deadline
// 5 s ahead it waits 8 s; in grace it waits for what is left of the 3 s.
void DeviceLease::armTimer()
{
    double interval = (double) lapseSeconds;

    {
        const juce::ScopedLock guard (lock);
        const auto nowNs = now();

        if (nextInterval > 0)
        {
            interval = nextInterval;
            nextInterval = 0;
        }
        else if (stage == 1 && heartbeatSeen)
        {
            interval = (double) (deadline + lapseNanos - nowNs) / (double) nanosPerSecond;
        }
        else if (stage == 2)
        {
            interval = (double) (graceStartedAt + lapseNanos - nowNs) / (double) nanosPerSecond;
        }
    }

    // A lapse that has already passed gives a negative interval, which becomes the shortest one, 1
    // ms.
    interval = juce::jmax (0.001, interval);
    startTimer (juce::jmax (1, (int) std::llround (interval * 1000.0)));
}

void DeviceLease::requestGraceTimerArm()
{
    // Asked on the lease's and the bridge's threads, which must not wait for the message
    // thread; the alive token and the running flag drop a late re-arm.
    juce::MessageManager::callAsync (
        [this, alive = aliveToken]
        {
            // The token is read first because it is shared and outlives the lease, while `running`
            // belongs to the lease and may be gone once the token is false.
            if (alive->load() && running)
                armTimer();
        });
}

// The callback runs on the thread that caused the change: the lease thread, the message thread or
// a caller of validate(). It is copied and called without the lock, so it may ask for the lease
// without holding up other threads.
void DeviceLease::notifyChange()
{
    std::function<void()> callback;
    {
        const juce::ScopedLock guard (lock);
        callback = onChange;
    }

    if (callback)
        callback();
}

void DeviceLease::writeLog (const juce::String& text) { leaseLog.write (text); }

std::int64_t DeviceLease::now() const { return options.clock(); }
} // namespace orvantide::live
