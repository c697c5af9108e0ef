#include "plugins/BundleFile.h"

#include "platform/RegularFileRead.h"

#include <cstdio>

namespace orvantide::plugins
{
namespace
{
    /** One line of the scan to the framework's logger, with its line break in one piece. */
    void writeScanLogLine (const juce::String& line)
    {
#if JUCE_WINDOWS
        // The debugger output takes the line and its break in one call.
        juce::Logger::writeToLog (line);
#else
        if (juce::Logger::getCurrentLogger() != nullptr)
        {
            juce::Logger::writeToLog (line);
            return;
        }

        // Without a logger the framework writes the text and the break apart, so lines of
        // threads writing at once ran together: one locked write of the whole line instead.
        const auto bytes = (line + "\n").toStdString();
        std::fwrite (bytes.data(), 1, bytes.size(), stderr);
        std::fflush (stderr);
#endif
    }
} // namespace

BundleFileText readBundleFile (const juce::File& file, const juce::String& withoutIt)
{
    using platform::RegularFileReadOutcome;
    const auto path = file.getFullPathName().toStdString();
    const auto read = platform::readRegularFile (path, bundleFileByteLimit);

    switch (read.outcome)
    {
        case RegularFileReadOutcome::missing:
            return {};
        case RegularFileReadOutcome::read:
        {
            juce::MemoryInputStream stream (read.bytes.data(), read.bytes.size(), false);
            return { BundleFileText::Status::read, stream.readEntireStreamAsString() };
        }
        case RegularFileReadOutcome::notRegular:
        case RegularFileReadOutcome::tooLarge:
        case RegularFileReadOutcome::failed:
            break;
    }

    logBundleRefusal (
        juce::String::fromUTF8 (
            platform::describeRegularFileRefusal (read.outcome, path, bundleFileByteLimit).c_str()),
        withoutIt);
    return { BundleFileText::Status::refused, {} };
}

void logBundleRefusal (const juce::String& reason, const juce::String& withoutIt)
{
    writeScanLogLine ("Plug-in scan: " + reason + "; " + withoutIt + ".");
}
} // namespace orvantide::plugins
