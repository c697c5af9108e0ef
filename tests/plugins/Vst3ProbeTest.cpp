/*
 * Reads a VST3 module's name, vendor, version and ARA class in several ways: from moduleinfo.json,
 * by loading the module in this process, through a separate probe program, and from version
 * resources. Small helpers build bundle folders in temporary directories, while ready-made test
 * modules come from the build tree. An empty result means that nothing usable was found. The probe
 * program's calls also report a failure flag, which separates a crash, a hang or a failed start
 * from a module that is simply no plug-in.
 */
#include "plugins/Vst3Probe.h"

#include "fakes/FakeVersionResourceReader.h"
#include "platform/VersionResource.h"
#include "platform/Vst3ModuleConventions.h"
#include "shared/ProductVersion.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <future>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

using namespace orvantide::plugins;

namespace
{
// Only builds the path and doesn't check that anything is there. One test uses that to name a
// program that doesn't exist.
juce::File testBundle (const char* name)
{
    return juce::File (orvtest::buildTreePath (ORV_TEST_VST3_FOLDER))
        .getChildFile (juce::String (name) + ".vst3");
}

/** Where the platform keeps the module of a bundle folder. */
juce::File moduleInside (const juce::File& folder)
{
    using namespace orvantide::platform;
    // The module's file name is derived from the folder's full name, extension included, so
    // renaming a bundle also changes which module is looked for.
    return folder.getChildFile ("Contents")
        .getChildFile (vst3ArchitectureFolderName())
        .getChildFile (vst3ModuleFileName (folder.getFileName().toStdString()));
}

juce::File testModule (const char* name) { return moduleInside (testBundle (name)); }

/** Writes a stand-in module file where the platform looks for the folder's module. */
juce::File plantModule (const juce::File& folder)
{
    // One letter of text is enough, because the tests that use this look at paths and planted
    // version information and never load the file.
    const auto module = moduleInside (folder);
    EXPECT_TRUE (module.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (module.replaceWithText ("x"));
    return module;
}

const juce::File probeProgram (orvtest::buildTreePath (ORV_PROBE_PROGRAM));

#if defined(_WIN32)
// The system's loader finds this library by its bare name, without a folder.
constexpr const char* systemLibraryName = "kernel32.dll";
#else
constexpr const char* systemLibraryName = "libc.so.6";
#endif

// Fixes the probe program for the tests. An empty result alone is ambiguous, so failed tells
// whether the probe went wrong or found no plug-in. The limit bounds the wait for a child that
// never ends.
std::optional<ProbeResult> probeOutside (const juce::File& path,
                                         bool& failed,
                                         std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    return probeModuleOutOfProcess (probeProgram, path.getFullPathName(), failed, limit);
}

/** A bundle folder with a moduleinfo.json of the given text and no module. */
juce::File bundleWithModuleInfo (const juce::File& parent, const juce::String& name, const juce::String& json)
{
    // The missing module matters: whatever is read from such a bundle must have come from the JSON
    // text.
    const auto bundle = parent.getChildFile (name + ".vst3");
    const auto file = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
    EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (file.replaceWithText (json));
    return bundle;
}

// Strict JSON forbids the commas before closing brackets. The factory's vendor is empty, the first
// class is not an audio class, and there are two audio and two ARA classes, so the text shows both
// the fallbacks and which entry wins.
const char* const moduleInfoWithTrailingCommas = R"({
  "Name": "Sample",
  "Version": "1.2.3",
  "Factory Info": { "Vendor": "", "URL": "", },
  "Classes": [
    { "CID": "1", "Category": "Component Controller Class", "Name": "Controller", },
    { "CID": "2", "Category": "Audio Module Class", "Name": "Sample, the \"Editor\"",
      "Vendor": "Class Vendor", "Version": "1.2.4", },
    { "CID": "3", "Category": "Audio Module Class", "Name": "Second", "Version": "9.9.9" },
    { "CID": "4", "Category": "ARA Main Factory Class", "Name": "Sample ARA Factory" },
    { "CID": "5", "Category": "ARA Main Factory Class", "Name": "Later ARA Factory" },
  ],
})";
} // namespace

// A path is resolved only when it is a .vst3 folder with the platform's module inside. Other paths
// come back unchanged, so callers can pass a bundle or a module file alike.
TEST (Vst3Probe, ModuleFileOfABundleIsThePlatformModuleInsideIt)
{
    const orvtest::TemporaryFolder temp;
    const juce::File root (temp.path());

    // The extension is recognised in capitals too.
    const auto upperCase = root.getChildFile ("Upper.VST3");
    const auto upperCaseModule = plantModule (upperCase);

    const auto empty = root.getChildFile ("Empty.vst3");
    ASSERT_TRUE (empty.createDirectory().wasOk());
    // Has a module in the right place, but no .vst3 extension, so it isn't treated as a bundle.
    const auto plainFolder = root.getChildFile ("Plain");
    plantModule (plainFolder);

    EXPECT_EQ (moduleFileForBundle (testBundle ("Test ARA Editor").getFullPathName()),
               testModule ("Test ARA Editor").getFullPathName());
    EXPECT_EQ (moduleFileForBundle (upperCase.getFullPathName()), upperCaseModule.getFullPathName());
    EXPECT_EQ (moduleFileForBundle (empty.getFullPathName()), empty.getFullPathName());
    EXPECT_EQ (moduleFileForBundle (plainFolder.getFullPathName()), plainFolder.getFullPathName());
    // This path is already the module, so it comes back as given. The next one names nothing on
    // disk and is also left alone.
    EXPECT_EQ (moduleFileForBundle (testModule ("Probe Crash").getFullPathName()),
               testModule ("Probe Crash").getFullPathName());
    EXPECT_EQ (moduleFileForBundle (root.getChildFile ("Thing.vst3").getFullPathName()),
               root.getChildFile ("Thing.vst3").getFullPathName());
}

TEST (Vst3Probe, ModuleInfoIsReadWithoutLoadingAnything)
{
    const orvtest::TemporaryFolder temp;
    const auto bundle =
        bundleWithModuleInfo (juce::File (temp.path()), "Sample", moduleInfoWithTrailingCommas);

    const auto result = readModuleInfo (bundle.getFullPathName());

    ASSERT_TRUE (result.has_value());
    // The comma and the escaped quotes inside the name have to survive the handling of trailing
    // commas.
    EXPECT_EQ (result->name, "Sample, the \"Editor\"");
    EXPECT_EQ (result->vendor, "Class Vendor"); // the factory's vendor is empty
    EXPECT_EQ (result->version, "1.2.4");       // the first audio class's version wins over the module's
    // The first of the two ARA classes is taken.
    EXPECT_EQ (result->araClass, "Sample ARA Factory");
}

TEST (Vst3Probe, ModuleInfoEdgeCases)
{
    const orvtest::TemporaryFolder temp;
    const juce::File root (temp.path());

    // The opposite of the sample above: a vendor given by the factory wins over the class's. The
    // class has no version here, so the module's own 2.0 is used.
    const auto factoryVendor =
        bundleWithModuleInfo (root, "Vendor", R"({"Version": "2.0", "Factory Info": {"Vendor": "Factory Co"},
                             "Classes": [{"Category": "Audio Module Class", "Name": "V", "Vendor": "Class Co"}]})");
    const auto result = readModuleInfo (factoryVendor.getFullPathName());
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->vendor, "Factory Co");
    EXPECT_EQ (result->version, "2.0");

    // An object without the keys is still a result, with every text empty.
    const auto empty = bundleWithModuleInfo (root, "Empty", "{}");
    EXPECT_EQ (readModuleInfo (empty.getFullPathName()), ProbeResult{});

    // An array is valid JSON, but only an object can give a result. The cut-off text below fails
    // earlier, in parsing.
    const auto array = bundleWithModuleInfo (root, "Array", "[1, 2]");
    EXPECT_EQ (readModuleInfo (array.getFullPathName()), std::nullopt);

    const auto broken = bundleWithModuleInfo (root, "Broken", "{\"Version\": ");
    EXPECT_EQ (readModuleInfo (broken.getFullPathName()), std::nullopt);

    // This test bundle has no moduleinfo.json, which gives an empty result, as a relative path
    // does.
    EXPECT_EQ (readModuleInfo (testBundle ("Test ARA Editor").getFullPathName()), std::nullopt);
    EXPECT_EQ (readModuleInfo ("relative/Thing.vst3"), std::nullopt);
}

// Size, nesting and kind of file are checked before the text is trusted to the parser, and the
// status says whether a file was read, refused or gave nothing.
TEST (Vst3Probe, AHostileModuleInfoIsRefusedWithoutBeingParsedReadWholeOrWaitedOn)
{
    const orvtest::TemporaryFolder temp;
    const juce::File root (temp.path());
    const juce::String named = R"({"Classes": [{"Category": "Audio Module Class", "Name": "Padded"}]})";

    // The status separates two kinds of empty result: refused for a file that is turned away, and
    // none for one that can't be parsed.
    struct Case
    {
        const char* name;
        juce::String json;
        ModuleInfoStatus status;
    };

    // 300,000 nested arrays took the program down in the framework's recursive parser: such a
    // file is not read at all (more than 64 KiB), and one of 60,000 is not parsed; 64 levels (the
    // bridge's limit) still parse.
    const auto nested = [] (int depth)
    { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };
    // The enclosing object counts as a level: with 64 arrays inside it reaches 65 and is refused,
    // with 63 it reaches 64 and is read. DeepButSmall has 60,000 bytes, below the 65,536 allowed,
    // so only its depth can refuse it. The padded files are plain ASCII, so characters equal
    // bytes, and a single extra space tips TooLarge over the limit.
    const Case cases[] = {
        { "Deep", juce::String::repeatedString ("[", 300000), ModuleInfoStatus::refused },
        { "DeepButSmall", juce::String::repeatedString ("[", 60000), ModuleInfoStatus::refused },
        { "DeepInside", "{\"Name\": \"x\", \"More\": " + nested (64) + "}", ModuleInfoStatus::refused },
        { "Nested", "{\"More\": " + nested (63) + "}", ModuleInfoStatus::read },
        { "AtTheLimit",
          named + juce::String::repeatedString (" ", 65536 - named.length()),
          ModuleInfoStatus::read },
        { "TooLarge",
          named + juce::String::repeatedString (" ", 65537 - named.length()),
          ModuleInfoStatus::refused },
        { "Broken", "{\"Version\": ", ModuleInfoStatus::none },
    };

    for (const auto& c : cases)
    {
        const auto bundle = bundleWithModuleInfo (root, c.name, c.json);
        // Starts at none, so the values read and refused can only come from the call.
        auto status = ModuleInfoStatus::none;
        const auto result = readModuleInfo (bundle.getFullPathName(), &status);
        EXPECT_EQ (status, c.status) << c.name;
        EXPECT_EQ (result.has_value(), c.status == ModuleInfoStatus::read) << c.name;
    }

    // Trailing spaces don't disturb parsing, so the padding in the cases above tests the size and
    // nothing else.
    EXPECT_EQ (readModuleInfo (bundleWithModuleInfo (root, "Padded", named + "  ").getFullPathName())->name,
               "Padded");

#if ! JUCE_WINDOWS
    // A FIFO is never opened for a wait on its writer, and a link to a device is not followed
    // into it (a link to /dev/zero would be read for ever).
    const auto fifoBundle = root.getChildFile ("Fifo.vst3");
    const auto fifo = fifoBundle.getChildFile ("Contents/Resources/moduleinfo.json");
    ASSERT_TRUE (fifo.getParentDirectory().createDirectory().wasOk());
    // The mode lets the owner read and write, so the refusal comes from the kind of file and not
    // from missing permission.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto zeroBundle = root.getChildFile ("Zero.vst3");
    const auto zero = zeroBundle.getChildFile ("Contents/Resources/moduleinfo.json");
    ASSERT_TRUE (zero.getParentDirectory().createDirectory().wasOk());
    // The device is the target, and the link is created at the place of moduleinfo.json.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, false));

    for (const auto& bundle : { fifoBundle, zeroBundle })
    {
        auto status = ModuleInfoStatus::none;
        EXPECT_EQ (readModuleInfo (bundle.getFullPathName(), &status), std::nullopt);
        EXPECT_EQ (status, ModuleInfoStatus::refused) << bundle.getFileName();
    }
#endif
}

// Loads the modules into the test process itself. The first is given as a bundle folder and the
// second as a module file, and both are accepted.
TEST (Vst3Probe, InProcessProbeReadsTheFactory)
{
    const auto editor = probeModule (testBundle ("Test ARA Editor").getFullPathName());
    ASSERT_TRUE (editor.has_value());
    EXPECT_EQ (*editor,
               (ProbeResult{ "Test ARA Editor", "Orvantide Test", "1.0.16", "Test ARA Editor Factory" }));

    // First audio class without extended information: no version, and later audio classes
    // change nothing; the first ARA class counts.
    const auto chatty = probeModule (testModule ("Probe Chatty").getFullPathName());
    ASSERT_TRUE (chatty.has_value());
    EXPECT_EQ (chatty->name, "Chatty One");
    EXPECT_EQ (chatty->version, "");
    EXPECT_EQ (chatty->araClass, "First ARA");
    // The literal is split after \x9c because a hex escape takes in as many hex digits as follow,
    // and the b and e of "ber" would be swallowed. The bytes c3 9c are the UTF-8 form of Ü.
    EXPECT_EQ (chatty->vendor,
               juce::String::fromUTF8 ("Chatty \"Quoted\" \\ Works\t\x01 \xc3\x9c"
                                       "ber"));
}

TEST (Vst3Probe, InProcessProbeGivesNothingForWhatIsNoPlugIn)
{
    const orvtest::TemporaryFolder temp;
    const auto text = juce::File (temp.path()).getChildFile ("text.so");
    ASSERT_TRUE (text.replaceWithText ("not a library"));

    // Five ways to be no plug-in: a module without a factory, one that refuses its entry call, a
    // text file, a folder and a missing file. Each gives an empty result and leaves the process
    // running.
    for (const auto& path : { testModule ("Probe No Factory"),
                              testModule ("Probe Refuses Entry"),
                              text,
                              juce::File (temp.path()),
                              juce::File (temp.path()).getChildFile ("missing.so") })
        EXPECT_EQ (probeModule (path.getFullPathName()), std::nullopt) << path.getFullPathName();

    // A bare file name is not looked up in the system's library folders.
    EXPECT_EQ (probeModule (systemLibraryName), std::nullopt);
}

TEST (Vst3Probe, OutOfProcessProbeReadsTheProbeProgramsLine)
{
    // Starts as true, so the check below proves that a successful probe clears the flag.
    bool failed = true;
    const auto editor = probeOutside (testBundle ("Test ARA Editor"), failed);
    EXPECT_FALSE (failed);
    ASSERT_TRUE (editor.has_value());
    EXPECT_EQ (editor->araClass, "Test ARA Editor Factory");

    // The module prints its own marker line before the probe's: the last one counts.
    const auto chatty = probeOutside (testBundle ("Probe Chatty"), failed);
    EXPECT_FALSE (failed);
    ASSERT_TRUE (chatty.has_value());
    EXPECT_EQ (chatty->name, "Chatty One");
    // The same vendor text as in the in-process test. Quotes, backslash, tab, control character
    // and non-ASCII letter all have to survive the trip through the child's single line of output.
    EXPECT_EQ (chatty->vendor,
               juce::String::fromUTF8 ("Chatty \"Quoted\" \\ Works\t\x01 \xc3\x9c"
                                       "ber"));
}

// A crash, a hang and a program that can't be started each set the flag, while this process
// carries on.
TEST (Vst3Probe, OutOfProcessFailuresStayInTheChild)
{
    bool failed = false;
    EXPECT_EQ (probeOutside (testBundle ("Probe Crash"), failed), std::nullopt);
    EXPECT_TRUE (failed);

    // The steady clock is not moved by changes to the system time, so the measured span is
    // reliable.
    const auto startedAt = std::chrono::steady_clock::now();
    failed = false;
    // The child never finishes by itself, so the 300 ms limit has to end the wait. The bound of 5
    // seconds below leaves room for a slow machine.
    EXPECT_EQ (probeOutside (testBundle ("Probe Hang"), failed, std::chrono::milliseconds (300)),
               std::nullopt);
    EXPECT_TRUE (failed);
    EXPECT_LT (std::chrono::steady_clock::now() - startedAt, std::chrono::seconds (5));

    // Set to true beforehand, because here the call has to clear it even though the result is
    // empty.
    failed = true;
    EXPECT_EQ (probeOutside (testBundle ("Probe No Factory"), failed), std::nullopt);
    EXPECT_FALSE (failed); // exit status 2: no plug-in, no failure

    failed = false;
    // Calls the function directly, since probeOutside always uses the real probe program and this
    // case needs a program that doesn't exist.
    EXPECT_EQ (probeModuleOutOfProcess (testBundle ("No Such Probe"),
                                        testBundle ("Test ARA Editor").getFullPathName(),
                                        failed,
                                        std::chrono::seconds (10)),
               std::nullopt);
    EXPECT_TRUE (failed);
}

// Probes from several threads must not mix up their children or their output.
TEST (Vst3Probe, OutOfProcessProbesRunSideBySide)
{
    std::vector<std::future<std::optional<ProbeResult>>> probes;

    // The async policy puts each probe on its own thread. Without it the library may put the work
    // off until get(), and the probes would then run one after another.
    for (int i = 0; i < 4; ++i)
        probes.push_back (std::async (std::launch::async,
                                      []
                                      {
                                          // Each thread has its own flag, so nothing is shared. A
                                          // failure is folded into an empty result, which the loop
                                          // below reports.
                                          bool failed = false;
                                          auto result = probeOutside (testBundle ("Test ARA Editor"), failed);
                                          return failed ? std::nullopt : result;
                                      }));

    for (auto& probe : probes)
    {
        const auto result = probe.get();
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->name, "Test ARA Editor");
    }
}

TEST (Vst3Probe, ProbeExecutableIsSetOnceAndReadAnywhere)
{
    // The setting is shared by the whole process, so the old value is kept and put back at the end
    // for the tests that run later. The checks in between don't stop the test, so the restoring
    // line is reached even if one fails.
    const auto before = probeExecutable();
    setProbeExecutable (probeProgram);
    EXPECT_EQ (probeExecutable(), probeProgram);

    bool failed = true;
    // This overload takes no program and uses the one that was just set.
    EXPECT_TRUE (
        probeModuleOutOfProcess (testBundle ("Test ARA Editor").getFullPathName(), failed).has_value());
    EXPECT_FALSE (failed);

    setProbeExecutable (before);

#if defined(_WIN32)
    // The probe sits in the same folder as the application. Only the file name is replaced, and on
    // Windows it keeps the .exe extension.
    EXPECT_EQ (probeExecutableBeside (juce::File ("C:\\Orvantide\\Orvantide.exe")),
               juce::File ("C:\\Orvantide\\Orvantide Plug-in Probe.exe"));
#else
    EXPECT_EQ (probeExecutableBeside (juce::File ("/opt/Orvantide/Orvantide")),
               juce::File ("/opt/Orvantide/Orvantide Plug-in Probe"));
#endif
}

TEST (Vst3Probe, VersionResourceIdentityFromTheReader)
{
    const orvtest::TemporaryFolder temp;
    const juce::File root (temp.path());
    // The temporary folder has no .vst3 extension, yet its module is found below. That is more
    // lenient than moduleFileForBundle, which leaves such a folder alone.
    const auto module = plantModule (root);
    const auto loose = root.getChildFile ("Loose.dll");
    ASSERT_TRUE (loose.replaceWithText ("x"));

    orvtest::FakeVersionResourceReader reader;
    // The fields are product name, original file name, company and file version, in that order.
    reader.plant (module.getFullPathName().toStdString(),
                  { "Product", "Original.vst3", "Company", "5, 4, 2, 6" });
    reader.plant (loose.getFullPathName().toStdString(), { "Product Only", "", "", "" });

    // A folder of any name stands for the module inside it.
    const auto fromFolder = readVersionResource (root.getFullPathName(), reader);
    ASSERT_TRUE (fromFolder.has_value());
    EXPECT_EQ (fromFolder->identity, "Company|Original.vst3");
    // The version is returned as written, commas included. Turning it into dots is left to the
    // qualification step.
    EXPECT_EQ (fromFolder->fileVersion, "5, 4, 2, 6");

    // Product name in place of the company, the module's own name in place of the original.
    const auto fromFile = readVersionResource (loose.getFullPathName(), reader);
    ASSERT_TRUE (fromFile.has_value());
    EXPECT_EQ (fromFile->identity, "Product Only|Loose.dll");
    EXPECT_EQ (fromFile->fileVersion, "");

    // Planting again replaces the entry for the same path. With neither company nor product there
    // is no first half for the identity, so nothing is returned, although a file name and a
    // version are present.
    reader.plant (loose.getFullPathName().toStdString(), { "", "Loose.dll", "", "1.0" });
    EXPECT_EQ (readVersionResource (loose.getFullPathName(), reader), std::nullopt);
    EXPECT_EQ (readVersionResource (root.getChildFile ("missing.dll").getFullPathName(), reader),
               std::nullopt);
}

#if defined(_WIN32)
TEST (Vst3Probe, WindowsVersionInformationComesFromTheVersionResource)
{
    // The probe program carries one of its own.
    const auto info = readVersionResource (probeProgram.getFullPathName());
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->identity, "Orvantide|Orvantide Plug-in Probe.exe");
    EXPECT_EQ (info->fileVersion, orvantide::shared::productVersion);

    // The test module carries no version resource, so the result is empty instead of an identity
    // made of blanks.
    EXPECT_EQ (readVersionResource (testModule ("Test ARA Editor").getFullPathName()), std::nullopt);
}
#else
TEST (Vst3Probe, LinuxVersionInformationComesFromTheBundlesModuleInfo)
{
    const orvtest::TemporaryFolder temp;
    const auto bundle =
        bundleWithModuleInfo (juce::File (temp.path()), "Sample", moduleInfoWithTrailingCommas);
    // Adds a module to the bundle, which so far holds only the JSON file.
    plantModule (bundle);

    const auto info = readVersionResource (bundle.getFullPathName());
    ASSERT_TRUE (info.has_value());
    // The company half is the class's vendor, because the factory's is empty, and the other half
    // equals the bundle folder's name. This gives the same company|file form that a Windows
    // version resource yields.
    EXPECT_EQ (info->identity, "Class Vendor|Sample.vst3");
    EXPECT_EQ (info->fileVersion, "1.2.4");

    // Without moduleinfo.json there is nothing to read on Linux.
    EXPECT_EQ (readVersionResource (testBundle ("Test ARA Editor").getFullPathName()), std::nullopt);
}
#endif
