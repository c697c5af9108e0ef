/*
 * Joins the device lease, the bridge server and the script link into one connection with Live's
 * side. Incoming pings and errors set the liveSeen flag and the bridge's runtime connection, then
 * go on to the owner. Outgoing state is built as a JSON object, held by a juce::var and sent as a
 * datagram through the bridge; the update and next-step pushes compare with the last values sent.
 * The ping, error and listening-again callbacks check a shared alive token first, since they may
 * arrive late.
 */
#include "app/live/LiveLink.h"

#include "shared/ProductVersion.h"

#include "app/SettingsFolder.h"
#include "app/TestHooks.h"
#include "shared/LogLineText.h"

using namespace orvantide::live;
using namespace orvantide::shared;

namespace orvantide::app
{
namespace
{
    /** How long the start waits for the bridge to bind before it logs where it listens. */
    constexpr int bridgeBindWaitMs = 2000;

    /** The folder of the program's own diagnostics logs, in the user's settings folder. */
    juce::File diagnosticsFolder() { return integrationSettingsFolder().getChildFile ("diagnostics"); }

    juce::String applicationVersion()
    {
        if (auto* application = juce::JUCEApplicationBase::getInstance())
            return application->getApplicationVersion();

        return orvantide::shared::productVersion;
    }
} // namespace

LiveLink::LiveLink (const GuardedSteps& stepsToUse, DiagnosticsFeed& diagnosticsToUse, Owner& ownerToUse)
    : steps (stepsToUse)
    , diagnostics (diagnosticsToUse)
    , owner (ownerToUse)
{
    bridgeServer.setListeningAgainHandler (
        [this, alive = linkAlive]
        {
            if (alive->load())
                bridgeListeningAgain();
        });

    deviceLease.setOnListening (
        [this, alive = linkAlive]
        {
            // The lease's thread never waits for the message thread; the link's alive token drops
            // a late call.
            juce::MessageManager::callAsync (
                [this, alive]
                {
                    if (alive->load())
                        leaseListeningAgain();
                });
        });
}

// Clearing the token turns late reports into no-ops. The callbacks hold their own copies of the
// shared pointer, so the flag can still be read once the link is gone.
LiveLink::~LiveLink() { linkAlive->store (false); }

DeviceLease::Options LiveLink::deviceLeaseOptions()
{
    const auto ports = testhooks::linkPorts();
    DeviceLease::Options options;
    options.port = ports.lease;
    options.replyPort = ports.leaseReply;
    options.logFile = diagnosticsFolder().getChildFile ("orvantide-lease.log");
    return options;
}

LiveBridgeServer::Options LiveLink::bridgeServerOptions()
{
    const auto ports = testhooks::linkPorts();
    LiveBridgeServer::Options options;
    options.requestPort = ports.request;
    options.replyPort = ports.reply;
    options.traceFile = diagnosticsFolder().getChildFile ("align-p05-native-trace.log");
    options.helperVersion = applicationVersion();
    return options;
}

//==============================================================================
void LiveLink::wireBridgeHandlers()
{
    // This token comes from the steps, not from the link, so these calls stop when the steps'
    // owner goes.
    bridgeServer.setErrorHandler (
        [this, alive = steps.aliveToken()] (const juce::String& text, LiveBridgeServer::ErrorKind kind)
        {
            if (alive->load())
                bridgeErrorHandler (text, kind);
        });

    bridgeServer.setPingHandler (
        [this, alive = steps.aliveToken()]
        {
            if (alive->load())
                bridgePingHandler();
        });

    // The bridge asks the lease directly. deviceLease is declared before bridgeServer and so is
    // destroyed after it, which keeps the lease valid for as long as the server exists.
    bridgeServer.setLeaseCheck ([this] (const juce::String& lifecycleId, juce::String& error)
                                { return deviceLease.validate (lifecycleId, error); });
}

void LiveLink::startLeaseAndBridge()
{
    listeningAgainTold = false;
    deviceLease.start();
    bridgeServer.start();
}

void LiveLink::logStartLines()
{
    // Blocks the calling thread until the bind or the timeout. After a timeout no listening line
    // is written here; bridgeListeningAgain writes one if the port is bound later.
    if (bridgeServer.waitUntilListening (bridgeBindWaitMs))
        diagnostics.appendRuntimeLog ("Live bridge listening on 127.0.0.1:"
                                      + juce::String (bridgeServer.requestPort()));

    diagnostics.appendRuntimeLog ("\nLive script port \"Orvantide\" not open on this system.");
}

void LiveLink::bridgeListeningAgain()
{
    if (steps.isShuttingDown())
        return;

    diagnostics.appendRuntimeLog ("\nLive bridge listening on 127.0.0.1:"
                                  + juce::String (bridgeServer.requestPort()));
    ownerHearsWhenAllAreBound();
}

void LiveLink::leaseListeningAgain()
{
    if (steps.isShuttingDown())
        return;

    diagnostics.appendRuntimeLog ("\n\n[DEVICE-LEASE] TELVA device lease listening on port "
                                  + juce::String (deviceLease.boundPort()) + ".");
    ownerHearsWhenAllAreBound();
}

// Runs after each port's report and lets through the one that finds both bound. With the lease
// back first, boundPort is non-zero but the bridge is not fully listening, so it returns; the
// bridge's later report then passes.
void LiveLink::ownerHearsWhenAllAreBound()
{
    // Both ports may come back before either report arrives: the owner hears it once.
    if (listeningAgainTold || ! bridgeServer.isFullyListening() || deviceLease.boundPort() == 0)
        return;

    listeningAgainTold = true;
    owner.linkListeningAgain();
}

void LiveLink::startScriptWatch (std::function<void (orvantide::live::ScriptStatus)> onStatus)
{
    scriptLink.setStopping (false);
    scriptLink.usePort (testhooks::linkPorts().script);
    scriptLink.startWatch (std::move (onStatus));
}

//==============================================================================
void LiveLink::closeScriptPort()
{
    scriptLink.setStopping (true);
    scriptLink.stopWatch();
    scriptLink.closePort();
}

void LiveLink::stopDeviceLease() { deviceLease.stop(); }

void LiveLink::stopBridge() { bridgeServer.stop(); }

//==============================================================================
void LiveLink::bridgeErrorHandler (const juce::String& text, LiveBridgeServer::ErrorKind kind)
{
    if (steps.isShuttingDown())
        return;

    if (kind == LiveBridgeServer::ErrorKind::request)
    {
        diagnostics.appendRuntimeLog ("\nLive bridge: request refused: " + singleLineForLog (text));
        return;
    }

    // With the flag cleared, the next ping counts as a first ping and is logged again.
    liveSeen = false;
    bridgeServer.setRuntimeConnection (RuntimeConnection::disconnected);
    owner.liveConnectionLost (text);
}

void LiveLink::bridgePingHandler()
{
    if (steps.isShuttingDown())
        return;

    scriptLink.noteActivity();

    const auto firstPing = ! liveSeen.load();

    if (firstPing)
        diagnostics.appendRuntimeLog ("\n\nLive bridge: ping from Live");

    bridgeServer.setRuntimeConnection (RuntimeConnection::ready);
    liveSeen = true;
    owner.livePinged (firstPing);
}

//==============================================================================
LiveLink::LeaseChange LiveLink::noteLease (const LeaseSnapshot& lease)
{
    // Stays set once a device has held the lease; an empty owner later does not clear it, which
    // leaseExpiredAfterUse relies on.
    if (lease.owner.isNotEmpty())
        leaseEverHeld = true;

    LeaseChange change;
    // The count catches a change that the name hides: owner "A" with count 3, then "A" with count
    // 5, is a change although the names match.
    change.changed = lease.owner != lastLeaseOwner || lease.ownerChanges != lastOwnerChanges;
    // Refers to the owner of the previous call, so it must be read before lastLeaseOwner is
    // overwritten.
    change.hadOwner = lastLeaseOwner.isNotEmpty();

    lastLeaseOwner = lease.owner;
    lastOwnerChanges = lease.ownerChanges;
    return change;
}

bool LiveLink::leaseExpiredAfterUse() const
{
    return leaseEverHeld && expiredWithNoOwner (deviceLease.currentLease());
}

void LiveLink::pushUpdateState (const juce::String& available)
{
    // The remembered value starts empty, so a first call with an empty string sends nothing. The
    // calls "", "2.1", "2.1", "" send two pushes, at the second and the fourth.
    if (available == pushedUpdateAvailable)
        return;

    pushedUpdateAvailable = available;
    bridgeServer.setUpdateAvailable (available);

    auto* push = newPush ("updateState");
    // The var takes a reference to the new object and frees it at the end of the scope; members
    // can still be added through the raw pointer until then.
    const juce::var holder (push);
    push->setProperty ("updateAvailable", available);
    bridgeServer.sendBridgeDatagram (juce::JSON::toString (holder, true));
}

void LiveLink::pushNextSteps (const juce::String& alignNextStep, const juce::String& editNextStep)
{
    // Both remembered steps start empty, so without nextStepsPushed a first pair of empty strings
    // would look already sent.
    if (nextStepsPushed && alignNextStep == pushedAlignNextStep && editNextStep == pushedEditNextStep)
        return;

    nextStepsPushed = true;
    pushedAlignNextStep = alignNextStep;
    pushedEditNextStep = editNextStep;
    bridgeServer.setNextSteps (alignNextStep, editNextStep);

    auto* push = newPush ("setupState");
    const juce::var holder (push);
    push->setProperty ("alignNextStep", alignNextStep);
    push->setProperty ("editNextStep", editNextStep);
    bridgeServer.sendBridgeDatagram (juce::JSON::toString (holder, true));
}

void LiveLink::pushAlignEngineState (bool builtInEngine)
{
    auto* push = newPush ("alignEngine");
    push->setProperty ("alignBuiltIn", builtInEngine);
    send (push);
}

void LiveLink::pushEditBarAction (int action)
{
    if (action < 0 || action > 2)
        return;

    ++editBarActionCounter;
    // Action 0 gives "editOriginal" with "0", 1 gives "editOriginal" with "1", and 2 gives
    // "editCommit" with an empty argument, so its push has no "arg" member.
    const auto apply = action == 2;
    const juce::String word = apply ? "editCommit" : "editOriginal";
    const juce::String argument = apply ? "" : (action == 1 ? "1" : "0");
    const auto lifecycleId = bridgeServer.helperLifecycleId();

    // This push orders its first members apart from the others.
    auto* push = new juce::DynamicObject();
    const juce::var holder (push);
    push->setProperty ("v", 1);
    push->setProperty ("ok", true);
    push->setProperty ("push", true);
    push->setProperty ("cmd", "editBarAction");
    push->setProperty ("action", word);
    if (argument.isNotEmpty())
        push->setProperty ("arg", argument.substring (0, 8));
    push->setProperty ("actionId", "eb-" + juce::String (editBarActionCounter));
    if (lifecycleId.isNotEmpty())
        push->setProperty ("helperLifecycleId", lifecycleId);

    if (apply)
        diagnostics.appendRuntimeLog ("\nKIVO: Apply from the editor window.");

    bridgeServer.sendBridgeDatagram (juce::JSON::toString (holder, true));
}

void LiveLink::pushEditBridgeState (const std::vector<BridgeTrack>& tracks)
{
    if (tracks.empty())
        return;

    auto* push = newPush ("editBridgeState");
    push->setProperty ("editSessionActive", true);
    // Both flags are false here, unlike in pushEditBridgePresence, where exactly one of them is
    // true: the detail is in the track list.
    push->setProperty ("editBridgeConnected", false);
    push->setProperty ("editBridgeMissing", false);

    bool needsUpdate = false;
    juce::Array<juce::var> entries;
    for (const auto& track : tracks)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("trackIndex", track.trackIndex);
        entry->setProperty ("trackName", track.trackName);
        entry->setProperty ("otherRelease", track.otherRelease);
        entries.add (juce::var (entry));
        needsUpdate = needsUpdate || track.otherRelease;
    }

    push->setProperty ("editBridgeNeedsUpdate", needsUpdate);
    push->setProperty ("editBridgeOtherTracks", entries);
    send (push);
}

void LiveLink::pushEditBridgePresence (bool connected)
{
    auto* push = newPush ("editBridgeState");
    push->setProperty ("editSessionActive", true);
    push->setProperty ("editBridgeConnected", connected);
    push->setProperty ("editBridgeMissing", ! connected);
    send (push);
}

void LiveLink::pushEditTransport (int request, double a, double b, std::optional<double> clipStartSeconds)
{
    // The position of each word is its request number, so reordering the list would change what is
    // sent; the range check below keeps the index inside it.
    static const char* const words[] = { "play", "stop", "position", "cycleRange", "enableCycle" };
    if (request < 0 || request > 4)
        return;

    // Request 2 with 0.0 and a clip start of 12.5 sends 12.5 and "clipStart"; with no clip start
    // it sends 0.0 and still "clipStart". A position of 0.5 is sent unchanged, without that
    // member.
    const auto toClipStart = request == 2 && a == 0.0;
    if (toClipStart && clipStartSeconds.has_value())
        a = *clipStartSeconds;

    auto* push = newPush ("editTransport");
    push->setProperty ("action", words[request]);
    push->setProperty ("a", a);
    push->setProperty ("b", b);
    if (toClipStart)
        push->setProperty ("clipStart", true);
    send (push);
}

// Takes over the object: holder may be its sole reference, so the pointer must not be used after
// this returns.
void LiveLink::send (juce::DynamicObject* push)
{
    const juce::var holder (push);
    bridgeServer.sendBridgeDatagram (juce::JSON::toString (holder, true));
}

// The object comes back without an owner. The caller must put it in a var or pass it to send, or
// it leaks.
juce::DynamicObject* LiveLink::newPush (const juce::String& command)
{
    auto* push = new juce::DynamicObject();
    push->setProperty ("v", 1);
    push->setProperty ("ok", true);
    push->setProperty ("cmd", command);
    push->setProperty ("push", true);
    return push;
}
} // namespace orvantide::app
