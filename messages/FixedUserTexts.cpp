/*
 * Cuts a compiled-in block of bytes into one string per line and puts the support address in place
 * of its marker. The list is built on the first call and then shared by reference, so callers must
 * not expect it to change.
 */
#include "messages/FixedUserTexts.h"

#include "messages/SupportAddress.h"

#include <cstddef>
#include <string_view>

namespace orvantide::messages
{
extern const unsigned char fixedUserTextsData[];
extern const std::size_t fixedUserTextsSize;

namespace
{
    std::vector<std::string> splitFixedTexts()
    {
        constexpr std::string_view addressMarker{ "@SUPPORT_ADDRESS@" };
        const std::string_view data{ reinterpret_cast<const char*> (fixedUserTextsData), fixedUserTextsSize };
        std::vector<std::string> texts;

        for (size_t start = 0; start < data.size();)
        {
            auto end = data.find ('\n', start);

            // The last line needs no line feed: "a\nb" and "a\nb\n" both give two texts, while a
            // blank line in between gives an empty one.
            if (end == std::string_view::npos)
                end = data.size();

            std::string text (data.substr (start, end - start));

            if (const auto marker = text.find (addressMarker); marker != std::string::npos)
                text.replace (marker, addressMarker.size(), supportEmailAddress);

            texts.push_back (std::move (text));
            start = end + 1;
        }

        return texts;
    }
} // namespace

const std::vector<std::string>& fixedUserTexts()
{
    static const auto texts = splitFixedTexts();
    return texts;
}
} // namespace orvantide::messages
