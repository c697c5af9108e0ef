/*
 * Pins down which texts JsonValue::parseDocument accepts, what it stores for them, and how asInt64
 * turns a stored value into a whole number. The reader is stricter than standard JSON in some
 * places and looser in others, and both kinds are tested. A refused document gives an empty
 * optional and can fill an error string; an accepted one is a tree that the tests walk through
 * member and elements.
 */
#include "records/JsonValue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvantide::records;

namespace
{
std::optional<JsonValue> parse (std::string_view text, std::string* error = nullptr)
{
    return JsonValue::parseDocument (text, error);
}

// Gives depth opening brackets and as many closing ones: nested (2) is "[[]]", which is two levels
// deep.
std::string nested (int depth)
{
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}
} // namespace

TEST (JsonValueTest, ReadsEveryKindOfValue)
{
    // The leading space and the closing line feed belong to the test: white space around the value
    // is allowed.
    const auto value = parse (
        " {\"b\": true, \"f\": false, \"n\": null, \"x\": -12.5, \"s\": \"hi\", \"a\": [1, [2], {}]}\n");
    ASSERT_TRUE (value.has_value());
    EXPECT_EQ (value->kind, JsonValue::Kind::object);
    EXPECT_TRUE (value->member ("b")->boolean);
    EXPECT_EQ (value->member ("f")->kind, JsonValue::Kind::boolean);
    EXPECT_FALSE (value->member ("f")->boolean);
    EXPECT_EQ (value->member ("n")->kind, JsonValue::Kind::null);
    EXPECT_EQ (value->member ("x")->number, -12.5);
    EXPECT_EQ (value->member ("s")->text, "hi");

    const auto* array = value->member ("a");
    // This has to stop the test on failure, as the indexing below would run past the end of a
    // shorter array.
    ASSERT_EQ (array->elements.size(), 3u);
    EXPECT_EQ (array->elements[1].elements[0].number, 2.0);
    EXPECT_EQ (array->elements[2].kind, JsonValue::Kind::object);
    EXPECT_EQ (value->member ("missing"), nullptr);
}

TEST (JsonValueTest, DocumentsThatAreRefused)
{
    // Exponents such as 1e5 are valid in standard JSON but refused here. A byte order mark is
    // refused too, and so is anything but white space after the first complete value.
    const char* const refused[] = {
        "",
        "   \n",
        "[1, 2,]",
        "{\"a\": 1,}",
        "[1,",
        "{\"a\" 1}",
        "{a: 1}",
        "1e5",
        "2E3",
        "+1",
        ".5",
        "-",
        "'text'",
        "tru",
        "nul",
        "fals",
        "truex",
        "[true false]",
        "\xEF\xBB\xBF{}",
        "{} x",
        "1 2",
        "\"unterminated",
        "\"bad escape \\a\"",
        "\"bad escape \\x\"",
        "\"bad escape \\1\"",
        "\"short \\u12\"",
        "\"ends in backslash\\",
        "\x01",
    };

    for (const auto* text : refused)
        EXPECT_FALSE (parse (text).has_value()) << text;

    // The length is given because a string_view made from the literal alone would end at the zero
    // byte and see just "1".
    EXPECT_FALSE (parse (std::string_view ("1\0", 2)).has_value()) << "a zero byte after the value";
}

TEST (JsonValueTest, NumbersFollowTheReadersOwnRules)
{
    EXPECT_EQ (parse (" \n 42 \r\n")->number, 42.0);
    // Leading zeros, a point with no digits after it and a point right after the minus are
    // accepted, though standard JSON forbids them. Without the minus, ".5" is refused above.
    EXPECT_EQ (parse ("007")->number, 7.0);
    EXPECT_EQ (parse ("5.")->number, 5.0);
    EXPECT_EQ (parse ("-.5")->number, -0.5);
    EXPECT_EQ (parse ("0.25")->number, 0.25);

    const auto negativeZero = parse ("-0");
    ASSERT_TRUE (negativeZero.has_value());
    // -0.0 compares equal to 0.0, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE (std::signbit (negativeZero->number));
}

TEST (JsonValueTest, RefusesNumbersItCannotHoldWithAClearError)
{
    std::string error;
    // 400 nines are almost 10^400, while a double ends near 1.8 * 10^308.
    EXPECT_FALSE (parse (std::string (400, '9'), &error).has_value()) << "beyond the double range";
    EXPECT_NE (error.find ("too large"), std::string::npos) << error;

    // Builds "0.", 400 zeros and a 1, which is 10^-401. The smallest double above zero is about
    // 4.9 * 10^-324, so the value would turn into 0.
    std::string tiny = "0.";
    tiny.append (400, '0');
    tiny.push_back ('1');
    EXPECT_FALSE (parse (tiny).has_value()) << "too small to be held";

    // Doubles hold every whole number below 2^53; from there on a number may be read as another one.
    EXPECT_EQ (parse ("9007199254740991")->number, 9007199254740991.0);
    EXPECT_EQ (parse ("-9007199254740991")->number, -9007199254740991.0);
    error.clear();
    // This is 2^53 + 1. Doubles go in steps of 2 from 2^53 on, so it has no double of its own.
    EXPECT_FALSE (parse ("9007199254740993", &error).has_value()) << "would be read as ...992";
    EXPECT_NE (error.find ("exactly"), std::string::npos) << error;
    EXPECT_FALSE (parse ("[-12345678901234567890]").has_value());
}

TEST (JsonValueTest, RefusesNestingBeyondTheLimitWithAClearError)
{
    // The limit itself is still allowed; one level more is refused.
    EXPECT_TRUE (parse (nested (JsonValue::maxNestingDepth)).has_value());

    std::string error;
    EXPECT_FALSE (parse (nested (JsonValue::maxNestingDepth + 1), &error).has_value());
    EXPECT_NE (error.find ("deeper than"), std::string::npos) << error;

    // Far deeper input must fail the same way rather than exhaust the stack.
    EXPECT_FALSE (parse (std::string (1000000, '[')).has_value());
    EXPECT_FALSE (parse (std::string (500000, '{')).has_value());
}

TEST (JsonValueTest, StringsKeepBytesAndReplaceUnicodeEscapes)
{
    // Each unicode escape becomes one question mark whatever its value. A surrogate pair is two
    // escapes and so gives two.
    EXPECT_EQ (parse ("\"caf\\u00e9\"")->text, "caf?");
    EXPECT_EQ (parse ("\"\\ud83d\\ude00\"")->text, "??");
    EXPECT_EQ (parse ("\"\\uZZZZ\"")->text, "?") << "the four bytes are not checked";
    EXPECT_EQ (parse ("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"")->text, "\"\\/\b\f\n\r\t");
    // A raw line feed inside a string is accepted, which standard JSON forbids. The bytes C3 A9
    // are the UTF-8 form of the letter that turned into "?" when it was escaped above.
    EXPECT_EQ (parse ("\"line\nfeed \xC3\xA9\"")->text, "line\nfeed \xC3\xA9")
        << "raw bytes are copied unchanged";
    EXPECT_EQ (parse ("{\"\": 1}")->member ("")->number, 1.0);
}

TEST (JsonValueTest, RepeatedKeyKeepsTheFirstValueButMustStillBeValid)
{
    EXPECT_EQ (parse ("{\"a\": 1, \"a\": 2}")->member ("a")->number, 1.0);
    // The second value is dropped but still parsed, so a broken one refuses the whole document.
    EXPECT_FALSE (parse ("{\"a\": 1, \"a\": [}").has_value());

    // The object says so, for readers that refuse repeats; an inner repeat marks only its object.
    EXPECT_TRUE (parse ("{\"a\": 1, \"a\": 2}")->hasRepeatedMember);
    EXPECT_FALSE (parse ("{\"a\": 1, \"b\": 2}")->hasRepeatedMember);
    const auto nested = parse ("{\"a\": {\"b\": 1, \"b\": 1}}");
    EXPECT_FALSE (nested->hasRepeatedMember);
    EXPECT_TRUE (nested->member ("a")->hasRepeatedMember);
}

TEST (JsonValueTest, MemberOnlyLooksInsideObjects)
{
    EXPECT_EQ (parse ("[\"a\"]")->member ("a"), nullptr);
    EXPECT_EQ (parse ("5")->member ("a"), nullptr);
    EXPECT_EQ (parse ("{\"A\": 1}")->member ("a"), nullptr) << "names are case-sensitive";
}

TEST (JsonValueTest, AsInt64)
{
    const auto value =
        parse (R"({"pos": 1.9, "neg": -1.9, "s": "42", "lead": " 42", "trail": "42 ", "empty": "",
                                 "huge": "9223372036854775808", "max": "9223372036854775807", "sign": "-7",
                                 "plus": "+", "bool": true, "frac": "4.5"})");
    ASSERT_TRUE (value.has_value());

    // Numbers lose their fraction toward zero, so 1.9 gives 1 and -1.9 gives -1. Text is held to
    // more: "4.5" is refused below, and a space may come before the digits but not after them.
    EXPECT_EQ (JsonValue::asInt64 (value->member ("pos")), 1);
    EXPECT_EQ (JsonValue::asInt64 (value->member ("neg")), -1);
    EXPECT_EQ (JsonValue::asInt64 (value->member ("s")), 42);
    EXPECT_EQ (JsonValue::asInt64 (value->member ("lead")), 42);
    EXPECT_EQ (JsonValue::asInt64 (value->member ("max")), INT64_MAX);
    EXPECT_EQ (JsonValue::asInt64 (value->member ("sign")), -7);

    // "huge" is INT64_MAX + 1 and gives no value, not the nearest one. "absent" is not in the
    // object, so asInt64 gets a null pointer here.
    for (const auto* none : { "trail", "empty", "huge", "plus", "bool", "frac", "absent" })
        EXPECT_FALSE (JsonValue::asInt64 (value->member (none)).has_value()) << none;

    // Set by hand, since the reader refuses whole numbers this large. 1.0e19 is above the int64
    // limit of about 9.22e18, where a plain cast is undefined.
    JsonValue outOfRange;
    outOfRange.kind = JsonValue::Kind::number;
    outOfRange.number = 1.0e19;
    EXPECT_FALSE (JsonValue::asInt64 (&outOfRange).has_value());

    JsonValue withZeroByte;
    withZeroByte.kind = JsonValue::Kind::string;
    // The literal is split because "\03" would be read as one octal escape. The length 4 covers
    // '1', '2', the zero byte and '3'.
    withZeroByte.text = std::string ("12\0"
                                     "3",
                                     4);
    EXPECT_FALSE (JsonValue::asInt64 (&withZeroByte).has_value());
}

TEST (JsonValueTest, CopiesAreDeepAndMovesLeaveTheSourceEmpty)
{
    auto original = *parse ("{\"a\": [1, 2], \"s\": \"text\"}");
    auto copy = original;
    copy.members["a"].elements.clear();
    EXPECT_EQ (original.member ("a")->elements.size(), 2u);

    auto moved = std::move (original);
    // The source is read after the move: it must be empty, both for move construction here and for
    // move assignment below.
    EXPECT_TRUE (original.members.empty());
    EXPECT_EQ (moved.member ("a")->elements.size(), 2u);

    auto array = *parse ("[1, 2, 3]");
    JsonValue target;
    target = std::move (array);
    EXPECT_TRUE (array.elements.empty());
    EXPECT_EQ (target.elements.size(), 3u);
}
