/*
 * Loads plug-in modules built for the tests through DynamicLibrary and checks the names and entry
 * calls of the VST3 bundle layout on each platform. The path helper puts the module paths together
 * with the same convention functions that the last test checks against fixed strings. Loading and
 * entering are two steps: open gives a library or an error text, and enterVst3Module may still
 * refuse a library that loaded well.
 */
#include "platform/DynamicLibrary.h"
#include "platform/Vst3ModuleConventions.h"

#include "support/BuildPaths.h"

#include <gtest/gtest.h>

using namespace orvantide::platform;

namespace
{
// For "Test ARA Editor" the path ends, on Linux, in "Test ARA
// Editor.vst3/Contents/x86_64-linux/Test ARA Editor.so"; on Windows the folder is x86_64-win and
// the file keeps its .vst3 ending.
std::string testModule (const std::string& name)
{
    return orvtest::buildTreePath (std::string (ORV_TEST_VST3_FOLDER) + "/" + name + ".vst3/Contents/"
                                   + vst3ArchitectureFolderName() + "/"
                                   + vst3ModuleFileName (name + ".vst3"));
}

#if defined(_WIN32)
constexpr const char* entryExport = "InitDll";
constexpr const char* otherPlatformsEntry = "ModuleEntry";
#else
constexpr const char* entryExport = "ModuleEntry";
constexpr const char* otherPlatformsEntry = "InitDll";
#endif
} // namespace

TEST (DynamicLibrary, LoadsAModuleAndFindsItsExports)
{
    std::string error;
    auto library = DynamicLibrary::open (testModule ("Test ARA Editor"), error);

    ASSERT_NE (library, nullptr) << error;
    EXPECT_TRUE (error.empty());
    EXPECT_NE (library->nativeHandle(), nullptr);
    EXPECT_NE (library->findSymbol ("GetPluginFactory"), nullptr);
    EXPECT_NE (library->findSymbol (entryExport), nullptr);
    // The other system's entry must be absent, which also shows that findSymbol answers null for a
    // missing name.
    EXPECT_EQ (library->findSymbol (otherPlatformsEntry), nullptr);
    EXPECT_TRUE (enterVst3Module (*library));
    exitVst3Module (*library);
}

TEST (DynamicLibrary, SaysWhyAFileCannotBeLoaded)
{
    std::string error;
    EXPECT_EQ (DynamicLibrary::open (orvtest::buildTreePath ("/no/such/module.so"), error), nullptr);
    EXPECT_FALSE (error.empty());
}

TEST (DynamicLibrary, ModuleThatRefusesToStartIsReported)
{
    std::string error;
    auto library = DynamicLibrary::open (testModule ("Probe Refuses Entry"), error);
    // The load must succeed here, so that the refusal can only come from the module's entry. No
    // exit call follows an entry that failed.
    ASSERT_NE (library, nullptr) << error;
    EXPECT_FALSE (enterVst3Module (*library));
}

TEST (Vst3ModuleConventions, BundleLayoutOfThePlatform)
{
#if defined(_WIN32)
    EXPECT_EQ (vst3ArchitectureFolderName(), "x86_64-win");
    EXPECT_EQ (vst3ModuleFileName ("My Editor.vst3"), "My Editor.vst3");
#else
    EXPECT_EQ (vst3ArchitectureFolderName(), "x86_64-linux");
    EXPECT_EQ (vst3ModuleFileName ("ZamComp.vst3"), "ZamComp.so");
    // The ending is recognised in capitals too, and a name without one simply gains ".so".
    EXPECT_EQ (vst3ModuleFileName ("Loud.VST3"), "Loud.so");
    EXPECT_EQ (vst3ModuleFileName ("Plain"), "Plain.so");
    EXPECT_EQ (vst3ModuleFileName ("My Editor.vst3"), "My Editor.so");
#endif
}
