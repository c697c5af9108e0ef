// Runs one update check against a given manifest address and state file and prints the status,
// so that the check can be tried from a shell:
//
//   orv_update_check <manifest address> <state file> [current version]
//
// The address may be https, http on 127.0.0.1 or localhost, or a file address. Exit code 0 when
// the check completed, 1 when it failed (a stored newer release is still printed), 2 for a wrong command
// line.

#include "shared/ProductVersion.h"
#include "ui/updates/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
bool isAllowedAddress (const juce::String& address)
{
    for (const char* start : { "https://",
                               "http://127.0.0.1:",
                               "http://127.0.0.1/",
                               "http://localhost:",
                               "http://localhost/",
                               "file:" })
        if (address.startsWith (start))
            return true;
    return false;
}

const char* stateName (int state)
{
    switch (state)
    {
        case 1:
            return "up to date";
        case 2:
            return "update available";
        case 3:
            return "last check failed";
        default:
            return "never checked";
    }
}

void print (const orvantide::updates::UpdateStatus& status)
{
    std::cout << "state=" << status.state << " (" << stateName (status.state) << ")\n";

    if (status.state == 2)
    {
        for (const auto& [name, value] : { std::pair{ "version", status.version },
                                           { "released", status.released },
                                           { "summary", status.summary },
                                           { "notesUrl", status.notesUrl },
                                           { "downloadUrl", status.downloadUrl },
                                           { "minimumOs", status.minimumOs },
                                           { "minimumLive", status.minimumLive },
                                           { "file", status.file },
                                           { "sha256", status.sha256 } })
            std::cout << name << "=" << value << "\n";
        std::cout << "bytes=" << status.bytes << "\n";
    }

    if (status.lastSuccess.toMilliseconds() > 0)
        std::cout << "lastSuccess=" << status.lastSuccess.toISO8601 (true) << "\n";
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3 || argc > 4)
    {
        std::cerr << "usage: orv_update_check <manifest address> <state file> [current version]\n";
        return 2;
    }

    const juce::String address = juce::String (argv[1]).trim();
    if (! isAllowedAddress (address))
    {
        std::cerr << "The address must be https, http on 127.0.0.1 or localhost, or a file address.\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    const juce::String version = argc == 4 ? argv[3] : orvantide::shared::productVersion;

    bool finished = false;
    bool failed = false;
    {
        orvantide::updates::UpdateChecker checker (stateFile, address, version);
        checker.onLog = [&failed] (const juce::String& line)
        {
            failed = line.startsWith ("Update check could not complete");
            std::cout << line << "\n";
        };
        checker.onStatusChanged = [&checker, &finished]
        {
            if (! checker.status().checking)
                finished = true;
        };

        checker.loadState();
        checker.checkNow();
        finished = false;

        // The fetch gives up after its own time limits; this bound only keeps the tool from hanging.
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
        while (! finished && juce::Time::getMillisecondCounter() < giveUpAt)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        print (checker.status());

        if (! finished)
        {
            std::cerr << "The check did not finish in time.\n";
            return 1;
        }

        return failed ? 1 : 0;
    }
}
