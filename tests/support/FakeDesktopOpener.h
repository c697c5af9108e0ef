#pragma once

#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvtest
{
/** Linux: an `xdg-open` of the test's own, first on PATH while the object lives, and a folder
    for the test's side effects made the current folder (where a shell that ran a "$(touch x)"
    of a path would leave x). Each start of the opener writes a record of its argument vector
    (byte for byte, whole) beside its place and renames it into the records folder, so that a
    record appears whole and one start gives one record. */
class FakeDesktopOpener
{
public:
    FakeDesktopOpener()
    {
        bin.createDirectory();
        records.createDirectory();
        work.createDirectory();

        plantRecordingProgram (bin.getChildFile ("xdg-open"));

        const char* oldPath = std::getenv ("PATH");
        path.emplace ("PATH",
                      bin.getFullPathName().toStdString() + ":"
                          + (oldPath != nullptr ? oldPath : "/usr/bin:/bin"));

        previousFolder = juce::File::getCurrentWorkingDirectory();
        work.setAsCurrentWorkingDirectory();
    }

    ~FakeDesktopOpener() { previousFolder.setAsCurrentWorkingDirectory(); }

    /** The argument vector of the next start of a program that records itself here (the
        opener's own path first), once its record has come; nothing when none came in time. */
    std::optional<std::vector<std::string>>
    nextStart (std::chrono::milliseconds limit = std::chrono::seconds (20))
    {
        juce::File record;
        waitUntil (
            [&]
            {
                const auto found = records.findChildFiles (juce::File::findFiles, false, "*.done");
                if (! found.isEmpty())
                    record = found.getFirst();
                return record != juce::File();
            },
            limit);

        if (record == juce::File())
            return std::nullopt;

        juce::MemoryBlock bytes;
        record.loadFileAsData (bytes);
        record.deleteFile();

        std::vector<std::string> arguments;
        std::string current;

        for (std::size_t i = 0; i < bytes.getSize(); ++i)
        {
            if (bytes[i] == 0)
                arguments.push_back (std::exchange (current, {}));
            else
                current.push_back (bytes[i]);
        }

        return arguments;
    }

    /** The number of records that came and were not taken yet. */
    int waitingStarts() const { return records.getNumberOfChildFiles (juce::File::findFiles, "*.done"); }

    /** Writes a program at the file that records its starts here, as the opener does. */
    void plantRecordingProgram (const juce::File& file) const
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("#!/bin/sh\n"
                              "record='"
                                  + records.getFullPathName()
                                  + "'/$$\n"
                                    "printf '%s\\0' \"$0\" \"$@\" > \"$record.part\" && mv \"$record.part\" "
                                    "\"$record.done\"\n",
                              false,
                              false,
                              "\n");
        file.setExecutePermission (true);
    }

    /** The names the side effects of anything that ran in the current folder left there. */
    juce::StringArray leftInWorkFolder() const
    {
        juce::StringArray names;
        for (const auto& file : work.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (file.getFileName());
        return names;
    }

    const juce::File& root() const { return rootFolder; }

private:
    TemporaryFolder temporary;
    juce::File rootFolder{ juce::String (temporary.path()) };
    juce::File bin = rootFolder.getChildFile ("bin");
    juce::File records = rootFolder.getChildFile ("records");
    juce::File work = rootFolder.getChildFile ("work");
    juce::File previousFolder;
    std::optional<ScopedEnvironment> path;
};
} // namespace orvtest
