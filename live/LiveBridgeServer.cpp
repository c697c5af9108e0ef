/*
 * Answers the JSON requests that the transport receives from the device in Live and keeps the
 * state those replies report. A request passes parsing, identity, lifecycle, shutdown, deadline
 * and lease checks before it is served from the stored list, handed to the action handler, or run
 * as a list change. A list change is worked out on a copy, announced to the session handler, and
 * then blocks its request until finishPreparation delivers the matching result, the wait times out
 * or the server stops. The list and its preparation share sessionLock, the runtime status has
 * statusLock, and the device facts and hint texts have infoLock. Handlers must be set before
 * start, because the request paths read them without a lock.
 */
#include "live/LiveBridgeServer.h"

#include "live/RequestParsing.h"
#include "live/ResponseWriter.h"
#include "messages/FormatMessage.h"
#include "messages/ProblemCatalogue.h"
#include "platform/LogFile.h"
#include "shared/PrivacySanitizer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>
#include <thread>

using namespace orvantide::messages;
using namespace orvantide::shared;

namespace orvantide::live
{
namespace
{
    // The nesting limit handed to inspectJson before the recursive parser sees the text.
    constexpr int maxRequestJsonDepth = 64;
    // The reply's text when a lease check refuses without words of its own. It begins with "TELVA
    // ", which handleCommand exchanges for "KIVO " when the command belongs to KIVO.
    constexpr const char* cannotReachDevice =
        "TELVA can't reach the Orvantide device in Live. Wait a moment, "
        "then try again. If this stays, add the device again.";

    /** The list commands that carry one clip in "clip". */
    bool isSingleClipListCommand (BridgeCommand command)
    {
        return command == BridgeCommand::setGuide || command == BridgeCommand::setDub
               || command == BridgeCommand::addDub;
    }

    /** The list commands that carry their clips in "clips". */
    bool isClipsListCommand (BridgeCommand command)
    {
        return command == BridgeCommand::addDubs || command == BridgeCommand::setDubs;
    }

    /** The TELVA results whose list may be gone: their answer settles an Apply or Revert of a
        list the device reloaded since. */
    bool isTelvaResult (BridgeCommand command)
    {
        return command == BridgeCommand::commitResult || command == BridgeCommand::revertResult;
    }

    // The product comes from the command's traits, not from its name; it decides which product the
    // user reads about in refusals.
    bool isKivoCommand (const CommandName& command)
    {
        return command.traits().product == CommandProduct::kivo;
    }

    /** Why a clip cannot join the TELVA list, or nothing. */
    juce::String listClipProblem (const bridge::LiveClip& clip)
    {
        // The first problem found is the one reported. Only an empty path is refused here; whether
        // the file can be opened is not looked at.
        if (clip.name.isEmpty())
            return "clip.name is required.";

        if (! clip.isArrangement)
            return "Arrangement View only. Select an Arrangement audio clip.";

        if (clip.filePath.isEmpty())
            return "clip.filePath is required. Use an audio clip that exists on disk.";

        return {};
    }

    /** What Live's side shows for a handler's refusal that said nothing itself. */
    juce::String refusalWithoutText (const CommandName& command)
    {
        if (command == BridgeCommand::editBridgesAdd)
            return "KIVO couldn't put the bridge plug-in on the tracks because its script in Live didn't "
                   "answer. "
                   "Check that the Orvantide script is chosen in Live's settings, then try again.";

        return juce::String (isKivoCommand (command) ? "KIVO" : "TELVA")
               + " couldn't finish this step in time. Wait a moment, then try again.";
    }

    // A new id for each start, so a request still carrying the id of an earlier run can be told
    // apart.
    juce::String lifecycleIdForRun() { return "helper-" + juce::Uuid().toString().toLowerCase(); }

    std::string utf8 (const juce::String& text) { return text.toStdString(); }

    /** A text of the request as one trace line: line breaks in it cannot start a line of their own. */
    juce::String oneLine (const juce::String& text) { return text.replaceCharacters ("\r\n", "  "); }
} // namespace

//==============================================================================
struct LiveBridgeServer::PendingCalls
{
    // The most texts one delivery names; the rest are summed into a single line, so one delivery
    // calls the error handler at most five times.
    static constexpr int maxTextsPerDelivery = 4;
    /** The distinct texts counted between two deliveries; further ones count as others. */
    static constexpr int maxDistinctTexts = 64;

    /** One distinct text waiting and how many reports of it were taken since the last delivery. */
    struct Waiting
    {
        juce::String text;
        std::uint64_t times = 0;
    };

    // Guards every field below except serverGone, which is atomic. It is not recursive, so a
    // handler must not be called while it is held: a report made from inside the handler would
    // come back to take() and block.
    std::mutex lock;
    ErrorHandler onError;
    // True from the moment a delivery is posted until it has run, including while it waits on its
    // timer, so at most one delivery is under way.
    bool reportPosted = false;
    /** The distinct texts waiting, in the order they first came. */
    std::vector<Waiting> waiting;
    /** Reports of texts beyond the distinct ones counted. */
    std::uint64_t otherTimes = 0;
    // Counts every report taken and is not reset by a delivery, unlike the counts above.
    std::uint64_t reportsTaken = 0;
    double lastDeliveryMs = -1.0e9;
    std::atomic<bool> serverGone{ false };

    /** Takes one report; true when a call must be posted for it. [any thread] */
    bool take (const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++reportsTaken;

        const auto same = std::find_if (
            waiting.begin(), waiting.end(), [&text] (const Waiting& w) { return w.text == text; });

        // A known text only raises its count, even when the list is full. Once 64 distinct texts
        // wait, a new one is counted without being stored, which bounds the memory a flood of
        // varied texts can use.
        if (same != waiting.end())
            ++same->times;
        else if ((int) waiting.size() < maxDistinctTexts)
            waiting.push_back ({ text, 1 });
        else
            ++otherTimes;

        // Only the first report since the last delivery asks for a post; those that follow are
        // picked up by the delivery already under way.
        const bool post = ! reportPosted;
        reportPosted = true;
        return post;
    }

    /** What one delivery hands on: the most frequent distinct texts, in the order they came,
        each with the number of its reports when it came more than once, then one text for all
        the others. Lock held. */
    juce::StringArray takeDelivery()
    {
        // Sorts positions instead of the entries, so the order of arrival is still known after
        // ranking. With counts A1 B5 C1 D2 E1 F3 the ranking is B F D A C E; the stable sort keeps
        // A ahead of C and E, which are equally frequent.
        std::vector<size_t> order (waiting.size());
        std::iota (order.begin(), order.end(), size_t (0));
        std::stable_sort (order.begin(),
                          order.end(),
                          [this] (size_t a, size_t b) { return waiting[a].times > waiting[b].times; });

        const auto shown = std::min (order.size(), (size_t) maxTextsPerDelivery);
        // Puts the chosen ones back in order of arrival: from the ranking above, A B D F are
        // shown.
        std::sort (order.begin(), order.begin() + (std::ptrdiff_t) shown);

        juce::StringArray texts;

        for (size_t i = 0; i < shown; ++i)
            texts.add (withTimes (waiting[order[i]].text, waiting[order[i]].times));

        // Adds the texts that were ranked out to those never stored. In the example C and E
        // remain, giving "other requests (2 times)".
        auto others = otherTimes;

        for (size_t i = shown; i < order.size(); ++i)
            others += waiting[order[i]].times;

        if (others > 0)
            texts.add (withTimes ("other requests", others));

        waiting.clear();
        otherTimes = 0;
        return texts;
    }

    // A text reported once stays as it is; at three reports it ends in " (3 times)".
    static juce::String withTimes (const juce::String& text, std::uint64_t times)
    {
        return times > 1 ? text + " (" + juce::String ((juce::int64) times) + " times)" : text;
    }

    /** [message thread] */
    static void deliverReport (const std::shared_ptr<PendingCalls>& calls)
    {
        // Runs in two steps: under the lock it decides between dropping, waiting and taking the
        // texts, and after the lock is released it acts on that. The shared pointer keeps this
        // state alive for calls that run after the server has been destroyed.
        const auto now = juce::Time::getMillisecondCounterHiRes();
        ErrorHandler handler;
        juce::StringArray texts;
        int waitMs = 0;

        {
            const std::lock_guard<std::mutex> guard (calls->lock);

            if (calls->serverGone)
            {
                calls->reportPosted = false;
                return;
            }

            // Rounded up, so a remainder of 0.4 ms waits 1 ms instead of counting as due already.
            waitMs = (int) std::ceil (calls->lastDeliveryMs + reportIntervalMs - now);

            if (waitMs <= 0)
            {
                // The handler is copied and the texts are taken in the same locked step that lets
                // the next report post again. A report arriving after this step therefore starts a
                // new delivery and is not lost.
                handler = calls->onError;
                texts = calls->takeDelivery();
                calls->reportPosted = false;
                calls->lastDeliveryMs = now;
            }
        }

        if (waitMs > 0)
        {
            // The same delivery is tried again later with reportPosted still true. Reports that
            // arrive in the meantime join the waiting texts and go out together.
            juce::Timer::callAfterDelay (waitMs, [calls] { deliverReport (calls); });
            return;
        }

        if (handler)
            for (const auto& text : texts)
                handler (text, ErrorKind::request);
    }
};

//==============================================================================
LiveBridgeServer::LiveBridgeServer()
    : LiveBridgeServer (Options{})
{
}

// The transport's callbacks use this object, but they are only handed over here; requests are
// taken once start() runs. The last one builds a reply without any request ids, and its 0 means
// that no reply port was read.
LiveBridgeServer::LiveBridgeServer (Options optionsToUse)
    : options (std::move (optionsToUse))
    , pendingCalls (std::make_shared<PendingCalls>())
    , transport (
          BridgeTransport::Handlers{
              [this] (const juce::String& json) { return handleDatagram (json); },
              [this] (const juce::String& text) { notifyError (text, ErrorKind::request); },
              [this] (const juce::String& text) { notifyError (text, ErrorKind::connection); },
              [this] { notifyListeningAgain(); },
              [this] {
                  return BridgeReply{ unreadableReply(), 0 };
              } },
          BridgeTransport::Options{ options.requestPort, options.replyPort, options.limits })
{
    // Gives the status a lifecycle id of its own before the first start, so runtimeStatus() can be
    // read at once.
    status.reset (RuntimeStatus::unstartedLifecycleId);
}

LiveBridgeServer::~LiveBridgeServer()
{
    // The server stops first and is then marked gone. A delivery that is still queued finds the
    // mark and returns without calling the error handler.
    stop();
    pendingCalls->serverGone = true;
}

void LiveBridgeServer::setSessionHandler (SessionHandler handler) { onSession = std::move (handler); }

void LiveBridgeServer::setErrorHandler (ErrorHandler handler)
{
    // Kept twice: this copy tells whether reports are wanted and carries the connection reports,
    // while the shared one serves the folded reports. The copy has to be made before the move
    // below empties the parameter.
    onError = handler;
    const std::lock_guard<std::mutex> guard (pendingCalls->lock);
    pendingCalls->onError = std::move (handler);
}

void LiveBridgeServer::setPingHandler (PingHandler handler) { onPing = std::move (handler); }
void LiveBridgeServer::setPrepareHandler (PrepareHandler handler) { onPrepare = std::move (handler); }
void LiveBridgeServer::setActionHandler (ActionHandler handler) { onAction = std::move (handler); }
void LiveBridgeServer::setLeaseCheck (LeaseCheck check) { leaseCheck = std::move (check); }
void LiveBridgeServer::setResultLeaseCheck (LeaseCheck check) { resultLeaseCheck = std::move (check); }
void LiveBridgeServer::setRejectHandler (RejectHandler handler) { rejectHandler = std::move (handler); }
void LiveBridgeServer::setListeningAgainHandler (std::function<void()> handler)
{
    onListeningAgain = std::move (handler);
}

void LiveBridgeServer::notifyListeningAgain()
{
    if (! shuttingDown && onListeningAgain)
        // The bridge's threads never wait for the message thread: the handler goes as a copy
        // and carries its owner's alive token.
        juce::MessageManager::callAsync ([handler = onListeningAgain] { handler(); });
}

//==============================================================================
bool LiveBridgeServer::start()
{
    // A second start while listening keeps the lifecycle id, so requests of the current run stay
    // valid. True does not mean that both ports are bound; waitUntilListening tells that.
    if (transport.isListening())
        return true;

    shuttingDown = false;
    const auto lifecycleId = lifecycleIdForRun();

    {
        const juce::ScopedLock guard (infoLock);
        helperLifecycle = lifecycleId;
    }

    // The new id and the cleared wake-up must be in place before the transport starts. The first
    // request is compared with this id, and a signal left by stop() could end the first
    // preparation wait too early.
    resetRuntimeStatus (lifecycleId);
    preparationWake.reset();
    transport.start();
    return true;
}

void LiveBridgeServer::stop()
{
    // The flag is set before the signal, so a waiting list request that wakes up sees the shutdown
    // and answers with it. Signalling before the transport stops keeps that request from sitting
    // out its full timeout.
    shuttingDown = true;
    setRuntimeConnection (RuntimeConnection::shuttingDown);
    preparationWake.signal();
    transport.stop();
    setRuntimeConnection (RuntimeConnection::stopped);
}

bool LiveBridgeServer::waitUntilListening (int timeoutMs) const
{
    // Polls every 2 ms until both the UDP and the TCP side are ready. A failed bind ends the wait
    // at once, and a timeout of 0 still makes one check.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        if (transport.isUdpBound() && transport.isTcpListening())
            return true;

        if (transport.hasBindFailed() || juce::Time::getMillisecondCounterHiRes() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

//==============================================================================
juce::String LiveBridgeServer::unreadableReply() const
{
    // Built from an empty request, so the reply carries the runtime block but no id the sender
    // could match.
    auto response = startResponse (bridge::CommandRequest{});
    response.error = "Invalid JSON.";
    return writeCommandResponse (response);
}

// Turns one request text into its reply and the port for it. Each check that fails returns a
// complete reply, so the sender hears the reason, and only a request that passes all of them
// reaches handleCommand.
BridgeReply LiveBridgeServer::handleDatagram (const juce::String& json)
{
    // The framework's parser recurses once per level: deeper text is refused unread, with the
    // reply of any text that does not parse.
    if (inspectJson (json, maxRequestJsonDepth).tooDeep)
    {
        notifyError ("Invalid JSON.", ErrorKind::request);
        return { unreadableReply(), 0 };
    }

    juce::var value;

    if (juce::JSON::parse (json, value).failed())
        value = juce::var();

    // A request that does not parse is refused, but its reply names it whenever it can be read,
    // so that its sender can match the reply.
    const auto readable = value.isVoid() ? parseForRequestIds (json) : value;
    // The reply port is taken only from an object at the top level; for any other text it stays 0.
    // It is read before the request is checked, so that refusals can use it too.
    const auto* object = readable.isArray() ? nullptr : readable.getDynamicObject();
    const int replyPort = object != nullptr ? readPortInRange (object->getProperty ("replyPort"),
                                                               BridgeTransport::lowestReplyPort)
                                            : 0;

    bridge::CommandRequest request;
    juce::String parseError;

    if (! parseCommandRequest (value, request, parseError))
    {
        // Uses the ids that could still be read, not the half-filled request. With them a result
        // that failed to parse still reaches the reject handler under its own operation.
        const auto ids = readRequestIds (readable);
        auto response = startResponse (ids);

        // Nothing of a request that did not even parse goes to the trace: anyone can send it.
        if (isResultCommand (ids.cmd) && rejectHandler)
            rejectHandler (ids, parseError);

        response.error = parseError;
        notifyError (parseError, ErrorKind::request);
        return { writeCommandResponse (response), replyPort };
    }

    const bool resultCommand = isResultCommand (request.cmd);

    if (request.runtimeId != runtimeIdentity || request.launcherId != launcherIdentity)
    {
        const juce::String error =
            "Unsupported runtime identity. Install the current Orvantide.amxd and runtime.";

        // Calls the handler directly because rejectResult would also write to the trace, which is
        // kept for requests with the right identity.
        if (resultCommand && rejectHandler)
            rejectHandler (request, error);

        return { writeCommandResponse (refusal (request, error)), replyPort };
    }

    // Only a request that names the device's identity is traced.
    if (resultCommand)
        trace ("recv " + request.cmd.text() + " id=" + request.id + " op=" + request.operationId
               + " lifecycle=" + request.runtimeLifecycleId + " jsonChars=" + juce::String (json.length()));

    // A ping may come with an old or empty lifecycle id. Its reply carries the current one, which
    // is how the device can learn it after a restart; everything else is refused until it names
    // the current run.
    if (request.cmd != BridgeCommand::ping
        && (request.runtimeLifecycleId.isEmpty() || request.runtimeLifecycleId != runtimeLifecycleId()))
    {
        const auto error = formatMessage ("app-restarted");

        // The workflow waiting for this result is told as well as the sender, since the result
        // will not get as far as the action handler.
        if (resultCommand)
            rejectResult (request, error);

        return { writeCommandResponse (refusal (request, error)), replyPort };
    }

    return { writeCommandResponse (handleCommand (request)), replyPort };
}

// Decides what happens to a request whose identity and lifecycle fit. The checks come before any
// change, in the order shutdown, deadline, lease, and then the command's traits choose the way it
// is served.
bridge::CommandResponse LiveBridgeServer::handleCommand (const bridge::CommandRequest& request)
{
    auto response = startResponse (request);
    response.operationId = request.operationId;
    const bool editAction = isKivoCommand (request.cmd);

    if (shuttingDown)
    {
        response.error = editAction ? "KIVO is shutting down." : "TELVA is shutting down.";
        return response;
    }

    // The deadline is in milliseconds since 1970, and values below 1 mean none. A request due at
    // 5000 is still served at 5000 and is late at 5001. Checking before anything starts is what
    // makes "not started" in the reply true.
    if (request.answerBy >= 1 && request.answerBy < juce::Time::currentTimeMillis())
    {
        response.state = "late";
        response.error = "request reached Orvantide after the device stopped waiting; not started";
        return response;
    }

    if (juce::String leaseMessage; ! checkLease (request, leaseMessage))
    {
        // A refused commit or revert result gets the catalogue's own text in place of the lease
        // message; if the entry is not found, the lease message stays.
        if (isTelvaResult (request.cmd.id()))
            if (const auto* entry = findProblemEntry ("result-not-current-align"))
                leaseMessage = juce::String::fromUTF8 (joinedProblemText (*entry).c_str());

        // A check may give the catalogue's words as stored: what goes to Live's side and to the
        // user never shows a placeholder raw.
        leaseMessage =
            juce::String::fromUTF8 (expandProblemPlaceholders (leaseMessage.toStdString(), {}).c_str());

        if (isResultCommand (request.cmd) && rejectHandler)
            rejectHandler (request, leaseMessage);

        // The general text goes into the reply only. The reject handler above was given the lease
        // message as it was, which may be empty.
        auto error = leaseMessage.isEmpty() ? juce::String (cannotReachDevice) : leaseMessage;

        // Lease texts may be worded for TELVA. Position 5 keeps the space, so "TELVA can't reach"
        // becomes "KIVO can't reach".
        if (editAction && error.startsWith ("TELVA "))
            error = "KIVO" + error.substring (5);

        response.state = "lease-error";
        response.error = error;
        return response;
    }

    const auto& command = request.cmd.traits();

    if (command.kind == CommandKind::ping)
        return servePing (request, std::move (response));

    if (command.kind == CommandKind::listQuery)
    {
        // List and session id are copied under one lock, so the reply cannot mix two lists.
        const juce::ScopedLock guard (sessionLock);
        response.session = session;
        response.sessionId = session.sessionId;
        response.ok = true;
        return response;
    }

    // List changes leave here because they have their own session rule: an adding command may
    // bring a new session id and start a list with it.
    if (command.kind == CommandKind::listChange)
        return handleListCommand (request, std::move (response));

    if (command.command == BridgeCommand::unknown)
    {
        response.error = "Unknown command: " + request.cmd.text();
        return response;
    }

    // Such a command gets the stored list whatever session id it names, even when the list is
    // empty.
    if (! command.needsSession)
        return callAction (request, currentSession(), std::move (response));

    if (request.sessionId.isEmpty())
    {
        response.error = "sessionId is required.";
        return response;
    }

    // The handler works on a copy taken under the lock. It runs without the lock, so a long action
    // does not hold up other requests that read the list.
    bridge::LiveSession list;
    bool sessionMatches = false;
    {
        const juce::ScopedLock guard (sessionLock);
        sessionMatches = session.sessionId.isNotEmpty() && session.sessionId == request.sessionId;

        if (sessionMatches)
            list = session;
    }

    if (! sessionMatches)
    {
        // A result may still arrive after its list has been replaced. It goes on with an empty
        // list that has only the session id, so the operation can be settled; any other command
        // needs the real clips and is refused.
        if (command.kind == CommandKind::result)
        {
            list.sessionId = request.sessionId;
        }
        else
        {
            response.error = "Set the Guide and add the Dubs again after reloading the device.";
            notifyError (response.error, ErrorKind::request);
            return response;
        }
    }

    return callAction (request, list, std::move (response));
}

// The common start of the replies built here: it repeats the request's ids and adds the current
// runtime facts, so refusals carry them too.
bridge::CommandResponse LiveBridgeServer::startResponse (const bridge::CommandRequest& request) const
{
    bridge::CommandResponse response;
    response.id = request.id;
    response.cmd = request.cmd;
    response.lifecycleId = request.lifecycleId;
    response.helperLifecycleId = helperLifecycleId();
    response.helperVersion = options.helperVersion;
    fillRuntimeBlock (response);
    return response;
}

bridge::CommandResponse LiveBridgeServer::refusal (const bridge::CommandRequest& request,
                                                   const juce::String& error) const
{
    auto response = startResponse (request);
    response.error = error;
    return response;
}

bridge::CommandResponse LiveBridgeServer::servePing (const bridge::CommandRequest& request,
                                                     bridge::CommandResponse response)
{
    {
        // Live's facts are stored together, so liveInfo() cannot return the version of one ping
        // with the flags of another.
        const juce::ScopedLock guard (infoLock);
        liveVersionText = request.liveVersion;
        deviceVersionText = request.deviceVersion;
        liveTooOld = request.liveTooOld;
        editBridgesInSet = request.editBridgesInSet;
    }

    setRuntimeConnection (RuntimeConnection::ready);
    // Filled a second time because startResponse read the status before this ping set the
    // connection to ready.
    fillRuntimeBlock (response);
    response.ok = true;

    if (! shuttingDown && onPing)
        // The ping is answered at once; the handler goes as a copy, fire and forget, and
        // carries its owner's alive token.
        juce::MessageManager::callAsync ([handler = onPing] { handler(); });

    return response;
}

// Runs the action handler on the calling thread and completes its reply. The prepared fallback is
// returned only when no handler is set; otherwise the handler's own response is used.
bridge::CommandResponse LiveBridgeServer::callAction (const bridge::CommandRequest& request,
                                                      const bridge::LiveSession& list,
                                                      bridge::CommandResponse fallback)
{
    if (! onAction)
    {
        fallback.error = "Action handler not configured.";
        return fallback;
    }

    auto response = onAction (request, list);

    // A handler's reply always names the request it answers, so that Live's side can match it.
    if (response.id.isEmpty())
        response.id = request.id;

    if (response.cmd.isEmpty())
        response.cmd = request.cmd;

    if (response.lifecycleId.isEmpty())
        response.lifecycleId = request.lifecycleId;

    if (response.helperLifecycleId.isEmpty())
        response.helperLifecycleId = helperLifecycleId();

    // A refusal without a reason would leave the user with nothing to read, so a text that fits
    // the command is put in.
    if (! response.ok && response.error.isEmpty())
        response.error = refusalWithoutText (request.cmd);

    // Written over whatever the handler left there, so the reply shows the status after the action
    // and not the one before it.
    fillRuntimeBlock (response);
    return response;
}

// Checks the request, asks the prepare handler, applies the change to a copy of the list and waits
// for the audio. The stored list stays as it was until finishPreparation replaces it, so a refusal
// on the way has nothing to undo.
bridge::CommandResponse LiveBridgeServer::handleListCommand (const bridge::CommandRequest& request,
                                                             bridge::CommandResponse response)
{
    {
        const juce::ScopedLock guard (sessionLock);
        // A refusal shows the list as it stands, because the response gets it before any check.
        response.session = session;
    }

    // Also called below with sessionLock held, and notifyError takes that lock again. This works
    // because a juce::CriticalSection may be entered repeatedly by the thread that owns it.
    const auto refuse = [this, &response] (const juce::String& text)
    {
        response.ok = false;
        response.error = text;
        notifyError (text, ErrorKind::request);
        return response;
    };

    if (request.sessionId.isEmpty())
        return refuse ("sessionId is required.");

    if (isSingleClipListCommand (request.cmd.id()))
        if (const auto problem = listClipProblem (request.clip); problem.isNotEmpty())
            return refuse (problem);

    if (isClipsListCommand (request.cmd.id()))
    {
        if (request.clips.empty())
            return refuse ("Tick at least one clip, then add the Dubs.");

        // One unusable clip refuses the whole request, so a list never receives only part of the
        // ticked clips.
        for (const auto& clip : request.clips)
            if (const auto problem = listClipProblem (clip); problem.isNotEmpty())
                return refuse (problem);
    }

    if (onPrepare)
    {
        juce::String text;

        // Asked before sessionLock is taken, so the handler may call back into this server from
        // another thread without a deadlock.
        if (! onPrepare (request, text))
            return refuse (text.isNotEmpty()
                               ? text
                               : juce::String ("TELVA is busy. Wait for the current operation to finish."));
    }

    bridge::LiveSession changed;
    {
        const juce::ScopedLock guard (sessionLock);

        // There is one set of pending fields, so only one preparation can run at a time. The check
        // and the claim below share one lock; two requests cannot both find it free.
        if (prepPending)
            return refuse ("TELVA is busy preparing the selected clip. Wait, then try again.");

        changed = session;
        const auto result = bridge::LiveSession::applyListCommand (changed, request);

        if (result == bridge::LiveSession::noFirstDub)
            return refuse ("Set the Guide first, then add the Dubs.");

        if (result == bridge::LiveSession::outOfDate)
            return refuse ("This TELVA list is out of date. Set the Guide again before clearing a clip.");

        // Id, command and session id together name this preparation, and finishPreparation accepts
        // a result only when all three agree.
        prepPending = true;
        prepDone = false;
        pendingId = request.id;
        pendingCmd = request.cmd.id();
        pendingSessionId = request.sessionId;
        pendingSession = changed;
        resultOk = false;
        resultMessage.clear();
        // Clears a signal left by an earlier preparation. It cannot wipe out the answer to this
        // one, because finishPreparation needs the same lock before it can accept and signal.
        preparationWake.reset();
    }

    // Announced after the lock is released and with the changed copy, since the stored list does
    // not have the change yet.
    notifySession (request, changed);
    return waitForPreparation (request, std::move (response));
}

// Blocks the request until its result is there, then turns the stored outcome into the reply. The
// event only wakes the thread; whether there is a result is decided from the pending fields under
// the lock.
bridge::CommandResponse LiveBridgeServer::waitForPreparation (const bridge::CommandRequest& request,
                                                              bridge::CommandResponse response)
{
    constexpr const char* notConfirmed =
        "TELVA could not confirm the prepared audio. Set the clip again, then retry.";

    // A stop that came between the reset above and this wait has set shuttingDown already.
    const auto signalled = shuttingDown || preparationWake.wait (options.preparationTimeoutMs);

    if (! signalled)
    {
        enum class Outcome
        {
            resultArrived,
            ownTimeout,
            notOurs
        };

        // The result can arrive between the end of the wait and this lock. It then counts as
        // arrived and is returned below, although the wait itself timed out.
        auto outcome = Outcome::notOurs;
        {
            const juce::ScopedLock guard (sessionLock);

            if (prepPending && pendingId == request.id)
            {
                outcome = prepDone ? Outcome::resultArrived : Outcome::ownTimeout;

                // Giving up frees the place for the next list command. A result that comes later
                // no longer matches and is ignored, so it cannot change the list after the user
                // was told it failed.
                if (outcome == Outcome::ownTimeout)
                    clearPreparation();
            }
        }

        if (outcome != Outcome::resultArrived)
        {
            response.ok = false;
            response.state = "error";
            response.error = shuttingDown ? "TELVA is shutting down." : notConfirmed;

            // Live never confirmed within the wait: the link itself is in doubt.
            if (outcome == Outcome::ownTimeout)
                notifyError (response.error, ErrorKind::connection);

            return response;
        }
    }

    const juce::ScopedLock guard (sessionLock);

    if (shuttingDown)
    {
        response.ok = false;
        response.state = "error";
        response.error = "TELVA is shutting down.";
    }
    else if (prepPending && prepDone && pendingId == request.id)
    {
        // On success the text is the workflow's next hint ("Guide set. Now set a dub."), which
        // Live's side shows from "error" beside "ok": true.
        response.ok = resultOk;
        response.state = resultOk ? "ready" : "error";
        response.error = resultMessage;
        response.session = resultSession;
        response.sessionId = resultSession.sessionId;
    }
    else
    {
        // Reached when the thread was woken without a finished result for this request; a signal
        // alone is not taken as success.
        response.ok = false;
        response.state = "error";
        response.error = notConfirmed;
    }

    // Only the request's own preparation is cleared, so one that another request has started since
    // then stays in place.
    if (prepPending && pendingId == request.id)
        clearPreparation();

    return response;
}

// Must be called with sessionLock held, as both callers do. With the id cleared and prepPending
// false, a later finishPreparation finds nothing to answer.
void LiveBridgeServer::clearPreparation()
{
    prepPending = false;
    prepDone = false;
    pendingId.clear();
    pendingCmd = BridgeCommand::unknown;
    pendingSessionId.clear();
    pendingSession = bridge::LiveSession();
}

// Delivers the outcome of a preparation, stores the list it leads to and wakes the waiting
// request. It changes nothing when the ids do not name the pending one, for example after a
// timeout.
void LiveBridgeServer::finishPreparation (const juce::String& id,
                                          const CommandName& cmd,
                                          const juce::String& sessionId,
                                          const bridge::LiveSession& prepared,
                                          bool ok,
                                          const juce::String& text)
{
    {
        const juce::ScopedLock guard (sessionLock);

        if (! prepPending || pendingId != id || pendingCmd != cmd.id() || pendingSessionId != sessionId)
            return;

        if (ok)
        {
            // The prepared list replaces the stored one whole, and the session id is set again
            // from the request it answers.
            session = prepared;
            session.sessionId = sessionId;
            lastError.clear();
        }
        else
        {
            // After a failure the clips stay only if the caller returned a list of this session
            // with a Guide or a first Dub. Otherwise the list is emptied but keeps the session id,
            // so the next command for it is not out of date.
            const auto keepsClips = prepared.sessionId == sessionId && (prepared.hasGuide || prepared.hasDub);
            session = keepsClips ? prepared : bridge::LiveSession();
            session.sessionId = sessionId;
            lastError = text;
        }

        // The reply uses this copy, so a change to the stored list between the signal and the
        // waking of the request does not get into it.
        resultSession = session;
        resultOk = ok;
        resultMessage = text;
        // Set before the signal and under the lock, so the woken request is sure to see the result
        // as complete.
        prepDone = true;
    }

    preparationWake.signal();
}

void LiveBridgeServer::clearGuideAndDub()
{
    const juce::ScopedLock guard (sessionLock);
    session.hasGuide = false;
    session.hasDub = false;
    session.guide = bridge::LiveClip();
    session.dub = bridge::LiveClip();
}

// Results and the KIVO commit check use the result check when one is set, everything else the
// general one. Without a result check they fall back to the general check, and with neither set
// the request passes.
bool LiveBridgeServer::checkLease (const bridge::CommandRequest& request, juce::String& message) const
{
    const bool resultCheck =
        resultLeaseCheck && (isResultCommand (request.cmd) || request.cmd == BridgeCommand::editCommitCheck);
    const auto& check = resultCheck ? resultLeaseCheck : leaseCheck;

    if (! check)
        return true;

    message.clear();
    return check (request.lifecycleId, message);
}

// For results whose identity was already accepted, because the reason goes into the trace together
// with the operation id. Without a handler nothing is traced either.
void LiveBridgeServer::rejectResult (const bridge::CommandRequest& request, const juce::String& reason)
{
    if (! rejectHandler)
        return;

    trace ("reject " + request.cmd.text() + " op=" + request.operationId + " reason=" + reason);
    rejectHandler (request, reason);
}

// Must not be called with statusLock held, since a std::mutex cannot be locked twice by one
// thread. The status is copied and its lock released before infoLock is taken, so the two are
// never held together and no lock order has to be kept.
void LiveBridgeServer::fillRuntimeBlock (bridge::CommandResponse& response) const
{
    RuntimeStatus copy;
    {
        const std::lock_guard<std::mutex> guard (statusLock);
        copy = status;
    }

    response.runtimeId = runtimeIdentity;
    response.runtimeLifecycleId = juce::String::fromUTF8 (copy.runtimeLifecycleId.c_str());
    response.launcherId = launcherIdentity;
    response.runtimeProtocolVersion = 1;
    response.runtimeCompatibilityVersion = 1;
    response.runtimeRevision = copy.revision;
    response.runtimeConnection = runtimeConnectionName (copy.connection);
    response.alignModuleState = moduleStatusName (copy.alignIntegration.moduleState);
    response.editModuleState = moduleStatusName (copy.editIntegration.moduleState);
    response.recordModuleState = "hidden";
    response.editSessionActive = editSessionActive.load();
    response.editBridgeConnected = editBridgeConnected.load();
    response.editBridgeMissing = editBridgeMissing.load();

    const juce::ScopedLock guard (infoLock);
    response.runtimeFilled = true;
    response.updateAvailable = updateAvailable;
    response.alignNextStep = alignNextStep;
    response.editNextStep = editNextStep;
}

void LiveBridgeServer::notifyError (const juce::String& text, ErrorKind kind)
{
    {
        // Stored even during a shutdown or without a handler, so lastErrorText() knows the text
        // when nobody was told of it.
        const juce::ScopedLock guard (sessionLock);
        lastError = text;
    }

    if (shuttingDown || ! onError)
        return;

    // A port that cannot be bound or a wait Live never answered comes once per start or per
    // leased request and goes straight on; a request's refusal may come from any local peer, as
    // often as it sends, and is folded.
    if (kind == ErrorKind::connection)
    {
        // Fire and forget: the handler goes as a copy and carries its owner's alive token.
        juce::MessageManager::callAsync ([handler = onError, text, kind] { handler (text, kind); });
        return;
    }

    // Posts only when no delivery is under way; otherwise the text has just been counted and goes
    // out with the next one.
    if (pendingCalls->take (text))
        // Fire and forget: the folded reports find the server gone through their shared calls.
        juce::MessageManager::callAsync ([calls = pendingCalls] { PendingCalls::deliverReport (calls); });
}

// Counts request reports, folded ones included. Connection reports do not pass through take() and
// are not in this number, nor are those that came during a shutdown or without a handler.
std::uint64_t LiveBridgeServer::reportCount() const
{
    const std::lock_guard<std::mutex> guard (pendingCalls->lock);
    return pendingCalls->reportsTaken;
}

void LiveBridgeServer::notifySession (const bridge::CommandRequest& request, const bridge::LiveSession& list)
{
    if (! shuttingDown && onSession)
        // The list request's thread goes on at once; the handler goes as a copy and carries
        // its owner's alive token.
        juce::MessageManager::callAsync ([handler = onSession, request, list] { handler (request, list); });
}

void LiveBridgeServer::sendBridgeDatagram (const juce::String& json) const
{
    transport.sendBridgeDatagram (json);
}

void LiveBridgeServer::trace (const juce::String& text) const
{
    // A default File means that tracing is off, so the masking and the file access are skipped as
    // well.
    if (options.traceFile == juce::File())
        return;

    // The texts come from Live's side and may name the user's files: paths are masked as in the
    // support report, and a full trace gives up its older half only.
    const auto masked = sanitizeDiagnostics (echoedText (oneLine (text), maxEchoedTextChars));
    const auto line = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S") + " " + masked + "\r\n";
    orvantide::platform::appendToLogFileKeepingNewerHalf (
        utf8 (options.traceFile.getFullPathName()), utf8 (line), maxTraceBytes);
}

//==============================================================================
RuntimeStatus LiveBridgeServer::runtimeStatus() const
{
    const std::lock_guard<std::mutex> guard (statusLock);
    return status;
}

void LiveBridgeServer::resetRuntimeStatus (const juce::String& lifecycleId)
{
    const std::lock_guard<std::mutex> guard (statusLock);
    status.reset (utf8 (lifecycleId));
}

juce::String LiveBridgeServer::runtimeLifecycleId() const
{
    const std::lock_guard<std::mutex> guard (statusLock);
    return juce::String::fromUTF8 (status.runtimeLifecycleId.c_str());
}

juce::String LiveBridgeServer::helperLifecycleId() const
{
    const juce::ScopedLock guard (infoLock);
    return helperLifecycle;
}

LiveBridgeServer::LiveInfo LiveBridgeServer::liveInfo() const
{
    const juce::ScopedLock guard (infoLock);
    return { liveVersionText, liveTooOld, editBridgesInSet };
}

juce::String LiveBridgeServer::deviceVersion() const
{
    const juce::ScopedLock guard (infoLock);
    return deviceVersionText;
}

bridge::LiveSession LiveBridgeServer::currentSession() const
{
    const juce::ScopedLock guard (sessionLock);
    return session;
}

juce::String LiveBridgeServer::lastErrorText() const
{
    const juce::ScopedLock guard (sessionLock);
    return lastError;
}

void LiveBridgeServer::setAlignIntegrationStatus (const juce::String& integrationId,
                                                  const juce::String& integrationName,
                                                  int discoveryState,
                                                  bool ready,
                                                  const juce::String& message)
{
    updateIntegration (false, integrationId, integrationName, discoveryState, ready, message);
}

void LiveBridgeServer::setEditIntegrationStatus (const juce::String& integrationId,
                                                 const juce::String& integrationName,
                                                 int discoveryState,
                                                 bool ready,
                                                 const juce::String& message)
{
    updateIntegration (true, integrationId, integrationName, discoveryState, ready, message);
}

// Translates a discovery state into the module state, reason and text that later replies and
// runtimeStatus() show for one product.
void LiveBridgeServer::updateIntegration (bool edit,
                                          const juce::String& integrationId,
                                          const juce::String& integrationName,
                                          int discoveryState,
                                          bool ready,
                                          const juce::String& message)
{
    const std::lock_guard<std::mutex> guard (statusLock);
    // Starts from the present entry so that the preferred integration set elsewhere survives. The
    // reason and message are cleared because the first branch below sets neither, and old ones
    // would stay beside a working module.
    auto integration = edit ? status.editIntegration : status.alignIntegration;
    integration.integrationId = utf8 (integrationId);
    integration.integrationName = utf8 (integrationName);
    integration.reasonCode = 0;
    integration.message.clear();

    const juce::String product = edit ? "KIVO" : "TELVA";

    // States 3 and 7 become ready or degraded by the flag; 0 and 1 are unavailable with reason 19;
    // any other, such as 2, is failed with a reason looked up from the state. The flag counts only
    // in the first branch and the message only in the other two.
    if (discoveryState == 3 || discoveryState == 7)
    {
        integration.moduleState = ready ? ModuleState::ready : ModuleState::degraded;
    }
    else if (discoveryState == 0 || discoveryState == 1)
    {
        integration.moduleState = ModuleState::unavailable;
        integration.reasonCode = 19;
        integration.message =
            utf8 (message.isNotEmpty() ? message : "No qualified " + product + " integration is available.");
    }
    else
    {
        integration.moduleState = ModuleState::failed;
        integration.reasonCode = integrationReasonCode (discoveryState);
        integration.message =
            utf8 (message.isNotEmpty() ? message : "The selected " + product + " integration is not ready.");
    }

    // The changed copy goes back through the status's own setter instead of being written into the
    // field directly.
    if (edit)
        status.setEditIntegration (integration);
    else
        status.setAlignIntegration (integration);
}

void LiveBridgeServer::setPreferredIntegration (int product, const juce::String& integrationId)
{
    const std::lock_guard<std::mutex> guard (statusLock);
    // Only 1 selects KIVO; every other number changes TELVA's entry.
    const bool edit = product == 1;
    auto integration = edit ? status.editIntegration : status.alignIntegration;
    integration.preferredIntegrationId = utf8 (integrationId);

    if (edit)
        status.setEditIntegration (integration);
    else
        status.setAlignIntegration (integration);
}

void LiveBridgeServer::setRuntimeConnection (RuntimeConnection connection)
{
    const std::lock_guard<std::mutex> guard (statusLock);
    status.setConnection (connection);
}

void LiveBridgeServer::setLeaseState (const LeaseSnapshot& snapshot, bool active, std::uint64_t ownerChanges)
{
    const std::lock_guard<std::mutex> guard (statusLock);
    // The owner is passed on only while the lease is active. The lifecycle id is read straight
    // from the status, because runtimeLifecycleId() would lock statusLock a second time and block.
    status.setLeaseFacts (active,
                          active ? utf8 (snapshot.owner) : std::string(),
                          status.runtimeLifecycleId,
                          (std::int64_t) ownerChanges);
}

void LiveBridgeServer::setEditBridgeFlags (bool sessionActive, bool bridgeConnected, bool bridgeMissing)
{
    // Without a session no bridge can be connected or missing, so the other two arguments are
    // ignored and all flags go down.
    if (! sessionActive)
    {
        editSessionActive.exchange (false);
        editBridgeConnected.exchange (false);
        editBridgeMissing.exchange (false);
        return;
    }

    editSessionActive.exchange (true);
    editBridgeConnected.exchange (bridgeConnected);

    // With neither argument set, the missing flag keeps its value: after a bridge was reported
    // missing, a call with both false still shows it missing, and only a connected bridge or the
    // end of the session clears it.
    if (bridgeConnected)
        editBridgeMissing.exchange (false);
    else if (bridgeMissing)
        editBridgeMissing.exchange (true);
}

void LiveBridgeServer::setNextSteps (const juce::String& alignNextStepText,
                                     const juce::String& editNextStepText)
{
    // Both texts change under one lock, and fillRuntimeBlock reads them under the same one, so a
    // reply does not pair a new step with an old one.
    const juce::ScopedLock guard (infoLock);
    alignNextStep = alignNextStepText;
    editNextStep = editNextStepText;
}

void LiveBridgeServer::setUpdateAvailable (const juce::String& text)
{
    const juce::ScopedLock guard (infoLock);
    updateAvailable = text;
}
} // namespace orvantide::live
