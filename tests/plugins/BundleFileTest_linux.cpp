#include "plugins/BundleFile.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orvantide::plugins;

namespace
{
/** While alive, what the process writes to its standard error goes to the file. */
class StandardErrorToFile
{
public:
    explicit StandardErrorToFile (const juce::File& file)
        : saved (::dup (STDERR_FILENO))
    {
        const int target = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (target, STDERR_FILENO);
        ::close (target);
    }

    ~StandardErrorToFile() { restore(); }

    void restore()
    {
        if (saved < 0)
            return;

        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
        saved = -1;
    }

private:
    int saved;
};
} // namespace

TEST (BundleFileLog, LinesWrittenFromManyThreadsAtOnceEachKeepALineOfTheirOwn)
{
    // The editor search's probing threads log refusals at the same time; the framework's own
    // writer put each text and its line break out apart, so lines ran together.
    const orvtest::TemporaryFolder temp;
    const auto captured = juce::File (juce::String (temp.path())).getChildFile ("stderr.txt");
    constexpr int threadCount = 8;
    constexpr int linesEach = 200;

    {
        StandardErrorToFile redirect (captured);
        std::atomic<int> ready{ 0 };
        std::vector<std::thread> writers;

        for (int t = 0; t < threadCount; ++t)
            writers.emplace_back (
                [&ready, t]
                {
                    // All start together, so that the lines meet.
                    ++ready;
                    while (ready.load() < threadCount)
                        std::this_thread::yield();

                    for (int i = 0; i < linesEach; ++i)
                        logBundleRefusal (
                            "/x/" + juce::String (t) + "-" + juce::String (i)
                                + "/moduleinfo.json is larger than 65536 bytes, so it was not read",
                            "its bundle is not read as a plug-in");
                });

        for (auto& writer : writers)
            writer.join();
    }

    juce::StringArray lines;
    lines.addLines (captured.loadFileAsString());
    lines.removeEmptyStrings (false);

    ASSERT_EQ (lines.size(), threadCount * linesEach) << lines.joinIntoString ("\n").substring (0, 2000);

    for (const auto& line : lines)
    {
        ASSERT_TRUE (line.startsWith ("Plug-in scan: /x/")) << line;
        ASSERT_EQ (line.indexOf (1, "Plug-in scan: "), -1) << line;
        ASSERT_TRUE (line.endsWith ("/moduleinfo.json is larger than 65536 bytes, so it was not read; its "
                                    "bundle is not read as a plug-in."))
            << line;
    }
}
