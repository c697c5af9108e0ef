// The release manifest as the update check reads it from the web: the first piece of the input is
// the answer's body, taken as the checker takes it (its bytes as UTF-8, as a file address reads
// it too), checked for this program's package and compared with the running version. The second
// piece, when there is one, is the checker's state file, which keeps the last manifest.

#include "FuzzInput.h"

#include "ui/updates/UpdateChecker.h"
#include "ui/updates/UpdateManifest.h"

using namespace orvantide;

namespace
{
constexpr const char* runningVersion = "1.2.0";

void checkManifest (const juce::String& text)
{
    const auto manifest = updates::parseUpdateManifest (text, updates::platformKey);
    fuzz::require (manifest.valid || manifest.version.isEmpty(), "a rejected manifest says nothing but why");

    if (updates::isNewerThan (manifest, runningVersion))
        fuzz::require (updates::isAcceptedHttpsUrl (manifest.downloadUrl) || manifest.downloadUrl.isEmpty(),
                       "a newer release names only an accepted download address");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::silenceLog();
    const auto pieces = fuzz::splitPieces (fuzz::bytesOf (data, size), 2);

    juce::MemoryOutputStream body;
    body.write (pieces[0].data(), pieces[0].size());
    checkManifest (body.toUTF8());
    checkManifest (fuzz::writeScratchFile ("manifest.json", pieces[0]).loadFileAsString());

    if (pieces.size() > 1)
    {
        updates::UpdateChecker checker (fuzz::writeScratchFile ("update-state.json", pieces[1]),
                                        "https://orvantide.example/updates/manifest.json",
                                        runningVersion);
        checker.loadState();
        juce::ignoreUnused (checker.status());
    }

    return 0;
}
