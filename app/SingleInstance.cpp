/*
 * Decides at start-up whether this process becomes the running instance, and holds the channel
 * that carries the answer. decideSingleInstance creates the channel and tries to claim it; only a
 * successful claim keeps it alive, with receive as its listener. In the other cases the channel is
 * dropped, which is why isRunningInstance can answer from the holder alone.
 */
#include "app/SingleInstance.h"

#include "app/OpenedByPerson.h"
#include "platform/InstanceChannel.h"

#include <juce_events/juce_events.h>

namespace orvantide::app
{
using orvantide::platform::InstanceChannel;
using orvantide::platform::InstanceMessage;

namespace
{
    constexpr const char* channelName = "Orvantide";

    std::unique_ptr<InstanceChannel>& channel()
    {
        static std::unique_ptr<InstanceChannel> holder;
        return holder;
    }

    void receive (InstanceMessage kind, const std::string& text)
    {
        if (kind == InstanceMessage::openedByPerson)
        {
            // This signal is noted directly on the calling thread; only command lines go on to the
            // message thread.
            noteOpenedByPersonSignal();
            return;
        }

        // The channel's thread hands the command line over and goes back to listening; a late
        // call finds no application once it has gone.
        juce::MessageManager::callAsync (
            [commandLine = juce::String::fromUTF8 (text.c_str())]
            {
                // Looked up when the message is handled, not when it is posted, because the
                // application may end in between.
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->anotherInstanceStarted (commandLine);
            });
    }
} // namespace

InstanceDecision decideSingleInstance (const juce::String& commandLineParameters)
{
    auto& held = channel();
    if (held == nullptr)
        held = std::make_unique<InstanceChannel> (channelName);

    switch (held->claim())
    {
        case InstanceChannel::Claim::claimed:
            // Listening starts only after the claim has succeeded.
            held->startListening (receive);
            return InstanceDecision::runHere;

        case InstanceChannel::Claim::heldByAnother:
            InstanceChannel::send (
                channelName, InstanceMessage::commandLine, commandLineParameters.toStdString());
            held.reset();
            return InstanceDecision::handedOver;

        case InstanceChannel::Claim::unavailable:
            break;
    }

    // Without a usable lock the program still starts, but isRunningInstance then reports false.
    held.reset();
    return InstanceDecision::runHere;
}

bool isRunningInstance() { return channel() != nullptr && channel()->isClaimed(); }
} // namespace orvantide::app
