/*
 * Fuzz targets use these helpers to cut up input, write it to files and check promises. The
 * scratch folder and silent logger are function-local statics, made on first use and kept for the
 * process. A failed write or broken promise aborts rather than returning an error.
 */
#include "FuzzInput.h"

#include "shared/Utf8Text.h"

#include <cstdio>
#include <cstdlib>

namespace orvantide::fuzz
{
namespace
{
    class SilentLogger final : public juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    /** The process's scratch folder, removed with everything in it when the process ends. */
    struct ScratchFolder
    {
        ScratchFolder()
        {
            const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);

            // Draws names until one is unused, because the destructor deletes the folder with all
            // its contents.
            do
                folder =
                    temp.getChildFile ("orv-fuzz-" + juce::String::toHexString (juce::Random().nextInt64()));
            while (folder.exists());

            folder.createDirectory();
        }

        // Runs at a normal exit; std::abort skips static destructors, so the folder remains after
        // a failed require.
        ~ScratchFolder() { folder.deleteRecursively(); }

        juce::File folder;
    };
} // namespace

std::string_view bytesOf (const std::uint8_t* data, std::size_t size)
{
    // For size 0 data is not used, so it may be null, as the replay passes it.
    return size == 0 ? std::string_view() : std::string_view (reinterpret_cast<const char*> (data), size);
}

std::vector<std::string_view> splitPieces (std::string_view input, std::size_t maxPieces)
{
    std::vector<std::string_view> pieces;

    // The + 1 keeps room for the rest: with maxPieces 2, a, b and c come out as "a" and
    // "b\n~~\nc".
    while (pieces.size() + 1 < maxPieces)
    {
        const auto at = input.find (pieceSeparator);

        if (at == std::string_view::npos)
            break;

        pieces.push_back (input.substr (0, at));
        input.remove_prefix (at + pieceSeparator.size());
    }

    // Added even when empty, so the result has at least one piece.
    pieces.push_back (input);
    return pieces;
}

bool isWellFormedText (std::string_view bytes)
{
    // NUL is valid UTF-8, so it needs its own check.
    return bytes.find ('\0') == std::string_view::npos
           && shared::isWellFormedUtf8 (bytes.data(), bytes.size());
}

const juce::File& scratchFolder()
{
    static ScratchFolder scratch;
    return scratch.folder;
}

juce::File writeScratchFile (const juce::String& relativePath, std::string_view bytes)
{
    const auto file = scratchFolder().getChildFile (relativePath);
    file.getParentDirectory().createDirectory();

    // Written in place (the framework's replaceWithData deletes the file for no bytes).
    juce::FileOutputStream out (file);
    // An existing file opens positioned at its end, so the stream goes back to 0 and truncates
    // there; otherwise old bytes would remain.
    const bool written = out.openedOk() && out.setPosition (0) && out.truncate().wasOk()
                         && (bytes.empty() || out.write (bytes.data(), bytes.size()));
    // Output is buffered, so a write error may show only after this flush.
    out.flush();

    if (! written || out.getStatus().failed())
    {
        std::fprintf (stderr, "fuzz: could not write %s\n", file.getFullPathName().toRawUTF8());
        std::abort();
    }

    return file;
}

void silenceLog()
{
    static SilentLogger logger;
    // The static's initialiser installs the logger once, however often targets call this. The
    // logger is static too, because JUCE keeps only a pointer to it.
    static const bool installed = []
    {
        juce::Logger::setCurrentLogger (&logger);
        return true;
    }();
    juce::ignoreUnused (installed);
}

void require (bool kept, const char* promise)
{
    if (kept)
        return;

    std::fprintf (stderr, "fuzz: a promise was broken: %s\n", promise);
    std::abort();
}
} // namespace orvantide::fuzz
