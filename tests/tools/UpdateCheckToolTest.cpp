/*
 * Runs the update check program on manifests in a temporary folder and reads its exit code and
 * output, so no server is needed. The codes separate three ends: 0 for a completed check, whether
 * or not it found an update, 1 for a check that failed, and 2 for arguments that were refused. The
 * first test makes three runs in a row on one state file; the second covers the refusals.
 */
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "support/ProgramRun.h"
#include "ui/updates/ManifestFixture.h"

#include <gtest/gtest.h>

namespace
{
const std::string toolProgram = orvtest::buildTreePath (ORV_UPDATE_CHECK_PROGRAM);

orvtest::ProgramRun runTool (const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{ toolProgram };
    command.insert (command.end(), arguments.begin(), arguments.end());
    auto run = orvtest::runProgram (command);
    run.output = orvtest::withLineFeeds (run.output);
    return run;
}

bool exitedWith (const orvtest::ProgramRun& run, int code)
{
    // The code counts only if the program ended by itself in time, so a crash or a hang never
    // passes as an expected failure.
    return run.finishedInTime && run.exit.exitedNormally && run.exit.code == code;
}

// Turns a path into a file URL, the form in which the tool takes a local manifest; false leaves
// out any query parameters.
std::string fileAddress (const juce::File& file) { return juce::URL (file).toString (false).toStdString(); }
} // namespace

TEST (UpdateCheckTool, PrintsTheStatusOfOneCheckAndKeepsTheStateFile)
{
    orvtest::TemporaryFolder folder;
    const auto manifest = juce::File (folder.path()).getChildFile ("manifest.json");
    ASSERT_TRUE (manifest.replaceWithText (orvtest::manifestText (orvtest::goodManifest())));
    const auto stateFile = juce::File (folder.path()).getChildFile ("update-check.json");

    const auto run = runTool ({ fileAddress (manifest), stateFile.getFullPathName().toStdString() });
    EXPECT_TRUE (exitedWith (run, 0)) << run.output << run.errorOutput;
    for (const char* line : { "Update check: 1.3.0 is available.\n",
                              "state=2 (update available)\n",
                              "version=1.3.0\n",
                              "downloadUrl=https://orvantide.example/download\n",
                              "bytes=48123456\n" })
        EXPECT_NE (run.output.find (line), std::string::npos) << line << run.output;
    // The state is read back from disk, which shows that the tool saved the outcome before it
    // ended.
    EXPECT_TRUE (stateFile.loadFileAsString().contains ("\"lastAttemptFailed\": false"));

    // The version to compare with can be given; a failed check exits with 1.
    const auto same =
        runTool ({ fileAddress (manifest), stateFile.getFullPathName().toStdString(), "1.3.0" });
    EXPECT_TRUE (exitedWith (same, 0));
    // One search text spans both lines, so the state line must directly follow the status line.
    EXPECT_NE (same.output.find ("Update check: up to date.\nstate=1 (up to date)\n"), std::string::npos)
        << same.output;

    // getSiblingFile() only builds a path: none.json is never created, so the check has nothing to
    // read.
    const auto missing = runTool (
        { fileAddress (manifest.getSiblingFile ("none.json")), stateFile.getFullPathName().toStdString() });
    EXPECT_TRUE (exitedWith (missing, 1));
    EXPECT_NE (missing.output.find ("Update check could not complete: test file missing or too large."),
               std::string::npos)
        << missing.output;
}

TEST (UpdateCheckTool, RefusesOtherAddressesAndWrongArguments)
{
    // Too few arguments come first, none and then an address without a state file; the last two
    // are complete but have addresses the tool must refuse. The spelled-out type of the first
    // entry sets the element type for the braced ones.
    for (const std::vector<std::string>& arguments : { std::vector<std::string>{},
                                                       { "https://orvantide.example/m.json" },
                                                       { "http://example.com/manifest.json", "state.json" },
                                                       { "ftp://127.0.0.1/manifest.json", "state.json" } })
    {
        const auto run = runTool (arguments);
        EXPECT_TRUE (exitedWith (run, 2)) << arguments.size();
        // A refusal speaks on the error output alone, so a reader of the standard output never
        // sees a status for it.
        EXPECT_TRUE (run.output.empty());
        EXPECT_FALSE (run.errorOutput.empty());
    }
}
