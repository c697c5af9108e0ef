#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace orvantide::live
{
/** Every command Live's side sends over the bridge. Its wire word ("cmd") is looked up once, in
    the command table (BridgeCommand.cpp), when a request is read; everywhere else a command is
    this value, so a word that no command has is `unknown` and nothing matches it by accident. */
enum class BridgeCommand : std::uint8_t
{
    unknown = 0,

    // The link itself.
    ping,
    showActivity,
    panelEvent,
    reportStatus,

    // TELVA.
    getSession,
    dubOptions,
    alignCancel,
    setGuide,
    setDub,
    addDub,
    addDubs,
    setDubs,
    clearGuide,
    clearDub,
    clearDubs,
    align,
    commit,
    commitResult,
    revert,
    revertResult,

    // KIVO.
    editSelectClip,
    editSelectClips,
    editAddClip,
    editRemoveClip,
    editOpenEditor,
    editEngage,
    editOriginal,
    editCommit,
    editCommitResult,
    editRevert,
    editRevertResult,
    editCloseSession,
    editSessionStatus,
    editEditors,
    editSelectEditor,
    editWarpedConsolidate,
    editWarpedMarkCopied,
    editWarpedAuthorizeUndo,
    editWarpedAuthorizeRollback,
    editWarpedComplete,
    editWarpedAbort,
    editWarpedRecoveryPreflight,
    editTempoCheck,
    editBridgesAdd,
    editCommitCheck,
    editStoppedApplies,
    editStoppedSettle,
};

/** Which bridge thread serves a command that comes as a UDP datagram (a TCP line is always
    served on "Live bridge TCP"). */
enum class CommandLane : std::uint8_t
{
    /** Answered on "Live bridge UDP" itself: short, never waiting on the message thread, so it
        is never held up behind a long command. */
    udpThread,
    /** Queued for "Live bridge requests", served one at a time in arrival order. */
    requestThread
};

/** What the bridge server does with a command once the request's checks passed. */
enum class CommandKind : std::uint8_t
{
    /** Answered by the server: Live's versions are noted, the link is ready. */
    ping,
    /** Answered by the server with its TELVA list. */
    listQuery,
    /** Sets or clears TELVA's Guide and Dubs: the changed list is prepared before the answer. */
    listChange,
    /** Handed to the action handler. */
    action,
    /** Live's side reporting how a replacement went; handed to the action handler, traced,
        and checked against the lease of the operation it settles. */
    result
};

/** The product a command belongs to; none for the link's own commands. */
enum class CommandProduct : std::uint8_t
{
    none,
    telva,
    kivo
};

/** One row of the command table. */
struct CommandTraits
{
    BridgeCommand command = BridgeCommand::unknown;
    /** The word Live's side sends as "cmd"; empty for `unknown`. */
    const char* wireName = "";
    CommandLane lane = CommandLane::requestThread;
    CommandKind kind = CommandKind::action;
    /** The request's "sessionId" must name the bridge's TELVA list. */
    bool needsSession = false;
    CommandProduct product = CommandProduct::none;
};

/** The command a wire word names, `unknown` for any other word (the match is exact and
    case-sensitive). Allocates nothing. [any thread] */
BridgeCommand parseBridgeCommand (const juce::String& wireName) noexcept;

/** The table's row of a command; `unknown` has a row of its own (request thread, an action,
    no product). [any thread] */
const CommandTraits& commandTraits (BridgeCommand command) noexcept;

/** The command's wire word; empty for `unknown`. */
const char* wireNameOf (BridgeCommand command) noexcept;

/** The number of known commands (the table's rows without `unknown`). */
int numBridgeCommands() noexcept;

/** A request's or a reply's "cmd": the word as it came, which replies and logs echo unchanged
    (also when no command has it), and the command it names, looked up once when the word is
    set. A command is compared as a BridgeCommand, never by its word: comparing with a text
    does not compile. */
class CommandName
{
public:
    CommandName() = default;
    CommandName (const juce::String& word);
    CommandName (const char* word);
    /** The command's own wire word. */
    CommandName (BridgeCommand command);

    BridgeCommand id() const noexcept { return command; }
    const CommandTraits& traits() const noexcept { return commandTraits (command); }
    const juce::String& text() const noexcept { return word; }
    bool isEmpty() const noexcept { return word.isEmpty(); }

    /** The word as it came, to echo or to log. */
    operator const juce::String&() const noexcept { return word; }

    bool operator== (BridgeCommand other) const noexcept { return command == other; }
    bool operator== (const char*) const = delete;
    bool operator== (const juce::String&) const = delete;

    /** The word joined into a log line or a key. */
    friend juce::String operator+ (const char* before, const CommandName& name) { return before + name.word; }
    friend juce::String operator+ (const juce::String& before, const CommandName& name)
    {
        return before + name.word;
    }
    friend juce::String operator+ (const CommandName& name, const char* after) { return name.word + after; }

private:
    juce::String word;
    BridgeCommand command = BridgeCommand::unknown;
};

/** "commitResult", "revertResult", "editCommitResult" and "editRevertResult": Live's side
    reporting how a replacement went. */
bool isResultCommand (BridgeCommand command) noexcept;
bool isResultCommand (const CommandName& command) noexcept;

/** The commands that set or clear TELVA's Guide and Dubs; their answers carry the list. */
bool isListCommand (BridgeCommand command) noexcept;
bool isListCommand (const CommandName& command) noexcept;

/** The 27 KIVO commands that the main window's KIVO workflow serves. */
bool isEditBridgeAction (BridgeCommand command) noexcept;
bool isEditBridgeAction (const CommandName& command) noexcept;
} // namespace orvantide::live
