#pragma once

#include "sim/SimBridge.h"

#include <atomic>
#include <deque>
#include <string>

namespace orvsim
{
/** The identity tags the Max for Live device sends. */
inline constexpr const char* runtimeIdentity = "orvantide.runtime";
inline constexpr const char* launcherIdentity = "orvantide.m4l.launcher";

/** The pieces of one lease request; a field left at its default is sent as the device sends it. */
struct LeaseRequest
{
    std::string type = "claim";
    std::string owner;
    int replyPort = 0;
    /** Heartbeats only; below 0 the key is left out. */
    double holdMs = -1.0;
    std::string runtimeId = runtimeIdentity;
    std::string launcherId = launcherIdentity;
    int protocol = 1;
};

/** The JSON text of a lease request. */
std::string leaseRequestText (const LeaseRequest& request);

/** The JSON text of a bridge request as the device sends it: "v" 1, the identity tags, the
    command, its id, the runtime lifecycle id it last saw and its own lease owner id as
    "lifecycleId", then the extra keys of `extra` (an object). */
std::string deviceRequestText (const std::string& command,
                               const std::string& id,
                               const std::string& runtimeLifecycleId,
                               const std::string& owner,
                               const juce::var& extra = {});

/** One Arrangement audio clip as the device reports it for KIVO. */
struct DeviceClip
{
    std::string name = "Vocal";
    std::string track = "Lead";
    std::string filePath;
    int trackIndex = 0;
    double startBeats = 8.0;
    double lengthBeats = 2.0;
    double sampleRate = 48000.0;
    std::string clipId;
    /** "guide" for a Guide clip of a TELVA request; empty for every other clip. */
    std::string role;
};

/** The extra keys of an "editSelectClip" for one clip: the clip, the Bridge count on its
    track, Live's rate and tempo and the clip's volume text. */
juce::var editSelectClipFields (const DeviceClip& clip,
                                int bridgeCount,
                                double liveSampleRate = 48000.0,
                                double tempo = 120.0,
                                const std::string& sessionId = "sim-set");

/** The extra keys of an "editSelectClips": every clip with the Bridge count on its track, and
    Live's rate and tempo. */
juce::var editSelectClipsFields (const std::vector<DeviceClip>& clips,
                                 int bridgeCount,
                                 double liveSampleRate = 48000.0,
                                 double tempo = 120.0,
                                 const std::string& sessionId = "sim-set");

/** The extra keys of an "editCommit" or "editRevert": the Set's path ("projectPath"; empty for
    a Set never saved) and the clip as Live has it. */
juce::var editCommitFields (const DeviceClip& clip, const std::string& projectPath = {});

/** What Live reports after it replaced the clip's audio ("editCommitResult" or
    "editRevertResult"): whether it did, the operation it answers, and the new clip as Live now
    has it, playing filePath at the clip's place with Warp off; "unchanged" and
    "oldClipDeleted" as Live's side says. */
juce::var editResultFields (const DeviceClip& clip,
                            const std::string& filePath,
                            const std::string& operationId,
                            bool operationOk = true,
                            bool oldClipDeleted = true,
                            bool unchanged = false,
                            double tempo = 120.0);

/** One Max for Live device's side of the device lease: it claims the lease on the lease port
    and renews it with heartbeats, and collects the "/align-lease-response" answers on its
    own UDP socket (its reply port). */
class LeaseDevice
{
public:
    LeaseDevice (std::string ownerId, int leasePort);
    ~LeaseDevice();

    bool isOpen() const { return endpoint.isOpen(); }
    int replyPort() const { return endpoint.port(); }
    const std::string& owner() const { return ownerId; }

    bool claim();
    bool heartbeat (double holdMs);
    bool send (const LeaseRequest& request);

    /** The next answer not taken yet, as its JSON value; nothing when none came in time. */
    std::optional<juce::var> waitForAnswer (Milliseconds timeLimit);

    /** Sends a heartbeat now and then every interval until stopRenewing, as the device does
        while it runs. */
    void startRenewing (Milliseconds interval, double holdMs);
    void stopRenewing();

    /** Every answer received so far. */
    std::vector<juce::var> answers() const;

private:
    void take (const Bytes& datagram);

    std::string ownerId;
    int leasePort;
    mutable std::mutex lock;
    std::condition_variable arrived;
    std::vector<juce::var> received;
    std::size_t nextUntaken = 0;
    std::atomic<bool> renewing{ false };
    std::thread renewer;
    // Last, so that its receive thread has ended before the members above go.
    UdpEndpoint endpoint;
};
} // namespace orvsim
