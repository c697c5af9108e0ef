// Live's "Library.cfg", as the installer and the script watch read it for the User Library: the
// input is the file, loaded as they load it and read by both readers (the XML one the installer
// trusts, the text one the watch's folder list uses). Neither names a folder through "..".

#include "FuzzInput.h"

#include "messages/LiveSetLocation.h"
#include "platform/LiveLibraryConfig.h"

using namespace orvantide;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text =
        fuzz::writeScratchFile ("Preferences/Library.cfg", fuzz::bytesOf (data, size)).loadFileAsString();
    const auto library = platform::userLibraryFromLibraryCfg (text.toStdString());
    fuzz::require (library.find ("..") == std::string::npos,
                   "the User Library read from Library.cfg holds no \"..\"");
    juce::ignoreUnused (messages::userLibraryFromLibraryCfgText (text));
    return 0;
}
