#pragma once

// Reading and writing the coding agents' configuration files, which belong to
// the user and to the agents: whatever of them we do not change must come back
// as it was. Both directions work without recursion, so no document can
// exhaust the stack.
//
// Numbers with a fraction or an exponent, and integers beyond 64 bits, are
// kept as the text they were written as (read() gives them as binary values
// holding that text, which write() writes back as it stands), so rewriting a
// file never rounds a number of the user's.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace halvex::AgentConfigJson {

// Arrays and objects nested deeper than this are refused.
inline constexpr std::size_t maxDepth = 512;

// A document nested deeper than maxDepth.
class TooDeep : public std::runtime_error {
public:
    TooDeep() : std::runtime_error("the configuration is nested more than 512 levels deep") { }
};

// A string that is not well-formed UTF-8.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The JSON value of `bytes`. Throws the JSON library's parse errors, and
// TooDeep.
nlohmann::json read(std::string_view bytes);

// The value pretty-printed with two spaces, keys in byte order, "/" as itself.
// Throws WriteError for a string that is not well-formed UTF-8.
std::string write(const nlohmann::json& value);

} // namespace halvex::AgentConfigJson
