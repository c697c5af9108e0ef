// The probe program as the scan starts it: it never outlives the program that asked, and ends
// itself at its own time limit whatever the plug-in does.

#include "plugins/ModuleInspector.h"
#include "plugins/ProbeChild.h"

#include "CatalogModules.h"
#include "platform/ChildProcess.h"
#include "support/ChildCase.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include "support/KilledParent.h"

#include <cstdio>
#include <unistd.h>
#endif

using namespace orvantide::plugins;

#if ! JUCE_WINDOWS
// A scan's look at one bundle: says its own id, then lists the bundle's types through the probe.
ORVTEST_CHILD_CASE (listsTheTypesOfOneBundle)
{
    std::printf ("pid %d\n", (int) ::getpid());
    std::fflush (stdout);

    ProbeProgramInspector inspector ([] { return orvtest::CatalogModules::probeProgram(); });
    inspector.listTypes (juce::String::fromUTF8 (arguments.at (0).c_str()));
    return 0;
}

TEST (ProbeChild, AProbeHoldingAHungPlugInEndsWhenTheScanningProgramIsKilled)
{
    const orvtest::CatalogModules modules;
    const auto hanging = modules.install ("SpectraLayers");

    // Well within the probe's own time limit, so that only its parent's end can end it.
    const auto run = orvtest::killParentOfRunningProgram ("listsTheTypesOfOneBundle",
                                                          { hanging.getFullPathName().toStdString() },
                                                          "Orvantide Plug-in Probe",
                                                          std::chrono::seconds (10));

    ASSERT_TRUE (run.programSeen) << run.parentOutput;
    EXPECT_TRUE (run.programEnded) << "the probe went on under another parent";
}
#endif

TEST (ProbeChild, TheProbeProgramEndsItselfAtItsOwnLimitWhenNobodyEndsIt)
{
    const orvtest::CatalogModules modules;
    const auto hanging = modules.install ("SpectraLayers");

    // The limit shortened as only a test does, so that the end is not waited out for 20 s;
    // the limit the probe takes from the variable has its own test below.
    const orvtest::ScopedEnvironment shortLimit (probeSelfLimitVariable, "1500");

    // Started without a limit of the caller's: nothing but the probe's own limit ends it.
    orvantide::platform::ChildProcess probe;
    ASSERT_TRUE (probe.start ({ orvtest::CatalogModules::probeProgram().getFullPathName().toStdString(),
                                "--types",
                                hanging.getFullPathName().toStdString() }));

    ASSERT_TRUE (probe.waitForExit ((int) (probeSelfLimit + std::chrono::seconds (30)).count()))
        << "the probe outlived its own limit";
    ASSERT_TRUE (probe.exitStatus().has_value());
    EXPECT_TRUE (probe.exitStatus()->exitedNormally);
    EXPECT_EQ (probe.exitStatus()->code, probeSelfLimitExitCode);
}

TEST (ProbeChild, OnlyAShorterLimitIsTakenFromTheEnvironment)
{
    using std::chrono::milliseconds;

    const struct
    {
        const char* variable;
        milliseconds limit;
    } rows[] = {
        { nullptr, probeSelfLimit },
        { "", probeSelfLimit },
        { "1500", milliseconds (1500) },
        { "1", milliseconds (1) },
        { "19999", milliseconds (19999) },
        { "20000", probeSelfLimit },
        { "99999999", probeSelfLimit },
        { "0", probeSelfLimit },
        { "-5", probeSelfLimit },
        { "1500ms", probeSelfLimit },
        { " 1500x", probeSelfLimit },
        { "abc", probeSelfLimit },
        { "99999999999999999999", probeSelfLimit },
    };

    for (const auto& row : rows)
        EXPECT_EQ (probeSelfLimitFrom (row.variable).count(), row.limit.count())
            << (row.variable != nullptr ? row.variable : "(not set)");
}
