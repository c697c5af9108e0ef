#include "FuzzInput.h"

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

            do
                folder =
                    temp.getChildFile ("orv-fuzz-" + juce::String::toHexString (juce::Random().nextInt64()));
            while (folder.exists());

            folder.createDirectory();
        }

        ~ScratchFolder() { folder.deleteRecursively(); }

        juce::File folder;
    };
} // namespace

std::string_view bytesOf (const std::uint8_t* data, std::size_t size)
{
    return size == 0 ? std::string_view() : std::string_view (reinterpret_cast<const char*> (data), size);
}

std::vector<std::string_view> splitPieces (std::string_view input, std::size_t maxPieces)
{
    std::vector<std::string_view> pieces;

    while (pieces.size() + 1 < maxPieces)
    {
        const auto at = input.find (pieceSeparator);

        if (at == std::string_view::npos)
            break;

        pieces.push_back (input.substr (0, at));
        input.remove_prefix (at + pieceSeparator.size());
    }

    pieces.push_back (input);
    return pieces;
}

bool isWellFormedText (std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto lead = (unsigned char) bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The length of the sequence and the range its second byte must lie in (no overlong
        // forms, no surrogates, nothing above U+10FFFF).
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (i + length > bytes.size())
            return false;

        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = (unsigned char) bytes[i + k];

            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf))
                return false;
        }

        i += length;
    }

    return true;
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
    const bool written = out.openedOk() && out.setPosition (0) && out.truncate().wasOk()
                         && out.write (bytes.data(), bytes.size());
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
