/*
 * Turns one JSON text into a tree of values, and looks up members and whole numbers in such a
 * tree. Each parse makes its own reader, which moves a single cursor through the bytes. The first
 * character of a value decides which reading method takes over, and arrays and objects call back
 * into readValue for what they hold. A failure records its message once, and false then travels up
 * through the callers until the parse gives no value. The finished tree holds copies of its texts,
 * so the input has to live only as long as the call.
 */
#include "records/JsonValue.h"

#include "shared/Utf8Text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace orvantide::records
{
namespace
{
    /** Reads one document from a byte view with a single cursor; all state lives in the call. */
    class StrictJsonReader
    {
    public:
        // The view is not copied; the caller's text must outlive the reader.
        explicit StrictJsonReader (std::string_view textToRead)
            : text (textToRead)
        {
        }

        // The encoding is checked for the whole text before the first value is read. The final
        // check refuses a second value: "1 2" reads the 1, skips the space and fails at byte 2 of
        // 3.
        std::optional<JsonValue> readDocument()
        {
            JsonValue value;

            // Its texts become the framework's strings, which take well-formed UTF-8 only.
            if (! shared::isWellFormedUtf8 (text.data(), text.size()))
                return fail ("The JSON text is not well-formed UTF-8"), std::nullopt;

            if (! readValue (value))
                return std::nullopt;

            skipWhiteSpace();

            if (cursor != text.size())
                return fail ("There is more text after the JSON value"), std::nullopt;

            return value;
        }

        const std::string& errorText() const { return error; }

    private:
        std::string_view text;
        // A byte offset, not a character count. It never passes text.size(), which the unsigned
        // subtractions text.size() - cursor below rely on.
        size_t cursor = 0;
        // The number of arrays and objects currently open around the cursor.
        int depth = 0;
        std::string error;

        // Returns false so that a caller can report and leave in one statement. The first message
        // wins because it is nearest to the cause. The position is the cursor at the time of the
        // call, which is why some callers step back one byte first.
        bool fail (const std::string& what)
        {
            if (error.empty())
                error = what + " (at byte " + std::to_string (cursor) + ").";

            return false;
        }

        bool atEnd() const { return cursor >= text.size(); }
        // Must not be called at the end of the text; callers test atEnd first.
        char peek() const { return text[cursor]; }

        // Vertical tab and form feed count here in addition to the four characters that JSON
        // itself names.
        static bool isWhiteSpace (char c)
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        }

        static bool isDigit (char c) { return c >= '0' && c <= '9'; }

        void skipWhiteSpace()
        {
            while (! atEnd() && isWhiteSpace (peek()))
                ++cursor;
        }

        // Leaves the cursor directly behind the value; white space after it is the caller's to
        // skip. On failure the value may be half filled, and the callers drop it.
        bool readValue (JsonValue& value)
        {
            skipWhiteSpace();
            // Resets the target first, since the string and container readers append to what is
            // there.
            value = JsonValue();

            if (atEnd())
                return fail ("The JSON text ends where a value should start");

            const auto first = peek();

            if (first == '"')
            {
                value.kind = JsonValue::Kind::string;
                return readString (value.text);
            }

            if (first == '{')
                return readNested ([this, &value] { return readObject (value); });

            if (first == '[')
                return readNested ([this, &value] { return readArray (value); });

            if (first == 't')
                return readLiteral ("true", value, JsonValue::Kind::boolean, true);

            if (first == 'f')
                return readLiteral ("false", value, JsonValue::Kind::boolean, false);

            if (first == 'n')
                return readLiteral ("null", value, JsonValue::Kind::null, false);

            if (first == '-' || isDigit (first))
                return readNumber (value);

            return fail ("A JSON value cannot start with this character");
        }

        // Bounds the recursion from readValue through readArray or readObject and back. The count
        // rises before the content is read, so 256 open levels pass and the next one is refused
        // before its bracket is consumed. The depth is not lowered again on that refusal, which
        // does no harm because the parse ends there.
        template <typename ReadFunction>
        bool readNested (ReadFunction&& readFunction)
        {
            if (++depth > JsonValue::maxNestingDepth)
                return fail ("The JSON text nests arrays or objects deeper than "
                             + std::to_string (JsonValue::maxNestingDepth) + " levels");

            const auto ok = readFunction();
            --depth;
            return ok;
        }

        // What follows the word is left to the caller: in "[truex]" the word is accepted, and the
        // array then refuses the x at byte 5.
        bool readLiteral (std::string_view literal, JsonValue& value, JsonValue::Kind kind, bool truth)
        {
            // The length is compared first, so a text that ends inside the word is refused as an
            // unknown word.
            if (text.size() - cursor < literal.size() || text.substr (cursor, literal.size()) != literal)
                return fail ("Unknown word in the JSON text");

            cursor += literal.size();
            value.kind = kind;
            value.boolean = truth;
            return true;
        }

        // Works in two steps: the cursor first marks out where the number ends, then the
        // conversion must use up exactly that stretch.
        bool readNumber (JsonValue& value)
        {
            const auto start = cursor;

            if (! atEnd() && (peek() == '-' || peek() == '+'))
                ++cursor;

            // Counts digits on both sides of the point, so a lone minus sign ends up with 0 and is
            // refused.
            auto digits = 0;

            while (! atEnd() && isDigit (peek()))
                ++cursor, ++digits;

            if (! atEnd() && peek() == '.')
            {
                ++cursor;

                while (! atEnd() && isDigit (peek()))
                    ++cursor, ++digits;
            }

            if (digits == 0)
                return fail ("A JSON number has no digits");

            const auto* begin = text.data() + start;
            const auto* end = text.data() + cursor;
            const auto* parseFrom = (*begin == '+') ? begin + 1 : begin;
            double result = 0.0;
            // Unlike strtod, from_chars ignores the locale's decimal sign and needs no terminating
            // null, which a string view does not promise.
            const auto [stop, errorCode] = std::from_chars (parseFrom, end, result);

            if (errorCode == std::errc::result_out_of_range)
                return fail ("A JSON number is too large or too small to be held");

            if (errorCode != std::errc() || stop != end)
                return fail ("A JSON number could not be read");

            // The test runs on the rounded double and still catches every larger whole number:
            // 9007199254740993 rounds to 9007199254740992, which is above the limit of
            // 9007199254740991. The sign makes no difference.
            if (std::abs (result) > JsonValue::largestExactNumber)
                return fail ("A JSON number is too large to be held exactly");

            value.kind = JsonValue::Kind::number;
            value.number = result;
            return true;
        }

        // Expects the cursor on the opening quote and leaves it behind the closing one. It serves
        // both values and member names. Bytes are copied singly, which keeps longer UTF-8
        // sequences whole, because none of their bytes can equal a quote or a backslash.
        bool readString (std::string& out)
        {
            ++cursor; // the opening quote

            for (;;)
            {
                if (atEnd())
                    return fail ("A JSON string has no closing quote");

                const auto c = text[cursor++];

                if (c == '"')
                    return true;

                if (c != '\\')
                {
                    out.push_back (c);
                    continue;
                }

                if (atEnd())
                    return fail ("A JSON string ends in the middle of an escape");

                const auto escape = text[cursor++];

                switch (escape)
                {
                    case '"':
                    // These three stand for themselves once the backslash is dropped.
                    case '\\':
                    case '/':
                        out.push_back (escape);
                        break;
                    case 'b':
                        out.push_back ('\b');
                        break;
                    case 'f':
                        out.push_back ('\f');
                        break;
                    case 'n':
                        out.push_back ('\n');
                        break;
                    case 'r':
                        out.push_back ('\r');
                        break;
                    case 't':
                        out.push_back ('\t');
                        break;

                    case 'u':
                        // Characters written as escapes are not decoded: each becomes one question mark.
                        if (text.size() - cursor < 4)
                            return fail ("A JSON string ends in the middle of an escape");

                        cursor += 4;
                        // Member names that differ only in such escapes become equal, and the
                        // later one then counts as repeated.
                        out.push_back ('?');
                        break;

                    default:
                        // Steps back so that the message names the escape letter: for a text made
                        // of a quote, an a, a backslash and an x, that is byte 3.
                        --cursor;
                        return fail ("A JSON string holds an unknown escape");
                }
            }
        }

        // The empty array is settled before the loop, so inside it a value must follow each comma.
        // "[1,]" therefore fails at byte 3, where readValue meets the bracket.
        bool readArray (JsonValue& value)
        {
            ++cursor; // the opening bracket
            value.kind = JsonValue::Kind::array;
            skipWhiteSpace();

            if (! atEnd() && peek() == ']')
                return ++cursor, true;

            for (;;)
            {
                JsonValue element;

                if (! readValue (element))
                    return false;

                // Moving hands over the whole subtree without copying it.
                value.elements.push_back (std::move (element));
                skipWhiteSpace();

                if (atEnd())
                    return fail ("A JSON array has no closing bracket");

                const auto c = text[cursor++];

                if (c == ']')
                    return true;

                // The offending character was already consumed; the step back makes the message
                // point at it.
                if (c != ',')
                    return --cursor, fail ("A JSON array expects a comma or a closing bracket here");
            }
        }

        // Each round reads a name, a colon, a value and then a comma or the closing brace. After a
        // comma a name is required, so an object cannot end in a comma.
        bool readObject (JsonValue& value)
        {
            ++cursor; // the opening brace
            value.kind = JsonValue::Kind::object;
            skipWhiteSpace();

            if (! atEnd() && peek() == '}')
                return ++cursor, true;

            for (;;)
            {
                skipWhiteSpace();

                if (atEnd() || peek() != '"')
                    return fail ("A JSON object expects a member name in double quotes here");

                std::string key;

                if (! readString (key))
                    return false;

                skipWhiteSpace();

                if (atEnd() || peek() != ':')
                    return fail ("A JSON object expects a colon after a member name");

                ++cursor;
                // Read in full before the name is looked up, so the value of a repeated name must
                // be valid JSON too.
                JsonValue memberValue;

                if (! readValue (memberValue))
                    return false;

                // A repeated name keeps its first value; readers that refuse repeats ask.
                if (! value.members.emplace (std::move (key), std::move (memberValue)).second)
                    value.hasRepeatedMember = true;
                skipWhiteSpace();

                if (atEnd())
                    return fail ("A JSON object has no closing brace");

                const auto c = text[cursor++];

                if (c == '}')
                    return true;

                if (c != ',')
                    return --cursor, fail ("A JSON object expects a comma or a closing brace here");
            }
        }
    };
} // namespace

// A moved-from string or container is valid but has no promised content, so the source is cleared
// explicitly. Its kind, boolean and number stay as they were. The noexcept matters: without it a
// growing vector of values would copy its elements instead of moving them.
JsonValue::JsonValue (JsonValue&& other) noexcept
    : kind (other.kind)
    , boolean (other.boolean)
    , number (other.number)
    , hasRepeatedMember (other.hasRepeatedMember)
    , text (std::move (other.text))
    , members (std::move (other.members))
    , elements (std::move (other.elements))
{
    other.text.clear();
    other.members.clear();
    other.elements.clear();
}

JsonValue& JsonValue::operator= (JsonValue&& other) noexcept
{
    // Without this test, assigning a value to itself would end in clearing its own text and
    // children.
    if (this != &other)
    {
        kind = other.kind;
        boolean = other.boolean;
        number = other.number;
        hasRepeatedMember = other.hasRepeatedMember;
        text = std::move (other.text);
        members = std::move (other.members);
        elements = std::move (other.elements);
        other.text.clear();
        other.members.clear();
        other.elements.clear();
    }

    return *this;
}

std::optional<JsonValue> JsonValue::parseDocument (std::string_view document, std::string* error)
{
    StrictJsonReader reader (document);
    auto result = reader.readDocument();

    // On success the caller's error string is left untouched.
    if (! result.has_value() && error != nullptr)
        *error = reader.errorText();

    return result;
}

const JsonValue* JsonValue::member (std::string_view key) const
{
    if (kind != Kind::object)
        return nullptr;

    // The map is searched by its own key type, so the view is copied into a string first.
    const auto found = members.find (std::string (key));
    return found != members.end() ? &found->second : nullptr;
}

std::optional<int64_t> JsonValue::asInt64 (const JsonValue* value)
{
    if (value == nullptr)
        return std::nullopt;

    if (value->kind == Kind::number)
    {
        // 3.9 gives 3 and -3.9 gives -3. The range is tested before the cast because converting a
        // double outside it is undefined. Parsed numbers are already limited to far less, but the
        // field is public and can be set to anything.
        const auto truncated = std::trunc (value->number);

        // -2^63 is the lowest int64; 2^63 is already out of range.
        if (! std::isfinite (truncated) || truncated < -9223372036854775808.0
            || truncated >= 9223372036854775808.0)
            return std::nullopt;

        return static_cast<int64_t> (truncated);
    }

    if (value->kind == Kind::string)
    {
        if (value->text.empty())
            return std::nullopt;

        const char* start = value->text.c_str();
        char* stop = nullptr;
        // strtoll sets errno on failure and does not reset it on success, so an old ERANGE would
        // otherwise spoil a good result.
        errno = 0;
        // " 42" gives 42, while "42 " and "4.2" stop early and are refused by the length test
        // below. A null byte inside the text stops it early too. "9223372036854775808" is one too
        // large and sets ERANGE.
        const auto parsed = std::strtoll (start, &stop, 10);

        // strtoll leaves stop at start when it read no digit; it must consume the whole text.
        if (stop == start || errno == ERANGE || stop != start + value->text.size())
            return std::nullopt;

        return static_cast<int64_t> (parsed);
    }

    // Booleans, null, arrays and objects have no integer form.
    return std::nullopt;
}
} // namespace orvantide::records
