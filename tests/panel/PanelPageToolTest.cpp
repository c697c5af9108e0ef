/*
 * Runs the panel page tool as a separate program and checks its exit code, its error text and the
 * JSON page it prints. Views are written to a scratch folder and passed as the last argument; the
 * output goes through parsedOutput into a tree, from which blocksOfKind picks blocks by kind. Runs
 * are first checked for finishing in time and, where a page is expected, for exit code 0, since
 * the later checks make sense only then.
 */
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
const std::string tool = orvtest::buildTreePath (ORV_PANEL_PAGE_TOOL);

// EXPECT is used because the ASSERT macros return without a value and can't stand in a function
// that returns one. A parse failure is recorded with the raw output and the caller carries on.
juce::var parsedOutput (const orvtest::ProgramRun& run)
{
    juce::var page;
    EXPECT_TRUE (
        juce::JSON::parse (juce::String::fromUTF8 (run.output.data(), (int) run.output.size()), page).wasOk())
        << run.output;
    return page;
}

/** Every Block of the dumped tree, depth first. */
void collect (const juce::var& block, juce::Array<juce::var>& out)
{
    out.add (block);

    // getArray returns null when a block has no children, which ends the recursion.
    if (const auto* children = block["children"].getArray())
        for (const auto& child : *children)
            collect (child, out);
}

juce::Array<juce::var> blocksOfKind (const juce::var& page, const char* kind)
{
    juce::Array<juce::var> all, matching;
    collect (page["root"], all);

    for (const auto& block : all)
        if (block["kind"].toString() == kind)
            matching.add (block);

    return matching;
}

/** A folder of the test's own (a random name), so tests running side by side never share it. */
struct ScratchFolder
{
    // Declared before folder, which is initialised from its path.
    orvtest::TemporaryFolder made;
    juce::File folder{ made.path() };

    // Replaces a file of the same name, so a loop can reuse one name as long as each run has ended
    // before the next write.
    std::string write (const char* name, const juce::String& content)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (content);
        return file.getFullPathName().toStdString();
    }
};
} // namespace

TEST (PanelPageTool, PrintsTheKivoSettingsScreen)
{
    const auto run = orvtest::runProgram ({ tool, "--product", "edit", "--settings", "--connected" });
    ASSERT_TRUE (run.finishedInTime);
    ASSERT_EQ (run.exit.code, 0) << run.errorOutput;

    const auto page = parsedOutput (run);
    EXPECT_EQ (page["product"].toString(), "KIVO");
    EXPECT_EQ (page["status"].toString(), "Live connected");
    EXPECT_EQ (page["default"]["label"].toString(), "Done");
    EXPECT_EQ (page["default"]["action"].toString(), "settings");

    juce::StringArray args;

    // The whole list is compared in tree order, so a missing, added or moved option fails the
    // test.
    for (const auto& option : blocksOfKind (page, "option"))
        args.add (option["arg"].toString());

    EXPECT_EQ (args,
               juce::StringArray ({ "open:start",
                                    "open:problem",
                                    "open:never",
                                    "explain:guided",
                                    "explain:short",
                                    "prepWarp",
                                    "addBridges",
                                    "askStop" }));
    EXPECT_EQ (blocksOfKind (page, "menuRow").getFirst()["menuValue"].toString(), "Like Live");
}

TEST (PanelPageTool, PrintsAProblemBoxFromAViewFile)
{
    ScratchFolder scratch;
    const auto viewFile = scratch.write ("view.json", R"({"kind": "view", "product": "align",
        "view": {"screen": "dubs", "toast": "Vox plays across a tempo change."}})");

    // The problem from the command line becomes the warning box, while the toast from the view
    // becomes the page's one note. The blank line in the problem text separates title from detail,
    // and open-troubleshooting turns into the action openTroubleshooting.
    const auto run = orvtest::runProgram ({ tool,
                                            "--product",
                                            "align",
                                            "--connected",
                                            "--problem",
                                            "TELVA stopped.\n\nOpen Troubleshooting to see why.",
                                            "--problem-action",
                                            "open-troubleshooting",
                                            orvtest::buildTreePath (viewFile) });
    ASSERT_TRUE (run.finishedInTime);
    ASSERT_EQ (run.exit.code, 0) << run.errorOutput;

    const auto page = parsedOutput (run);
    EXPECT_EQ (page["product"].toString(), "TELVA");
    EXPECT_TRUE ((bool) page["needsYou"]);

    // The box is the second block under the root. Its first child holds the title and detail, its
    // second the action.
    const auto box = page["root"]["children"][1];
    EXPECT_EQ (box["kind"].toString(), "warningBox");
    EXPECT_EQ (box["children"][0]["title"].toString(), "TELVA stopped.");
    EXPECT_EQ (box["children"][0]["detail"].toString(), "Open Troubleshooting to see why.");
    EXPECT_EQ (box["children"][1]["action"].toString(), "openTroubleshooting");

    const auto notes = blocksOfKind (page, "note");
    ASSERT_EQ (notes.size(), 1);
    EXPECT_EQ (notes[0]["text"].toString(), "Vox plays across a tempo change.");
}

TEST (PanelPageTool, SplitsAProgramTextAsThePanelDoes)
{
    ScratchFolder scratch;
    const auto viewFile = scratch.write ("view.json", R"({"kind": "view", "product": "align",
        "view": {"screen": "dubs"}})");

    // There is no blank line in this problem text, so it is split after its first sentence: that
    // becomes the title and the rest the detail. The two adjacent literals form one argument.
    const auto run =
        orvtest::runProgram ({ tool,
                               "--product",
                               "align",
                               "--connected",
                               "--problem",
                               "This device and TELVA are different versions. Install the matching "
                               "one, then restart Orvantide.",
                               orvtest::buildTreePath (viewFile) });
    ASSERT_TRUE (run.finishedInTime);
    ASSERT_EQ (run.exit.code, 0) << run.errorOutput;

    const auto box = parsedOutput (run)["root"]["children"][1];
    EXPECT_EQ (box["kind"].toString(), "warningBox");
    EXPECT_EQ (box["children"][0]["title"].toString(), "This device and TELVA are different versions.");
    EXPECT_EQ (box["children"][0]["detail"].toString(), "Install the matching one, then restart Orvantide.");
}

TEST (PanelPageTool, RefusesBadUsageAndHostileViews)
{
    ScratchFolder scratch;
    // 5000 arrays opened and closed again are well-formed JSON, so this file must be refused for
    // its depth, while broken.json stops before its value and must be refused as not JSON.
    const auto deep = scratch.write (
        "deep.json", juce::String::repeatedString ("[", 5000) + juce::String::repeatedString ("]", 5000));
    const auto broken = scratch.write ("broken.json", "{\"screen\": ");

    struct Case
    {
        std::vector<std::string> arguments;
        int code;
        const char* says;
    };

    // Exit code 2 goes with a wrong command line and the usage text, 1 with a view file that can't
    // be used. The first element is the program itself, so the first row is a call without
    // options.
    const Case cases[] = {
        { { tool }, 2, "usage" },
        { { tool, "--product", "both" }, 2, "usage" },
        { { tool, "--product", "edit", "--look", "purple" }, 2, "usage" },
        { { tool, "--product", "edit", orvtest::buildTreePath (deep) }, 1, "nests deeper" },
        { { tool, "--product", "edit", orvtest::buildTreePath (broken) }, 1, "not JSON" },
        { { tool,
            "--product",
            "edit",
            orvtest::buildTreePath (scratch.folder.getFullPathName().toStdString() + "/none.json") },
          1,
          "no view file" },
    };

    for (const auto& c : cases)
    {
        const auto run = orvtest::runProgram (c.arguments);
        ASSERT_TRUE (run.finishedInTime);
        EXPECT_EQ (run.exit.code, c.code) << run.errorOutput;
        EXPECT_NE (run.errorOutput.find (c.says), std::string::npos) << run.errorOutput;
        // Nothing may reach standard output on failure; the reason goes to the error output alone.
        EXPECT_TRUE (run.output.empty());
    }
}

TEST (PanelPageTool, PrintsTheTelvaScreensOfViews)
{
    ScratchFolder scratch;

    struct Case
    {
        const char* view;
        std::vector<std::string> options;
        const char* stepName;
        const char* defaultLabel;
        int rootBlocks;
    };

    // The first view needs the R"j( delimiter because its text holds )" after VST3, which would
    // end a plain raw string. Its default label is built from the number of dubs, here 2, and the
    // engine name without the part in brackets. The closed row expects empty texts for the step
    // and the default button, while its root still has 3 blocks.
    const Case cases[] = {
        { R"j({"screen": "dubs", "engine": "VocAlign 7 (VST3)", "guide": {"track": "Lead", "part": "V1"},
              "dubs": [{"track": "Dbl"}, {"track": "Harm"}]})j",
          {},
          "Dubs",
          "Align 2 Dubs in VocAlign 7",
          5 },
        { R"({"screen": "dubs", "dubs": [{"track": "Dbl"}]})",
          { "--ui", "names" },
          "Dubs",
          "Back to the list",
          4 },
        { R"({"screen": "aligned", "dubs": [{"track": "Dbl"}]})", {}, "Apply", "Apply 1 Dub", 5 },
        { R"({"screen": "applied", "dubs": [{"track": "Dbl"}]})", {}, "Apply", "Align another part", 3 },
        { R"({"screen": "applied"})", { "--ui", "closed" }, "", "", 3 },
    };

    for (const auto& c : cases)
    {
        // Adds the view to failure messages, since the rows share the checks below.
        SCOPED_TRACE (c.view);
        std::vector<std::string> arguments{ tool, "--product", "align", "--connected" };
        arguments.insert (arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back (orvtest::buildTreePath (scratch.write ("view.json", c.view)));

        const auto run = orvtest::runProgram (arguments);
        ASSERT_TRUE (run.finishedInTime);
        ASSERT_EQ (run.exit.code, 0) << run.errorOutput;

        const auto page = parsedOutput (run);
        EXPECT_EQ (page["product"].toString(), "TELVA");
        EXPECT_EQ (page["stepName"].toString(), c.stepName);
        EXPECT_EQ (page["default"]["label"].toString(), c.defaultLabel);
        EXPECT_EQ (page["root"]["children"].size(), c.rootBlocks);
    }
}
