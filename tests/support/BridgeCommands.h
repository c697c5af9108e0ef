#pragma once

#include "live/BridgeCommand.h"

#include <vector>

namespace orvtest
{
/** Every command of the bridge's command table in the table's order, `unknown` left out: tests
    take the commands and their wire words from the table rather than typing them again. */
inline std::vector<orvantide::live::BridgeCommand> allBridgeCommands()
{
    std::vector<orvantide::live::BridgeCommand> commands;

    for (int i = 1; i <= orvantide::live::numBridgeCommands(); ++i)
        commands.push_back (static_cast<orvantide::live::BridgeCommand> (i));

    return commands;
}

/** The table's commands of one product, in the table's order. */
inline std::vector<orvantide::live::BridgeCommand> bridgeCommandsOf (orvantide::live::CommandProduct product)
{
    std::vector<orvantide::live::BridgeCommand> commands;

    for (const auto command : allBridgeCommands())
        if (orvantide::live::commandTraits (command).product == product)
            commands.push_back (command);

    return commands;
}
} // namespace orvtest
