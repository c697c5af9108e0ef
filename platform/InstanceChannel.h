#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvantide::platform
{
/** What one launch can tell the running instance of the same user. */
enum class InstanceMessage : std::uint8_t
{
    commandLine = 1,    ///< a further launch hands over its command line (anotherInstanceStarted)
    openedByPerson = 2, ///< a further launch was made by a person (the opened-by-person signal)
};

/** The wire form of one message on the channel: a fixed first line, the kind word, the text.
    Portable, so that each platform's channel carries the same bytes. */
std::string encodeInstanceMessage (InstanceMessage kind, const std::string& text);

/** The kind and text of a received message, or nothing when the bytes are not one of ours. */
std::optional<std::pair<InstanceMessage, std::string>> decodeInstanceMessage (const std::string& bytes);

/** The longest text one message carries (in bytes); longer texts are cut at a character boundary. */
constexpr std::size_t maxInstanceMessageText = 60000;

/** The single-instance rule of one user: a per-user lock that the running instance holds for
    its whole life, and a per-user hand-over channel through which a further launch reaches it.

    The framework's own lock is machine-wide and its hand-over does nothing on Linux, so this
    takes their place. On Linux the lock and the channel (a Unix-domain datagram socket, mode
    0600, whose sender must be the same user) live in a private folder of the user:
    "$XDG_RUNTIME_DIR/orvantide", else "~/.cache/orvantide", else "/tmp/orvantide-<uid>", each
    used only when it is a real folder owned by the user with no access for others.

    A Windows implementation provides the same class (see InstanceChannel_linux.cpp for the
    Linux one). */
class InstanceChannel
{
public:
    enum class Claim
    {
        claimed,       ///< this process now holds the lock: it is the running instance
        heldByAnother, ///< another process of this user holds it
        unavailable,   ///< no private folder or lock could be made; the rule cannot be applied
    };

    /** Receives one message. [channel thread] */
    using Receiver = std::function<void (InstanceMessage, const std::string& text)>;

    /** A channel named after the program ("Orvantide"); tests use names of their own. */
    explicit InstanceChannel (std::string channelName);
    ~InstanceChannel();

    /** Tries to take the per-user lock without waiting. */
    Claim claim();

    /** True after a successful claim. */
    bool isClaimed() const;

    /** In the running instance (after a successful claim): opens the channel and calls the
        receiver on its own thread for every message. False when it cannot be opened. */
    bool startListening (Receiver receiver);

    /** Stops listening and waits for the channel thread; nothing is received afterwards. */
    void stopListening();

    /** From another launch: sends one message to the running instance of this user.
        False when none listens (the message is then lost). Does not wait for an answer. */
    static bool send (const std::string& channelName, InstanceMessage kind, const std::string& text);

    /** The private folder the lock and the channel use, or empty when there is none. */
    static std::string privateFolder();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace orvantide::platform
