#pragma once

// Reading the arguments object of a tools/call. An absent member, or one that
// is null, is missing. A member of another JSON type than its own is an error
// (an MCPToolError naming it), never taken for missing: "done": "false" must
// not complete a task. Numbers are judged as doubles before anything becomes
// an integer, so no value (1e300, -0, a 64-bit integer beyond every limit) can overflow.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvex::MCPArguments {

// The member's text when it is a JSON string; "<name> must be a string" otherwise.
std::optional<std::string> text(const nlohmann::json& arguments, std::string_view name);

// The member's truth value when it is a JSON Boolean, or a number equal to 0
// or 1; "<name> must be true or false" otherwise.
std::optional<bool> boolean(const nlohmann::json& arguments, std::string_view name);

// The member's value as a double when it is a JSON number; "<name> must be a number" otherwise.
std::optional<double> number(const nlohmann::json& arguments, std::string_view name);

// The whole part (cut toward zero) of a number when it lies within [low, high];
// none for anything else, NaN and infinities included.
std::optional<std::int64_t> wholePartWithin(double value, std::int64_t low, std::int64_t high);

// The member when it is a number without fraction within the signed 64-bit
// range; none for other numbers, "<name> must be a number" for other types.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& arguments, std::string_view name);

} // namespace halvex::MCPArguments
