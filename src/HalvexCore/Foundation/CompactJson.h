#pragma once

// Writes JSON compactly (no whitespace) with the members of every object in
// ascending byte order of their keys. Text that is not well-formed UTF-8 is
// written with U+FFFD in place of each ill-formed part, so the output is always
// valid JSON. Deeply nested values are written without recursion.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace halvex::CompactJson {

std::string write(const nlohmann::json& value);
void append(std::string& out, const nlohmann::json& value);

// Appends `text` as a JSON string literal ('/' is not escaped).
void appendString(std::string& out, std::string_view text);

} // namespace halvex::CompactJson
