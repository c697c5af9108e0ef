/*
 * Loads a module's whole version resource into a byte block and looks up four texts in it. The
 * resource's first translation entry gives the path prefix under which the texts are then sought.
 * The pointers the lookups return lie inside the block, so each text is copied out while the block
 * still lives.
 */
#include "platform/VersionResource.h"

#include "platform/WideText_windows.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace orvantide::platform
{
namespace
{
    // The end is cut first, so text of white space alone is already empty when the start is
    // sought.
    std::wstring trimmed (std::wstring text)
    {
        while (! text.empty() && std::iswspace (text.back()))
            text.pop_back();

        std::size_t start = 0;

        while (start < text.size() && std::iswspace (text[start]))
            ++start;

        return text.substr (start);
    }

    /** One value of the string table under the prefix, or empty. */
    std::string stringValue (const std::vector<BYTE>& block, const std::wstring& prefix, const wchar_t* key)
    {
        // Without a translation entry there is no table to look in, and each of the values comes
        // out empty.
        if (prefix.empty())
            return {};

        void* value = nullptr;
        UINT length = 0;
        const auto path = prefix + key;

        if (! ::VerQueryValueW (block.data(), path.c_str(), &value, &length) || value == nullptr
            || length == 0)
            return {};

        const auto* text = static_cast<const wchar_t*> (value);
        // The length bounds the scan and the first null character ends the text, so a terminator
        // counted in the length is not copied.
        return narrowToUtf8 (trimmed (std::wstring (text, ::wcsnlen (text, length))));
    }

    /** "\StringFileInfo\<language><code page>\" of the first listed translation, or empty when
        the list is shorter than one entry. */
    std::wstring stringTablePrefix (const std::vector<BYTE>& block)
    {
        void* translations = nullptr;
        UINT length = 0;

        // For this entry the length is in bytes: one translation is two 16-bit words, hence 4.
        if (! ::VerQueryValueW (block.data(), L"\\VarFileInfo\\Translation", &translations, &length)
            || translations == nullptr || length < 4)
            return {};

        const auto* words = static_cast<const WORD*> (translations);
        wchar_t prefix[64];
        // Words 0x0409 and 0x04b0 give "\StringFileInfo\040904b0\", 25 characters, well within the
        // 64 of the buffer.
        std::swprintf (prefix, 64, L"\\StringFileInfo\\%04x%04x\\", words[0], words[1]);
        return prefix;
    }

    class WindowsVersionReader final : public IVersionResourceReader
    {
    public:
        std::optional<VersionStrings> read (const std::string& moduleFile) const override
        {
            const auto path = widenUtf8 (moduleFile);
            DWORD ignored = 0;
            // A path that could not be converted is empty and takes the same way out as a file
            // without a resource.
            const auto size = path.empty() ? 0 : ::GetFileVersionInfoSizeW (path.c_str(), &ignored);

            if (size == 0)
                return std::nullopt;

            std::vector<BYTE> block (size);

            if (! ::GetFileVersionInfoW (path.c_str(), 0, size, block.data()))
                return std::nullopt;

            const auto prefix = stringTablePrefix (block);

            // A resource without a string table still yields a value, with four empty texts;
            // nothing is returned only when the resource itself cannot be read.
            VersionStrings strings;
            strings.productName = stringValue (block, prefix, L"ProductName");
            strings.originalFilename = stringValue (block, prefix, L"OriginalFilename");
            strings.companyName = stringValue (block, prefix, L"CompanyName");
            strings.fileVersion = stringValue (block, prefix, L"FileVersion");
            return strings;
        }
    };
} // namespace

std::unique_ptr<IVersionResourceReader> makeSystemVersionResourceReader (BundleVersionReader)
{
    return std::make_unique<WindowsVersionReader>();
}
} // namespace orvantide::platform
