// The replay of stored fuzz inputs in the tests: feeds every file of the folders and files
// named on the command line (folders walked in name order) to the target's entry point, as the
// fuzzer would, and ends with 1 when none was found. A fault that an input once showed is seen
// again here as a crash or a sanitizer report of the build that runs it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
std::vector<std::filesystem::path> inputsUnder (const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> files;

    if (std::filesystem::is_directory (path))
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator (path))
            if (entry.is_regular_file())
                files.push_back (entry.path());

        std::sort (files.begin(), files.end());
    }
    else if (std::filesystem::is_regular_file (path))
    {
        files.push_back (path);
    }

    return files;
}

std::vector<std::uint8_t> contentsOf (const std::filesystem::path& file)
{
    std::ifstream stream (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}
} // namespace

int main (int argc, char** argv)
{
    int replayed = 0;

    for (int i = 1; i < argc; ++i)
    {
        const auto files = inputsUnder (std::filesystem::path (argv[i]));

        if (files.empty())
            std::fprintf (stderr, "replay: no inputs at %s\n", argv[i]);

        for (const auto& file : files)
        {
            std::printf ("replay: %s\n", file.string().c_str());
            std::fflush (stdout);
            const auto bytes = contentsOf (file);
            // A copy of exactly the input's size, so that a read past its end is one here too.
            std::vector<std::uint8_t> input (bytes.begin(), bytes.end());
            LLVMFuzzerTestOneInput (input.empty() ? nullptr : input.data(), input.size());
            ++replayed;
        }
    }

    std::printf ("replay: %d inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
