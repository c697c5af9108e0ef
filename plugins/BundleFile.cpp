#include "plugins/BundleFile.h"

#include "platform/RegularFileRead.h"

namespace orvantide::plugins
{
BundleFileText readBundleFile (const juce::File& file)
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

    logBundleRefusal (juce::String::fromUTF8 (
        platform::describeRegularFileRefusal (read.outcome, path, bundleFileByteLimit).c_str()));
    return { BundleFileText::Status::refused, {} };
}

void logBundleRefusal (const juce::String& reason)
{
    juce::Logger::writeToLog ("Plug-in scan: " + reason + "; its bundle is not read as a plug-in.");
}
} // namespace orvantide::plugins
