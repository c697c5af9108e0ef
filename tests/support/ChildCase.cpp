/*
 * Runs a named piece of a test in a new process of the same executable, and holds both ends of
 * that exchange. The parent packs the name, the stop point and the arguments into a command line;
 * the child's main recognises it, unpacks it and calls the body. Parent and child are the same
 * program and register the same bodies, so only the name has to cross, not a function.
 */
#include "support/ChildCase.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <iostream>
#include <map>

namespace orvtest
{
namespace
{
    constexpr const char* caseFlag = "--orvtest-child-case=";
    constexpr const char* stopFlag = "--orvtest-stop-at=";

    std::map<std::string, ChildCaseBody>& registeredCases()
    {
        // Made on first use, so registrations that run during static initialisation find the map
        // whatever order the source files are initialised in.
        static std::map<std::string, ChildCaseBody> cases;
        return cases;
    }

    // Searching backwards from position 0 can match only at the start of the text.
    bool startsWith (const std::string& text, const char* prefix) { return text.rfind (prefix, 0) == 0; }

    void setStopPoint (const std::string& step)
    {
#if defined(_WIN32)
        ::_putenv_s ("ORVANTIDE_TEST_STOP_AT", step.c_str());
#else
        ::setenv ("ORVANTIDE_TEST_STOP_AT", step.c_str(), 1);
#endif
    }
} // namespace

ChildCaseRegistration::ChildCaseRegistration (const char* name, ChildCaseBody body)
{
    // A second body under the same name replaces the first.
    registeredCases()[name] = body;
}

namespace
{
    std::vector<std::string> commandLineOf (const std::string& name,
                                            const std::vector<std::string>& arguments,
                                            const std::string& stopAt)
    {
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        // The stop word is there even when stopAt is empty: "NeverEnd" without arguments gives the
        // program, "--orvtest-child-case=NeverEnd" and "--orvtest-stop-at=".
        std::vector<std::string> commandLine{ self.getFullPathName().toStdString(),
                                              caseFlag + name,
                                              stopFlag + stopAt };
        commandLine.insert (commandLine.end(), arguments.begin(), arguments.end());
        return commandLine;
    }
} // namespace

std::vector<std::string> childCaseCommandLine (const std::string& name,
                                               const std::vector<std::string>& arguments)
{
    return commandLineOf (name, arguments, {});
}

ProgramRun runChildCase (const std::string& name,
                         const std::vector<std::string>& arguments,
                         const std::string& stopAt,
                         std::chrono::milliseconds limit)
{
    return runProgram (commandLineOf (name, arguments, stopAt), limit);
}

std::string describeRun (const ProgramRun& run)
{
    std::string text;

    // The order matters: the exit details are read only for a run that started and ended in time.
    if (! run.started)
        return "the child did not start";

    if (! run.finishedInTime)
        text = "the child did not end in time and was killed";
    else if (! run.exit.exitedNormally)
        text = "the child was ended by " + std::to_string (run.exit.code);
    else
        text = "the child exited with " + std::to_string (run.exit.code);

    return text + "\n--- its output ---\n" + run.output + "\n--- its errors ---\n" + run.errorOutput;
}

bool isChildCaseCommandLine (const std::vector<std::string>& arguments)
{
    // The size is checked first, since a plain start of the program has no second word.
    return arguments.size() >= 2 && startsWith (arguments[1], caseFlag);
}

// Call it only after isChildCaseCommandLine has said yes, because the second word is read
// unchecked.
int runChildCaseCommandLine (const std::vector<std::string>& arguments)
{
    const auto name = arguments[1].substr (std::string (caseFlag).size());
    std::vector<std::string> rest;

    for (std::size_t i = 2; i < arguments.size(); ++i)
    {
        // The stop word is recognised at any place after the name and withheld from the body, so a
        // case's own arguments must not begin with it.
        if (startsWith (arguments[i], stopFlag))
        {
            // An empty step leaves the environment as inherited.
            if (const auto step = arguments[i].substr (std::string (stopFlag).size()); ! step.empty())
                setStopPoint (step);
        }
        else
        {
            rest.push_back (arguments[i]);
        }
    }

    const auto found = registeredCases().find (name);

    if (found == registeredCases().end())
    {
        std::cerr << "no child case named " << name << std::endl;
        return 2;
    }

    const int code = found->second (rest);
    // No TEST is running in the child, so googletest files failed assertions under its ad hoc
    // result.
    const bool failed = ::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed();
    // A failure changes only a 0: body code 0 becomes 1, while 4 stays 4.
    return code == 0 && failed ? 1 : code;
}
} // namespace orvtest
