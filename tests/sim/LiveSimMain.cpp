// orv-live-sim: plays Live's side of the local channels by hand or from scripts.
//
//   orv-live-sim send   [--port 47150] [--form plain|osc|osc-int|parts] [--slice 12000]
//                       [--from 0] [--wait 2000] JSON
//   orv-live-sim tcp    [--port 47150] [--wait 2000] JSON
//   orv-live-sim listen [--port 47151] [--count 0] [--wait 2000]
//   orv-live-sim script [--port 47155] [--version 1.2.0-br11] [--silent 0] [--for 0] [--until CMD]
//   orv-live-sim device [--port 47152] [--count 0] [--wait 2000]
//   orv-live-sim edit-open [--port 47150] [--bridges 1] [--rate 48000] [--tempo 120] [--track 0]
//                       [--owner sim-device] [--lifecycle ""] [--wait 100000] WAV
//   orv-live-sim edit-clips [--port 47150] [--cmd editSelectClips] [--tracks 0,0,1] [--clip 1]
//                       [--length 2] [--guide TRACK --guide-file WAV] [--session sim-set]
//                       [--bridges 1] [--rate 48000] [--tempo 120] [--owner sim-device]
//                       [--lifecycle ""] [--wait 180000] WAV
//   orv-live-sim edit-commit [--port 47150] [--revert 0] [--project ""] [--track 0] [--id sim-commit-1]
//                       [--owner sim-device] [--lifecycle ""] [--wait 60000]
//   orv-live-sim edit-result [--port 47150] [--revert 0] [--operation sim-commit-1] [--ok 1] [--deleted 1]
//                       [--unchanged 0] [--tempo 120] [--track 0] [--owner sim-device] [--lifecycle ""]
//                       [--wait 30000] FILE
//   orv-live-sim lease  [--port 47153] [--owner sim-device] [--beats 0] [--every 1000] [--hold 5000]
//                       [--wait 2000]
//   orv-live-sim commit|revert [--port 47150] [--session sim-set] [--tempo 120] [--dub 0] [--project ""]
//                       [--owner sim-device] [--lifecycle ""] [--wait 100000]
//   orv-live-sim commit-result|revert-result [--port 47150] [--session sim-set] [--operation ID] [--dub 1]
//                       [--changed 1] [--track 1] [--start 0] [--length 4] [--name Double]
//                       [--owner sim-device] [--lifecycle ""] [--wait 30000] WAV
//
// Replies and pushes are printed one whole message (parts put together) per line.

#include "sim/SimBridge.h"
#include "sim/SimScript.h"
#include "sim/SimLease.h"
#include "sim/SimTelva.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <thread>

namespace
{
struct Arguments
{
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;

    int number (const std::string& name, int fallback) const
    {
        const auto found = options.find (name);
        return found == options.end() ? fallback : std::stoi (found->second);
    }

    std::string text (const std::string& name, const std::string& fallback) const
    {
        const auto found = options.find (name);
        return found == options.end() ? fallback : found->second;
    }
};

void print (const juce::var& message)
{
    std::cout << juce::JSON::toString (message, true).toStdString() << std::endl;
}

/** Prints what arrives on the endpoint until `count` messages came (0: no limit) or the
    time passed without one. */
int printArrivals (orvsim::UdpEndpoint& endpoint, int count, int waitMs)
{
    int printed = 0;

    while (count <= 0 || printed < count)
    {
        const auto message =
            endpoint.waitFor ([] (const juce::var&) { return true; }, orvsim::Milliseconds (waitMs));

        if (! message)
            break;

        print (*message);
        ++printed;
    }

    return printed;
}

int sendOverUdp (const Arguments& arguments)
{
    if (arguments.positional.size() != 1)
        return 2;

    const auto& json = arguments.positional[0];
    const auto form = arguments.text ("form", "plain");
    orvsim::UdpEndpoint endpoint (arguments.number ("from", 0));

    if (! endpoint.isOpen())
    {
        std::cerr << "could not bind the sending port\n";
        return 1;
    }

    std::vector<orvsim::Bytes> datagrams;

    if (form == "plain")
        datagrams.push_back (orvsim::request::plain (json));
    else if (form == "osc")
        datagrams.push_back (orvsim::request::oscString (json));
    else if (form == "osc-int")
        datagrams.push_back (orvsim::request::oscIntegers (json));
    else if (form == "parts")
    {
        const auto command = juce::JSON::fromString (json).getProperty ("cmd", {}).toString().toStdString();
        datagrams = orvsim::request::inParts (
            json, command, "sim-1", (std::size_t) arguments.number ("slice", 12000));
    }
    else
        return 2;

    endpoint.sendAll (arguments.number ("port", 47150), datagrams);
    return printArrivals (endpoint, 1, arguments.number ("wait", 2000)) > 0 ? 0 : 1;
}

int sendOverTcp (const Arguments& arguments)
{
    if (arguments.positional.size() != 1)
        return 2;

    const auto reply = orvsim::tcpRequest (arguments.number ("port", 47150),
                                           arguments.positional[0],
                                           orvsim::Milliseconds (arguments.number ("wait", 2000)));

    if (! reply)
        return 1;

    std::cout << *reply << std::endl;
    return 0;
}

int listen (const Arguments& arguments)
{
    orvsim::UdpEndpoint endpoint (arguments.number ("port", 47151));

    if (! endpoint.isOpen())
    {
        std::cerr << "could not bind the port\n";
        return 1;
    }

    printArrivals (endpoint, arguments.number ("count", 0), arguments.number ("wait", 2000));
    return 0;
}

/** Plays the control-surface script: answers until the time is up (0: until ended), or until
    it answered a request with the command of --until, and prints each request it received
    as one line. */
int serveScript (const Arguments& arguments)
{
    orvsim::SimScript script (arguments.number ("port", 47155));

    if (! script.isOpen())
    {
        std::cerr << "could not bind the script port\n";
        return 1;
    }

    script.setIdentity ("orvantide", arguments.text ("version", orvsim::SimScript::currentVersion));
    script.setSilent (arguments.number ("silent", 0) != 0);

    const auto runFor = arguments.number ("for", 0);
    const auto until = arguments.text ("until", "");
    const auto started = std::chrono::steady_clock::now();
    std::size_t printed = 0;

    while (runFor <= 0 || std::chrono::steady_clock::now() - started < orvsim::Milliseconds (runFor))
    {
        std::this_thread::sleep_for (orvsim::Milliseconds (20));
        const auto requests = script.requests();

        for (; printed < requests.size(); ++printed)
        {
            print (requests[printed]);

            // Ends after that request: the script's end waits until the request it is answering
            // has had its answer, and the printed lines are flushed.
            if (until.size() > 0
                && requests[printed].getProperty ("cmd", {}).toString().toStdString() == until)
            {
                std::cout.flush();
                return 0;
            }
        }
    }

    return 0;
}

/** Plays the device's message port: prints the panel name of each "/align-panel" message. */
int listenAsDevice (const Arguments& arguments)
{
    orvsim::SimDevice device (arguments.number ("port", 47152));

    if (! device.isOpen())
    {
        std::cerr << "could not bind the device port\n";
        return 1;
    }

    const auto count = (std::size_t) std::max (0, arguments.number ("count", 0));
    const auto wait = orvsim::Milliseconds (arguments.number ("wait", 2000));
    std::size_t printed = 0;

    while (count == 0 || printed < count)
    {
        if (! device.waitForPanelRequests (printed + 1, wait))
            break;

        std::cout << device.panelRequests().at (printed++) << std::endl;
    }

    return 0;
}

/** Claims the lease as a device would, sends `beats` heartbeats `every` ms apart and prints
    every answer. */
int holdLease (const Arguments& arguments)
{
    orvsim::LeaseDevice device (arguments.text ("owner", "sim-device"), arguments.number ("port", 47153));

    if (! device.isOpen())
    {
        std::cerr << "could not bind the reply port\n";
        return 1;
    }

    const orvsim::Milliseconds wait (arguments.number ("wait", 2000));
    device.claim();
    bool answered = false;

    if (const auto answer = device.waitForAnswer (wait))
    {
        print (*answer);
        answered = true;
    }

    for (int beat = 0; beat < arguments.number ("beats", 0); ++beat)
    {
        std::this_thread::sleep_for (orvsim::Milliseconds (arguments.number ("every", 1000)));
        device.heartbeat (arguments.number ("hold", 5000));

        if (const auto answer = device.waitForAnswer (wait))
            print (*answer);
    }

    return answered ? 0 : 1;
}

/** Sends "editSelectClip" for one clip of the WAV file as the device does and prints the reply. */
int openClipForEditing (const Arguments& arguments)
{
    if (arguments.positional.size() != 1)
        return 2;

    orvsim::DeviceClip clip;
    clip.filePath = juce::File::getCurrentWorkingDirectory()
                        .getChildFile (juce::String (arguments.positional[0]))
                        .getFullPathName()
                        .toStdString();
    clip.trackIndex = arguments.number ("track", 0);
    const auto rate = (double) arguments.number ("rate", 48000);
    clip.sampleRate = rate;

    const auto json = orvsim::deviceRequestText (
        "editSelectClip",
        "sim-open-1",
        arguments.text ("lifecycle", ""),
        arguments.text ("owner", "sim-device"),
        orvsim::editSelectClipFields (
            clip, arguments.number ("bridges", 1), rate, (double) arguments.number ("tempo", 120)));

    orvsim::UdpEndpoint endpoint;

    if (! endpoint.isOpen())
    {
        std::cerr << "could not bind the sending port\n";
        return 1;
    }

    endpoint.send (arguments.number ("port", 47150), orvsim::request::plain (json));
    const auto reply =
        endpoint.waitForId ("sim-open-1", orvsim::Milliseconds (arguments.number ("wait", 100000)));

    if (! reply)
        return 1;

    print (*reply);
    return 0;
}

/** Sends one device request as the KIVO panel does and prints its reply. */
int sendDeviceRequest (const Arguments& arguments,
                       const std::string& command,
                       const std::string& id,
                       const juce::var& fields,
                       int defaultWaitMs)
{
    const auto json = orvsim::deviceRequestText (
        command, id, arguments.text ("lifecycle", ""), arguments.text ("owner", "sim-device"), fields);
    orvsim::UdpEndpoint endpoint;

    if (! endpoint.isOpen())
    {
        std::cerr << "could not bind the sending port\n";
        return 1;
    }

    endpoint.send (arguments.number ("port", 47150), orvsim::request::plain (json));
    const auto reply =
        endpoint.waitForId (id, orvsim::Milliseconds (arguments.number ("wait", defaultWaitMs)));

    if (! reply)
        return 1;

    print (*reply);
    return 0;
}

/** The clips of "edit-clips": one clip of the WAV file per entry of --tracks (its Live track
    index), named "Take n" with the id "sim-clip-n", 4 beats apart from beat 8 on each track. */
std::vector<orvsim::DeviceClip> deviceClipsOf (const Arguments& arguments)
{
    const auto path = juce::File::getCurrentWorkingDirectory()
                          .getChildFile (juce::String (arguments.positional[0]))
                          .getFullPathName()
                          .toStdString();
    const auto tracks =
        juce::StringArray::fromTokens (juce::String (arguments.text ("tracks", "0,0,1")), ",", "");
    std::map<int, int> clipsOnTrack;
    std::vector<orvsim::DeviceClip> clips;

    for (const auto& token : tracks)
    {
        orvsim::DeviceClip clip;
        clip.filePath = path;
        clip.trackIndex = token.trim().getIntValue();
        clip.track = "Track " + std::to_string (clip.trackIndex + 1);
        clip.name = "Take " + std::to_string (clips.size() + 1);
        clip.clipId = "sim-clip-" + std::to_string (clips.size() + 1);
        clip.lengthBeats = (double) arguments.number ("length", 2);
        clip.startBeats = 8.0 + (clip.lengthBeats + 2.0) * clipsOnTrack[clip.trackIndex]++;
        clip.sampleRate = (double) arguments.number ("rate", 48000);
        clips.push_back (clip);
    }

    // A TELVA request's Guide: one clip of its own file on its own track, where the first Dub
    // clips start.
    if (arguments.options.count ("guide") != 0)
    {
        orvsim::DeviceClip guide;
        guide.filePath = juce::File::getCurrentWorkingDirectory()
                             .getChildFile (juce::String (arguments.text ("guide-file", "")))
                             .getFullPathName()
                             .toStdString();
        guide.trackIndex = arguments.number ("guide", 0);
        guide.track = "Track " + std::to_string (guide.trackIndex + 1);
        guide.name = "Guide";
        guide.clipId = "sim-guide";
        guide.startBeats = 8.0;
        guide.lengthBeats = (double) arguments.number ("length", 2);
        guide.sampleRate = (double) arguments.number ("rate", 48000);
        guide.role = "guide";
        clips.push_back (guide);
    }

    return clips;
}

/** Sends "editSelectClips" with every clip, or "editAddClip" / "editRemoveClip" with clip
    --clip (from 1) of the same layout, as the device does, and prints the reply. */
int editSeveralClips (const Arguments& arguments)
{
    if (arguments.positional.size() != 1)
        return 2;

    const auto command = arguments.text ("cmd", "editSelectClips");
    const auto clips = deviceClipsOf (arguments);
    const auto bridges = arguments.number ("bridges", 1);
    const auto rate = (double) arguments.number ("rate", 48000);
    const auto tempo = (double) arguments.number ("tempo", 120);
    const auto chosen = static_cast<std::size_t> (std::max (1, arguments.number ("clip", 1)) - 1);
    const auto session = arguments.text ("session", "sim-set");

    if (clips.empty() || (command != "editSelectClips" && chosen >= clips.size()))
        return 2;

    const auto fields = command == "editSelectClips"
                            ? orvsim::editSelectClipsFields (clips, bridges, rate, tempo, session)
                            : orvsim::editSelectClipFields (clips[chosen], bridges, rate, tempo, session);

    // With a Guide the clips are for TELVA inside KIVO.
    if (arguments.options.count ("guide") != 0)
        fields.getDynamicObject()->setProperty ("product", "align");

    // Live gives every request an id of its own; the session folder of an open is named by it.
    const auto id = "sim-clips-" + std::to_string (juce::Time::currentTimeMillis()) + "-"
                    + juce::Uuid().toString().substring (0, 6).toStdString();
    return sendDeviceRequest (arguments, command, id, fields, 180000);
}

/** The TELVA Apply ("commit") or Revert ("revert") of the device's current Dubs. */
int applyOrRevert (const Arguments& arguments, bool revert)
{
    const auto session = arguments.text ("session", "sim-set");
    const auto project = arguments.text ("project", "");
    const auto fields = revert
                            ? orvsim::telvaRevertFields (session, arguments.number ("dub", 0), project)
                            : orvsim::telvaCommitFields (session, arguments.number ("tempo", 120), project);
    const std::string command = revert ? "revert" : "commit";
    return sendDeviceRequest (arguments, command, "sim-" + command + "-1", fields, 100000);
}

/** Live's report on one Dub after an Apply or Revert: the clip now plays the WAV file. */
int reportResult (const Arguments& arguments, bool revert)
{
    if (arguments.positional.size() != 1)
        return 2;

    orvsim::TelvaClip clip;
    clip.filePath = juce::File::getCurrentWorkingDirectory()
                        .getChildFile (juce::String (arguments.positional[0]))
                        .getFullPathName()
                        .toStdString();
    clip.name = clip.track = arguments.text ("name", "Double");
    clip.trackIndex = arguments.number ("track", 1);
    clip.startBeats = (double) arguments.number ("start", 0);
    clip.lengthBeats = (double) arguments.number ("length", 4);

    const auto fields = orvsim::telvaResultFields (arguments.text ("session", "sim-set"),
                                                   arguments.text ("operation", ""),
                                                   arguments.number ("dub", 1),
                                                   clip,
                                                   arguments.number ("changed", 1) != 0);
    const std::string command = revert ? "revertResult" : "commitResult";
    return sendDeviceRequest (arguments, command, "sim-" + command + "-1", fields, 30000);
}

int commit (const Arguments& arguments) { return applyOrRevert (arguments, false); }
int revert (const Arguments& arguments) { return applyOrRevert (arguments, true); }
int commitResult (const Arguments& arguments) { return reportResult (arguments, false); }
int revertResult (const Arguments& arguments) { return reportResult (arguments, true); }

/** The clip edit-open opened, as the Apply and its result name it. */
orvsim::DeviceClip openedClip (const Arguments& arguments)
{
    orvsim::DeviceClip clip;
    clip.trackIndex = arguments.number ("track", 0);
    return clip;
}

/** Sends "editCommit" (or "editRevert" with --revert 1) for the open clip and prints the reply. */
int applyOpenClip (const Arguments& arguments)
{
    const bool revert = arguments.number ("revert", 0) != 0;
    return sendDeviceRequest (
        arguments,
        revert ? "editRevert" : "editCommit",
        arguments.text ("id", revert ? "sim-revert-1" : "sim-commit-1"),
        orvsim::editCommitFields (openedClip (arguments), arguments.text ("project", "")),
        60000);
}

/** Sends Live's result of an Apply (or of a Revert with --revert 1): the clip now plays FILE. */
int reportApplyResult (const Arguments& arguments)
{
    if (arguments.positional.size() != 1)
        return 2;

    const bool revert = arguments.number ("revert", 0) != 0;
    const auto operation = arguments.text ("operation", revert ? "sim-revert-1" : "sim-commit-1");
    return sendDeviceRequest (arguments,
                              revert ? "editRevertResult" : "editCommitResult",
                              operation + "-result",
                              orvsim::editResultFields (openedClip (arguments),
                                                        arguments.positional[0],
                                                        operation,
                                                        arguments.number ("ok", 1) != 0,
                                                        arguments.number ("deleted", 1) != 0,
                                                        arguments.number ("unchanged", 0) != 0,
                                                        (double) arguments.number ("tempo", 120)),
                              30000);
}

struct Command
{
    const char* name;
    const char* usage;
    int (*run) (const Arguments&);
};

// Each simulated channel adds its commands here.
const Command commands[] = {
    { "send",
      "send [--port 47150] [--form plain|osc|osc-int|parts] [--slice 12000] [--from 0] [--wait 2000] JSON",
      sendOverUdp },
    { "tcp", "tcp [--port 47150] [--wait 2000] JSON", sendOverTcp },
    { "listen", "listen [--port 47151] [--count 0] [--wait 2000]", listen },
    { "script",
      "script [--port 47155] [--version 1.2.0-br11] [--silent 0] [--for 0] [--until CMD]",
      serveScript },
    { "device", "device [--port 47152] [--count 0] [--wait 2000]", listenAsDevice },
    { "edit-open",
      "edit-open [--port 47150] [--bridges 1] [--rate 48000] [--tempo 120] [--track 0] [--owner sim-device] "
      "[--lifecycle \"\"] [--wait 100000] WAV",
      openClipForEditing },
    { "edit-clips",
      "edit-clips [--port 47150] [--cmd editSelectClips] [--tracks 0,0,1] [--clip 1] [--length 2] [--guide "
      "TRACK --guide-file WAV] [--session sim-set] [--bridges 1] [--rate "
      "48000] "
      "[--tempo 120] [--owner sim-device] [--lifecycle \"\"] [--wait 180000] WAV",
      editSeveralClips },
    { "edit-commit",
      "edit-commit [--port 47150] [--revert 0] [--project \"\"] [--track 0] [--id sim-commit-1] "
      "[--owner sim-device] [--lifecycle \"\"] [--wait 60000]",
      applyOpenClip },
    { "edit-result",
      "edit-result [--port 47150] [--revert 0] [--operation sim-commit-1] [--ok 1] [--deleted 1] "
      "[--unchanged 0] [--tempo 120] [--track 0] [--owner sim-device] [--lifecycle \"\"] [--wait 30000] FILE",
      reportApplyResult },
    { "lease",
      "lease [--port 47153] [--owner sim-device] [--beats 0] [--every 1000] [--hold 5000] [--wait 2000]",
      holdLease },
    { "commit",
      "commit [--port 47150] [--session sim-set] [--tempo 120] [--project \"\"] [--owner sim-device] "
      "[--lifecycle \"\"] [--wait 100000]",
      commit },
    { "revert",
      "revert [--port 47150] [--session sim-set] [--dub 0] [--project \"\"] [--owner sim-device] "
      "[--lifecycle \"\"] [--wait 100000]",
      revert },
    { "commit-result",
      "commit-result [--port 47150] [--session sim-set] [--operation ID] [--dub 1] [--changed 1] [--track 1] "
      "[--start 0] [--length 4] [--name Double] [--owner sim-device] [--lifecycle \"\"] [--wait 30000] WAV",
      commitResult },
    { "revert-result",
      "revert-result [--port 47150] [--session sim-set] [--operation ID] [--dub 1] [--changed 1] [--track 1] "
      "[--start 0] [--length 4] [--name Double] [--owner sim-device] [--lifecycle \"\"] [--wait 30000] WAV",
      revertResult },
};

int usage()
{
    std::cerr << "usage:\n";

    for (const auto& command : commands)
        std::cerr << "  orv-live-sim " << command.usage << "\n";

    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();

    Arguments arguments;

    for (int i = 2; i < argc; ++i)
    {
        const std::string word (argv[i]);

        if (word.rfind ("--", 0) == 0 && i + 1 < argc)
            arguments.options[word.substr (2)] = argv[++i];
        else
            arguments.positional.push_back (word);
    }

    for (const auto& command : commands)
    {
        if (argv[1] == std::string (command.name))
        {
            try
            {
                const auto result = command.run (arguments);
                return result == 2 ? usage() : result;
            }
            catch (const std::exception&)
            {
                return usage();
            }
        }
    }

    return usage();
}
