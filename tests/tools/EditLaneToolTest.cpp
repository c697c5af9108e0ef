/*
 * Runs the lane tool as a separate program and checks it from outside, by its exit code and its
 * printed text. The first test also maps the same shared region in this process, so it can compare
 * what the tool reports with what it left in memory. Each run gets a fresh base name, which keeps
 * it off the regions of other runs.
 */
#include "edit/lanes/SharedRegion.h"
#include "support/BuildPaths.h"
#include "support/ProgramRun.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
const std::string laneTool = orvtest::buildTreePath (ORV_LANE_TOOL);

orvtest::ProgramRun runLaneTool (const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{ laneTool };
    command.insert (command.end(), arguments.begin(), arguments.end());
    auto run = orvtest::runProgram (command);
    // Line ends are made uniform because the expected texts below end in a bare line feed.
    run.output = orvtest::withLineFeeds (run.output);
    return run;
}

std::string uniqueBase()
{
    return "/ovedit.tooltest." + juce::Uuid().toString().substring (0, 12).toStdString();
}
} // namespace

TEST (EditLaneTool, PrintsTheResetHeaderOfLane3)
{
    const auto base = uniqueBase();

    // Another process's view keeps the region alive and shows the tool's writes.
    orvantide::edit::SharedRegion bridgeSide;
    // The name must be the base plus a dot and the lane number, as the tool is asked for lane 3
    // below.
    ASSERT_TRUE (bridgeSide.open (base + ".3"));

    // The generation goes in as hexadecimal and is printed in decimal: 0x1234 is 4096 + 512 + 48 +
    // 4 = 4660.
    const auto run = runLaneTool ({ "--base", base, "--generation", "0x1234", "3" });
    ASSERT_TRUE (run.finishedInTime && run.exit.exitedNormally && run.exit.code == 0) << run.errorOutput;

    for (const auto* line : { "lane 3\n",
                              "size 802184\n",
                              "magic 0x4F52564E4B49564F ORVNKIVO\n",
                              "layout version 5\n",
                              "ready 1\n",
                              "valid yes\n",
                              "session generation 4660\n",
                              "session state 0 Idle\n",
                              "render generation 4660\n",
                              "engaged 0\n" })
        EXPECT_NE (run.output.find (line), std::string::npos) << line << "in:\n" << run.output;

    EXPECT_NE (run.output.find ("region name " + base + ".3\n"), std::string::npos);
    EXPECT_TRUE (orvantide::shared::isLaneRegionValid (bridgeSide.view()));
}

TEST (EditLaneTool, RefusesALaneOutsideTheBank)
{
    // A number too high, a negative one and a word must all end alike, with code 64 and the usage
    // text.
    for (const auto* lane : { "8", "-1", "three" })
    {
        const auto run = runLaneTool ({ "--base", uniqueBase(), lane });
        EXPECT_TRUE (run.finishedInTime && run.exit.exitedNormally && run.exit.code == 64) << lane;
        EXPECT_NE (run.errorOutput.find ("usage"), std::string::npos) << lane;
    }
}
