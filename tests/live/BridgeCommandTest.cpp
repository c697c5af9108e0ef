#include "live/BridgeCommand.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace orvantide::live;

namespace
{
std::vector<BridgeCommand> allCommands()
{
    std::vector<BridgeCommand> commands;

    for (int i = 1; i <= numBridgeCommands(); ++i)
        commands.push_back ((BridgeCommand) i);

    return commands;
}
} // namespace

TEST (BridgeCommand, EveryWordNamesItsCommandAndNothingElseIsKnown)
{
    EXPECT_EQ (numBridgeCommands(), 47);
    std::set<std::string> words;

    for (const auto command : allCommands())
    {
        const juce::String word (wireNameOf (command));
        EXPECT_TRUE (word.isNotEmpty());
        EXPECT_TRUE (words.insert (word.toStdString()).second) << word << " names two commands";
        EXPECT_EQ (parseBridgeCommand (word), command) << word;
        EXPECT_EQ (commandTraits (command).command, command) << word;

        const CommandName named (command);
        EXPECT_EQ (named.text(), word);
        EXPECT_TRUE (named == command);
    }

    for (const auto* word :
         { "", "Ping", "ping ", " ping", "part", "editFoo", "edit", "EditCommit", "commitresult" })
    {
        const CommandName name (word);
        EXPECT_EQ (name.id(), BridgeCommand::unknown) << word;
        EXPECT_EQ (name.text(), juce::String (word)) << "the word is echoed as it came";
        EXPECT_EQ (name.traits().product, CommandProduct::none) << word;
        EXPECT_EQ (name.traits().lane, CommandLane::requestThread) << word;
    }
}

TEST (BridgeCommand, TheTableSaysTheLaneTheSessionAndTheProduct)
{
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

    for (const auto command : allCommands())
    {
        const auto& row = commandTraits (command);
        const auto word = wireNameOf (command);
        EXPECT_EQ (row.lane == CommandLane::udpThread, udpThread.count (command) == 1) << word;
        EXPECT_EQ (row.needsSession, needingSession.count (command) == 1) << word;

        const auto expectedProduct = ofTheLink.count (command) == 1            ? CommandProduct::none
                                     : juce::String (word).startsWith ("edit") ? CommandProduct::kivo
                                                                               : CommandProduct::telva;
        EXPECT_EQ (row.product, expectedProduct) << word;
        kivo += row.product == CommandProduct::kivo ? 1 : 0;
    }

    EXPECT_EQ (kivo, 27);
}
