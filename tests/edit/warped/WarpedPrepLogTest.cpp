#include "edit/warped/WarpedPrepLog.h"

#include <gtest/gtest.h>

using orvantide::edit::WarpedLogContext;
using orvantide::edit::WarpedPrepLog;

namespace
{
WarpedLogContext context()
{
    WarpedLogContext request;
    request.warpedGeneration = 4;
    request.operationId = "op-9";
    request.clipId = "c7";
    request.sessionId = "s1";
    request.filePath = "/set/Samples/Vox.wav";
    request.warping = true;
    return request;
}
} // namespace

TEST (WarpedPrepLog, EachStepIsOneCrLfLineHereAndOneLineInTheRuntimeLog)
{
    juce::TemporaryFile root;
    WarpedPrepLog log (root.getFile().getChildFile ("diagnostics").getChildFile ("warped-prep.log"));
    juce::StringArray runtime;
    log.appendRuntimeLog = [&] (const juce::String& line) { runtime.add (line); };

    log.logWarpedPreparation (context(), "begin", "clip=c7 src=/a.wav sel=x");
    log.logWarpedPreparation (context(), "inject", "");

    const auto text = log.file().loadFileAsString();
    juce::StringArray lines;
    lines.addTokens (text, "\n", "");
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1); // every line end is CR LF
    EXPECT_TRUE (lines[0].endsWith (" begin gen=4 op=op-9 clip=c7 clip=c7 src=/a.wav sel=x\r"));
    EXPECT_EQ (lines[0].indexOfChar (' '), lines[0].indexOf (" begin"));

    ASSERT_EQ (runtime.size(), 2);
    EXPECT_TRUE (runtime[0].startsWith ("[warped-prep "));
    EXPECT_TRUE (
        runtime[0].endsWith ("] session=s1 gen=4 op=op-9 platform=windows clip=c7 src=/set/Samples/Vox.wav "
                             "warping=1 step=begin clip=c7 src=/a.wav sel=x"));
    EXPECT_TRUE (runtime[1].endsWith ("step=inject"));
    root.getFile().deleteRecursively();
}

TEST (WarpedPrepLog, ALargeLogKeepsItsLast65536CharactersWithCrLfLineEnds)
{
    juce::TemporaryFile root;
    const auto file = root.getFile().getChildFile ("warped-prep.log");
    root.getFile().createDirectory();

    // An older file with bare line feeds, past the size rule.
    std::string old;
    for (int i = 0; old.size() <= 270000; ++i)
        old += "old line " + std::to_string (i) + "\n";
    file.replaceWithText (juce::String (old), false, false, nullptr);

    WarpedPrepLog log (file);
    log.logWarpedPreparation (context(), "complete", "PASS");

    const auto text = file.loadFileAsString();
    EXPECT_LT (text.length(), 65536 + 10000);
    EXPECT_GT (text.length(), 65536);
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_TRUE (text.trimEnd().endsWith ("complete gen=4 op=op-9 clip=c7 PASS"));
    EXPECT_FALSE (file.getSiblingFile ("warped-prep.log.tmp").exists());

    // Below the rule nothing is cut.
    const auto size = file.getSize();
    log.logWarpedPreparation (context(), "next", "");
    EXPECT_GT (file.getSize(), size);
    root.getFile().deleteRecursively();
}
