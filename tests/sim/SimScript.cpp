/*
 * Plays the answering end of a JSON-over-UDP command channel, plus a device that just listens. One
 * receiver thread reads a datagram, records it under the lock, wakes waiters and then answers it,
 * using a function set for that command or else the built-in replies. The setters and queries
 * called from a test share that lock with the thread. SimDevice keeps no list of its own and works
 * out the panel names from its endpoint's datagrams on each call.
 */
#include "sim/SimScript.h"

#include "platform/LoopbackSocket.h"

namespace orvsim
{
namespace
{
    juce::var object() { return juce::var (new juce::DynamicObject()); }

    // The target must already hold an object, such as one from object(); the pointer is used
    // unchecked.
    void set (juce::var& target, const char* name, const juce::var& value)
    {
        target.getDynamicObject()->setProperty (name, value);
    }

    // The end is clamped to the list: with 5 entries, from 4 and count 2 give just the last entry.
    // A start past the end gives an empty page.
    juce::var slice (const juce::Array<juce::var>& entries, int from, int count)
    {
        juce::Array<juce::var> page;

        for (int i = from; i < juce::jmin (entries.size(), from + count); ++i)
            page.add (entries[i]);

        return page;
    }
} // namespace

SimScript::SimScript (int port)
    : socket (std::make_unique<orvantide::platform::LoopbackUdpSocket>())
{
    // Started in the body, when all members exist for the thread to use. If binding fails there is
    // no thread, and the destructor's joinable test covers that case.
    if (socket->bindTo (port))
        receiver = std::thread ([this] { receiveLoop(); });
}

SimScript::~SimScript()
{
    // The loop looks at this flag between datagrams, so the join can take up to one 50 ms wait, or
    // as long as the answer in progress with its delay. The join must come before the socket is
    // destroyed.
    stopping = true;

    if (receiver.joinable())
        receiver.join();
}

bool SimScript::isOpen() const { return socket->isOpen(); }

int SimScript::port() const { return socket->localPort(); }

void SimScript::setIdentity (const std::string& name, const std::string& scriptVersion)
{
    const std::lock_guard<std::mutex> guard (lock);
    scriptName = name;
    version = scriptVersion;
}

void SimScript::setSilent (bool shouldBeSilent)
{
    // Silence stops the answers, not the recording: requests still show up in requests() and wake
    // waitForRequest.
    const std::lock_guard<std::mutex> guard (lock);
    silent = shouldBeSilent;
}

void SimScript::setAnswerDelay (Milliseconds answerDelay)
{
    const std::lock_guard<std::mutex> guard (lock);
    delay = answerDelay;
}

// The function runs on the receiver thread with the lock released, so it may call the queries of
// this object. An empty function brings back the built-in answer.
void SimScript::setAnswer (const std::string& command, std::function<juce::var (const juce::var&)> reply)
{
    const std::lock_guard<std::mutex> guard (lock);
    answers[command] = std::move (reply);
}

void SimScript::setTempoMap (const juce::var& body, int entriesPerPage, int polls)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Copying a var shares its object, so the caller should not change the body afterwards while
    // the receiver thread may read it. The poll count is not reset here; "tempo_map_start" does
    // that.
    tempoBody = body;
    pageSize = entriesPerPage;
    pollsBeforeDone = polls;
}

std::vector<juce::var> SimScript::requests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received;
}

// One thread both receives and answers, so a request that comes in during an answer delay gets its
// time when the thread reads it, after that delay.
std::vector<std::chrono::steady_clock::time_point> SimScript::arrivalTimes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return arrivals;
}

int SimScript::lastSenderPort() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return senderOfLast;
}

std::vector<std::string> SimScript::commands() const
{
    std::vector<std::string> names;

    // requests() takes the lock itself, so it must not be held here. A void entry gives an empty
    // name, which keeps the positions equal to those of requests().
    for (const auto& request : requests())
        names.push_back (request.getProperty ("cmd", {}).toString().toStdString());

    return names;
}

std::optional<juce::var> SimScript::waitForRequest (const std::string& command, Milliseconds timeLimit)
{
    std::unique_lock<std::mutex> guard (lock);
    std::optional<juce::var> found;

    // The predicate does the taking as well as the test. It runs once before waiting, so earlier
    // requests count, and it ends the wait on its first match, so one call marks at most one
    // request. With two "ping" requests recorded, two calls return them in order; other commands
    // stay untaken.
    arrived.wait_for (guard,
                      timeLimit,
                      [&]
                      {
                          for (std::size_t i = 0; i < received.size(); ++i)
                          {
                              if (! taken[i]
                                  && received[i].getProperty ("cmd", {}).toString().toStdString() == command)
                              {
                                  taken[i] = true;
                                  found = received[i];
                                  return true;
                              }
                          }

                          return false;
                      });

    return found;
}

bool SimScript::sendFrom (int toPort, const std::string& text)
{
    return socket->sendTo (toPort, text.data(), text.size());
}

void SimScript::receiveLoop()
{
    // Larger than the biggest UDP payload, so a datagram is not cut off.
    std::vector<char> buffer (65536);

    while (! stopping)
    {
        if (socket->waitUntilReadable (50) != orvantide::platform::SocketWait::ready)
            continue;

        const auto datagram = socket->receive (buffer.data(), (int) buffer.size());

        if (datagram.size <= 0)
            continue;

        auto request = juce::JSON::parse (juce::String::fromUTF8 (buffer.data(), datagram.size));

        // Arrays and plain values are treated like broken JSON: recorded as void and left
        // unanswered.
        if (request.getDynamicObject() == nullptr)
            request = juce::var();

        {
            // The three lists grow together under one lock, so an index means the same request in
            // each of them.
            const std::lock_guard<std::mutex> guard (lock);
            received.push_back (request);
            taken.push_back (false);
            arrivals.push_back (std::chrono::steady_clock::now());
            senderOfLast = datagram.senderPort;
        }

        // Waiters wake before the answer is sent, so a test that has seen the request cannot
        // assume that its reply is already out.
        arrived.notify_all();

        if (! request.isVoid())
            answer (request, datagram.senderPort);
    }
}

void SimScript::answer (const juce::var& request, int senderPort)
{
    std::function<juce::var (const juce::var&)> custom;
    Milliseconds wait{ 0 };
    const auto command = request.getProperty ("cmd", {}).toString().toStdString();

    {
        // Copies what it needs and lets go of the lock before building the reply. The built-in
        // replies lock the same mutex, which is not recursive, and would otherwise deadlock; the
        // delay would also block the setters and queries.
        const std::lock_guard<std::mutex> guard (lock);

        if (silent)
            return;

        wait = delay;

        if (const auto found = answers.find (command); found != answers.end())
            custom = found->second;
    }

    auto reply = custom ? custom (request) : defaultAnswer (request);

    // No object means no answer. This covers a custom function that returns void and commands that
    // defaultAnswer does not know.
    if (reply.getDynamicObject() == nullptr)
        return;

    // Written into the reply object itself, replacing any "id" there. A request without an id gets
    // a reply without one.
    if (request.hasProperty ("id"))
        set (reply, "id", request["id"]);

    if (wait.count() > 0)
        std::this_thread::sleep_for (wait);

    const auto text = juce::JSON::toString (reply, true).toStdString();
    socket->sendTo (senderPort, text.data(), text.size());
}

juce::var SimScript::defaultAnswer (const juce::var& request)
{
    const auto command = request.getProperty ("cmd", {}).toString().toStdString();
    auto reply = object();

    if (command == "ping")
    {
        const std::lock_guard<std::mutex> guard (lock);
        set (reply, "ok", true);
        set (reply, "script", juce::String (scriptName));
        set (reply, "version", juce::String (version));
        return reply;
    }

    if (command == "bridges_add")
    {
        set (reply, "ok", true);
        // Echoes the request's "tracks" value as it came, so every track asked for counts as
        // added.
        set (reply, "added", request["tracks"]);
        set (reply, "skipped", juce::Array<juce::var>());
        set (reply, "failed", juce::Array<juce::var>());
        set (reply, "seconds", 0.25);
        return reply;
    }

    if (command == "undo_boundary")
    {
        set (reply, "ok", true);
        return reply;
    }

    if (command == "tempo_map_start" || command == "tempo_map_result")
        return tempoMapAnswer (command, request);

    return {};
}

// Serves both tempo-map commands. A start also counts as a poll: with pollsBeforeDone at 2, the
// start and the first result request say "done" false, and the second result request gets the
// finished reply. With 0, the start itself is answered with it.
juce::var SimScript::tempoMapAnswer (const std::string& command, const juce::var& request)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto reply = object();
    set (reply, "ok", true);

    if (tempoBody.getDynamicObject() == nullptr)
    {
        set (reply, "done", true);
        set (reply, "method", "constant");
        set (reply, "bpm", 120.0);
        return reply;
    }

    if (command == "tempo_map_start")
    {
        ++jobsStarted;
        pollsSoFar = 0;
    }

    // The id follows the latest start; the request's own job id is not compared.
    const auto job = "job-" + juce::String (jobsStarted);
    set (reply, "job", job);

    const bool pageRequest = request.hasProperty ("from");

    // Requests with a "from" key skip the polling and get their page directly.
    if (! pageRequest && pollsSoFar < pollsBeforeDone)
    {
        ++pollsSoFar;
        set (reply, "done", false);
        return reply;
    }

    juce::Array<juce::var> entries;
    if (const auto* all = tempoBody["entries"].getArray())
        entries = *all;

    // Without a page size, one page holds the whole list; the minimum of 1 applies when the list
    // is empty.
    const int perPage = pageSize > 0 ? pageSize : juce::jmax (1, entries.size());
    const int from = pageRequest ? (int) request["from"] : 0;

    if (! pageRequest)
    {
        // Copies all keys of the body, its full "entries" included. The page set further down must
        // come later, to replace that list, and "done" and "total" override such keys of the body.
        for (const auto& property : tempoBody.getDynamicObject()->getProperties())
            set (reply, property.name.toString().toRawUTF8(), property.value);

        set (reply, "done", true);
        set (reply, "total", entries.size());
    }
    else
    {
        set (reply, "from", from);
    }

    set (reply, "entries", slice (entries, from, perPage));

    // With 5 entries in pages of 2, the finished reply has "next" 2, the page from 2 has 4, and
    // the page from 4 has none. A finished reply whose entries all fit in one page gets "next" 0.
    if (pageSize > 0 && from + perPage < entries.size())
        set (reply, "next", from + perPage);
    else if (pageSize > 0 && ! pageRequest)
        set (reply, "next", 0);

    return reply;
}

//==============================================================================
SimDevice::SimDevice (int port)
    : endpoint (port)
{
}

std::vector<std::string> SimDevice::panelRequests() const
{
    std::vector<std::string> panels;

    for (const auto& datagram : endpoint.datagrams())
        if (const auto message = osc::decode (datagram);
            message && message->address == "/align-panel" && message->typeTags == "s")
            panels.push_back (message->strings.at (0));

    return panels;
}

bool SimDevice::waitForPanelRequests (std::size_t count, Milliseconds timeLimit) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;

    // The count covers all panel requests since the object was made, not new ones, so waiting for
    // a second request needs a count of 2. The list is checked before the deadline, so a time
    // limit of 0 still succeeds when enough have come.
    while (panelRequests().size() < count)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        endpoint.staysQuiet (Milliseconds (20));
    }

    return true;
}
} // namespace orvsim
