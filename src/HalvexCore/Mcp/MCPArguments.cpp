#include "HalvexCore/Mcp/MCPArguments.h"

#include "HalvexCore/Mcp/MCPServerCore.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace halvex::MCPArguments {

namespace {

// The member, none when it is absent or null.
const nlohmann::json* member(const nlohmann::json& arguments, std::string_view name)
{
    if (!arguments.is_object())
        return nullptr;
    const auto it = arguments.find(name);
    return it == arguments.end() || it->is_null() ? nullptr : &*it;
}

[[noreturn]] void wrongType(std::string_view name, std::string_view expected)
{
    throw MCPToolError(std::string(name) + " must be " + std::string(expected));
}

// 2^63 as a double: the first value past the signed 64-bit range.
constexpr double twoToThe63 = 9223372036854775808.0;

} // namespace

std::optional<std::string> text(const nlohmann::json& arguments, std::string_view name)
{
    const nlohmann::json* value = member(arguments, name);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongType(name, "a string");
    return value->get<std::string>();
}

std::optional<bool> boolean(const nlohmann::json& arguments, std::string_view name)
{
    const nlohmann::json* value = member(arguments, name);
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n <= 1)
            return n == 1;
    } else if (value->is_number_integer()) {
        const auto n = value->get<std::int64_t>();
        if (n == 0 || n == 1)
            return n == 1;
    } else if (value->is_number_float()) {
        const double n = value->get<double>();
        if (n == 0.0 || n == 1.0)
            return n == 1.0;
    }
    wrongType(name, "true or false");
}

std::optional<double> number(const nlohmann::json& arguments, std::string_view name)
{
    const nlohmann::json* value = member(arguments, name);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        wrongType(name, "a number");
    return value->get<double>();
}

std::optional<std::int64_t> wholePartWithin(double value, std::int64_t low, std::int64_t high)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    // Both bounds are small enough to be exact as doubles, so the comparison
    // decides before any conversion happens.
    if (!(whole >= static_cast<double>(low) && whole <= static_cast<double>(high)))
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::optional<std::int64_t> wholeNumber(const nlohmann::json& arguments, std::string_view name)
{
    const nlohmann::json* value = member(arguments, name);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        wrongType(name, "a number");
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    const double n = value->get<double>();
    if (!std::isfinite(n) || std::trunc(n) != n || n < -twoToThe63 || n >= twoToThe63)
        return std::nullopt;
    return static_cast<std::int64_t>(n);
}

} // namespace halvex::MCPArguments
