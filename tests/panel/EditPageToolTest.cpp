/*
 * Runs the page tool as a separate program and checks the JSON page it prints. printedPage writes
 * a view to a scratch file, hands that file to the tool and parses its standard output. The tests
 * then read page fields directly and flatten the block tree to compare the buttons. The editing
 * view is one template with a marker for extra fields, so the locked and unlocked pages come from
 * views that differ in a single field.
 */
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
const std::string tool = orvtest::buildTreePath (ORV_PANEL_PAGE_TOOL);

/** The page the tool prints for a KIVO view in a file. */
juce::var printedPage (const char* viewJson, std::vector<std::string> options = { "--connected" })
{
    // A folder of this call's own: tests running side by side never share the view file.
    const orvtest::TemporaryFolder scratch;
    const auto file = juce::File (scratch.path()).getChildFile ("orv-kivo-view.json");
    file.replaceWithText (viewJson);
    // The tool's own path comes first, the options in the middle and the view file last.
    std::vector<std::string> arguments{ tool, "--product", "edit" };
    arguments.insert (arguments.end(), options.begin(), options.end());
    arguments.push_back (file.getFullPathName().toStdString());
    const auto run = orvtest::runProgram (arguments);
    file.deleteFile();

    // These are EXPECT checks because gtest's ASSERT macros need a function that returns void. If
    // parsing fails, the tests go on with whatever page holds.
    EXPECT_TRUE (run.finishedInTime);
    EXPECT_EQ (run.exit.code, 0) << run.errorOutput;
    juce::var page;
    EXPECT_TRUE (
        juce::JSON::parse (juce::String::fromUTF8 (run.output.data(), (int) run.output.size()), page).wasOk())
        << run.output;
    return page;
}

// Adds a block before its children, depth first, so the list keeps page order.
void collect (const juce::var& block, juce::Array<juce::var>& out)
{
    out.add (block);

    if (const auto* children = block["children"].getArray())
        for (const auto& child : *children)
            collect (child, out);
}

/** "label|action|enabled" of the page's buttons. */
juce::StringArray buttonLines (const juce::var& page)
{
    juce::Array<juce::var> all;
    collect (page["root"], all);
    juce::StringArray lines;

    // A block without "enabled" reads as false here and prints "off".
    for (const auto& block : all)
        if (block["kind"].toString() == "button")
            lines.add (block["label"].toString() + "|" + block["action"].toString() + "|"
                       + (block["enabled"] ? "on" : "off"));

    return lines;
}

const char* const editingView = R"({"kind": "view", "view": {"screen": "editing",
        "editor": {"id": "integration.celemony.melodyne.vst3", "name": "Melodyne 5", "verb": "Tune"},
        "rows": [{"track": "Lead Vox", "clips": 1}]OUT_OF_TOUCH}})";

juce::String viewWith (const char* extra)
{
    // The extra text lands straight after the rows array, so it must be empty or begin with a
    // comma to keep the JSON valid.
    return juce::String (editingView).replace ("OUT_OF_TOUCH", extra);
}
} // namespace

TEST (KivoPageTool, PrintsTheEditingScreenAndItsLock)
{
    struct Case
    {
        const char* extra;
        const char* defaultLabel;
        const char* defaultAction;
        const char* apply;
    };

    // The lock leaves Apply on the page but off, and the page then has no default button.
    const Case cases[] = {
        { "", "Apply to Live", "editCommit", "Apply to Live|editCommit|on" },
        { R"(, "outOfTouch": true)", "", "", "Apply to Live|editCommit|off" },
    };

    for (const auto& c : cases)
    {
        const auto page = printedPage (viewWith (c.extra).toRawUTF8());
        EXPECT_EQ (page["product"].toString(), "KIVO");
        EXPECT_EQ (page["status"].toString(), "Live connected");
        EXPECT_EQ (page["stepName"].toString(), "Edit");
        // The view says "Melodyne 5"; the summary is expected without the number.
        EXPECT_EQ (page["summary"].toString(), "Tune in Melodyne.");
        EXPECT_EQ (page["default"]["label"].toString(), c.defaultLabel) << c.extra;
        EXPECT_EQ (page["default"]["action"].toString(), c.defaultAction) << c.extra;

        const auto lines = buttonLines (page);
        EXPECT_TRUE (lines.contains (c.apply)) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines.contains ("Stop editing|confirmStop|on")) << lines.joinIntoString ("\n");
        // The enabled editor button must be there exactly when no lock was added.
        EXPECT_EQ (lines.indexOf ("Show Melodyne|editShowEditor|on") >= 0, juce::String (c.extra).isEmpty());
    }
}

TEST (KivoPageTool, PrintsTheMissingDeviceWhenDisconnected)
{
    // These options replace the default ones, so --connected is not passed. The view still says
    // "editing", yet the step expected is "Choose".
    const auto page = printedPage (viewWith ("").toRawUTF8(), { "--problem", "Live stopped answering." });
    EXPECT_EQ (page["status"].toString(), "Not connected");
    EXPECT_EQ (page["stepName"].toString(), "Choose");
    EXPECT_TRUE ((bool) page["needsYou"]);

    const auto* top = page["root"]["children"].getArray();
    ASSERT_NE (top, nullptr);
    ASSERT_EQ (top->size(), 2);
    EXPECT_EQ ((*top)[0]["kind"].toString(), "stepTracker");
    EXPECT_EQ ((*top)[1]["kind"].toString(), "warningBox");
    EXPECT_EQ ((*top)[1]["children"][0]["detail"].toString(),
               "Add it to your Master track to use TELVA and KIVO.");
    EXPECT_TRUE (buttonLines (page).isEmpty());
}
