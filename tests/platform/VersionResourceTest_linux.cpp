/*
 * Plants bundle folders with dummy modules on disk and asks the Linux version reader about paths
 * in and around them. The reader works out the bundle from the module's path and passes the bundle
 * folder to a callback, whose strings it returns with the original filename replaced. The
 * callbacks here record or count their calls, which shows when the reader never asked. No module
 * is loaded, so plain text files are enough.
 */
#include "platform/VersionResource.h"

#include "platform/Vst3ModuleConventions.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

using namespace orvantide::platform;

namespace
{
/** Where a bundle's module lies: <bundle>/Contents/<architecture>/<module>. */
juce::File moduleOf (const juce::File& bundle)
{
    // The module's name is derived from the bundle's own, so a file called anything else in that
    // folder is not the bundle's module.
    return bundle.getChildFile ("Contents")
        .getChildFile (vst3ArchitectureFolderName())
        .getChildFile (vst3ModuleFileName (bundle.getFileName().toStdString()));
}

/** A bundle <parent>/<name>.vst3 holding a module file (not a loadable one). */
juce::File plantBundle (const juce::File& parent, const juce::String& name)
{
    const auto bundle = parent.getChildFile (name + ".vst3");
    const auto module = moduleOf (bundle);
    // createDirectory also makes the missing parents, here the bundle and its Contents folder.
    EXPECT_TRUE (module.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (module.replaceWithText ("not a library"));
    return bundle;
}
} // namespace

TEST (VersionResourceLinux, AModuleInsideABundleAnswersWhatTheBundleSaysUnderTheBundlesName)
{
    const orvtest::TemporaryFolder temp;
    const auto bundle = plantBundle (juce::File (temp.path()), "Sample");

    std::vector<std::string> asked;
    const auto reader = makeSystemVersionResourceReader (
        [&] (const std::string& folder) -> std::optional<VersionStrings>
        {
            asked.push_back (folder);
            // The second string is the original filename; it must not come through, which is why
            // it differs from the bundle's name.
            return VersionStrings{ "Sample", "ignored.dll", "Maker", "1.2.4" };
        });

    const auto strings = reader->read (moduleOf (bundle).getFullPathName().toStdString());
    ASSERT_TRUE (strings.has_value());
    EXPECT_EQ (strings->productName, "Sample");
    EXPECT_EQ (strings->companyName, "Maker");
    EXPECT_EQ (strings->fileVersion, "1.2.4");
    EXPECT_EQ (strings->originalFilename, "Sample.vst3")
        << "the bundle's name, as the module is called on Windows";
    // One question for one read, and it names the bundle folder rather than the module file.
    EXPECT_EQ (asked, std::vector<std::string>{ bundle.getFullPathName().toStdString() });
}

TEST (VersionResourceLinux, AnythingButAModuleInsideABundleAnswersNothingWithoutAsking)
{
    const orvtest::TemporaryFolder temp;
    const juce::File root (temp.path());
    const auto bundle = plantBundle (root, "Sample");
    const auto loose = root.getChildFile ("loose.so");
    ASSERT_TRUE (loose.replaceWithText ("not a library"));
    // This file exists and lies inside the bundle, but directly in Contents, without the
    // architecture folder between.
    const auto misplaced = bundle.getChildFile ("Contents").getChildFile ("Other.so");
    ASSERT_TRUE (misplaced.replaceWithText ("not a library"));

    int asked = 0;
    const auto reader = makeSystemVersionResourceReader (
        [&] (const std::string&) -> std::optional<VersionStrings>
        {
            ++asked;
            // The callback would answer any question, so a nullopt below comes from the reader's
            // own check of the path.
            return VersionStrings{ "Sample", "", "Maker", "1.0" };
        });

    // The relative path has the shape of a bundle but is still refused, and so is the empty one.
    const std::string paths[] = {
        loose.getFullPathName().toStdString(),     // not in a bundle
        misplaced.getFullPathName().toStdString(), // in the bundle, not where its module lies
        bundle.getFullPathName().toStdString(),    // the bundle folder itself
        root.getChildFile ("missing.so").getFullPathName().toStdString(),
        "relative/Sample.vst3/Contents/x86_64-linux/Sample.so",
        "",
    };

    for (const auto& path : paths)
        EXPECT_EQ (reader->read (path), std::nullopt) << path;

    EXPECT_EQ (asked, 0);
}

TEST (VersionResourceLinux, ABundleThatSaysNothingOrNoBundleReaderGivesNothing)
{
    const orvtest::TemporaryFolder temp;
    // The module is planted where it belongs, so the path passes and only the absent answer can
    // lead to nullopt.
    const auto module =
        moduleOf (plantBundle (juce::File (temp.path()), "Quiet")).getFullPathName().toStdString();

    const auto silent =
        makeSystemVersionResourceReader ([] (const std::string&) { return std::optional<VersionStrings>(); });
    EXPECT_EQ (silent->read (module), std::nullopt);

    // With no callback at all the reader is still made and can be asked; it answers nullopt
    // instead of calling an empty function.
    const auto withoutReader = makeSystemVersionResourceReader ({});
    EXPECT_EQ (withoutReader->read (module), std::nullopt);
}
