/*
 * Writes the probe's result as one marked line and, on the reading side, finds that line again
 * among whatever else the child printed. Reading goes from the exit status to the last marked
 * line, then through checks of size, shape and encoding, and only then to the JSON parser.
 * Payloads are handled as views into the output string, which must therefore outlive them.
 */
#include "plugins/ProbeLine.h"

#include "plugins/JsonEscape.h"
#include "plugins/JsonStringTracker.h"
#include "shared/Utf8Text.h"

namespace orvantide::plugins
{
namespace
{
    /** A result object is four short strings; anything longer was not written by the probe. */
    constexpr std::size_t payloadLimit = 64 * 1024;

    bool isLineEnd (char c) { return c == '\n' || c == '\r'; }

    bool isJsonWhitespace (char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    }

    std::string_view trimmed (std::string_view text)
    {
        while (! text.empty() && isJsonWhitespace (text.front()))
            text.remove_prefix (1);

        while (! text.empty() && isJsonWhitespace (text.back()))
            text.remove_suffix (1);

        return text;
    }
} // namespace

namespace ProbeLine
{
    // Walks the lines from the end, so the latest marked line wins. With marker "M " and output
    // "a\nM x\n", the first pass sees the empty text after the final line end, the second sees "M
    // x" and returns "x".
    std::optional<std::string_view> lastPayloadAfter (std::string_view output, std::string_view markerText)
    {
        auto lineEnd = output.size();

        for (;;)
        {
            auto lineStart = lineEnd;

            while (lineStart > 0 && ! isLineEnd (output[lineStart - 1]))
                --lineStart;

            const auto line = output.substr (lineStart, lineEnd - lineStart);

            // substr clamps its length, so a line shorter than the marker simply compares unequal.
            if (line.substr (0, markerText.size()) == markerText)
                return line.substr (markerText.size());

            if (lineStart == 0)
                return std::nullopt;

            // Steps over one line end character; a "\r\n" pair just yields an extra empty line
            // between the two.
            lineEnd = lineStart - 1;
        }
    }
} // namespace ProbeLine

namespace
{
    std::optional<std::string_view> lastMarkerPayload (std::string_view output)
    {
        return ProbeLine::lastPayloadAfter (output,
                                            std::string_view (ProbeLine::marker, ProbeLine::markerLength));
    }

    /** True for one object with no object or array inside it, so that the parser's depth stays
        bounded whatever a plug-in managed to print. */
    bool isFlatObject (std::string_view payload)
    {
        if (payload.empty() || payload.front() != '{')
            return false;

        orvantide::plugins::JsonStringTracker strings;
        strings.feed (payload.front());

        // A brace or bracket counts as nesting only where the tracker's feed returns false for it.
        // The opening brace was fed to the tracker before, so it sees the text from its start.
        for (const char c : payload.substr (1))
            if (! strings.feed (c) && (c == '{' || c == '['))
                return false;

        return true;
    }

    // A missing member, or one that is not a string, becomes empty text, so it does not make the
    // whole result unreadable.
    juce::String memberText (const juce::var& object, const char* key)
    {
        const auto& value = object[key];
        return value.isString() ? value.toString() : juce::String();
    }
} // namespace

namespace ProbeLine
{
    std::string formatObject (const ProbeResult& result)
    {
        const auto text = [] (const juce::String& value)
        { return escapeJsonText (value, OtherControlBytes::asUnicodeEscape); };

        return "{\"name\": \"" + text (result.name) + "\", \"vendor\": \"" + text (result.vendor)
               + "\", \"version\": \"" + text (result.version) + "\", \"araClass\": \""
               + text (result.araClass) + "\"}";
    }

    std::string formatLine (const ProbeResult& result)
    {
        // The leading line end puts the marker at the start of a line even when a plug-in printed
        // text without ending its line; the search matches markers only there.
        return std::string ("\n") + marker + formatObject (result) + "\n";
    }

    std::optional<ProbeResult> parseLastMarkerLine (const std::string& output)
    {
        const auto payload = lastMarkerPayload (output);

        if (! payload)
            return std::nullopt;

        const auto text = trimmed (*payload);

        // These checks come before the conversion and the parser: the size limit also keeps the
        // cast to int in range, and an empty payload fails the shape check.
        if (text.size() > payloadLimit || ! isFlatObject (text)
            || ! shared::isWellFormedUtf8 (text.data(), text.size()))
            return std::nullopt;

        const auto parsed =
            juce::JSON::parse (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));

        if (parsed.getDynamicObject() == nullptr)
            return std::nullopt;

        return ProbeResult{ memberText (parsed, "name"),
                            memberText (parsed, "vendor"),
                            memberText (parsed, "version"),
                            memberText (parsed, "araClass") };
    }
} // namespace ProbeLine

// An empty result is ambiguous without failed: false means the probe reported no result, true that
// the run went wrong. The flag is set on every path, so a caller's earlier value never survives.
std::optional<ProbeResult>
interpretProbeOutput (const std::string& output, const orvantide::platform::ChildExit& exit, bool& failed)
{
    failed = false;

    // Must come before the general non-zero test, which would turn status 2 into a failure.
    if (exit.exitedNormally && exit.code == 2)
        return std::nullopt;

    if (! exit.exitedNormally || exit.code != 0)
    {
        failed = true;
        return std::nullopt;
    }

    // Status 0 alone is not success: a child that exits with 0 but leaves no readable marker line
    // has failed too.
    auto result = ProbeLine::parseLastMarkerLine (output);
    failed = ! result.has_value();
    return result;
}
} // namespace orvantide::plugins
