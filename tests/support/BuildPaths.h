#pragma once

#include <string>

namespace orvtest
{
/** A path of the build tree as the running test sees it. The Windows build's tests run under
    wine, where the build's Unix paths lie on drive Z:. */
inline std::string buildTreePath (std::string path)
{
#if defined(_WIN32)
    if (! path.empty() && path.front() == '/')
    {
        for (auto& c : path)
            if (c == '/')
                c = '\\';

        return "Z:" + path;
    }
#endif
    return path;
}

/** The text with each "\r\n" as "\n": Windows writes line ends of text-mode output so. */
inline std::string withLineFeeds (std::string text)
{
    std::string result;
    result.reserve (text.size());

    for (std::size_t i = 0; i < text.size(); ++i)
        if (! (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            result.push_back (text[i]);

    return result;
}
} // namespace orvtest
