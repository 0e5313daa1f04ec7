#include "HalvexCore/Mcp/MCPArguments.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace halvex;
using Json = nlohmann::json;

TEST(MCPArguments, TextCountsOnlyStrings)
{
    const Json arguments = Json::parse(R"({"a":"x","b":5,"c":null,"d":["x"],"e":""})");
    EXPECT_EQ(MCPArguments::text(arguments, "a"), "x");
    EXPECT_EQ(MCPArguments::text(arguments, "e"), "");
    for (const char* name : { "b", "c", "d", "missing" })
        EXPECT_EQ(MCPArguments::text(arguments, name), std::nullopt) << name;
    EXPECT_EQ(MCPArguments::text(Json::array(), "a"), std::nullopt);
}

TEST(MCPArguments, BooleanTakesBooleansAndTheNumbersZeroAndOne)
{
    const struct {
        const char* json;
        std::optional<bool> value;
    } cases[] = {
        { "true", true },
        { "false", false },
        { "1", true },
        { "0", false },
        { "1.0", true },
        { "-0", false },
        { "-0.0", false },
        { "2", std::nullopt },
        { "-1", std::nullopt },
        { "0.5", std::nullopt },
        { "\"true\"", std::nullopt },
        { "null", std::nullopt },
        { "18446744073709551615", std::nullopt },
    };
    for (const auto& c : cases) {
        const Json arguments = Json::parse(std::string(R"({"done":)") + c.json + "}");
        EXPECT_EQ(MCPArguments::boolean(arguments, "done"), c.value) << c.json;
    }
}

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
        { "\"3\"", std::nullopt },
        { "true", std::nullopt },
    };
    for (const auto& c : cases) {
        const Json arguments = Json::parse(std::string(R"({"days":)") + c.json + "}");
        EXPECT_EQ(MCPArguments::wholeNumber(arguments, "days"), c.value) << c.json;
    }
}

TEST(MCPArguments, NumberReadsEveryJsonNumberAsADouble)
{
    const Json arguments = Json::parse(R"({"a":25,"b":2.5,"c":18446744073709551615,"d":"25"})");
    EXPECT_EQ(MCPArguments::number(arguments, "a"), 25.0);
    EXPECT_EQ(MCPArguments::number(arguments, "b"), 2.5);
    EXPECT_EQ(MCPArguments::number(arguments, "c"), 18446744073709551615.0);
    EXPECT_EQ(MCPArguments::number(arguments, "d"), std::nullopt);
    // A literal beyond the double range never becomes an argument: the body is unreadable.
    EXPECT_TRUE(Json::parse(R"({"e":1e400})", nullptr, false).is_discarded());
}
