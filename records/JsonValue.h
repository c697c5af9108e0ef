#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvantide::records
{
/** One JSON value of any kind, with a strict reader and no writer.

    Plug-in discovery reads its files with it. Every number is held as a double; the reader refuses
    numbers a double cannot hold exactly as whole numbers (2^53 and beyond) and documents nested deeper
    than maxNestingDepth, so a hostile or damaged file can neither exhaust the stack nor be read as
    a different number. One value is used by one thread at a time; any number of threads may parse
    at once.
*/
class JsonValue
{
public:
    enum class Kind : int32_t
    {
        null = 0,
        boolean = 1,
        number = 2,
        string = 3,
        object = 4,
        array = 5
    };

    /** Arrays and objects nested deeper than this make the document unreadable. */
    static constexpr int maxNestingDepth = 256;

    /** The largest magnitude a number may have (2^53 - 1): from 2^53 on a double no longer holds
        every whole number, so a larger number could be read as a different one. */
    static constexpr double largestExactNumber = 9007199254740991.0;

    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0.0;
    bool hasRepeatedMember = false; // an object that named one member more than once
    std::string text;
    std::unordered_map<std::string, JsonValue> members;
    std::vector<JsonValue> elements;

    JsonValue() = default;
    JsonValue (const JsonValue&) = default;
    JsonValue& operator= (const JsonValue&) = default;
    JsonValue (JsonValue&& other) noexcept;
    JsonValue& operator= (JsonValue&& other) noexcept;

    /** Parses one whole document of well-formed UTF-8: exactly one value with nothing but white
        space around it.
        Absent when the text is not such a document; when error is given it then receives a short
        English sentence saying what was wrong and at which byte. */
    static std::optional<JsonValue> parseDocument (std::string_view document, std::string* error = nullptr);

    /** The member with exactly this name (byte-wise), or nullptr when this is not an object or has
        no such member. The pointer stays valid while the object is unchanged. */
    const JsonValue* member (std::string_view key) const;

    /** A number truncated toward zero, or a string that is nothing but a base-10 integer in the
        signed 64-bit range (leading white space and one sign allowed); none for everything else,
        for an absent value and for numbers outside the 64-bit range. */
    static std::optional<int64_t> asInt64 (const JsonValue* value);
};
} // namespace orvantide::records
