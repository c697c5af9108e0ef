#include "platform/DynamicLibrary.h"
#include "platform/Vst3ModuleConventions.h"

#include <gtest/gtest.h>

using namespace orvantide::platform;

namespace
{
    std::string testModule (const std::string& name)
    {
        return std::string (ORV_TEST_VST3_FOLDER) + "/" + name + ".vst3/Contents/x86_64-linux/" + name
               + ".so";
    }
}

TEST (DynamicLibrary, LoadsAModuleAndFindsItsExports)
{
    std::string error;
    auto library = DynamicLibrary::open (testModule ("Test ARA Editor"), error);

    ASSERT_NE (library, nullptr) << error;
    EXPECT_TRUE (error.empty());
    EXPECT_NE (library->nativeHandle(), nullptr);
    EXPECT_NE (library->findSymbol ("GetPluginFactory"), nullptr);
    EXPECT_NE (library->findSymbol ("ModuleEntry"), nullptr);
    EXPECT_EQ (library->findSymbol ("InitDll"), nullptr);
    EXPECT_TRUE (enterVst3Module (*library));
    exitVst3Module (*library);
}

TEST (DynamicLibrary, SaysWhyAFileCannotBeLoaded)
{
    std::string error;
    EXPECT_EQ (DynamicLibrary::open ("/no/such/module.so", error), nullptr);
    EXPECT_FALSE (error.empty());
}

TEST (DynamicLibrary, ModuleThatRefusesToStartIsReported)
{
    std::string error;
    auto library = DynamicLibrary::open (testModule ("Probe Refuses Entry"), error);
    ASSERT_NE (library, nullptr) << error;
    EXPECT_FALSE (enterVst3Module (*library));
}

TEST (Vst3ModuleConventions, LinuxBundleLayout)
{
    EXPECT_EQ (vst3ArchitectureFolderName(), "x86_64-linux");
    EXPECT_EQ (vst3ModuleFileName ("ZamComp.vst3"), "ZamComp.so");
    EXPECT_EQ (vst3ModuleFileName ("Loud.VST3"), "Loud.so");
    EXPECT_EQ (vst3ModuleFileName ("Plain"), "Plain.so");
    EXPECT_EQ (vst3ModuleFileName ("My Editor.vst3"), "My Editor.so");
}
