/*
 * Holds the table that turns a bridge command's word into its id and traits, so that a changed,
 * missing or doubled row fails here. One test takes the listed commands through wireNameOf,
 * parseBridgeCommand, commandTraits and CommandName and expects to arrive back at the same
 * command. The next compares the lane, session and product columns with sets written out by hand,
 * and the last compares the words with literals. Adding a command therefore means changing the
 * count of 47, the literal list and, where its traits call for it, the sets.
 */
#include "live/BridgeCommand.h"
#include "support/BridgeCommands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace orvantide::live;
using orvtest::allBridgeCommands;

TEST (BridgeCommand, EveryWordNamesItsCommandAndNothingElseIsKnown)
{
    // A fixed number beside the table's own count makes an added or removed command fail here
    // until both are changed on purpose.
    EXPECT_EQ (numBridgeCommands(), 47);
    std::set<std::string> words;

    for (const auto command : allBridgeCommands())
    {
        const juce::String word (wireNameOf (command));
        EXPECT_TRUE (word.isNotEmpty());
        // insert() reports false for a word already in the set, so two commands with one word fail
        // here; parsing that word could return only one of them.
        EXPECT_TRUE (words.insert (word.toStdString()).second) << word << " names two commands";
        EXPECT_EQ (parseBridgeCommand (word), command) << word;
        // The row must carry the id it was looked up by, which catches a lookup that lands on
        // another command's row.
        EXPECT_EQ (commandTraits (command).command, command) << word;

        const CommandName named (command);
        EXPECT_EQ (named.text(), word);
        EXPECT_TRUE (named == command);
    }

    // Matching is exact in case, spaces and length: "Ping" and "ping " are unknown although "ping"
    // is a command, and the bare prefix "edit" names nothing.
    for (const auto* word :
         { "", "Ping", "ping ", " ping", "part", "editFoo", "edit", "EditCommit", "commitresult" })
    {
        const CommandName name (word);
        EXPECT_EQ (name.id(), BridgeCommand::unknown) << word;
        EXPECT_EQ (name.text(), juce::String (word)) << "the word is echoed as it came";
        // An unknown word still has traits, so a caller can read its product and lane without
        // testing the id first.
        EXPECT_EQ (name.traits().product, CommandProduct::none) << word;
        EXPECT_EQ (name.traits().lane, CommandLane::requestThread) << word;
    }
}

TEST (BridgeCommand, TheTableSaysTheLaneTheSessionAndTheProduct)
{
    // The loop compares both ways: a command in this set must have the UDP lane, and one outside
    // it must not.
    const std::set<BridgeCommand> udpThread{ BridgeCommand::panelEvent,
                                             BridgeCommand::ping,
                                             BridgeCommand::reportStatus,
                                             BridgeCommand::alignCancel };
    const std::set<BridgeCommand> needingSession{ BridgeCommand::align,
                                                  BridgeCommand::commit,
                                                  BridgeCommand::commitResult,
                                                  BridgeCommand::revert,
                                                  BridgeCommand::revertResult };
    const std::set<BridgeCommand> ofTheLink{ BridgeCommand::ping,
                                             BridgeCommand::showActivity,
                                             BridgeCommand::panelEvent,
                                             BridgeCommand::reportStatus };
    int kivo = 0;

    for (const auto command : allBridgeCommands())
    {
        const auto& row = commandTraits (command);
        const auto word = wireNameOf (command);
        EXPECT_EQ (row.lane == CommandLane::udpThread, udpThread.count (command) == 1) << word;
        EXPECT_EQ (row.needsSession, needingSession.count (command) == 1) << word;

        // The order counts: the link's four come first, then the "edit" prefix, and the rest are
        // telva. alignCancel is in neither group, so telva is expected although its lane is
        // udpThread.
        const auto expectedProduct = ofTheLink.count (command) == 1            ? CommandProduct::none
                                     : juce::String (word).startsWith ("edit") ? CommandProduct::kivo
                                                                               : CommandProduct::telva;
        EXPECT_EQ (row.product, expectedProduct) << word;
        kivo += row.product == CommandProduct::kivo ? 1 : 0;
    }

    // Of 47 commands, 4 belong to the link and 16 to telva, which leaves 27. The fixed number
    // catches an edit command that loses its prefix and its product together, which the comparison
    // above would accept.
    EXPECT_EQ (kivo, 27);
}

TEST (BridgeCommand, EachCommandHasTheWordLivesSideSends)
{
    // The words as Live's side speaks them: a word changed here breaks the device and the script.
    struct Case
    {
        BridgeCommand command;
        const char* word;
    };

    const Case cases[] = {
        { BridgeCommand::ping, "ping" },
        { BridgeCommand::showActivity, "showActivity" },
        { BridgeCommand::panelEvent, "panelEvent" },
        { BridgeCommand::reportStatus, "reportStatus" },
        { BridgeCommand::getSession, "getSession" },
        { BridgeCommand::dubOptions, "dubOptions" },
        { BridgeCommand::alignCancel, "alignCancel" },
        { BridgeCommand::setGuide, "setGuide" },
        { BridgeCommand::setDub, "setDub" },
        { BridgeCommand::addDub, "addDub" },
        { BridgeCommand::addDubs, "addDubs" },
        { BridgeCommand::setDubs, "setDubs" },
        { BridgeCommand::clearGuide, "clearGuide" },
        { BridgeCommand::clearDub, "clearDub" },
        { BridgeCommand::clearDubs, "clearDubs" },
        { BridgeCommand::align, "align" },
        { BridgeCommand::commit, "commit" },
        { BridgeCommand::commitResult, "commitResult" },
        { BridgeCommand::revert, "revert" },
        { BridgeCommand::revertResult, "revertResult" },
        { BridgeCommand::editSelectClip, "editSelectClip" },
        { BridgeCommand::editSelectClips, "editSelectClips" },
        { BridgeCommand::editAddClip, "editAddClip" },
        { BridgeCommand::editRemoveClip, "editRemoveClip" },
        { BridgeCommand::editOpenEditor, "editOpenEditor" },
        { BridgeCommand::editEngage, "editEngage" },
        { BridgeCommand::editOriginal, "editOriginal" },
        { BridgeCommand::editCommit, "editCommit" },
        { BridgeCommand::editCommitResult, "editCommitResult" },
        { BridgeCommand::editRevert, "editRevert" },
        { BridgeCommand::editRevertResult, "editRevertResult" },
        { BridgeCommand::editCloseSession, "editCloseSession" },
        { BridgeCommand::editSessionStatus, "editSessionStatus" },
        { BridgeCommand::editEditors, "editEditors" },
        { BridgeCommand::editSelectEditor, "editSelectEditor" },
        { BridgeCommand::editWarpedConsolidate, "editWarpedConsolidate" },
        { BridgeCommand::editWarpedMarkCopied, "editWarpedMarkCopied" },
        { BridgeCommand::editWarpedAuthorizeUndo, "editWarpedAuthorizeUndo" },
        { BridgeCommand::editWarpedAuthorizeRollback, "editWarpedAuthorizeRollback" },
        { BridgeCommand::editWarpedComplete, "editWarpedComplete" },
        { BridgeCommand::editWarpedAbort, "editWarpedAbort" },
        { BridgeCommand::editWarpedRecoveryPreflight, "editWarpedRecoveryPreflight" },
        { BridgeCommand::editTempoCheck, "editTempoCheck" },
        { BridgeCommand::editBridgesAdd, "editBridgesAdd" },
        { BridgeCommand::editCommitCheck, "editCommitCheck" },
        { BridgeCommand::editStoppedApplies, "editStoppedApplies" },
        { BridgeCommand::editStoppedSettle, "editStoppedSettle" },
    };

    // The loop below sees just the commands listed above, so this count is what catches a new
    // command without an entry.
    ASSERT_EQ ((int) std::size (cases), numBridgeCommands()) << "every command has its word here";

    for (const auto& c : cases)
    {
        // The word sent and the word understood are checked apart, since either can change alone.
        // EXPECT_STREQ compares the text, where EXPECT_EQ on C strings would compare addresses.
        EXPECT_STREQ (wireNameOf (c.command), c.word);
        EXPECT_EQ (parseBridgeCommand (c.word), c.command) << c.word;
    }
}
