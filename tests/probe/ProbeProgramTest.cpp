/*
 * Runs the probe program as a separate process on fixture bundles and compares its exit status and
 * both output streams with exact expectations. A test turns a bundle name into a path in the build
 * tree, passes it to probe, which starts the process and evens out line ends, and judges the
 * result with exitedWith before it parses any marker line. Because the plug-in code is loaded by
 * the child process, a test can watch a plug-in crash and still go on. A status of 0 goes with a
 * result, 2 with a path or class that yields none, and 64 with a missing argument.
 */
#include "plugins/ProbeLine.h"
#include "plugins/ProbeReport.h"

#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

using namespace orvantide::plugins;

namespace
{
const std::string probeProgram = orvtest::buildTreePath (ORV_PROBE_PROGRAM);

// The name is used as it stands, spaces included: "Probe Crash" becomes the test folder, a slash
// and "Probe Crash.vst3". It stays one element of the argument vector, so it needs no quoting
// here.
std::string testBundle (const std::string& name)
{
    std::string path = ORV_TEST_VST3_FOLDER;
    path += "/";
    path += name;
    path += ".vst3";
    return orvtest::buildTreePath (path);
}

/** One run of the probe program, its line ends as line feeds whatever the platform wrote. */
orvtest::ProgramRun probe (const std::vector<std::string>& arguments)
{
    // The program must be element 0, with its arguments behind it. An empty argument list leaves a
    // command of one element, which is how the usage test runs.
    std::vector<std::string> command{ probeProgram };
    command.insert (command.end(), arguments.begin(), arguments.end());
    auto run = orvtest::runProgram (command);
    // Both streams are converted, since the tests compare whole strings that contain "\n".
    run.output = orvtest::withLineFeeds (run.output);
    run.errorOutput = orvtest::withLineFeeds (run.errorOutput);
    return run;
}

// The order of the three conditions matters: the code means something only after the process ended
// by itself. A run that timed out or crashed is false for every code, even if the code field
// happens to match.
bool exitedWith (const orvtest::ProgramRun& run, int code)
{
    return run.finishedInTime && run.exit.exitedNormally && run.exit.code == code;
}
} // namespace

TEST (ProbeProgram, WithoutAnArgumentItPrintsTheUsage)
{
    const auto run = probe ({});

    EXPECT_TRUE (exitedWith (run, 64));
    // The usage text goes to the error stream and standard output stays empty, so a reader of
    // result lines finds nothing to parse.
    EXPECT_EQ (run.errorOutput, "usage: Orvantide Plug-in Probe <path to .vst3>\n");
    EXPECT_TRUE (run.output.empty());
}

TEST (ProbeProgram, WhatIsNoPlugInGivesExitStatusTwoAndNoOutput)
{
    const orvtest::TemporaryFolder temp;
    const auto text = juce::File (temp.path()).getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("no plug-in"));
    const auto emptyBundle = juce::File (temp.path()).getChildFile ("Empty.vst3");
    ASSERT_TRUE (emptyBundle.createDirectory().wasOk());

    // Three different reasons for finding no plug-in: a plain file, a folder with the right
    // extension but nothing in it, and a path that does not exist. All of them must end with the
    // same status and with both streams silent.
    for (const auto& path : { text.getFullPathName(),
                              emptyBundle.getFullPathName(),
                              juce::File (temp.path()).getChildFile ("missing.vst3").getFullPathName() })
    {
        const auto run = probe ({ path.toStdString() });
        EXPECT_TRUE (exitedWith (run, 2)) << path;
        EXPECT_TRUE (run.output.empty()) << path;
        EXPECT_TRUE (run.errorOutput.empty()) << path;
    }
}

TEST (ProbeProgram, ModuleWithoutAFactoryIsStillEnteredAndLeft)
{
    const auto run = probe ({ testBundle ("Probe No Factory") });

    // The status speaks of the missing result alone. The two printed lines show that entry and
    // exit stay paired although nothing could be read in between.
    EXPECT_TRUE (exitedWith (run, 2));
    EXPECT_EQ (run.output, "fixture: module entered\nfixture: module left\n");

    // A module that refuses to start is not asked for its factory, nor told to exit.
    const auto refused = probe ({ testBundle ("Probe Refuses Entry") });
    EXPECT_TRUE (exitedWith (refused, 2));
    EXPECT_EQ (refused.output, "fixture: module refused to start\n");
}

TEST (ProbeProgram, PrintsTheResultLineOfATestEditor)
{
    // The second argument names nothing that exists; the run must succeed as if it had not been
    // given.
    const auto run = probe ({ testBundle ("Test ARA Editor"), "/ignored/second/argument" });

    EXPECT_TRUE (exitedWith (run, 0));
    // The expected text begins with a line feed because the program writes one before its marker.
    // Comparing the whole output also proves that nothing else was printed around it.
    EXPECT_EQ (run.output,
               "\nORVANTIDE-PROBE {\"name\": \"Test ARA Editor\", \"vendor\": \"Orvantide Test\", "
               "\"version\": \"1.0.16\", \"araClass\": \"Test ARA Editor Factory\"}\n");
    EXPECT_TRUE (run.errorOutput.empty());
}

TEST (ProbeProgram, APathWithSpacesAndLettersBeyondAsciiArrivesWhole)
{
    const orvtest::TemporaryFolder temp;
    // The folder name has spaces, an apostrophe, and a two-byte and a three-byte UTF-8 sequence.
    // It goes through fromUTF8 because juce::String expects plain ASCII from an ordinary char
    // literal.
    const auto folder = juce::File (temp.path())
                            .getChildFile (juce::String::fromUTF8 ("Plug-ins \xc3\xbc \xe2\x82\xac it's"));
    const auto bundle = folder.getChildFile ("Test ARA Editor.vst3");
    // The whole folder is copied, since the module lies inside the bundle.
    ASSERT_TRUE (juce::File (testBundle ("Test ARA Editor")).copyDirectoryTo (bundle));

    const auto run = probe ({ bundle.getFullPathName().toStdString() });

    EXPECT_TRUE (exitedWith (run, 0)) << run.output;
    EXPECT_EQ (ProbeLine::parseLastMarkerLine (run.output)->name, "Test ARA Editor");
}

TEST (ProbeProgram, ItsLineComesLastAfterWhatThePlugInPrints)
{
    const auto run = probe ({ testBundle ("Probe Chatty") });

    ASSERT_TRUE (exitedWith (run, 0));
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means that the output starts with this line.
    EXPECT_EQ (run.output.rfind ("chatty: hello from the module entry\n", 0), 0u);

    // The module is left and unloaded before the line is written; the unfinished lines it leaves
    // do not run into the marker, which begins a line of its own.
    const std::string tail =
        "chatty: no line end herechatty: goodbye from the module exit, no line end either"
        "\nORVANTIDE-PROBE {\"name\": \"Chatty One\", \"vendor\": \"Chatty \\\"Quoted\\\" "
        "\\\\ Works\\t\\u0001 \xc3\x9c"
        "ber\", \"version\": \"\", \"araClass\": \"First ARA\"}\n";
    // This check has to stop the test: with a shorter output the unsigned subtraction below would
    // wrap round and substr would throw.
    ASSERT_GE (run.output.size(), tail.size());
    // In the tail, the quote, the backslash, the tab and the control character 1 are escaped,
    // while the UTF-8 bytes pass through unchanged. The literal is split before "ber" because b
    // and e are hex digits and would be taken into the \x9c escape.
    EXPECT_EQ (run.output.substr (run.output.size() - tail.size()), tail);
    EXPECT_EQ (ProbeLine::parseLastMarkerLine (run.output)->name, "Chatty One");
}

TEST (ProbeProgram, APlugInThatCrashesEndsOnlyTheProbe)
{
    const auto run = probe ({ testBundle ("Probe Crash") });

    // A run that was stopped for taking too long is ruled out first, so that the abnormal exit
    // below is the plug-in's own.
    ASSERT_TRUE (run.finishedInTime);
    EXPECT_FALSE (run.exit.exitedNormally);
    EXPECT_EQ (run.output.find ("ORVANTIDE-PROBE "), std::string::npos);
}

#if ! defined(_WIN32)
namespace
{
/** The real third-party bundles the machine has (Debian's zam-plugins). */
std::vector<juce::File> installedBundles()
{
    std::vector<juce::File> bundles;

    // The search does not descend into subfolders and asks for directories, because these bundles
    // are folders.
    for (const auto& entry : juce::RangedDirectoryIterator (
             juce::File ("/usr/lib/vst3"), false, "*.vst3", juce::File::findDirectories))
        bundles.push_back (entry.getFile());

    // Directory order depends on the file system; sorting makes the runs and their failure
    // messages come in a fixed order.
    std::sort (bundles.begin(), bundles.end());
    return bundles;
}
} // namespace

TEST (ProbeProgram, ReadsTheInstalledThirdPartyBundles)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "the installed bundles are Linux modules; Debian has no Windows VST3 plug-ins";
#endif
    const auto bundles = installedBundles();

    if (bundles.empty())
        GTEST_SKIP() << "no VST3 bundles in /usr/lib/vst3 (scripts/bootstrap installs zam-plugins)";

    for (const auto& bundle : bundles)
    {
        // Each bundle gets a process of its own, so one plug-in leaves no state behind for the
        // next.
        const auto run = probe ({ bundle.getFullPathName().toStdString() });
        ASSERT_TRUE (exitedWith (run, 0)) << bundle.getFullPathName() << "\n" << run.output;

        const auto result = ProbeLine::parseLastMarkerLine (run.output);
        ASSERT_TRUE (result.has_value()) << run.output;
        EXPECT_EQ (result->name, bundle.getFileNameWithoutExtension());
        EXPECT_EQ (result->vendor, "Damien Zammit");
        // The pattern asks for at least two dots: "4.1.0" passes and "4.1" does not.
        EXPECT_TRUE (result->version.matchesWildcard ("*.*.*", false)) << result->version;
        EXPECT_TRUE (result->araClass.isEmpty());
    }
}
#endif

namespace
{
std::string catalogBundle (const std::string& name)
{
    return orvtest::buildTreePath (std::string (ORV_CATALOG_VST3_FOLDER) + "/" + name + ".vst3");
}
} // namespace

TEST (ProbeProgram, TypesListsEachAudioClassWithItsIdsAndTheAraFlag)
{
    for (const auto* name : { "Vovious", "Noisy Editor" })
    {
        const auto run = probe ({ "--types", catalogBundle (name) });
        ASSERT_TRUE (exitedWith (run, 0)) << name << "\n" << run.output;

        const auto types = orvantide::plugins::ProbeReport::parseTypesLine (run.output);
        ASSERT_TRUE (types.has_value()) << name << ": the decoy lines before it are not read";
        ASSERT_EQ (types->size(), 1u);

        const auto& type = types->front();
        EXPECT_EQ (type.name, name);
        EXPECT_TRUE (type.hasARAExtension);
        EXPECT_NE (type.uniqueId, 0);
        EXPECT_NE (type.deprecatedUid, 0);
        EXPECT_EQ (type.pluginFormatName, "VST3");
        // existsAsFile is false for a folder, so the identifier has to name the module file and
        // not the bundle around it.
        EXPECT_TRUE (juce::File (type.fileOrIdentifier).existsAsFile()) << type.fileOrIdentifier;
    }
}

TEST (ProbeProgram, AraFactoryHandsBackTheFactoryFactsOrTheReason)
{
    // This mode takes the module file and a class name, not the bundle. The first file found
    // anywhere under "Contents" is used, which holds as long as the module is the first one the
    // search returns.
    const auto module = juce::File (catalogBundle ("Vovious"))
                            .getChildFile ("Contents")
                            .findChildFiles (juce::File::findFiles, true)
                            .getFirst();
    const auto found = probe ({ "--ara-factory", module.getFullPathName().toStdString(), "Vovious" });
    ASSERT_TRUE (exitedWith (found, 0)) << found.output;
    const auto answer = orvantide::plugins::ProbeReport::parseFactoryLine (found.output);
    // Two levels are checked: the answer exists if a factory line was found, and its facts exist
    // only if the class had a factory.
    ASSERT_TRUE (answer && answer->facts);
    EXPECT_EQ (answer->facts->pluginName, "Vovious");
    EXPECT_EQ (answer->facts->manufacturerName, "Vovious");
    EXPECT_EQ (answer->facts->version, "1.0.16");

    // The same module with a class it does not have: the status becomes 2, but a line is still
    // printed and parsed, this time without facts.
    const auto missing = probe ({ "--ara-factory", module.getFullPathName().toStdString(), "Another Class" });
    EXPECT_TRUE (exitedWith (missing, 2));
    const auto refusal = orvantide::plugins::ProbeReport::parseFactoryLine (missing.output);
    ASSERT_TRUE (refusal.has_value());
    EXPECT_FALSE (refusal->facts.has_value());

    const auto crash = probe ({ "--types", catalogBundle ("RePitch") });
    // Only a normal exit with 0 is ruled out here; a crash and a normal exit with another code
    // both pass.
    EXPECT_FALSE (crash.exit.exitedNormally && crash.exit.code == 0);
}
