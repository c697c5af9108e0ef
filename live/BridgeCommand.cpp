/*
 * Translates between command words on the wire and enum values, and tells how each command is to
 * be handled. Everything rests on one compile-time table whose row number equals the enum value:
 * parsing searches it by word, while commandTraits goes straight to the row. Row 0, the unknown
 * command, is the fallback in both directions, so callers get a valid row for any input. The
 * predicates at the end read single columns of that row, and CommandName keeps a word together
 * with its parsed command.
 */
#include "live/BridgeCommand.h"

#include <array>

namespace orvantide::live
{
namespace
{
    using C = BridgeCommand;
    using K = CommandKind;
    using P = CommandProduct;

    /** The lanes: U answered on the UDP thread, R queued for the request thread. */
    constexpr auto U = CommandLane::udpThread;
    constexpr auto R = CommandLane::requestThread;
    // Named so that the session column of the table reads as words and not as bare true or false.
    constexpr bool needsSession = true;
    constexpr bool noSession = false;

    /** The command table: the one place where a command's wire word is written and matched.
        A row per command, in the enum's order: command, wire word, lane, kind, session, product. */
    constexpr std::array<CommandTraits, 48> commandTable{ {
        { C::unknown, "", R, K::action, noSession, P::none },

        { C::ping, "ping", U, K::ping, noSession, P::none },
        { C::showActivity, "showActivity", R, K::action, noSession, P::none },
        { C::panelEvent, "panelEvent", U, K::action, noSession, P::none },
        { C::reportStatus, "reportStatus", U, K::action, noSession, P::none },

        { C::getSession, "getSession", R, K::listQuery, noSession, P::telva },
        { C::dubOptions, "dubOptions", R, K::action, noSession, P::telva },
        { C::alignCancel, "alignCancel", U, K::action, noSession, P::telva },
        { C::setGuide, "setGuide", R, K::listChange, noSession, P::telva },
        { C::setDub, "setDub", R, K::listChange, noSession, P::telva },
        { C::addDub, "addDub", R, K::listChange, noSession, P::telva },
        { C::addDubs, "addDubs", R, K::listChange, noSession, P::telva },
        { C::setDubs, "setDubs", R, K::listChange, noSession, P::telva },
        { C::clearGuide, "clearGuide", R, K::listChange, noSession, P::telva },
        { C::clearDub, "clearDub", R, K::listChange, noSession, P::telva },
        { C::clearDubs, "clearDubs", R, K::listChange, noSession, P::telva },
        { C::align, "align", R, K::action, needsSession, P::telva },
        { C::commit, "commit", R, K::action, needsSession, P::telva },
        { C::commitResult, "commitResult", R, K::result, needsSession, P::telva },
        { C::revert, "revert", R, K::action, needsSession, P::telva },
        { C::revertResult, "revertResult", R, K::result, needsSession, P::telva },

        { C::editSelectClip, "editSelectClip", R, K::action, noSession, P::kivo },
        { C::editSelectClips, "editSelectClips", R, K::action, noSession, P::kivo },
        { C::editAddClip, "editAddClip", R, K::action, noSession, P::kivo },
        { C::editRemoveClip, "editRemoveClip", R, K::action, noSession, P::kivo },
        { C::editOpenEditor, "editOpenEditor", R, K::action, noSession, P::kivo },
        { C::editEngage, "editEngage", R, K::action, noSession, P::kivo },
        { C::editOriginal, "editOriginal", R, K::action, noSession, P::kivo },
        { C::editCommit, "editCommit", R, K::action, noSession, P::kivo },
        { C::editCommitResult, "editCommitResult", R, K::result, noSession, P::kivo },
        { C::editRevert, "editRevert", R, K::action, noSession, P::kivo },
        { C::editRevertResult, "editRevertResult", R, K::result, noSession, P::kivo },
        { C::editCloseSession, "editCloseSession", R, K::action, noSession, P::kivo },
        { C::editSessionStatus, "editSessionStatus", R, K::action, noSession, P::kivo },
        { C::editEditors, "editEditors", R, K::action, noSession, P::kivo },
        { C::editSelectEditor, "editSelectEditor", R, K::action, noSession, P::kivo },
        { C::editWarpedConsolidate, "editWarpedConsolidate", R, K::action, noSession, P::kivo },
        { C::editWarpedMarkCopied, "editWarpedMarkCopied", R, K::action, noSession, P::kivo },
        { C::editWarpedAuthorizeUndo, "editWarpedAuthorizeUndo", R, K::action, noSession, P::kivo },
        { C::editWarpedAuthorizeRollback, "editWarpedAuthorizeRollback", R, K::action, noSession, P::kivo },
        { C::editWarpedComplete, "editWarpedComplete", R, K::action, noSession, P::kivo },
        { C::editWarpedAbort, "editWarpedAbort", R, K::action, noSession, P::kivo },
        { C::editWarpedRecoveryPreflight, "editWarpedRecoveryPreflight", R, K::action, noSession, P::kivo },
        { C::editTempoCheck, "editTempoCheck", R, K::action, noSession, P::kivo },
        { C::editBridgesAdd, "editBridgesAdd", R, K::action, noSession, P::kivo },
        { C::editCommitCheck, "editCommitCheck", R, K::action, noSession, P::kivo },
        { C::editStoppedApplies, "editStoppedApplies", R, K::action, noSession, P::kivo },
        { C::editStoppedSettle, "editStoppedSettle", R, K::action, noSession, P::kivo },
    } };

    // commandTraits uses the enum value as the row number, so a row out of place would give a
    // command another one's lane and kind. If the rows for ping and showActivity were swapped, row
    // 1 would hold a command whose value is 2, and the build would stop.
    constexpr bool rowsFollowTheEnum()
    {
        for (size_t i = 0; i < commandTable.size(); ++i)
            if ((size_t) commandTable[i].command != i)
                return false;

        return true;
    }

    // This also catches a row left out: the array's size is fixed, so the rows after the last one
    // written are zero-filled and read as unknown, which belongs at index 0 only.
    static_assert (rowsFollowTheEnum(), "the command table has one row per command, in the enum's order");
    // Ties the table's size to the last command: its value is 47 and there are 48 rows. A new row
    // at the end makes this fail until the new last command is named here.
    static_assert ((size_t) BridgeCommand::editStoppedSettle + 1 == commandTable.size(),
                   "every command has its row");
} // namespace

// The comparison is exact and case-sensitive: "ping" is found, "Ping" gives unknown.
BridgeCommand parseBridgeCommand (const juce::String& wireName) noexcept
{
    // The empty word is the one row 0 carries, so it means unknown without a search.
    if (wireName.isEmpty())
        return BridgeCommand::unknown;

    // Starts at 1 because row 0 has no word of its own to match.
    for (size_t i = 1; i < commandTable.size(); ++i)
        if (wireName == commandTable[i].wireName)
            return commandTable[i].command;

    return BridgeCommand::unknown;
}

// The reference points into the static table, so it stays valid for the whole run and may be kept.
const CommandTraits& commandTraits (BridgeCommand command) noexcept
{
    const auto index = (size_t) command;
    // A value outside the enum, as a cast could produce, gets row 0 instead of reading past the
    // table.
    return commandTable[index < commandTable.size() ? index : 0];
}

// Gives an empty string, not null, for unknown or an out-of-range value.
const char* wireNameOf (BridgeCommand command) noexcept { return commandTraits (command).wireName; }

// Leaves out the unknown row: 48 rows give 47 commands.
int numBridgeCommands() noexcept { return (int) commandTable.size() - 1; }

//==============================================================================
CommandName::CommandName (const juce::String& wordToUse)
    : word (wordToUse)
    , command (parseBridgeCommand (wordToUse))
{
}

// A null pointer is taken as the empty word and so becomes the unknown command.
CommandName::CommandName (const char* wordToUse)
    : CommandName (juce::String::fromUTF8 (wordToUse != nullptr ? wordToUse : ""))
{
}

// The command is read back from the table and not copied from the argument, so an out-of-range
// value is stored as unknown and agrees with its empty word. When built from text, by contrast, an
// unrecognised word is kept beside the unknown command.
CommandName::CommandName (BridgeCommand commandToUse)
    : word (wireNameOf (commandToUse))
    , command (commandTraits (commandToUse).command)
{
}

//==============================================================================
bool isResultCommand (BridgeCommand command) noexcept
{
    // True for commitResult, revertResult and their two edit counterparts.
    return commandTraits (command).kind == CommandKind::result;
}
// An unrecognised word has the unknown id, whose row is a plain action, so the answer is false.
bool isResultCommand (const CommandName& command) noexcept { return isResultCommand (command.id()); }

bool isListCommand (BridgeCommand command) noexcept
{
    // Only commands that change the list count; getSession merely queries it and gives false.
    return commandTraits (command).kind == CommandKind::listChange;
}
bool isListCommand (const CommandName& command) noexcept { return isListCommand (command.id()); }

bool isEditBridgeAction (BridgeCommand command) noexcept
{
    // Goes by the product column, so editCommitResult is an edit action here as well as a result
    // command.
    return commandTraits (command).product == CommandProduct::kivo;
}

// Tests the parsed id, not the spelling: a word that starts with "edit" but has no row in the
// table gives false.
bool isEditBridgeAction (const CommandName& command) noexcept { return isEditBridgeAction (command.id()); }
} // namespace orvantide::live
