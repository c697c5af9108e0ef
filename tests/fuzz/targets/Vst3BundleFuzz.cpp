// A VST3 bundle's own files as the plug-in scan reads them: the first piece of the input is the
// bundle's "Contents/Resources/moduleinfo.json", the second (when there is one) its
// "Contents/Info.plist". The scan reads the module's identity from the first (as the ARA editor
// search does too) and the bundle's signature, which names what changed since the last scan,
// from the second.

#include "FuzzInput.h"

#include "plugins/IntegrationRecord.h"
#include "plugins/Vst3Probe.h"

using namespace orvantide;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::silenceLog();
    const auto pieces = fuzz::splitPieces (fuzz::bytesOf (data, size), 2);
    const auto moduleInfo =
        fuzz::writeScratchFile ("Fuzz.vst3/Contents/Resources/moduleinfo.json", pieces[0]);
    const auto bundle = moduleInfo.getParentDirectory().getParentDirectory().getParentDirectory();
    const auto infoPlist = bundle.getChildFile ("Contents/Info.plist");

    if (pieces.size() > 1)
        fuzz::writeScratchFile ("Fuzz.vst3/Contents/Info.plist", pieces[1]);
    else
        infoPlist.deleteFile();

    auto status = plugins::ModuleInfoStatus::none;
    const auto info = plugins::readModuleInfo (bundle.getFullPathName(), &status);
    fuzz::require (info.has_value() == (status == plugins::ModuleInfoStatus::read),
                   "a bundle's identity is read exactly when its moduleinfo.json is");

    const auto metadata = plugins::bundleMetadata (bundle.getFullPathName());
    fuzz::require (metadata.exists, "the bundle's metadata is that of an existing folder");
    return 0;
}
