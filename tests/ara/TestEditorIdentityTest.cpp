/*
 * Checks the built test editor from two sides. The first test runs the probe program as a process
 * of its own on the bundle and compares the names and version it reports. The second looks up the
 * catalogue's row for the same names, has that row's factory check judge the module, then reads
 * the factory's abilities directly.
 */
#include "plugins/Vst3AraFactorySource.h"
#include "plugins/IntegrationCatalog.h"
#include "plugins/Qualification.h"
#include "plugins/Vst3Probe.h"

#include "TestEditorModule.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

using namespace orvantide::plugins;

namespace discovery = orvantide::discovery;

TEST (TestEditorIdentity, TheProbeProgramReportsItsAraClass)
{
    // Starts as true, so a probe call that never writes the flag fails the test.
    bool failed = true;
    const auto result = probeModuleOutOfProcess (juce::File (orvtest::buildTreePath (ORV_PROBE_PROGRAM)),
                                                 orvtest::testEditorBundle().getFullPathName(),
                                                 failed,
                                                 std::chrono::seconds (20));

    // Both asserts come before the comparison, which dereferences the optional result.
    ASSERT_FALSE (failed);
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (*result, (ProbeResult{ "Vovious", "Vovious", "1.0.16", "Vovious" }));
}

TEST (TestEditorIdentity, ItIsTheCataloguesVoviousEditorAndPassesItsFactoryCheck)
{
    const auto* row =
        discovery::findCatalogEntryByNames ("Vovious", "Vovious", discovery::CatalogPlatform::windows, true);
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->integrationId, "integration.vovious.vovious.vst3");
    EXPECT_EQ (row->product, discovery::CatalogProduct::edit);

    juce::PluginDescription description;
    description.name = "Vovious";
    description.manufacturerName = "Vovious";
    description.version = "1.0.16";
    // The description is filled by hand instead of by a scan, and names the module file that
    // belongs to the bundle, not the bundle itself.
    description.fileOrIdentifier = moduleFileForBundle (orvtest::testEditorBundle().getFullPathName());
    orvantide::plugins::Vst3AraFactorySource source;
    juce::String message;
    EXPECT_TRUE (validateAraFactory (source, description, *row, message)) << message;

    const auto factory = orvtest::testEditorFactory();
    EXPECT_TRUE (factory.hostsDocuments());
    EXPECT_EQ (factory.analyzeableContentTypes(), std::vector<orvantide::araport::ContentType>{ 10 });
    EXPECT_EQ (factory.supportedPlaybackTransformations(),
               orvantide::araport::playbackTransformation::timestretch);
}
