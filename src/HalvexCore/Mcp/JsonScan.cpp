/*
 * Checks JSON text without building a tree, then picks values out of the checked text as views
 * into the caller's buffer. check() comes first: the functions after it expect a value that it
 * accepted, or a part of one, with no white space in front. They rely on that to scan without
 * testing for the end wherever a closing quote or bracket must still come. text() and document()
 * are the ones that copy, into a decoded string and a JSON library tree. The views are good only
 * as long as the buffer they point into.
 */
#include "HalvexCore/Mcp/JsonScan.h"

#include "HalvexCore/Foundation/HexDigit.h"
#include "HalvexCore/Foundation/Utf8.h"

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

namespace halvex::JsonScan {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Tables of bytes the loops below move past one by one.
struct ByteTable {
    std::array<bool, 256> contains{};

    // char may be signed, so without the cast a byte from 0x80 up could become a negative index.
    bool operator[](char c) const { return contains[static_cast<unsigned char>(c)]; }
};

// Bytes a string holds as they are: printable ASCII but the quote and the backslash.
constexpr ByteTable plainAscii = [] {
    ByteTable table;
    // Control characters and bytes from 0x80 up stay false, so string() stops at them for a closer
    // look.
    for (int c = 0x20; c < 0x80; ++c)
        table.contains[std::size_t(c)] = c != '"' && c != '\\';
    return table;
}();

// Within a checked string, all but the quote and the backslash.
constexpr ByteTable checkedStringBytes = [] {
    ByteTable table;
    // Bytes from 0x80 up count here, because the check has already validated them and no byte of a
    // multi-byte sequence can equal a quote or a backslash.
    for (int c = 0; c < 256; ++c)
        table.contains[std::size_t(c)] = c != '"' && c != '\\';
    return table;
}();

// Within a checked container, all but strings and brackets.
constexpr ByteTable unstructured = [] {
    ByteTable table;
    for (int c = 0; c < 256; ++c)
        table.contains[std::size_t(c)] = c != '"' && c != '{' && c != '[' && c != '}' && c != ']';
    return table;
}();

// The four hexadecimal digits at `at`, or -1.
int hex4(std::string_view text, std::size_t at)
{
    // Callers may pass a position beyond the end of a cut-off text; this answers -1 for it before
    // any character is read.
    if (at + 4 > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0)
            return -1;
        // The digits 00e9 give 0, 0, 14 and then 233.
        value = value * 16 + digit;
    }
    return value;
}

bool isHighSurrogate(int unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(int unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Walks the text once with m_pos as the only cursor. The parsing methods move it past what they
// accept; after a refusal it is not restored, since a false answer ends the whole check.
class Checker {
public:
    explicit Checker(std::string_view text) : m_text(text) { }

    std::optional<std::string_view> run()
    {
        // A byte order mark is skipped only when complete. EF cannot start a JSON value, so a
        // partial mark is refused at once.
        if (!m_text.empty() && m_text.front() == '\xEF') {
            if (!m_text.starts_with("\xEF\xBB\xBF"))
                return std::nullopt;
            m_pos = 3;
        }
        skipSpace();
        const std::size_t start = m_pos;
        if (!value())
            return std::nullopt;
        const std::size_t end = m_pos;
        skipSpace();
        // The JSON library reads a NUL byte as the end of the text.
        if (m_pos != m_text.size() && m_text[m_pos] != '\0')
            return std::nullopt;
        // The byte order mark, the outer white space and anything from a NUL on are left out, so
        // the first character of the result tells its kind.
        return m_text.substr(start, end - start);
    }

private:
    // The end of the text reads as NUL, which matches nothing in the grammar, so callers need no
    // separate test for the end.
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }

    void skipSpace()
    {
        while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
            ++m_pos;
    }

    bool consume(char c)
    {
        if (m_pos >= m_text.size() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    // One value, nested ones included, with an explicit stack of the open
    // containers ('{' or '[') instead of recursion.
    bool value()
    {
        // One byte per open container, so deep nesting uses this string's memory and not the call
        // stack. For {"a":[1,2]} it holds { and then {[, the closing bracket takes it back to {,
        // and the brace empties it.
        std::string open;
        for (;;) {
            // A value starts here.
            skipSpace();
            const char first = peek();
            if (first == '{' || first == '[') {
                ++m_pos;
                skipSpace();
                // An empty container is accepted only here, right after its opening. After a comma
                // a value or key must follow, so [1,] fails when the bracket is taken for a
                // scalar.
                if (consume(first == '{' ? '}' : ']')) {
                    // empty: a whole value
                } else {
                    open.push_back(first);
                    // The first key is read here and later ones after their comma, so the outer
                    // loop starts at a value in objects and arrays alike.
                    if (first == '{' && !key())
                        return false;
                    continue;
                }
            } else if (!scalar(first)) {
                return false;
            }
            // After a value: close what it ends, up to the next value.
            for (;;) {
                skipSpace();
                // The outermost value is complete; run() judges what follows it.
                if (open.empty())
                    return true;
                const char container = open.back();
                if (consume(',')) {
                    if (container == '{' && !key())
                        return false;
                    break;
                }
                // The closing character must match the innermost open container, so [1} is
                // refused.
                if (!consume(container == '{' ? '}' : ']'))
                    return false;
                open.pop_back();
            }
        }
    }

    // A member's key and its colon.
    bool key()
    {
        skipSpace();
        // string() steps over its first character without looking at it, so the quote has to be
        // confirmed here.
        if (peek() != '"' || !string())
            return false;
        skipSpace();
        return consume(':');
    }

    bool scalar(char first)
    {
        switch (first) {
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            // Anything else must be a number; number() refuses a stray character or the NUL that
            // peek() gives at the end.
            return number();
        }
    }

    bool word(std::string_view literal)
    {
        // substr() stops at the end of the text, so a cut-off literal compares unequal. Letters
        // after the word are left for the caller, which finds no comma, bracket or end there and
        // refuses truex.
        if (m_text.substr(m_pos, literal.size()) != literal)
            return false;
        m_pos += literal.size();
        return true;
    }

    // At the opening quote.
    bool string()
    {
        ++m_pos;
        while (m_pos < m_text.size()) {
            while (m_pos < m_text.size() && plainAscii[m_text[m_pos]])
                ++m_pos;
            if (m_pos == m_text.size())
                break;
            const auto c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                ++m_pos;
                return true;
            }
            // JSON allows control characters in a string only as escapes.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!escape())
                    return false;
            } else {
                // Only bytes from 0x80 up get here. The whole sequence is validated and passed in
                // one step, so the loop resumes on a character boundary.
                const Utf8::Sequence sequence = Utf8::sequenceAt(m_text.substr(m_pos));
                if (sequence.length == 0)
                    return false;
                m_pos += sequence.length;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    // At a backslash: a known escape, and a \u escape of a high surrogate
    // followed by one of a low surrogate.
    bool escape()
    {
        const char kind = m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : '\0';
        if (kind != 'u') {
            // When the text ends at the backslash this passes the end, but the answer is then
            // false and the position is not used again.
            m_pos += 2;
            return kind == '"' || kind == '\\' || kind == '/' || kind == 'b' || kind == 'f' || kind == 'n'
                || kind == 'r' || kind == 't';
        }
        const int unit = hex4(m_text, m_pos + 2);
        // Four valid digits mean that all six characters were present, so the position stays
        // within the text for the substr() below. With fewer the next line refuses before it is
        // used.
        m_pos += 6;
        if (unit < 0 || isLowSurrogate(unit))
            return false;
        if (!isHighSurrogate(unit))
            return true;
        // hex4() gives -1 for missing or bad digits, which is not a low surrogate either, so a
        // broken second half is refused by the same test.
        if (m_text.substr(m_pos, 2) != "\\u" || !isLowSurrogate(hex4(m_text, m_pos + 2)))
            return false;
        m_pos += 6;
        return true;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, finite as a double.
    bool number()
    {
        const std::size_t start = m_pos;
        consume('-');
        // In 01 only the 0 is taken; the caller then meets the 1 where a comma, a bracket or the
        // end should be, and refuses it.
        if (consume('0')) {
            // a leading zero stands alone
        } else if (isDigit(peek())) {
            while (isDigit(peek()))
                ++m_pos;
        } else {
            return false;
        }
        if (consume('.')) {
            if (!isDigit(peek()))
                return false;
            while (isDigit(peek()))
                ++m_pos;
        }
        bool exponent = false;
        if (peek() == 'e' || peek() == 'E') {
            exponent = true;
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            if (!isDigit(peek()))
                return false;
            while (isDigit(peek()))
                ++m_pos;
        }
        // Without an exponent, fewer than 300 characters stay far below the
        // largest double. Any other number is judged by the JSON library
        // itself, which refuses one that overflows.
        if (!exponent && m_pos - start < 300)
            return true;
        // The slice already has the right form, so what is left to decide is its size: 1e5 passes
        // and 1e999 does not.
        return nlohmann::json::accept(m_text.substr(start, m_pos - start));
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Moves past a string of a checked text, from its opening quote.
std::size_t skipString(std::string_view text, std::size_t pos)
{
    ++pos;
    for (;;) {
        // The closing quote of a checked string stops this loop, so it needs no test for the end.
        while (checkedStringBytes[text[pos]])
            ++pos;
        if (text[pos] == '"')
            return pos + 1;
        pos += 2; // an escaped character
    }
}

// Moves past a value of a checked text, from its first character.
std::size_t skipValue(std::string_view text, std::size_t pos)
{
    const char first = text[pos];
    if (first == '"')
        return skipString(text, pos);
    if (first != '{' && first != '[') {
        // Unlike a string or a container, a number or word has no closing character and may run to
        // the end of the text, so this loop tests for it.
        while (pos < text.size()) {
            const char c = text[pos];
            if (c == ',' || c == '}' || c == ']' || isSpace(c))
                break;
            ++pos;
        }
        return pos;
    }
    // One counter serves both kinds of bracket, since the check has already matched them. For
    // {"a":[1]} it goes 1, 2, 1, 0.
    std::size_t depth = 0;
    for (;;) {
        while (unstructured[text[pos]])
            ++pos;
        const char c = text[pos];
        if (c == '"') {
            // Strings are passed whole, so brackets inside them do not change the depth.
            pos = skipString(text, pos);
            continue;
        }
        ++pos;
        if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return pos;
    }
}

std::size_t skipSpace(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    return pos;
}

} // namespace

std::optional<std::string_view> check(std::string_view text)
{
    return Checker(text).run();
}

// The first character decides, so the value must not be empty. Digits and the minus sign fall to
// the default.
Kind kind(std::string_view value)
{
    switch (value.front()) {
    case '{':
        return Kind::object;
    case '[':
        return Kind::array;
    case '"':
        return Kind::string;
    case 't':
    case 'f':
        return Kind::boolean;
    case 'n':
        return Kind::null;
    default:
        return Kind::number;
    }
}

// Looks through the object's own members once and stores the value of names[i] in found[i]; nested
// objects are skipped as whole values. A name that does not occur stays empty, and for a repeated
// key the last value wins: {"a":1,"a":2} gives 2.
void findMembers(
    std::string_view object, std::span<const std::string_view> names, std::span<std::optional<std::string_view>> found)
{
    // Results of an earlier call must not pass for members of this object.
    for (std::optional<std::string_view>& member : found)
        member.reset();
    std::size_t pos = skipSpace(object, 1);
    // In an empty object the closing brace stands here and the loop does not start.
    while (object[pos] == '"') {
        const std::size_t keyEnd = skipString(object, pos);
        const std::string_view key = object.substr(pos, keyEnd - pos);
        pos = skipSpace(object, keyEnd) + 1; // the colon
        pos = skipSpace(object, pos);
        const std::size_t valueEnd = skipValue(object, pos);
        const std::string_view value = object.substr(pos, valueEnd - pos);
        const bool plain = key.find('\\') == std::string_view::npos;
        const std::string decoded = plain ? std::string() : text(key);
        const std::string_view name = plain ? key.substr(1, key.size() - 2) : std::string_view(decoded);
        // The search goes on after a match, so a name listed twice gets its value in both places.
        for (std::size_t i = 0; i < names.size() && i < found.size(); ++i) {
            if (names[i] == name)
                found[i] = value;
        }
        pos = skipSpace(object, valueEnd);
        if (object[pos] != ',')
            return;
        pos = skipSpace(object, pos + 1);
    }
}

// Splits off only the outermost elements, in order, each as its raw text: [1, [2,3]] gives 1 and
// [2,3]. An empty array gives an empty vector.
std::vector<std::string_view> elements(std::string_view array)
{
    std::vector<std::string_view> out;
    std::size_t pos = skipSpace(array, 1);
    while (array[pos] != ']') {
        const std::size_t end = skipValue(array, pos);
        out.push_back(array.substr(pos, end - pos));
        pos = skipSpace(array, end);
        if (array[pos] != ',')
            break;
        pos = skipSpace(array, pos + 1);
    }
    return out;
}

// Takes the string with its quotes and returns its content in UTF-8 with the escapes resolved.
std::string text(std::string_view string)
{
    const std::string_view inner = string.substr(1, string.size() - 2);
    std::string out;
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size();) {
        const std::size_t backslash = inner.find('\\', i);
        if (backslash == std::string_view::npos) {
            out.append(inner.substr(i));
            break;
        }
        // The stretch before the escape is copied in one piece.
        out.append(inner.substr(i, backslash - i));
        const char kind = inner[backslash + 1];
        i = backslash + 2;
        switch (kind) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            char32_t unit = static_cast<char32_t>(hex4(inner, i));
            i += 4;
            if (isHighSurrogate(static_cast<int>(unit))) {
                // i stands at the backslash of the second escape, so its digits start two further
                // on. The check has made sure that a low surrogate is there.
                const auto low = static_cast<char32_t>(hex4(inner, i + 2));
                // D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is U+1F600.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
            Utf8::append(out, unit);
            break;
        }
        default: // '"', '\\' and '/' stand for themselves
            out += kind;
            break;
        }
    }
    return out;
}

// Builds the tree in one pass without recursion. slot points at the place the next value is
// written to, and nextSlot() makes that place in the innermost open container before the value is
// read.
nlohmann::json document(std::string_view value)
{
    using Json = nlohmann::json;
    Json root;
    // The containers still open, each with where its next member goes.
    std::vector<Json*> open;
    // Only the innermost container grows. That can move its finished elements, but no pointer to
    // those is kept, so the pointers in open stay good.
    Json* slot = &root;
    std::size_t pos = 0;
    // Makes room for the next element of the innermost container, from its key on.
    const auto nextSlot = [&] {
        Json& container = *open.back();
        if (container.is_array()) {
            container.push_back(nullptr);
            return &container.back();
        }
        pos = skipSpace(value, pos);
        const std::size_t keyEnd = skipString(value, pos);
        // A repeated key gives back the existing member, which the new value then overwrites, so
        // the last one wins as in findMembers().
        Json* member = &container[text(value.substr(pos, keyEnd - pos))];
        pos = skipSpace(value, keyEnd) + 1; // the colon
        return member;
    };
    for (;;) {
        // A value starts here.
        pos = skipSpace(value, pos);
        const char first = value[pos];
        if (first == '{' || first == '[') {
            *slot = first == '{' ? Json::object() : Json::array();
            pos = skipSpace(value, pos + 1);
            // An empty container is already a whole value and is not opened, because nextSlot()
            // would look for an element or a key that is not there.
            if (value[pos] == '}' || value[pos] == ']') {
                ++pos;
            } else {
                open.push_back(slot);
                slot = nextSlot();
                continue;
            }
        } else {
            const std::size_t end = skipValue(value, pos);
            const std::string_view scalar = value.substr(pos, end - pos);
            switch (kind(scalar)) {
            case Kind::string:
                *slot = text(scalar);
                break;
            case Kind::boolean:
                *slot = scalar == "true";
                break;
            case Kind::null:
                *slot = nullptr;
                break;
            // The library chooses between an integer and a floating-point number.
            default:
                *slot = Json::parse(scalar);
                break;
            }
            pos = end;
        }
        // After a value: close what it ends, up to the next value.
        for (;;) {
            // This comes before the next character is read, because the outermost value may end
            // exactly where the text does.
            if (open.empty())
                return root;
            pos = skipSpace(value, pos);
            if (value[pos] == ',') {
                ++pos;
                slot = nextSlot();
                break;
            }
            // In checked text, what follows a value inside a container is a comma or the matching
            // close, so the character needs no test.
            ++pos; // the closing bracket or brace
            open.pop_back();
        }
    }
}

} // namespace halvex::JsonScan
