/*
 * Turns JSON text into a value tree and prints such a tree. Reading feeds the parser's events to a
 * Builder, which hangs every value into the innermost open container; writing loops over a stack
 * of Frames, one per container being printed. The two halves share a convention: a binary value
 * with subtype rawNumberSubtype holds the source text of a number, made by number_float() and
 * written unquoted by appendScalar().
 */
#include "HalvexCore/Agents/AgentConfigJson.h"

#include "HalvexCore/Foundation/CompactJson.h"
#include "HalvexCore/Foundation/Utf8.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <vector>

namespace halvex::AgentConfigJson {

namespace {

using Json = nlohmann::json;

// Marks a binary value as number text. A binary value with another subtype, or none, makes write()
// throw.
constexpr std::uint8_t rawNumberSubtype = 0x4E;

bool isRawNumber(const Json& value)
{
    return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == rawNumberSubtype;
}

// Builds the document from the parser's events, as the library's own builder
// does, but with a bound on nesting and with numbers kept as written.
class Builder {
public:
    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(Json::number_integer_t value) { return put(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
    // The parser also reports integers here that fit neither 64-bit type. The converted double is
    // ignored and the source text kept, so 1.50 comes back as 1.50 and not as 1.5.
    bool number_float(Json::number_float_t, const Json::string_t& text)
    {
        return put(Json::binary(Json::binary_t::container_type(text.begin(), text.end()), rawNumberSubtype));
    }
    bool string(Json::string_t& value) { return put(std::move(value)); }
    bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(Json::string_t& name)
    {
        // A new name gets a null member, a repeated one its existing member, so the last duplicate
        // wins: {"a":1,"a":2} reads as a = 2.
        m_member = &(*m_open.back())[name];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    // A template, so that the error is thrown with its concrete type and not sliced to a base
    // class.
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        throw error;
    }

    bool tooDeep() const { return m_tooDeep; }
    Json take() { return std::move(m_root); }

private:
    // Stores the value as the root, as the last array element or under the latest key, and returns
    // its address, which open() needs to fill a container in place.
    Json* place(Json value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json& parent = *m_open.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *m_member = std::move(value);
        return m_member;
    }
    bool put(Json value)
    {
        place(std::move(value));
        return true;
    }
    bool open(Json container)
    {
        // With 512 containers open the next one is refused; returning false makes the parser stop.
        if (m_open.size() >= maxDepth) {
            m_tooDeep = true;
            return false;
        }
        m_open.push_back(place(std::move(container)));
        return true;
    }
    bool close()
    {
        m_open.pop_back();
        return true;
    }

    Json m_root;
    // The open containers, outermost first. The pointers stay valid because only the innermost
    // array grows, and none of its elements is open at that moment.
    std::vector<Json*> m_open;
    // Set by key() and used by the value that follows. A nested object may overwrite it, since the
    // outer member is filled by then.
    Json* m_member = nullptr;
    bool m_tooDeep = false;
};

void newline(std::string& out, std::size_t depth)
{
    out += '\n';
    out.append(2 * depth, ' ');
}

void appendString(std::string& out, std::string_view text)
{
    if (!Utf8::isValid(text))
        throw WriteError("a text of the configuration is not well-formed UTF-8");
    CompactJson::appendString(out, text);
}

void appendScalar(std::string& out, const Json& value)
{
    // Enough for the longest results: 20 characters for a 64-bit integer, 24 for the shortest
    // exact form of a double.
    char digits[32];
    switch (value.type()) {
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value.get<Json::number_integer_t>()).ptr);
        return;
    case Json::value_t::number_unsigned:
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value.get<Json::number_unsigned_t>()).ptr);
        return;
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        // JSON has no notation for infinity or NaN.
        if (!std::isfinite(number)) {
            out += "null";
            return;
        }
        const std::string_view text(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
        out += text;
        // to_chars writes 3.0 as "3"; the added ".0" keeps it a floating-point number. "1e+20"
        // needs nothing.
        if (text.find_first_of(".eE") == std::string_view::npos)
            out += ".0";
        return;
    }
    case Json::value_t::string:
        appendString(out, value.get_ref<const std::string&>());
        return;
    case Json::value_t::binary:
        if (isRawNumber(value)) {
            const auto& text = value.get_binary();
            out.append(text.begin(), text.end());
            return;
        }
        throw WriteError("a configuration cannot hold binary data");
    default:
        out += "null";
        return;
    }
}

// A container being written and its next child. Both refer into the value given to write().
struct Frame {
    const Json* container;
    Json::const_iterator next;
};

} // namespace

Json read(std::string_view bytes)
{
    Builder builder;
    // Syntax errors are thrown by the parser; only the depth bound stops it quietly.
    if (!Json::sax_parse(bytes, &builder) || builder.tooDeep())
        throw TooDeep();
    return builder.take();
}

std::string write(const Json& value)
{
    std::string out;
    std::vector<Frame> stack;
    // Writes a scalar or an empty container at once; opens any other container.
    const auto begin = [&](const Json& v) {
        if (!v.is_object() && !v.is_array()) {
            appendScalar(out, v);
        } else if (v.empty()) {
            out += v.is_object() ? "{}" : "[]";
        } else {
            out += v.is_object() ? '{' : '[';
            stack.push_back(Frame{ &v, v.cbegin() });
        }
    };

    // A scalar or empty root leaves the stack empty, so the loop does not run.
    begin(value);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const bool first = frame.next == frame.container->cbegin();
        if (frame.next == frame.container->cend()) {
            // Read before the pop, which destroys the frame. Popping first also indents the
            // closing bracket like the line that opened it.
            const bool isObject = frame.container->is_object();
            stack.pop_back();
            newline(out, stack.size());
            out += isObject ? '}' : ']';
            continue;
        }
        if (!first)
            out += ',';
        newline(out, stack.size());
        if (frame.container->is_object()) {
            appendString(out, frame.next.key());
            out += ": ";
        }
        const Json& child = *frame.next;
        // Advanced before the child is begun, so that the parent goes on with the next sibling
        // once the child is done.
        ++frame.next;
        begin(child); // may grow the stack: `frame` is not used after this
    }
    return out;
}

} // namespace halvex::AgentConfigJson
