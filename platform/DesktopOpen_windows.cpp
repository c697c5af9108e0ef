#include "platform/DesktopOpen.h"

#include "platform/WideText_windows.h"

#include <shellapi.h>
#include <shlobj.h>

namespace orvantide::platform
{
namespace
{
    /** ShellExecuteW's "open" of one file, folder, address or program, with no parameters. */
    bool shellOpen (const std::string& utf8Target)
    {
        const auto target = widenUtf8 (utf8Target);

        if (target.empty())
            return false;

        const auto result =
            ::ShellExecuteW (nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return reinterpret_cast<INT_PTR> (result) > 32;
    }
} // namespace

bool openWithDesktop (const std::string& pathOrAddress) { return shellOpen (pathOrAddress); }

bool revealInFileManager (const std::string& utf8Path)
{
    const auto path = widenUtf8 (utf8Path);

    if (path.empty())
        return false;

    // The item shown selected in its folder's window (the shell needs COM on this thread).
    auto* item = ::ILCreateFromPathW (path.c_str());

    if (item == nullptr)
        return false;

    const bool shown = SUCCEEDED (::SHOpenFolderAndSelectItems (item, 0, nullptr, 0));
    ::ILFree (item);
    return shown;
}

bool startProgram (const std::string& utf8ProgramPath) { return shellOpen (utf8ProgramPath); }
} // namespace orvantide::platform
