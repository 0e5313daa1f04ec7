#include "HalvexCore/Model/DocumentCoding.h"

#include "HalvexCore/Foundation/HexDigit.h"
#include "HalvexCore/Foundation/Parts.h"
#include "HalvexCore/Foundation/Utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <locale.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace halvex {

namespace {

// The reader walks the text once, in place: the document's own shape (an
// object of four collections of records) is read by the functions below, each
// one level deep, and whatever lies under keys it does not know is checked and
// skipped with an explicit stack, so no input makes it recurse. It accepts
// exactly the texts the JSON library's strict parser accepts (a leading UTF-8
// byte order mark; space, tab, line feed and carriage return between tokens;
// well-formed UTF-8 and escapes that pair their surrogates in strings; numbers
// that do not overflow a double; a NUL byte after the value ends the text).

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr std::uint64_t byteOnes = 0x0101010101010101u;
constexpr std::uint64_t byteHighs = 0x8080808080808080u;
static_assert(std::endian::native == std::endian::little, "the first byte is the lowest of a word");

// The high bit of each byte of the word that is zero; a borrow can mark bytes
// above a zero byte as well, never one below it.
constexpr std::uint64_t zeroBytes(std::uint64_t word)
{
    return (word - byteOnes) & ~word & byteHighs;
}

// Bytes a string holds as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> plainAscii = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c)
        table[std::size_t(c)] = c != '"' && c != '\\';
    return table;
}();

bool isPlain(char c)
{
    return plainAscii[static_cast<unsigned char>(c)];
}

// The double a number's text stands for, as the JSON library reads it: a
// whole number that fits 64 bits through the integer (so "-0" is 0, not -0),
// anything else correctly rounded, whatever the process's locale.
double numberValue(std::string_view text)
{
    if (text.find_first_of(".eE") == std::string_view::npos) {
        if (text.front() == '-') {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error == std::errc() && end == text.data() + text.size())
                return static_cast<double>(value);
        } else {
            std::uint64_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error == std::errc() && end == text.data() + text.size())
                return static_cast<double>(value);
        }
    }
    static const locale_t plain = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    std::array<char, 64> small;
    std::string large;
    const char* terminated = nullptr;
    if (text.size() < small.size()) {
        text.copy(small.data(), text.size());
        small[text.size()] = '\0';
        terminated = small.data();
    } else {
        large.assign(text);
        terminated = large.c_str();
    }
    return strtod_l(terminated, nullptr, plain);
}

// The value of a number's text when it is a whole number that fits 64 bits,
// worked out on the decimal digits themselves: "1500.0", "1.5e3" and
// "15000e-1" are 1500, while "1500.0000000000000001" (whose nearest double is
// 1500) and "9223372036854775808.0" are not integers of 64 bits.
std::optional<std::int64_t> exactInteger(std::string_view text)
{
    if (text.find_first_of(".eE") == std::string_view::npos) {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }
    const bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // The digits without the point, and the power of ten they are scaled by.
    std::string digits;
    std::int64_t scale = 0;
    std::size_t i = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        digits += text[i];
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            digits += text[i];
            --scale;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool down = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            down = text[i++] == '-';
        std::int64_t exponent = 0;
        for (; i < text.size() && isDigit(text[i]); ++i)
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000); // beyond any digit count
        scale += down ? -exponent : exponent;
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty())
        return 0; // zero, however written
    // Digits below the units must all be zero.
    while (scale < 0 && digits.back() == '0') {
        digits.pop_back();
        ++scale;
    }
    if (scale < 0 || static_cast<std::int64_t>(digits.size()) + scale > 19)
        return std::nullopt;
    digits.append(static_cast<std::size_t>(scale), '0');
    const std::string_view largest = negative ? "9223372036854775808" : "9223372036854775807";
    if (digits.size() == largest.size() && digits > largest)
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char c : digits)
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// The value of each byte as a hexadecimal digit in either case, or -1.
constexpr std::array<std::int8_t, 256> hexValues = [] {
    std::array<std::int8_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[std::size_t(c)] = static_cast<std::int8_t>(hexDigitValue(static_cast<char>(c)));
    return table;
}();

// 8-4-4-4-12 hexadecimal digits in either case; nothing else (no braces).
std::optional<QUuid> parseUuid(std::string_view s)
{
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return std::nullopt;
    std::uint8_t bytes[16];
    bool valid = true;
    std::size_t pos = 0;
    for (std::uint8_t& byte : bytes) {
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23)
            ++pos;
        const int high = hexValues[static_cast<unsigned char>(s[pos])];
        const int low = hexValues[static_cast<unsigned char>(s[pos + 1])];
        valid &= (high | low) >= 0;
        byte = static_cast<std::uint8_t>(high << 4 | low);
        pos += 2;
    }
    if (!valid)
        return std::nullopt;
    const auto big = [&](int from, int count) {
        std::uint32_t value = 0;
        for (int i = from; i < from + count; ++i)
            value = value << 8 | bytes[i];
        return value;
    };
    return QUuid(big(0, 4), static_cast<ushort>(big(4, 2)), static_cast<ushort>(big(6, 2)), bytes[8], bytes[9],
        bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
}

QString toQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The tokens of the text, each checked as it is taken.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_pos(text.data()), m_end(text.data() + text.size()) { }

    // Reads `text` from now on.
    void reset(std::string_view text)
    {
        m_pos = text.data();
        m_end = text.data() + text.size();
    }

    // The text not read yet.
    std::string_view rest() const { return { m_pos, static_cast<std::size_t>(m_end - m_pos) }; }
    // Moves on to a place inside the text that was found by other means.
    void seek(const char* pos) { m_pos = pos; }
    // Nothing but blanks up to the end of the text.
    bool atEnd()
    {
        next();
        return m_pos == m_end;
    }

    // A byte order mark at the very start.
    bool skipByteOrderMark()
    {
        if (m_pos == m_end || *m_pos != '\xEF')
            return true;
        if (m_end - m_pos < 3 || m_pos[1] != '\xBB' || m_pos[2] != '\xBF')
            return false;
        m_pos += 3;
        return true;
    }

    // The first byte of the next token, or NUL at the end of the text.
    char next()
    {
        while (m_pos != m_end && isSpace(*m_pos))
            ++m_pos;
        return m_pos != m_end ? *m_pos : '\0';
    }

    bool take(char c)
    {
        if (next() != c)
            return false;
        ++m_pos;
        return true;
    }

    bool word(std::string_view literal)
    {
        if (static_cast<std::size_t>(m_end - m_pos) < literal.size()
            || std::string_view(m_pos, literal.size()) != literal)
            return false;
        m_pos += literal.size();
        return true;
    }

    bool null() { return next() == 'n' && word("null"); }

    bool boolean(bool& out)
    {
        const char first = next();
        out = first == 't';
        return (first == 't' && word("true")) || (first == 'f' && word("false"));
    }

    // A string's characters with their escapes decoded (UTF-8): a view of the
    // text itself when it has no escapes, else of `scratch`.
    bool string(std::string& scratch, std::string_view& out)
    {
        if (!take('"'))
            return false;
        const char* const start = m_pos;
        const char* run = m_pos; // the bytes not yet copied, once there is an escape
        bool decoded = false;
        for (;;) {
            skipPlain();
            if (m_pos == m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_pos);
            if (c == '"') {
                if (decoded) {
                    scratch.append(run, m_pos);
                    out = scratch;
                } else {
                    out = std::string_view(start, static_cast<std::size_t>(m_pos - start));
                }
                ++m_pos;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!decoded) {
                    scratch.clear();
                    decoded = true;
                }
                scratch.append(run, m_pos);
                if (!escape(scratch))
                    return false;
                run = m_pos;
                continue;
            }
            const std::size_t length
                = Utf8::sequenceAt(std::string_view(m_pos, static_cast<std::size_t>(m_end - m_pos))).length;
            if (length == 0)
                return false;
            m_pos += length;
        }
    }

    // A number's text: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, finite as a double.
    bool number(std::string_view& out)
    {
        next();
        const char* const start = m_pos;
        if (m_pos != m_end && *m_pos == '-')
            ++m_pos;
        if (m_pos != m_end && *m_pos == '0') {
            ++m_pos; // a leading zero stands alone
        } else if (!digits()) {
            return false;
        }
        if (m_pos != m_end && *m_pos == '.') {
            ++m_pos;
            if (!digits())
                return false;
        }
        bool exponent = false;
        if (m_pos != m_end && (*m_pos == 'e' || *m_pos == 'E')) {
            exponent = true;
            ++m_pos;
            if (m_pos != m_end && (*m_pos == '+' || *m_pos == '-'))
                ++m_pos;
            if (!digits())
                return false;
        }
        out = std::string_view(start, static_cast<std::size_t>(m_pos - start));
        // Without an exponent, fewer than 300 characters stay far below the
        // largest double.
        return (!exponent && out.size() < 300) || std::isfinite(numberValue(out));
    }

    // Any value, checked and skipped, nested ones included, with a stack of
    // the open containers instead of recursion.
    bool skipValue()
    {
        std::vector<char> open;
        for (;;) {
            // A value starts here.
            const char first = next();
            if (first == '{' || first == '[') {
                ++m_pos;
                if (!take(first == '{' ? '}' : ']')) {
                    open.push_back(first);
                    if (first == '{' && !memberName())
                        return false;
                    continue;
                }
            } else if (!skipScalar(first)) {
                return false;
            }
            // After a value: close what it ends, up to the next value.
            for (;;) {
                if (open.empty())
                    return true;
                const bool inObject = open.back() == '{';
                if (take(',')) {
                    if (inObject && !memberName())
                        return false;
                    break;
                }
                if (!take(inObject ? '}' : ']'))
                    return false;
                open.pop_back();
            }
        }
    }

    // Reads the members of an object: `member` is called with each key (its
    // escapes decoded) and reads or skips the value.
    template <typename Member>
    bool object(Member&& member)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        do {
            std::string_view name;
            if (!string(m_name, name) || !take(':') || !member(name))
                return false;
        } while (take(','));
        return take('}');
    }

    template <typename Element>
    bool array(Element&& element)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        do {
            if (!element())
                return false;
        } while (take(','));
        return take(']');
    }

private:
    // Moves past plain string bytes, sixteen at a time with SSE2, then eight
    // at a time while eight are left.
    void skipPlain()
    {
        const char* pos = m_pos;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        while (m_end - pos >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos));
            // Signed, the bytes of 0x80 and more are below the space as well.
            const __m128i found
                = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                    _mm_cmplt_epi8(bytes, space));
            if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found)); mask != 0) {
                m_pos = pos + std::countr_zero(mask);
                return;
            }
            pos += 16;
        }
#endif
        while (m_end - pos >= 8) {
            std::uint64_t word;
            std::memcpy(&word, pos, sizeof word);
            const std::uint64_t special = zeroBytes(word ^ (byteOnes * '"')) | zeroBytes(word ^ (byteOnes * '\\'))
                | ((word - byteOnes * 0x20) & ~word & byteHighs) | (word & byteHighs);
            if (special != 0) {
                m_pos = pos + std::countr_zero(special) / 8;
                return;
            }
            pos += 8;
        }
        while (pos != m_end && isPlain(*pos))
            ++pos;
        m_pos = pos;
    }

    bool digits()
    {
        if (m_pos == m_end || !isDigit(*m_pos))
            return false;
        while (m_pos != m_end && isDigit(*m_pos))
            ++m_pos;
        return true;
    }

    // At a backslash: a known escape, and a \u escape of a high surrogate
    // followed by one of a low surrogate.
    bool escape(std::string& out)
    {
        if (m_end - m_pos < 2)
            return false;
        const char kind = m_pos[1];
        m_pos += 2;
        switch (kind) {
        case '"':
        case '\\':
        case '/':
            out += kind;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        const int unit = hex4();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return false;
        if (unit < 0xD800 || unit > 0xDBFF) {
            Utf8::append(out, static_cast<char32_t>(unit));
            return true;
        }
        if (m_end - m_pos < 2 || m_pos[0] != '\\' || m_pos[1] != 'u')
            return false;
        m_pos += 2;
        const int low = hex4();
        if (low < 0xDC00 || low > 0xDFFF)
            return false;
        Utf8::append(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
        return true;
    }

    // Four hexadecimal digits, or -1.
    int hex4()
    {
        if (m_end - m_pos < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigitValue(m_pos[i]);
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        m_pos += 4;
        return value;
    }

    bool memberName()
    {
        std::string_view name;
        return string(m_name, name) && take(':');
    }

    bool skipScalar(char first)
    {
        std::string_view ignored;
        switch (first) {
        case '"':
            return string(m_skipped, ignored);
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number(ignored);
        }
    }

    const char* m_pos;
    const char* m_end;
    std::string m_name; // decoded keys
    std::string m_skipped; // decoded strings nobody reads
};

// Builds the document from the scanner's tokens, checking every rule as it
// goes; the first violation ends the reading.
class DocumentReader {
public:
    explicit DocumentReader(std::string_view text) : m_scan(text) { }

    std::optional<AppData> read()
    {
        AppData data;
        if (!m_scan.skipByteOrderMark())
            return std::nullopt;
        const bool read = m_scan.object([&](std::string_view name) {
            if (name == "tasks")
                return tasks(data.tasks);
            if (name == "notes")
                return notes(data.notes);
            if (name == "focusSessions")
                return collection(data.focusSessions, [&] { return session(data.focusSessions.emplace_back()); });
            if (name == "voiceMemos")
                return collection(data.voiceMemos, [&] { return memo(data.voiceMemos.emplace_back()); });
            return m_scan.skipValue();
        });
        // The JSON library takes a NUL byte after the value as the end of the text.
        if (!read || m_scan.next() != '\0')
            return std::nullopt;
        return data;
    }

private:
    // Members of the three records; each one's bit marks it as seen.
    enum Member : unsigned {
        attachments = 1u << 0,
        createdAt = 1u << 1,
        done = 1u << 2,
        hasTime = 1u << 3,
        id = 1u << 4,
        remind = 1u << 5,
        title = 1u << 6,
        label = 1u << 7,
        seconds = 1u << 8,
        start = 1u << 9,
        day = 1u << 10,
        duration = 1u << 11,
        fileName = 1u << 12,
        transcript = 1u << 13,
    };
    static constexpr unsigned taskMembers = attachments | createdAt | done | hasTime | id | remind | title;
    static constexpr unsigned sessionMembers = label | seconds | start;
    static constexpr unsigned memoMembers = createdAt | day | duration | fileName | id | transcript;

    // A collection given again replaces the earlier one; null reads as empty.
    template <typename Items, typename Item>
    bool collection(Items& items, Item&& item)
    {
        items.clear();
        if (m_scan.next() == 'n')
            return m_scan.null();
        return m_scan.array(item);
    }

    // A list of tasks is read in parts side by side, each part on a thread
    // of its own, one part for each megabyte and processor; a list shorter
    // than two megabytes is not worth a thread and is read at once.
    static constexpr std::size_t bytesPerPart = 1024 * 1024;
    static constexpr std::size_t mostParts = 8;

    bool tasks(TaskList& tasks)
    {
        if (m_scan.next() == '[') {
            const std::string_view rest = m_scan.rest();
            const std::size_t parts = Parts::count(rest.size(), bytesPerPart, mostParts);
            if (parts > 1) {
                if (const char* end = readTasksInParts(rest, parts, tasks)) {
                    m_scan.seek(end);
                    return true;
                }
            }
        }
        return collection(tasks, [&] { return task(tasks.emplace_back()); });
    }

    // Reads the list of tasks at the start of `text` (at its '[') in parts
    // and answers the end of the list (after its ']'), or null when the parts
    // do not read, and then the list must be read in one pass for the
    // verdict. The parts are cut after a "}," at the end of a line, about
    // evenly; each part but the last must hold nothing but whole tasks
    // separated by commas, and the last the same up to the closing ']'. When
    // every part does, the parts joined by the commas they were cut at are
    // exactly the list read in one pass, since the grammar reads a text in
    // one way only; a cut anywhere else (inside an unknown member, after the
    // list) leaves a part that does not read.
    static const char* readTasksInParts(std::string_view text, std::size_t parts, TaskList& tasks)
    {
        std::vector<std::string_view> slices;
        const char* start = text.data() + 1;
        for (std::size_t part = 1; part < parts; ++part) {
            const auto from = std::max(text.size() * part / parts, static_cast<std::size_t>(start - text.data()));
            const std::size_t cut = text.find("},\n", from);
            if (cut == std::string_view::npos)
                break;
            const char* comma = text.data() + cut + 1;
            slices.emplace_back(start, static_cast<std::size_t>(comma - start));
            start = comma + 1;
        }
        slices.emplace_back(start, static_cast<std::size_t>(text.data() + text.size() - start));
        if (slices.size() < 2)
            return nullptr;

        // The first part reads into the list itself (which the one-pass
        // reading empties again should a part not read), the others into
        // lists of their own that are moved to its end.
        std::vector<TaskList> read(slices.size() - 1);
        std::vector<const char*> ends(slices.size(), nullptr);
        std::atomic<bool> failed = false;
        tasks.clear();
        tasks.reserve(text.size() / 256); // about the tasks a text this long holds, as the writer writes them
        Parts::run(slices.size(), [&](std::size_t part) {
            DocumentReader reader(slices[part]);
            Scanner& scan = reader.m_scan;
            TaskList& items = part == 0 ? tasks : read[part - 1];
            if (part > 0)
                items.reserve(slices[part].size() / 256);
            const bool last = part + 1 == slices.size();
            do {
                if (failed.load(std::memory_order_relaxed) || !reader.task(items.emplace_back())) {
                    failed = true;
                    return;
                }
            } while (scan.take(','));
            if (last ? scan.take(']') : scan.atEnd())
                ends[part] = scan.rest().data();
        });
        if (std::find(ends.begin(), ends.end(), nullptr) != ends.end())
            return nullptr;
        for (TaskList& items : read) {
            for (TaskItem& task : items)
                tasks.push_back(std::move(task));
        }
        return ends.back();
    }

    bool notes(std::map<QString, QString>& notes)
    {
        notes.clear();
        if (m_scan.next() == 'n')
            return m_scan.null();
        return m_scan.object([&](std::string_view day) {
            QString key = toQString(day);
            std::string_view text;
            if (!m_scan.string(m_text, text))
                return false;
            // The writer writes the days in order: each one goes at the end.
            notes.insert_or_assign(notes.end(), std::move(key), toQString(text));
            return true;
        });
    }

    bool task(TaskItem& t)
    {
        unsigned seen = 0;
        const bool read = m_scan.object([&](std::string_view name) {
            if (name == "attachments") {
                seen |= attachments;
                t.attachments.clear();
                return m_scan.array([&] {
                    std::string_view text;
                    if (!m_scan.string(m_text, text) || text.empty())
                        return false;
                    QUrl url(toQString(text), QUrl::StrictMode);
                    if (!url.isValid())
                        return false;
                    t.attachments.push_back(std::move(url));
                    return true;
                });
            }
            if (name == "completedAt")
                return optionalDate(t.completedAt);
            if (name == "createdAt")
                return date(t.createdAt, seen, createdAt);
            if (name == "done")
                return boolean(t.done, seen, done);
            if (name == "due")
                return optionalDate(t.due);
            if (name == "hasTime")
                return boolean(t.hasTime, seen, hasTime);
            if (name == "id")
                return uuid(t.id, seen, id);
            if (name == "remind")
                return boolean(t.remind, seen, remind);
            if (name == "title")
                return text(t.title, seen, title);
            return m_scan.skipValue();
        });
        return read && (seen & taskMembers) == taskMembers;
    }

    bool session(FocusSession& s)
    {
        unsigned seen = 0;
        const bool read = m_scan.object([&](std::string_view name) {
            if (name == "label")
                return text(s.label, seen, label);
            if (name == "seconds") {
                std::string_view number;
                if (!m_scan.number(number))
                    return false;
                const auto value = exactInteger(number);
                if (!value)
                    return false;
                s.seconds = *value;
                seen |= seconds;
                return true;
            }
            if (name == "start")
                return date(s.start, seen, start);
            return m_scan.skipValue();
        });
        return read && (seen & sessionMembers) == sessionMembers;
    }

    bool memo(VoiceMemo& m)
    {
        unsigned seen = 0;
        const bool read = m_scan.object([&](std::string_view name) {
            if (name == "createdAt")
                return date(m.createdAt, seen, createdAt);
            if (name == "day")
                return text(m.day, seen, day);
            if (name == "duration") {
                std::string_view number;
                if (!m_scan.number(number))
                    return false;
                m.duration = numberValue(number);
                seen |= duration;
                return true;
            }
            if (name == "fileName")
                return text(m.fileName, seen, fileName);
            if (name == "id")
                return uuid(m.id, seen, id);
            if (name == "transcript")
                return text(m.transcript, seen, transcript);
            return m_scan.skipValue();
        });
        return read && (seen & memoMembers) == memoMembers;
    }

    bool text(QString& out, unsigned& seen, Member member)
    {
        std::string_view value;
        if (!m_scan.string(m_text, value))
            return false;
        out = toQString(value);
        seen |= member;
        return true;
    }

    bool boolean(bool& out, unsigned& seen, Member member)
    {
        if (!m_scan.boolean(out))
            return false;
        seen |= member;
        return true;
    }

    bool date(Date& out, unsigned& seen, Member member)
    {
        std::string_view value;
        if (!m_scan.string(m_text, value))
            return false;
        const auto parsed = decodeDate(value);
        if (!parsed)
            return false;
        out = *parsed;
        seen |= member;
        return true;
    }

    // Absent or null reads as none.
    bool optionalDate(std::optional<Date>& out)
    {
        if (m_scan.next() == 'n') {
            out.reset();
            return m_scan.null();
        }
        unsigned ignored = 0;
        Date value;
        if (!date(value, ignored, createdAt))
            return false;
        out = value;
        return true;
    }

    bool uuid(QUuid& out, unsigned& seen, Member member)
    {
        std::string_view value;
        if (!m_scan.string(m_text, value))
            return false;
        const auto parsed = parseUuid(value);
        if (!parsed)
            return false;
        out = *parsed;
        seen |= member;
        return true;
    }

    Scanner m_scan;
    std::string m_text; // decoded values
};

} // namespace

std::optional<AppData> decodeDocument(std::string_view text)
{
    return DocumentReader(text).read();
}

} // namespace halvex
