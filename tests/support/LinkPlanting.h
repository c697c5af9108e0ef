#pragma once

#include "platform/NewFile.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>

namespace orvtest
{
/** True when the file at the path holds exactly these bytes (a NUL after them included). */
inline bool fileHolds (const juce::File& file, const std::string& bytes)
{
    const auto path = file.getFullPathName().toStdString();
    std::ifstream in (std::filesystem::path (std::u8string (path.begin(), path.end())), std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    return read.str() == bytes;
}

/** While alive, each file the program creates under a name ending in the suffix is taken away
    at once and a link to the victim is put at its name, the way another program could do it
    between the creation and the first write. planted() counts the names that became links;
    refused() those the system would not let go of (Windows keeps a file that is open from
    being removed), where a test has nothing to show. One at a time. */
class ScopedLinkPlanting
{
public:
    ScopedLinkPlanting (std::string nameSuffix, std::string victimPath)
    {
        const std::scoped_lock lock (state().mutex);
        state().suffix = std::move (nameSuffix);
        state().victim = std::move (victimPath);
        state().planted = 0;
        state().refused = 0;
        orvantide::platform::setNewFileCreatedHookForTesting (&plant);
    }

    ~ScopedLinkPlanting() { orvantide::platform::setNewFileCreatedHookForTesting (nullptr); }

    int planted() const { return state().planted.load(); }
    int refused() const { return state().refused.load(); }

private:
    struct State
    {
        std::mutex mutex;
        std::string suffix;
        std::string victim;
        std::atomic<int> planted{ 0 };
        std::atomic<int> refused{ 0 };
    };

    static State& state()
    {
        static State shared;
        return shared;
    }

    static std::filesystem::path fromUtf8 (const std::string& path)
    {
        return std::filesystem::path (std::u8string (path.begin(), path.end()));
    }

    static void plant (const std::string& utf8Path)
    {
        const std::scoped_lock lock (state().mutex);
        const auto& suffix = state().suffix;

        if (utf8Path.size() < suffix.size()
            || utf8Path.compare (utf8Path.size() - suffix.size(), suffix.size(), suffix) != 0)
            return;

        std::error_code error;
        const auto path = fromUtf8 (utf8Path);

        if (! std::filesystem::remove (path, error) || error)
        {
            ++state().refused;
            return;
        }

        std::filesystem::create_symlink (fromUtf8 (state().victim), path, error);
        ++(error ? state().refused : state().planted);
    }
};
} // namespace orvtest
