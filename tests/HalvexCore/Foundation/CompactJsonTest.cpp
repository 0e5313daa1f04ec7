/*
 * Pins down the exact bytes the compact writer produces for a JSON value: key order, number forms,
 * string escapes, repair of broken UTF-8 and very deep nesting. Each test builds a value with the
 * JSON library and compares the written text in full, or its length and start where the text is
 * huge.
 */
#include "HalvexCore/Foundation/CompactJson.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace halvex;
using Json = nlohmann::json;

TEST(CompactJson, SortsKeysAndLeavesNoWhitespace)
{
    // Keys come out in byte order: B (0x42) before a (0x61), a before aa, and é last because its
    // UTF-8 starts with 0xC3. The escaped key is written as plain UTF-8.
    const Json value
        = Json::parse(R"({ "b": [1, 2, {"z": null, "a": true}], "a": {}, "B": [], "\u00e9": 1, "aa": "x" })");
    EXPECT_EQ(CompactJson::write(value), R"({"B":[],"a":{},"aa":"x","b":[1,2,{"a":true,"z":null}],"é":1})");
}

TEST(CompactJson, Numbers)
{
    // A whole floating-point number keeps its ".0", so it still reads back as a float. Infinity
    // has no JSON form and becomes null.
    const std::pair<Json, const char*> cases[] = {
        { Json(0), "0" },
        { Json(-7), "-7" },
        { Json(18446744073709551615ULL), "18446744073709551615" },
        { Json(-9223372036854775807LL - 1), "-9223372036854775808" },
        { Json(1.0), "1.0" },
        { Json(1.5), "1.5" },
        { Json(0.1), "0.1" },
        { Json(-2.5e-300), "-2.5e-300" },
        { Json(1e300), "1e+300" },
        { Json(std::numeric_limits<double>::infinity()), "null" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(CompactJson::write(value), text);
}

TEST(CompactJson, StringEscapes)
{
    // The explicit length 4 keeps the leading NUL byte, which would otherwise end the string.
    const std::pair<std::string, const char*> cases[] = {
        { "plain", R"("plain")" },
        { "a/b", R"("a/b")" },
        { "q\"b\\", R"("q\"b\\")" },
        { "\b\f\n\r\t", R"("\b\f\n\r\t")" },
        { std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\"" },
        { "\xE2\x80\x94 \xF0\x9F\x98\x80", "\"\xE2\x80\x94 \xF0\x9F\x98\x80\"" },
    };
    for (const auto& [text, json] : cases)
        EXPECT_EQ(CompactJson::write(Json(text)), json);
}

TEST(CompactJson, InvalidUtf8IsReplacedPerMaximalSubpart)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // The literal is split after \xFF because a following b would be read as another hex digit.
    const std::pair<std::string, std::string> cases[] = {
        { "a\xFF"
          "b",
            "a" + fffd + "b" },
        { "\xC0\xAF", fffd + fffd }, // overlong: each byte on its own
        { "\xED\xA0\x80", fffd + fffd + fffd }, // surrogate
        { "\xF0\x9F\x98", fffd }, // cut short: one replacement for the started sequence
        { "\xF0\x9F\x98x", fffd + "x" }, { "\xE2\x82", fffd }, { "\x80\x80", fffd + fffd },
        { "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd }, // above U+10FFFF
    };
    for (const auto& [text, expected] : cases) {
        const std::string out = CompactJson::write(Json(text));
        EXPECT_EQ(out, '"' + expected + '"');
        EXPECT_TRUE(Json::accept(out));
    }
}

TEST(CompactJson, DeepNestingIsWrittenWithoutRecursion)
{
    constexpr int depth = 200'000;
    Json value = Json::array();
    for (int i = 0; i < depth; ++i) {
        Json outer = Json::array();
        // Moving keeps each wrap cheap; copying would duplicate the whole nest every time.
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    const std::string out = CompactJson::write(value);
    // The innermost empty array plus 200,000 wrappers make 200,001 pairs of brackets, or 400,002
    // characters.
    EXPECT_EQ(out.size(), 2u * (depth + 1));
    EXPECT_EQ(out.substr(0, 3), "[[[");
}
