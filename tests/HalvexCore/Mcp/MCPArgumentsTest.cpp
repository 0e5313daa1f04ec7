/*
 * Checks how MCPArguments reads named tool arguments out of parsed JSON: a usable value comes
 * back, null gives no value, and an unsuitable type raises MCPToolError. The local helper turns
 * that exception into text, so one expected outcome can be either a value or a message.
 */
#include "HalvexCore/Mcp/MCPArguments.h"

#include "HalvexCore/Mcp/MCPServerCore.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <variant>

using namespace halvex;
using Json = nlohmann::json;

namespace {

// The value read, or the failure's text.
template <typename Read>
auto outcome(Read read) -> std::variant<decltype(read()), std::string>
{
    // Only MCPToolError becomes text; another exception leaves the helper and fails the test.
    try {
        return read();
    } catch (const MCPToolError& error) {
        return error.message();
    }
}

} // namespace

TEST(MCPArguments, TextTakesStringsAndRefusesOtherTypes)
{
    const Json arguments = Json::parse(R"({"a":"x","b":5,"c":null,"d":["x"],"e":"","f":false})");
    using Text = std::variant<std::optional<std::string>, std::string>;
    EXPECT_EQ(outcome([&] { return MCPArguments::text(arguments, "a"); }), Text(std::optional<std::string>("x")));
    EXPECT_EQ(outcome([&] { return MCPArguments::text(arguments, "e"); }), Text(std::optional<std::string>("")));
    for (const char* name : { "c", "missing" })
        EXPECT_EQ(MCPArguments::text(arguments, name), std::nullopt) << name;
    for (const char* name : { "b", "d", "f" })
        EXPECT_EQ(
            outcome([&] { return MCPArguments::text(arguments, name); }), Text(std::string(name) + " must be a string"))
            << name;
    // Arguments that are no object count as having no fields, not as an error.
    EXPECT_EQ(MCPArguments::text(Json::array(), "a"), std::nullopt);
}

// Numbers are compared by value, so 1.0 and -0.0 pass as 1 and 0, while the string "true" is
// refused and not interpreted.
TEST(MCPArguments, BooleanTakesBooleansAndTheNumbersZeroAndOne)
{
    using Truth = std::variant<std::optional<bool>, std::string>;
    const Truth refused = std::string("done must be true or false");
    const struct {
        const char* json;
        Truth value;
    } cases[] = {
        { "true", std::optional<bool>(true) },
        { "false", std::optional<bool>(false) },
        { "1", std::optional<bool>(true) },
        { "0", std::optional<bool>(false) },
        { "1.0", std::optional<bool>(true) },
        { "-0", std::optional<bool>(false) },
        { "-0.0", std::optional<bool>(false) },
        { "null", std::optional<bool>() },
        { "2", refused },
        { "-1", refused },
        { "0.5", refused },
        { "\"true\"", refused },
        { "\"false\"", refused },
        { "{}", refused },
        { "18446744073709551615", refused },
    };
    for (const auto& c : cases) {
        const Json arguments = Json::parse(std::string(R"({"done":)") + c.json + "}");
        EXPECT_EQ(outcome([&] { return MCPArguments::boolean(arguments, "done"); }), c.value) << c.json;
    }
}

// The fraction is cut off before the bounds are judged, so 480.9 gives 480, while 0.5 becomes 0
// and falls below 1. NaN, the infinities and 1e300 have to be sorted out while still doubles,
// since converting a double that the integer type cannot hold is undefined behaviour in C++.
TEST(MCPArguments, WholePartIsRangeCheckedBeforeConversion)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        std::optional<std::int64_t> whole;
    } cases[] = {
        { 25, 25 },
        { 1.9, 1 },
        { 480, 480 },
        { 480.9, 480 },
        { 481, std::nullopt },
        { 0.5, std::nullopt },
        { 0, std::nullopt },
        { -0.0, std::nullopt },
        { -1, std::nullopt },
        { 1e300, std::nullopt },
        { -1e300, std::nullopt },
        { 9.3e18, std::nullopt },
        { nan, std::nullopt },
        { inf, std::nullopt },
        { -inf, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MCPArguments::wholePartWithin(c.value, 1, 480), c.whole) << c.value;
}

// 9223372036854775807 has to be read as an integer: as a double it rounds up to 2^63, which no
// longer fits. 9223372036854775808 is that very value and gives nothing.
TEST(MCPArguments, WholeNumberRefusesFractionsAndValuesBeyondSixtyFourBits)
{
    const struct {
        const char* json;
        std::optional<std::int64_t> value;
    } cases[] = {
        { "3", 3 },
        { "-3", -3 },
        { "3.0", 3 },
        { "-0", 0 },
        { "-0.0", 0 },
        { "2.5", std::nullopt },
        { "1e300", std::nullopt },
        { "-1e300", std::nullopt },
        { "9223372036854775807", INT64_MAX },
        { "9223372036854775808", std::nullopt },
        { "18446744073709551615", std::nullopt },
        { "-9223372036854775808", INT64_MIN },
        { "9.3e18", std::nullopt },
        { "-9.3e18", std::nullopt },
        { "null", std::nullopt },
    };
    for (const auto& c : cases) {
        const Json arguments = Json::parse(std::string(R"({"days":)") + c.json + "}");
        EXPECT_EQ(MCPArguments::wholeNumber(arguments, "days"), c.value) << c.json;
    }
    // A number that does not fit gives an empty value, but a value of another type throws, so
    // callers have two kinds of failure to handle.
    for (const char* json : { "\"3\"", "true", "[3]" }) {
        const Json arguments = Json::parse(std::string(R"({"days":)") + json + "}");
        EXPECT_THROW(MCPArguments::wholeNumber(arguments, "days"), MCPToolError) << json;
    }
}

TEST(MCPArguments, NumberReadsEveryJsonNumberAsADouble)
{
    const Json arguments = Json::parse(R"({"a":25,"b":2.5,"c":18446744073709551615,"d":"25"})");
    EXPECT_EQ(MCPArguments::number(arguments, "a"), 25.0);
    EXPECT_EQ(MCPArguments::number(arguments, "b"), 2.5);
    // Both sides round to the same double, 2^64, so the loss of precision does not break the
    // comparison.
    EXPECT_EQ(MCPArguments::number(arguments, "c"), 18446744073709551615.0);
    EXPECT_THROW(MCPArguments::number(arguments, "d"), MCPToolError);
    // A literal beyond the double range never becomes an argument: the body is unreadable.
    EXPECT_TRUE(Json::parse(R"({"e":1e400})", nullptr, false).is_discarded());
}
