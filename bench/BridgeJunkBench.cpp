// The built program under junk on its bridge port: two runs of the same length, one with Live's
// side alone (a device holding the lease, pinging 20 times a second and asking one request that
// the message thread serves, "editStoppedApplies", 5 times a second), one with junk datagrams
// beside them at the given rate (random bytes, text that is no JSON, too deeply nested text and
// requests of a wrong identity, in turn), measured once the junk has run for a while (the
// program's troubleshooting text is full by then, as after minutes of junk). For each run it prints the CPU
// share of the program's message thread and of the whole program (Linux only), and the round trips of the
// pings and of the message-thread requests (p50, p99, the longest), with the requests that got no answer. Run
// it on a display (xvfb-run on a server).
//
// With "pings" first it measures the lease owner's pings alone instead: one run at each rate of
// 10, 100 and 200 pings a second, nothing else asked, printing the message thread's and the
// whole program's CPU share and the pings' round trips.
//
//   orv_bridge_junk_bench [seconds per run] [junk datagrams per second] [seconds of junk before]
//   orv_bridge_junk_bench pings [seconds per run]
#include "BenchProgram.h"
#include "platform/LoopbackSocket.h"
#include "sim/SimLease.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int portBase = 46140;

/** Seconds of CPU a thread (or, with the process id as thread, the whole process) has used;
    negative where it cannot be read. */
double cpuSeconds (int pid, int thread, bool wholeProcess)
{
#ifdef __linux__
    const auto path = wholeProcess
                          ? "/proc/" + std::to_string (pid) + "/stat"
                          : "/proc/" + std::to_string (pid) + "/task/" + std::to_string (thread) + "/stat";
    std::ifstream file (path);
    std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind (')');

    if (close == std::string::npos)
        return -1.0;

    // After the name: state, then fields 4 .. 13, then utime and stime (fields 14 and 15).
    std::istringstream fields (text.substr (close + 2));
    std::string field;
    double ticks = 0.0;

    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index >= 14)
            ticks += std::atof (field.c_str());

    return ticks / (double) sysconf (_SC_CLK_TCK);
#else
    juce::ignoreUnused (pid, thread, wholeProcess);
    return -1.0;
#endif
}

/** The program's process id from its "ready" event line, 0 until it has written one. */
int programPid (const juce::File& events)
{
    juce::StringArray lines;
    lines.addLines (events.loadFileAsString());

    for (const auto& line : lines)
        if (line.fromFirstOccurrenceOf (" ", false, false).startsWith ("ready "))
            return line.upToFirstOccurrenceOf (" ", false, false).getIntValue();

    return 0;
}

struct RoundTrips
{
    std::vector<double> ms;
    int lost = 0;

    juce::String summary() const
    {
        auto sorted = ms;
        std::sort (sorted.begin(), sorted.end());
        const auto at = [&sorted] (double share)
        { return sorted.empty() ? 0.0 : sorted[(size_t) ((double) (sorted.size() - 1) * share)]; };

        return "p50 " + juce::String (at (0.5), 2) + " ms, p99 " + juce::String (at (0.99), 2)
               + " ms, longest " + juce::String (sorted.empty() ? 0.0 : sorted.back(), 2) + " ms ("
               + juce::String ((int) sorted.size()) + " answered, " + juce::String (lost) + " lost)";
    }
};

/** Live's side: the device's socket, lease and the runtime lifecycle id its requests name. */
struct Device
{
    orvsim::UdpEndpoint socket;
    std::unique_ptr<orvsim::LeaseDevice> lease;
    juce::String runtimeLifecycleId;
    int sent = 0;

    /** Sends one request and times its reply; nothing when none came within 2 s. */
    std::optional<double> timedRequest (const std::string& command, const juce::var& extra = {})
    {
        const auto id = ("j" + juce::String (++sent)).toStdString();
        const auto text =
            orvsim::deviceRequestText (command, id, runtimeLifecycleId.toStdString(), lease->owner(), extra);
        const auto start = Clock::now();
        socket.send (portBase, orvsim::request::plain (text));

        if (! socket.waitForId (id, 2s))
            return std::nullopt;

        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }
};

/** The junk of one datagram, by its number: four kinds in turn. */
orvsim::Bytes junkDatagram (int index, juce::Random& random)
{
    switch (index % 4)
    {
        case 0:
        {
            orvsim::Bytes bytes ((size_t) (1 + random.nextInt (300)));

            for (auto& byte : bytes)
                byte = (std::uint8_t) random.nextInt (256);

            return bytes;
        }
        case 1:
            return orvsim::request::plain (("{not json " + juce::String (index) + "}").toStdString());
        case 2:
            return orvsim::request::plain (std::string (200, '['));
        default:
            return orvsim::request::plain (
                "{\"v\":1,\"cmd\":\"getSession\",\"id\":\"x" + std::to_string (index)
                + "\",\"runtimeId\":\"someone.else\",\"launcherId\":\"someone.else\"}");
    }
}

struct RunResult
{
    double messageThreadShare = -1.0, processShare = -1.0;
    RoundTrips pings, messageThreadRequests;
    int junkSent = 0;
};

RunResult measureRun (Device& device, int pid, double seconds, int junkPerSecond)
{
    std::atomic<bool> stop{ false };
    std::atomic<int> junkSent{ 0 };

    std::thread junk (
        [&]
        {
            if (junkPerSecond <= 0)
                return;

            orvantide::platform::LoopbackUdpSocket socket;

            if (! socket.openForSending())
                return;

            juce::Random random (53);
            const auto interval = std::chrono::duration<double> (1.0 / junkPerSecond);
            auto next = Clock::now();

            for (int i = 0; ! stop; ++i)
            {
                const auto bytes = junkDatagram (i, random);
                socket.sendTo (portBase, bytes.data(), bytes.size());
                ++junkSent;
                next += std::chrono::duration_cast<Clock::duration> (interval);
                std::this_thread::sleep_until (next);
            }
        });

    RunResult result;
    const auto threadBefore = cpuSeconds (pid, pid, false);
    const auto processBefore = cpuSeconds (pid, pid, true);
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));

    for (int round = 0; Clock::now() < end; ++round)
    {
        const auto roundStart = Clock::now();

        if (const auto ms = device.timedRequest ("ping"))
            result.pings.ms.push_back (*ms);
        else
            ++result.pings.lost;

        if (round % 4 == 0)
        {
            if (const auto ms = device.timedRequest ("editStoppedApplies"))
                result.messageThreadRequests.ms.push_back (*ms);
            else
                ++result.messageThreadRequests.lost;
        }

        std::this_thread::sleep_until (roundStart + 50ms);
    }

    const auto wall = std::chrono::duration<double> (Clock::now() - start).count();
    const auto threadAfter = cpuSeconds (pid, pid, false);
    const auto processAfter = cpuSeconds (pid, pid, true);
    stop = true;
    junk.join();

    if (threadBefore >= 0 && threadAfter >= 0)
        result.messageThreadShare = 100.0 * (threadAfter - threadBefore) / wall;

    if (processBefore >= 0 && processAfter >= 0)
        result.processShare = 100.0 * (processAfter - processBefore) / wall;

    result.junkSent = junkSent;
    return result;
}

/** The device pings at the rate for the given time, each ping waiting for its reply, and asks
    nothing else. */
RunResult measurePings (Device& device, int pid, double seconds, int pingsPerSecond)
{
    RunResult result;
    const auto interval = std::chrono::duration_cast<Clock::duration> (
        std::chrono::duration<double> (1.0 / std::max (1, pingsPerSecond)));
    const auto threadBefore = cpuSeconds (pid, pid, false);
    const auto processBefore = cpuSeconds (pid, pid, true);
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));

    for (auto next = start; Clock::now() < end; next += interval)
    {
        if (const auto ms = device.timedRequest ("ping"))
            result.pings.ms.push_back (*ms);
        else
            ++result.pings.lost;

        std::this_thread::sleep_until (next + interval);
    }

    const auto wall = std::chrono::duration<double> (Clock::now() - start).count();
    const auto threadAfter = cpuSeconds (pid, pid, false);
    const auto processAfter = cpuSeconds (pid, pid, true);

    if (threadBefore >= 0 && threadAfter >= 0)
        result.messageThreadShare = 100.0 * (threadAfter - threadBefore) / wall;

    if (processBefore >= 0 && processAfter >= 0)
        result.processShare = 100.0 * (processAfter - processBefore) / wall;

    return result;
}

juce::String shareText (double value)
{
    return value < 0 ? juce::String ("n/a") : juce::String (value, 1) + " %";
}

void printPings (int pingsPerSecond, const RunResult& run)
{
    std::printf ("owner pings at %d a second:\n  message thread CPU %s, whole program %s\n  ping: %s\n",
                 pingsPerSecond,
                 shareText (run.messageThreadShare).toRawUTF8(),
                 shareText (run.processShare).toRawUTF8(),
                 run.pings.summary().toRawUTF8());
}

void print (const char* name, const RunResult& run)
{
    std::printf ("%s (%d junk datagrams):\n  message thread CPU %s, whole program %s\n  ping: %s\n"
                 "  message-thread request: %s\n",
                 name,
                 run.junkSent,
                 shareText (run.messageThreadShare).toRawUTF8(),
                 shareText (run.processShare).toRawUTF8(),
                 run.pings.summary().toRawUTF8(),
                 run.messageThreadRequests.summary().toRawUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    // Each line as it is printed, also into a pipe.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    const bool pingsOnly = argc > 1 && std::string (argv[1]) == "pings";
    const int first = pingsOnly ? 2 : 1;
    const double seconds = argc > first ? std::atof (argv[first]) : 30.0;
    const int junkPerSecond = ! pingsOnly && argc > 2 ? std::atoi (argv[2]) : 1000;
    const double warmUpSeconds = ! pingsOnly && argc > 3 ? std::atof (argv[3]) : 150.0;

    const auto run = orvantide::bench::prepareBenchHome ("orv-junk-bench", portBase);
    const auto events = run.root.getChildFile ("events.txt");
    orvantide::bench::setEnvironmentVariable ("ORVANTIDE_TEST_EVENTS_FILE", events.getFullPathName());

    juce::ChildProcess program;

    if (! orvantide::bench::startBenchProgram (program, ORV_BENCH_PROGRAM))
        return 1;

    Device device;
    device.lease = std::make_unique<orvsim::LeaseDevice> ("bench-device", portBase + 3);
    orvantide::bench::claimLeaseOnceUp (*device.lease);
    int pid = 0;

    for (int tries = 0; tries < 100 && pid == 0; ++tries)
    {
        pid = programPid (events);
        std::this_thread::sleep_for (50ms);
    }

    device.socket.send (
        portBase,
        orvsim::request::plain (orvsim::deviceRequestText ("ping", "first", "", device.lease->owner())));
    const auto ping = device.socket.waitForId ("first", 5s).value_or (juce::var());
    device.runtimeLifecycleId = ping["runtimeLifecycleId"].toString();

    if (device.runtimeLifecycleId.isEmpty())
        device.runtimeLifecycleId = ping["runtime"]["runtimeLifecycleId"].toString();

    if (device.runtimeLifecycleId.isEmpty())
    {
        std::fprintf (stderr, "the program did not answer a ping\n");
        program.kill();
        return 1;
    }

    // The program settles after its start before the first run.
    std::this_thread::sleep_for (2s);

    if (pingsOnly)
    {
        std::printf ("%.0f s per run, program pid %d\n", seconds, pid);

        for (const int rate : { 10, 100, 200 })
            printPings (rate, measurePings (device, pid, seconds, rate));
    }
    else
    {
        std::printf ("%.0f s per run, junk at %d datagrams a second after %.0f s of it, program pid %d\n",
                     seconds,
                     junkPerSecond,
                     warmUpSeconds,
                     pid);
        print ("without junk", measureRun (device, pid, seconds, 0));
        measureRun (device, pid, warmUpSeconds, junkPerSecond);
        print ("with junk", measureRun (device, pid, seconds, junkPerSecond));
    }

    device.lease->stopRenewing();
    program.kill();
    run.root.deleteRecursively();
    return 0;
}
