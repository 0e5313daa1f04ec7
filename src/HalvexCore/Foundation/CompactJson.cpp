/*
 * Turns a JSON tree into text by appending to one caller-owned string, so nothing already in that
 * string is lost. Nested objects and arrays are walked with an explicit stack of open containers,
 * each entry remembering its next child. Scalars go straight to the output, and both keys and
 * string values pass through the same escaping routine, which copies unchanged stretches in one
 * piece.
 */
#include "HalvexCore/Foundation/CompactJson.h"

#include "HalvexCore/Foundation/Utf8.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace halvex::CompactJson {

namespace {

using Json = nlohmann::json;

template <typename Number>
void appendInteger(std::string& out, Number value)
{
    // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so the
    // conversion cannot run out of room and its error code is not checked.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// The shortest text that reads back as the same double; a whole number keeps
// a ".0" so that it still reads as a fraction.
void appendFloat(std::string& out, double value)
{
    // JSON has no notation for NaN or the infinities.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
    out += text;
    // 3.0 converts to "3" and becomes "3.0", while 0.5 and 1e+30 already read as fractions and
    // stay as they are.
    if (text.find_first_of(".eE") == std::string_view::npos)
        out += ".0";
}

void appendScalar(std::string& out, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        appendInteger(out, value.get<Json::number_integer_t>());
        break;
    case Json::value_t::number_unsigned:
        appendInteger(out, value.get<Json::number_unsigned_t>());
        break;
    case Json::value_t::number_float:
        appendFloat(out, value.get<Json::number_float_t>());
        break;
    case Json::value_t::string:
        appendString(out, value.get_ref<const Json::string_t&>());
        break;
    // The bytes 1 and 255 without a subtype give {"bytes":[1,255],"subtype":null}.
    case Json::value_t::binary: {
        // Written the way the JSON library itself writes it.
        const auto& binary = value.get_binary();
        out += "{\"bytes\":[";
        for (std::size_t i = 0; i < binary.size(); ++i) {
            if (i > 0)
                out += ',';
            appendInteger(out, static_cast<unsigned>(binary[i]));
        }
        out += "],\"subtype\":";
        if (binary.has_subtype())
            appendInteger(out, binary.subtype());
        else
            out += "null";
        out += '}';
        break;
    }
    default:
        out += "null";
        break;
    }
}

// One container still being written. It points into the caller's tree, which must stay alive and
// unchanged until the walk ends.
struct Frame {
    const Json* container;
    Json::const_iterator next;
    bool first;
};

} // namespace

void appendString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    // The bytes written as they are: printable ASCII but the quote and the backslash.
    static constexpr auto plain = [] {
        std::array<bool, 256> table{};
        for (int c = 0x20; c < 0x80; ++c)
            table[std::size_t(c)] = c != '"' && c != '\\';
        return table;
    }();
    out += '"';
    std::size_t runStart = 0;
    // Copies the pending run from runStart up to end; whoever replaces a byte must flush first and
    // then move runStart past it.
    auto flush = [&](std::size_t end) { out.append(text.substr(runStart, end - runStart)); };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (plain[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const Utf8::Sequence s = Utf8::sequenceAt(text.substr(i));
            // A well-formed sequence simply joins the pending run.
            if (s.length != 0) {
                i += s.length;
                continue;
            }
            flush(i);
            out += "\xEF\xBF\xBD";
            i += s.badLength;
            runStart = i;
            continue;
        }
        flush(i);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
            break;
        }
        ++i;
        runStart = i;
    }
    flush(text.size());
    out += '"';
}

void append(std::string& out, const Json& value)
{
    std::vector<Frame> stack;
    // Writes a scalar or an empty container at once; opens any other container.
    auto begin = [&](const Json& v) {
        if (v.is_object() || v.is_array()) {
            out += v.is_object() ? '{' : '[';
            // An empty container is closed at once and never pushed, so a new frame has at least
            // one child.
            if (v.empty())
                out += v.is_object() ? '}' : ']';
            else
                stack.push_back(Frame{ &v, v.cbegin(), true });
        } else {
            appendScalar(out, v);
        }
    };

    begin(value);
    // For {"a":[1,2]} the object's frame writes "a": and pushes the array's frame, which writes
    // 1,2 and ] before the object resumes and closes.
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.container->cend()) {
            out += frame.container->is_object() ? '}' : ']';
            stack.pop_back();
            continue;
        }
        if (!frame.first)
            out += ',';
        frame.first = false;
        if (frame.container->is_object()) {
            appendString(out, frame.next.key());
            out += ':';
        }
        const Json& child = *frame.next;
        // Must advance before begin, whose push may reallocate the stack; child refers into the
        // JSON tree and stays valid.
        ++frame.next;
        begin(child); // may grow the stack: `frame` is not used after this
    }
}

std::string write(const Json& value)
{
    std::string out;
    append(out, value);
    return out;
}

} // namespace halvex::CompactJson
