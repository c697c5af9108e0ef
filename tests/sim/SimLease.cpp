/*
 * Builds the JSON of lease requests, device requests and the extra keys of the edit commands, and
 * plays the device's end of a lease exchange over one UDP socket. The builders keep no state;
 * their results go to a caller or into LeaseDevice::send. Outgoing messages pass through send,
 * whether a test or the renewal thread starts them. Answers come back through the endpoint's
 * datagram hook, are decoded in take and appended to a list under the lock, where waitForAnswer
 * picks them up in order of arrival.
 */
#include "sim/SimLease.h"

namespace orvsim
{
namespace
{
    juce::String text (const std::string& value) { return juce::String::fromUTF8 (value.c_str()); }
} // namespace

std::string leaseRequestText (const LeaseRequest& request)
{
    // A DynamicObject is reference counted, and holder takes the first reference. The raw pointer
    // is valid while holder lives, and nothing here deletes it by hand.
    auto* object = new juce::DynamicObject();
    juce::var holder (object);
    object->setProperty ("type", text (request.type));
    object->setProperty ("owner", text (request.owner));
    object->setProperty ("runtimeId", text (request.runtimeId));
    object->setProperty ("launcherId", text (request.launcherId));
    object->setProperty ("protocol", request.protocol);
    object->setProperty ("replyPort", request.replyPort);

    // Zero is a real value and is sent; a negative one drops the key. A claim built with the
    // defaults (-1.0) therefore has no "holdMs", while heartbeat (0) sends 0.
    if (request.holdMs >= 0)
        object->setProperty ("holdMs", request.holdMs);

    return juce::JSON::toString (holder, true).toStdString();
}

std::string deviceRequestText (const std::string& command,
                               const std::string& id,
                               const std::string& runtimeLifecycleId,
                               const std::string& owner,
                               const juce::var& extra)
{
    auto* object = new juce::DynamicObject();
    juce::var holder (object);
    object->setProperty ("v", 1);
    object->setProperty ("cmd", text (command));
    object->setProperty ("id", text (id));
    object->setProperty ("runtimeId", runtimeIdentity);
    object->setProperty ("launcherId", launcherIdentity);

    // An empty id leaves its key out altogether, so the receiver sees a missing key and not an
    // empty string. The same goes for the owner below.
    if (! runtimeLifecycleId.empty())
        object->setProperty ("runtimeLifecycleId", text (runtimeLifecycleId));

    if (! owner.empty())
        object->setProperty ("lifecycleId", text (owner));

    // The extra keys go in last, so one with the same name replaces the value set above: an extra
    // "v" of 2 overrides the 1. An extra that holds no object, such as the default, adds nothing.
    if (auto* extras = extra.getDynamicObject())
        for (const auto& property : extras->getProperties())
            object->setProperty (property.name, property.value);

    return juce::JSON::toString (holder, true).toStdString();
}

namespace
{
    // The clip as the select commands carry it. Unlike clipObjectOf it has the Bridge count and
    // the gain text, and "role" when the clip has one, but no "warping" key.
    juce::var deviceClipObject (const DeviceClip& clip, int bridgeCount)
    {
        auto* clipObject = new juce::DynamicObject();
        juce::var clipHolder (clipObject);
        clipObject->setProperty ("name", text (clip.name));
        clipObject->setProperty ("trackName", text (clip.track));
        clipObject->setProperty ("filePath", text (clip.filePath));
        clipObject->setProperty ("trackIndex", clip.trackIndex);
        clipObject->setProperty ("startBeats", clip.startBeats);
        clipObject->setProperty ("lengthBeats", clip.lengthBeats);
        clipObject->setProperty ("sampleRate", clip.sampleRate);
        clipObject->setProperty ("clipId", text (clip.clipId));
        clipObject->setProperty ("isArrangement", true);
        clipObject->setProperty ("editBridgeCount", bridgeCount);
        clipObject->setProperty ("gainDisplay", "0.0 dB");

        if (! clip.role.empty())
            clipObject->setProperty ("role", text (clip.role));

        return clipHolder;
    }

    // The keys shared by both select commands. "sampleRate" and "liveSampleRate" get the same
    // value here; a clip's own rate travels inside its clip object and may differ.
    juce::var
    sessionFields (int bridgeCount, double liveSampleRate, double tempo, const std::string& sessionId)
    {
        auto* object = new juce::DynamicObject();
        juce::var holder (object);
        object->setProperty ("sessionId", text (sessionId));
        object->setProperty ("editBridgeCount", bridgeCount);
        object->setProperty ("sampleRate", liveSampleRate);
        object->setProperty ("liveSampleRate", liveSampleRate);
        object->setProperty ("tempo", tempo);
        object->setProperty ("gainDisplay", "0.0 dB");
        return holder;
    }
} // namespace

juce::var editSelectClipFields (const DeviceClip& clip,
                                int bridgeCount,
                                double liveSampleRate,
                                double tempo,
                                const std::string& sessionId)
{
    auto holder = sessionFields (bridgeCount, liveSampleRate, tempo, sessionId);
    // sessionFields returns an object in every case, so the pointer needs no check. The Bridge
    // count ends up twice in the result: at the top level and inside the clip.
    holder.getDynamicObject()->setProperty ("clip", deviceClipObject (clip, bridgeCount));
    return holder;
}

juce::var editSelectClipsFields (const std::vector<DeviceClip>& clips,
                                 int bridgeCount,
                                 double liveSampleRate,
                                 double tempo,
                                 const std::string& sessionId)
{
    auto holder = sessionFields (bridgeCount, liveSampleRate, tempo, sessionId);
    juce::Array<juce::var> list;

    // The one bridgeCount is written into every clip as well as the top level. An empty vector
    // still yields a "clips" key, with an empty array.
    for (const auto& clip : clips)
        list.add (deviceClipObject (clip, bridgeCount));

    holder.getDynamicObject()->setProperty ("clips", list);
    return holder;
}

namespace
{
    // The file path is a parameter of its own so that editResultFields can report the clip with a
    // different file while the other values still come from the clip.
    juce::var clipObjectOf (const DeviceClip& clip, const std::string& filePath)
    {
        auto* object = new juce::DynamicObject();
        juce::var holder (object);
        object->setProperty ("name", text (clip.name));
        object->setProperty ("trackName", text (clip.track));
        object->setProperty ("filePath", text (filePath));
        object->setProperty ("trackIndex", clip.trackIndex);
        object->setProperty ("startBeats", clip.startBeats);
        object->setProperty ("lengthBeats", clip.lengthBeats);
        object->setProperty ("sampleRate", clip.sampleRate);
        object->setProperty ("clipId", text (clip.clipId));
        object->setProperty ("isArrangement", true);
        object->setProperty ("warping", false);
        return holder;
    }
} // namespace

juce::var editCommitFields (const DeviceClip& clip, const std::string& projectPath)
{
    auto* object = new juce::DynamicObject();
    juce::var holder (object);
    // This fixed id equals the default sessionId of the select builders. A test that selects with
    // another session id will get a commit that names a different session.
    object->setProperty ("sessionId", "sim-set");
    object->setProperty ("projectPath", text (projectPath));
    object->setProperty ("clip", clipObjectOf (clip, clip.filePath));
    return holder;
}

// Place, length, rate and clipId are copied from the clip passed in; just the path is replaced. A
// caller that wants the new clip to have a new id must set it in the clip first. The clip is
// included even when operationOk is false.
juce::var editResultFields (const DeviceClip& clip,
                            const std::string& filePath,
                            const std::string& operationId,
                            bool operationOk,
                            bool oldClipDeleted,
                            bool unchanged,
                            double tempo)
{
    auto* object = new juce::DynamicObject();
    juce::var holder (object);
    object->setProperty ("sessionId", "sim-set");
    object->setProperty ("operationId", text (operationId));
    object->setProperty ("operationOk", operationOk);
    object->setProperty ("oldClipDeleted", oldClipDeleted);
    object->setProperty ("unchanged", unchanged);
    object->setProperty ("tempo", tempo);
    object->setProperty ("clip", clipObjectOf (clip, filePath));
    return holder;
}

LeaseDevice::LeaseDevice (std::string ownerToUse, int leasePortToUse)
    : ownerId (std::move (ownerToUse))
    , leasePort (leasePortToUse)
{
    // The hook captures this, so the destructor has to remove it. The mutex and thread members
    // keep the object from being copied or moved, which keeps the pointer valid.
    endpoint.setDatagramHook ([this] (const Bytes& datagram, int) { take (datagram); });
}

LeaseDevice::~LeaseDevice()
{
    // The renewal thread sends through endpoint and must end first; destroying a std::thread that
    // is still joinable would also terminate the program. Then the hook goes, before the members
    // that take uses.
    stopRenewing();
    endpoint.setDatagramHook ({});
}

// The result tells whether the request was sent, not whether the lease was granted; the reply has
// to be fetched with waitForAnswer.
bool LeaseDevice::claim()
{
    LeaseRequest request;
    request.owner = ownerId;
    return send (request);
}

bool LeaseDevice::heartbeat (double holdMs)
{
    LeaseRequest request;
    request.type = "heartbeat";
    request.owner = ownerId;
    request.holdMs = holdMs;
    return send (request);
}

bool LeaseDevice::send (const LeaseRequest& request)
{
    // Works on a copy, so the caller's request stays as it was. A replyPort of 0 stands for this
    // device's own socket; any other value is kept, which lets a test direct the answer elsewhere.
    auto withPort = request;

    if (withPort.replyPort == 0)
        withPort.replyPort = endpoint.port();

    // The parameter called request does not hide the namespace here, because a name before "::" is
    // looked up among namespaces and types, not variables.
    return endpoint.send (leasePort, request::plain (leaseRequestText (withPort)));
}

void LeaseDevice::take (const Bytes& datagram)
{
    const auto message = osc::decode (datagram);

    // The tag check also guards the access below: decode stores one string for each "s", so
    // strings[0] exists. Other datagrams are dropped without waking a waiter.
    if (! message || message->address != "/align-lease-response" || message->typeTags != "s")
        return;

    // Text that is not valid JSON becomes a void value and is still stored, so it counts as an
    // answer. Parsing happens before the lock is taken, to hold it briefly.
    const auto value = juce::JSON::fromString (juce::String::fromUTF8 (message->strings[0].c_str()));
    const std::lock_guard<std::mutex> guard (lock);
    received.push_back (value);
    arrived.notify_all();
}

std::optional<juce::var> LeaseDevice::waitForAnswer (Milliseconds timeLimit)
{
    std::unique_lock<std::mutex> guard (lock);

    // The predicate is tested before waiting, so an answer that came earlier is returned at once.
    // Entries stay in the list and just the index moves: with two received and nextUntaken at 1,
    // this call returns the second and the next call waits for a third. answers() is not affected.
    if (! arrived.wait_for (guard, timeLimit, [this] { return nextUntaken < received.size(); }))
        return std::nullopt;

    return received[nextUntaken++];
}

std::vector<juce::var> LeaseDevice::answers() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received;
}

void LeaseDevice::startRenewing (Milliseconds interval, double holdMs)
{
    // Ends an earlier renewal first, since assigning to a joinable std::thread terminates the
    // program. The flag must be set after that call, which clears it, and before the thread
    // starts, or the loop could end at once.
    stopRenewing();
    renewing = true;
    renewer = std::thread (
        [this, interval, holdMs]
        {
            while (renewing)
            {
                heartbeat (holdMs);

                // Sleeps in slices of 10 ms so that stopRenewing need not wait out a long
                // interval. The wait rounds up to whole slices: an interval of 25 ms takes three,
                // about 30 ms. An interval of 0 sends without a pause.
                for (auto waited = Milliseconds (0); renewing && waited < interval;
                     waited += Milliseconds (10))
                    std::this_thread::sleep_for (Milliseconds (10));
            }
        });
}

// May be called when nothing is running, and more than once. After it returns the thread has ended
// and sends no more heartbeats. It must not be called from the renewal thread, which cannot join
// itself.
void LeaseDevice::stopRenewing()
{
    renewing = false;

    if (renewer.joinable())
        renewer.join();
}
} // namespace orvsim
