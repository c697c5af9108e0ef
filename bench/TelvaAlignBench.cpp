// Wall time of TELVA's "align" through the bridge: the built program runs with a home and link
// ports of its own and the built-in engine as its TELVA default; a simulated device claims the
// lease, sets a Guide and 8 stereo Dubs of generated voice (48 kHz, 3 minutes each by default)
// and sends "align"; the time from sending it to its reply is printed. Run it on a display
// (xvfb-run on a server).
//
//   orv_telva_align_bench [seconds per take] [Dubs]
#include "BenchProgram.h"
#include "SyntheticVoice.h"
#include "plugins/IntegrationSettings.h"
#include "sim/SimLease.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
using namespace std::chrono_literals;
constexpr double rate = 48000.0;
// The requests go to this port, and the simulated device takes its own at portBase + 3, so moving
// the base moves both.
constexpr int portBase = 46110;

/** A 48 kHz stereo 24-bit take of generated voice, the right channel a little quieter. */
bool writeTake (const juce::File& file, double seconds, std::uint32_t seed, double delaySeconds)
{
    // Every caller passes the same seed, so the takes hold the same voice and differ only in
    // delay. That gives each Dub a true match in the Guide.
    orvtest::VoiceSpec spec;
    spec.sampleRate = rate;
    spec.seconds = seconds;
    spec.seed = seed;
    // The delay becomes whole samples: 0.01 s at 48 kHz is 480.
    const auto voice =
        orvtest::delayed (orvtest::makeVoice (spec), (std::int64_t) (delaySeconds * rate), true);

    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat format;
    // release() gives the stream up to the writer, which completes the WAV header and closes the
    // file when it is destroyed on return. The take is therefore finished on disk before main()
    // names it in a request.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));

    if (writer == nullptr)
        return false;

    juce::AudioBuffer<float> buffer (2, (int) voice.size());
    buffer.copyFrom (0, 0, voice.data(), (int) voice.size());
    buffer.copyFrom (1, 0, voice.data(), (int) voice.size(), 0.8f);
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Describes one take as the JSON clip that setGuide and addDubs send. The returned var holds a
// counted reference to the new object, so nobody deletes it by hand.
juce::var clipOf (const juce::String& name, int track, const juce::File& file, double seconds)
{
    auto* clip = new juce::DynamicObject();
    clip->setProperty ("name", name);
    clip->setProperty ("track", name + " track");
    clip->setProperty ("trackIndex", track);
    clip->setProperty ("startBeats", 0.0);
    // Two beats per second, as at a tempo of 120: a take of 180 s is 360 beats long.
    clip->setProperty ("lengthBeats", seconds * 2.0);
    clip->setProperty ("isArrangement", true);
    clip->setProperty ("lifecycleId", "bench-life");
    clip->setProperty ("filePath", file.getFullPathName());
    return clip;
}

// The simulated device's side of the conversation. The lease must be set before the first send(),
// which dereferences it for the owner.
struct Device
{
    orvsim::UdpEndpoint socket;
    std::unique_ptr<orvsim::LeaseDevice> lease;
    juce::String runtimeLifecycleId;
    int sent = 0;

    // Sends one command and blocks until the reply with the same id arrives or the limit passes.
    // Ids count up as b1, b2 and so on, so a late reply to an earlier command is not taken for
    // this one.
    juce::var send (const std::string& command, const juce::var& extra, std::chrono::milliseconds limit)
    {
        const auto id = ("b" + juce::String (++sent)).toStdString();
        const auto text =
            orvsim::deviceRequestText (command, id, runtimeLifecycleId.toStdString(), lease->owner(), extra);
        socket.send (portBase, orvsim::request::plain (text));
        // A timeout gives an empty var, whose "ok" reads as false, so main() handles silence and a
        // refusal in the same way.
        return socket.waitForId (id, limit).value_or (juce::var());
    }
};

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* object = new juce::DynamicObject();

    for (const auto& [name, value] : members)
        object->setProperty (name, value);

    return object;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 180.0;
    const int dubs = argc > 2 ? std::atoi (argv[2]) : 8;

    // The references below point into run, which therefore has to outlive them.
    const auto run = orvantide::bench::prepareBenchHome ("orv-telva-bench", portBase);
    const auto& root = run.root;
    const auto& settings = run.settings;
    const auto audio = root.getChildFile ("audio");

    // The built-in engine as the TELVA default.
    orvantide::plugins::IntegrationSettings chosen;
    // Written before the program is started, so that the choice is already on disk when it comes
    // up.
    chosen.productDefaults["align"] = "orvantide.engine.align";
    settings.getChildFile ("integration-settings.json")
        .replaceWithText (juce::String (orvantide::plugins::formatIntegrationSettings (chosen)));

    std::printf ("writing the Guide and %d Dubs of %.0f s...\n", dubs, seconds);
    std::vector<juce::File> takes;

    // Take 0 is the undelayed Guide and takes 1 to dubs are the Dubs, each 10 ms later than the
    // one before. With 8 Dubs that makes 9 files, the last one 80 ms late.
    for (int i = 0; i <= dubs; ++i)
    {
        takes.push_back (audio.getChildFile ("take-" + juce::String (i) + ".wav"));

        if (! writeTake (takes.back(), seconds, 7, 0.01 * i))
        {
            std::fprintf (stderr, "could not write %s\n", takes.back().getFullPathName().toRawUTF8());
            return 1;
        }
    }

    // Destroying a ChildProcess does not end the process it started, so the paths after a
    // successful start call kill() themselves.
    juce::ChildProcess program;

    if (! orvantide::bench::startBenchProgram (program, ORV_BENCH_PROGRAM))
        return 1;

    Device device;
    device.lease = std::make_unique<orvsim::LeaseDevice> ("bench-device", portBase + 3);
    orvantide::bench::claimLeaseOnceUp (*device.lease);
    std::this_thread::sleep_for (500ms);

    // This first request goes out with an empty runtimeLifecycleId. Its reply supplies the one
    // that later requests carry, either at the top level or inside "runtime".
    const auto ping = device.send ("ping", {}, 5s);
    device.runtimeLifecycleId = ping["runtimeLifecycleId"].toString();

    if (device.runtimeLifecycleId.isEmpty())
        device.runtimeLifecycleId = ping["runtime"]["runtimeLifecycleId"].toString();

    // Prints the reply, shuts down the lease and the program, and returns 1 so that a caller can
    // leave main() with it in one statement.
    const auto fail = [&program, &device] (const char* step, const juce::var& reply)
    {
        std::fprintf (stderr, "%s: %s\n", step, juce::JSON::toString (reply, true).toRawUTF8());
        device.lease->stopRenewing();
        program.kill();
        return 1;
    };

    auto reply = device.send ("setGuide",
                              object ({ { "sessionId", "bench" },
                                        { "sampleRate", rate },
                                        { "clip", clipOf ("Lead", 0, takes[0], seconds) } }),
                              60s);

    if (! (bool) reply["ok"])
        return fail ("setGuide", reply);

    // Track index i goes with takes[i]; index 0 is already the Guide's.
    juce::Array<juce::var> clips;

    for (int i = 1; i <= dubs; ++i)
        clips.add (clipOf ("Double " + juce::String (i), i, takes[(size_t) i], seconds));

    reply = device.send (
        "addDubs", object ({ { "sessionId", "bench" }, { "sampleRate", rate }, { "clips", clips } }), 120s);

    if (! (bool) reply["ok"])
        return fail ("addDubs", reply);

    // The clock starts only after the Guide and Dubs have been accepted, so generating, writing
    // and registering the takes stay out of the figure.
    const auto start = std::chrono::steady_clock::now();
    reply = device.send ("align", object ({ { "sessionId", "bench" } }), 600s);
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    if (! (bool) reply["ok"])
        return fail ("align", reply);

    std::printf (
        "align of %d stereo Dubs of %.0f s at 48 kHz through the bridge: %.2f s from request to reply (%s)\n",
        dubs,
        seconds,
        wall,
        reply["message"].toString().toRawUTF8());

    device.lease->stopRenewing();
    program.kill();
    root.deleteRecursively();
    return 0;
}
