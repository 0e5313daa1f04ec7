/*
 * Tests a JSON scanner against nlohmann::json, which serves as the reference for what is valid and
 * what a text means. check() comes first and returns the value as a view, and that view then goes
 * to kind(), members(), text() or document(). Validity is compared on a table of chosen cases and
 * on generated texts. Later tests cover member lookup, string decoding, whole documents and very
 * deep nesting.
 */
#include "HalvexCore/Mcp/JsonScan.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <vector>

using namespace halvex;
using Json = nlohmann::json;

namespace {

// check() accepts a text exactly when the JSON library does, and document()
// makes the library's document of it.
void expectSameVerdict(const std::string& text)
{
    const std::optional<std::string_view> value = JsonScan::check(text);
    // On a mismatch this leaves only the helper, so the calling loop goes on to its next text. It
    // also keeps Json::parse(), which throws on invalid input, from being reached with a text the
    // library refuses.
    ASSERT_EQ(value.has_value(), Json::accept(text)) << testing::PrintToString(text);
    if (value) {
        EXPECT_EQ(JsonScan::document(*value).dump(), Json::parse(text).dump()) << testing::PrintToString(text);
    }
}

} // namespace

TEST(JsonScan, AcceptsWhatTheJsonLibraryAccepts)
{
    struct Case {
        // A std::string with an explicit length can hold zero bytes, which a plain C string would
        // end at.
        std::string text;
        bool accepted;
    };
    // Cut to different lengths to test the range of a double, which ends near 1.8e308: 308 nines
    // are just under 1e308 and fit, 309 nines are just under 1e309 and do not.
    const std::string longInteger(400, '9');
    const Case cases[] = {
        { R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"add_task","arguments":{"text":"x"}}})",
            true },
        { " \t\r\n{ \"a\" : [ 1 , 2 ] } \n", true },
        { "\xEF\xBB\xBF{}", true },
        { "\xEF\xBB\xBF", false },
        { "\xEF\xBB{}", false },
        { " \xEF\xBB\xBF{}", false },
        { "\f{}", false },
        { "", false },
        { "{} {}", false },
        { "{}x", false },
        { "{,}", false },
        { R"({"a":1,})", false },
        { "[1,]", false },
        { "[,1]", false },
        { R"({"a" 1})", false },
        { R"({1:2})", false },
        { "{'a':1}", false },
        { "[1 2]", false },
        { "[}", false },
        { R"({"a":1])", false },
        { "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]", true },
        { "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]", false },
        { "true", true },
        { "tru", false },
        { "True", false },
        { "nul", false },
        { "null", true },
        { "-0", true },
        { "01", false },
        { "-", false },
        { "1.", false },
        { ".5", false },
        { "+1", false },
        { "1e", false },
        { "1e+", false },
        { "1E+2", true },
        { "0.5e-3", true },
        { "1e308", true },
        { "1e309", false },
        { "-1e309", false },
        { "1.7976931348623157e308", true },
        { "1.7976931348623159e308", false },
        { "1e-400", true },
        { "0e99999", true },
        { longInteger, false },
        { "-" + longInteger, false },
        { longInteger.substr(0, 299), true },
        { longInteger.substr(0, 308), true },
        { longInteger.substr(0, 309), false },
        { "0." + longInteger, true },
        { R"("\"\\\/\b\f\n\r\t")", true },
        { R"("\a")", false },
        { R"("\u00e9\u00E9")", true },
        { R"("\u00g9")", false },
        { R"("\u00e")", false },
        { R"("\ud83d\ude00")", true },
        { R"("\ud83d")", false },
        { R"("\ud83dx")", false },
        { R"("\ud83d\u0041")", false },
        { R"("\ud83d\ud83d")", false },
        { R"("\ude00")", false },
        { R"("\u0000")", true },
        { std::string("\"a\0b\"", 5), false },
        { std::string("{} \0 trailing bytes", 19), true },
        { std::string("[1,\0]", 6), false },
        { std::string("\0{}", 3), false },
        { "\"tab\there\"", false },
        { "\"\x7F\"", true },
        { "\"caf\xC3\xA9\"", true },
        { "\"\xC0\xAF\"", false },
        { "\"\xED\xA0\x80\"", false },
        { "\"\xF4\x90\x80\x80\"", false },
        { "\"\xF0\x9F\x98\x80\"", true },
        { "\"\xE2\x80\"", false },
        { "\"unterminated", false },
        { "\"ends in a backslash\\", false },
    };
    for (const Case& c : cases) {
        // The table fixes the verdict by hand and the helper asks the library. If those two ever
        // disagreed, one of the checks would fail.
        EXPECT_EQ(JsonScan::check(c.text).has_value(), c.accepted) << testing::PrintToString(c.text);
        expectSameVerdict(c.text);
    }
}

TEST(JsonScan, AgreesWithTheJsonLibraryOnEveryShortText)
{
    // Every text of up to four characters from the characters JSON's grammar turns on.
    std::string alphabet = "{}[]\":,01-.e\\u tx\xEF\xC3";
    // Added on its own because the literal above is read as a C string, which ends at the first
    // zero byte. The alphabet then has 20 characters.
    alphabet += '\0';
    std::vector<std::string> texts{ "" };
    // Each round appends each character to each text of the round before: 20, 400, 8,000 and then
    // 160,000 texts. The empty text is only the seed here.
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : texts) {
            for (const char c : alphabet)
                longer.push_back(text + c);
        }
        for (const std::string& text : longer)
            expectSameVerdict(text);
        texts = std::move(longer);
    }
}

TEST(JsonScan, AgreesWithTheJsonLibraryOnStringContents)
{
    // Every pair of bytes, and three-byte sequences around the edges of UTF-8.
    for (int first = 0; first < 256; ++first) {
        // Some pairs contain a quote or a backslash, so texts that end early or never end are
        // covered as well.
        for (int second = 0; second < 256; ++second)
            expectSameVerdict(std::string{ '"', static_cast<char>(first), static_cast<char>(second), '"' });
    }
    for (const int lead : { 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5 }) {
        // Runs past both ends of 0x80 to 0xBF, the range of UTF-8 continuation bytes, since some
        // lead bytes allow only part of it. After 0xF4, for example, 0x8F is the last one allowed
        // and 0x90 would go beyond U+10FFFF.
        for (int second = 0x70; second <= 0xC0; ++second) {
            // 0x22 is the quote, which closes the string in the middle of a sequence.
            for (const int third : { 0x22, 0x7F, 0x80, 0xBF, 0xC0 }) {
                for (const std::string tail : { "", "\x80", "\xBF", "\xC0" }) {
                    expectSameVerdict(
                        std::string{ '"', static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third) }
                        + tail + '"');
                }
            }
        }
    }
    // Escapes, surrogates alone and in pairs.
    const char* units[] = { "0000", "0041", "d7ff", "D800", "dbff", "DC00", "dfff", "e000", "FFFF", "12", "zzzz" };
    const char* tails[] = { "", "\\u0041", "\\uDC00", "\\udfff", "\\uD800", "\\n", "x", "\\uDC0", "\\", "\\x" };
    for (const char* unit : units) {
        for (const char* tail : tails)
            expectSameVerdict(std::string("\"\\u") + unit + tail + "\"");
    }
}

TEST(JsonScan, FindsTheLastMemberOfEachName)
{
    // The second "id" is spelled with an escape, so names must be decoded before they are
    // compared. The ids inside "params" and "list" belong to nested objects, and the name id"x is
    // a different one.
    const std::string text = R"( {"id":1, "params" : {"id":9,"name":"inner"}, "\u0069d" : "two",
        "list":[{"id":3},"]"], "id\"x":4, "method":"a\"b\\" } )";
    const std::optional<std::string_view> object = JsonScan::check(text);
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(JsonScan::kind(*object), JsonScan::Kind::object);

    // Results come in the order of the names asked for. "name" occurs only inside "params", so it
    // is missing at this level.
    const auto [id, params, method, list, missing]
        = JsonScan::members<5>(*object, { "id", "params", "method", "list", "name" });
    // Members are returned as raw JSON, with quotes and escapes still in place.
    EXPECT_EQ(id, R"("two")");
    EXPECT_EQ(params, R"({"id":9,"name":"inner"})");
    EXPECT_EQ(method, R"("a\"b\\")");
    EXPECT_EQ(list, R"([{"id":3},"]"])");
    EXPECT_FALSE(missing.has_value());

    // A member's value can be searched in turn, which is how nested objects are reached.
    EXPECT_EQ(JsonScan::members<1>(*params, { "name" })[0], R"("inner")");
    EXPECT_FALSE(JsonScan::members<1>("{}", { "id" })[0].has_value());
    EXPECT_EQ(JsonScan::kind(*list), JsonScan::Kind::array);
    EXPECT_EQ(JsonScan::kind("-1"), JsonScan::Kind::number);
    EXPECT_EQ(JsonScan::kind("false"), JsonScan::Kind::boolean);
    EXPECT_EQ(JsonScan::kind("null"), JsonScan::Kind::null);
}

TEST(JsonScan, DecodesStringsAsTheJsonLibraryDoes)
{
    for (const std::string text : { R"("plain")", R"("")", R"("\"\\\/\b\f\n\r\t")", R"("caf\u00e9 \u00E9")",
             R"("\u0000x")", R"("\ud83d\ude00 \u20ac \u07ff \u0080")", "\"caf\xC3\xA9 \\u2014\"" }) {
        ASSERT_TRUE(JsonScan::check(text).has_value()) << text;
        EXPECT_EQ(JsonScan::text(text), Json::parse(text).get<std::string>()) << text;
    }
}

TEST(JsonScan, DocumentsAreTheJsonLibrarysDocuments)
{
    // 18446744073709551615 is the largest unsigned 64-bit integer, and the number after it no
    // longer fits. -9223372036854775809 is one below the smallest signed one. The repeated "a"
    // checks that the last value wins.
    for (const std::string text : { R"({"text":"Call mom tomorrow at 5pm"})", R"({})", R"([])", R"("x")", "-0", "1.0",
             "-12", "18446744073709551615", "18446744073709551616", "-9223372036854775809", "1.5E3", "0e1", "true",
             "null", R"({"a":1,"b":{"c":[1,2,{"d":null}],"e":[]},"a":2})", R"([[],[[]],{},[{}],"\u00e9\ud83d\ude00"])",
             R"( { "k\u0065y" : [ true , false , null ] , "" : "" } )", R"({"z":1,"a":2,"m":{"y":[3],"b":4}})" }) {
        const std::optional<std::string_view> value = JsonScan::check(text);
        ASSERT_TRUE(value.has_value()) << text;
        const Json document = JsonScan::document(*value);
        const Json expected = Json::parse(text);
        EXPECT_EQ(document, expected) << text;
        // Needed besides the comparison above, which treats the integer 1 and the float 1.0 as
        // equal. Their dumps differ.
        EXPECT_EQ(document.dump(), expected.dump()) << text;
    }
}

TEST(JsonScan, DeepNestingNeedsNoStack)
{
    // A scanner that called itself once per level would need 200,000 nested calls here and could
    // run out of stack.
    constexpr int depth = 200'000;
    EXPECT_TRUE(JsonScan::check(std::string(depth, '[') + std::string(depth, ']')).has_value());
    // One closing bracket too few, so the depth has to be counted exactly even at this size.
    EXPECT_FALSE(JsonScan::check(std::string(depth, '[') + std::string(depth - 1, ']')).has_value());
    std::string objects;
    for (int i = 0; i < depth; ++i)
        objects += R"({"a":)";
    objects += "1" + std::string(depth, '}');
    EXPECT_TRUE(JsonScan::check(objects).has_value());
    const Json document = JsonScan::document(objects);
    // Walks down by pointer in a loop, which copies no part of the document. After 200,000 steps
    // it must stand on the innermost 1.
    const Json* inner = &document;
    for (int i = 0; i < depth; ++i)
        inner = &inner->at("a");
    EXPECT_EQ(*inner, 1);
}
