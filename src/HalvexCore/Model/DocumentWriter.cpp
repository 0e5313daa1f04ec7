#include "HalvexCore/Model/DocumentCoding.h"

#include "HalvexCore/Foundation/CivilDate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace halvex {

namespace {

// Characters a string holds as they are: printable ASCII but the quote, the
// backslash and the slash, which is written "\/".
constexpr std::array<bool, 128> writtenAsIs = [] {
    std::array<bool, 128> table{};
    for (int c = 0x20; c < 0x80; ++c)
        table[std::size_t(c)] = c != '"' && c != '\\' && c != '/';
    return table;
}();

bool isSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// The whole document goes into one buffer, sized from the document up front
// and grown only when strings turn out longer than their estimate; each piece
// makes room for its worst case and then writes through a plain pointer.
class Writer {
public:
    explicit Writer(std::size_t estimate)
    {
        m_out.resize(estimate);
        m_pos = m_out.data();
        m_end = m_pos + m_out.size();
    }

    std::string finish() &&
    {
        m_out.resize(static_cast<std::size_t>(m_pos - m_out.data()));
        return std::move(m_out);
    }

    void raw(std::string_view s)
    {
        room(s.size());
        std::memcpy(m_pos, s.data(), s.size());
        m_pos += s.size();
    }

    // Opens a non-empty object or array; close() ends it on a line of its own.
    void open(char bracket)
    {
        room(1);
        *m_pos++ = bracket;
        ++m_depth;
    }
    void close(char bracket)
    {
        --m_depth;
        newline();
        room(1);
        *m_pos++ = bracket;
    }

    // Starts the next member of an object: separator, line break, key. The
    // names of the records' members need no escapes; the notes' day keys may.
    void key(std::string_view name, bool& first)
    {
        separator(first);
        room(name.size() + 5);
        char* p = m_pos;
        *p++ = '"';
        std::memcpy(p, name.data(), name.size());
        p += name.size();
        std::memcpy(p, "\" : ", 4);
        m_pos = p + 4;
    }
    template <typename Text>
    void escapedKey(Text name, bool& first)
    {
        separator(first);
        string(name);
        raw(" : ");
    }
    void element(bool& first) { separator(first); }

    void string(std::string_view utf8)
    {
        room(utf8.size() * 6 + 2);
        char* p = m_pos;
        *p++ = '"';
        for (const char c : utf8) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x80 || writtenAsIs[u])
                *p++ = c;
            else
                p = escape(u, p);
        }
        *p++ = '"';
        m_pos = p;
    }

    // The text as UTF-8, with what the JSON form escapes escaped. A surrogate
    // without its partner is written as "?", as Qt's own conversion does.
    void string(QStringView text)
    {
        room(stringRoom(text));
        m_pos = putString(m_pos, text);
    }

    // The most bytes putString() writes for the text.
    static std::size_t stringRoom(QStringView text) { return static_cast<std::size_t>(text.size()) * 6 + 2; }

    // The put functions write at `p`, where room has been made, and answer
    // the end of what they wrote. Working on a local pointer keeps the
    // compiler from reloading the member after every byte stored.
    static char* putString(char* p, QStringView text)
    {
        const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
        const auto count = static_cast<std::size_t>(text.size());
        *p++ = '"';
        for (std::size_t i = 0; i < count; ++i) {
            i += copyPlainUnits(units + i, count - i, p);
            if (i == count)
                break;
            const char16_t u = units[i];
            if (u < 0x80) {
                if (writtenAsIs[u])
                    *p++ = static_cast<char>(u);
                else
                    p = escape(static_cast<unsigned char>(u), p);
            } else if (u < 0x800) {
                p[0] = static_cast<char>(0xC0 | (u >> 6));
                p[1] = static_cast<char>(0x80 | (u & 0x3F));
                p += 2;
            } else if (!isSurrogate(u)) {
                p[0] = static_cast<char>(0xE0 | (u >> 12));
                p[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                p[2] = static_cast<char>(0x80 | (u & 0x3F));
                p += 3;
            } else if (u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
                p[0] = static_cast<char>(0xF0 | (c >> 18));
                p[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                p[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                p[3] = static_cast<char>(0x80 | (c & 0x3F));
                p += 4;
                ++i;
            } else {
                *p++ = '?';
            }
        }
        *p++ = '"';
        return p;
    }

    void boolean(bool value) { raw(value ? std::string_view("true") : std::string_view("false")); }
    void integer(std::int64_t value)
    {
        room(24);
        m_pos = std::to_chars(m_pos, m_pos + 24, value).ptr;
    }
    // Shortest text that reads back as the same double; the caller checks finiteness.
    void number(double value)
    {
        room(32);
        m_pos = std::to_chars(m_pos, m_pos + 32, value).ptr;
    }
    void date(Date value)
    {
        room(maxDateText + 2);
        m_pos = putDate(m_pos, value);
    }
    void uuid(const QUuid& id)
    {
        room(uuidRoom);
        m_pos = putUuid(m_pos, id);
    }

    // Makes room for `count` bytes and answers where they go; advance() then
    // takes the end of what was written there.
    char* reserve(std::size_t count)
    {
        room(count);
        return m_pos;
    }
    void advance(char* end) { m_pos = end; }

    static constexpr std::size_t uuidRoom = 38;

    static char* put(char* p, std::string_view text)
    {
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    }

    // The day's text is worked out once for each day the writer meets (a
    // document's dates fall on a few hundred days) and the time of day from a
    // table of digit pairs.
    char* putDate(char* p, Date value)
    {
        *p++ = '"';
        const std::int64_t seconds = floorDiv(value.time_since_epoch().count(), 1000);
        const std::int64_t day = floorDiv(seconds, 86400);
        if (day < firstFourDigitDay || day > lastFourDigitDay) {
            p = writeDate(value, p);
        } else {
            DayText& text = m_days[static_cast<std::size_t>(day) % m_days.size()];
            if (text.day != day) {
                char whole[maxDateText];
                writeDate(Date(std::chrono::days(day)), whole);
                std::memcpy(text.text.data(), whole, text.text.size());
                text.day = day;
            }
            const auto secondOfDay = static_cast<unsigned>(seconds - day * 86400);
            std::memcpy(p, text.text.data(), text.text.size());
            p[10] = 'T';
            std::memcpy(p + 11, digitPairs[secondOfDay / 3600].data(), 2);
            p[13] = ':';
            std::memcpy(p + 14, digitPairs[secondOfDay / 60 % 60].data(), 2);
            p[16] = ':';
            std::memcpy(p + 17, digitPairs[secondOfDay % 60].data(), 2);
            p[19] = 'Z';
            p += 20;
        }
        *p++ = '"';
        return p;
    }

    static char* putUuid(char* p, const QUuid& id)
    {
        *p++ = '"';
        const auto bytes = [&p](std::uint64_t value, int count) {
            for (int shift = (count - 1) * 8; shift >= 0; shift -= 8) {
                std::memcpy(p, hexPairs[(value >> shift) & 0xFF].data(), 2);
                p += 2;
            }
        };
        bytes(id.data1, 4);
        *p++ = '-';
        bytes(id.data2, 2);
        *p++ = '-';
        bytes(id.data3, 2);
        *p++ = '-';
        bytes(std::uint64_t(id.data4[0]) << 8 | id.data4[1], 2);
        *p++ = '-';
        for (int i = 2; i < 8; ++i)
            bytes(id.data4[i], 1);
        *p++ = '"';
        return p;
    }

private:
    // Upper-case hexadecimal digits of each byte.
    static constexpr std::array<std::array<char, 2>, 256> hexPairs = [] {
        constexpr char hex[] = "0123456789ABCDEF";
        std::array<std::array<char, 2>, 256> table{};
        for (std::size_t b = 0; b < 256; ++b)
            table[b] = { hex[b >> 4], hex[b & 0xF] };
        return table;
    }();

    static constexpr std::array<std::array<char, 2>, 100> digitPairs = [] {
        std::array<std::array<char, 2>, 100> table{};
        for (std::size_t n = 0; n < 100; ++n)
            table[n] = { static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10) };
        return table;
    }();

    // The days of 0000-01-01 and 9999-12-31, between which a day is written
    // "YYYY-MM-DD".
    static constexpr std::int64_t firstFourDigitDay = -719'528;
    static constexpr std::int64_t lastFourDigitDay = 2'932'896;
    struct DayText {
        std::int64_t day = firstFourDigitDay - 1;
        std::array<char, 10> text{};
    };

    void room(std::size_t count)
    {
        if (static_cast<std::size_t>(m_end - m_pos) < count) [[unlikely]]
            grow(count);
    }

    [[gnu::noinline]] void grow(std::size_t count)
    {
        const auto used = static_cast<std::size_t>(m_pos - m_out.data());
        m_out.resize(std::max(m_out.size() * 2, used + count));
        m_pos = m_out.data() + used;
        m_end = m_out.data() + m_out.size();
    }

    // Copies the plain ASCII characters at the start of `units` to `p`, which
    // it moves on, and answers how many it copied; room has been made for six
    // bytes a unit, so a whole block may be stored before its end is known.
    static std::size_t copyPlainUnits(const char16_t* units, std::size_t count, char*& p)
    {
        std::size_t done = 0;
#if defined(__SSE2__)
        // Sixteen units at a time, packed to bytes with saturation: a unit
        // above 0xFF becomes 0xFF (not ASCII) or, read as negative, 0 (a
        // control character), so every unit that is not plain ASCII shows.
        const __m128i space = _mm_set1_epi8(0x20);
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i slash = _mm_set1_epi8('/');
        const auto special = [&](__m128i bytes) {
            // Signed, bytes of 0x80 and more are below the space as well.
            const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(bytes, space), _mm_cmpeq_epi8(bytes, quote)),
                _mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, slash)));
            return static_cast<unsigned>(_mm_movemask_epi8(found));
        };
        while (count - done >= 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + done));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + done + 8));
            const __m128i bytes = _mm_packus_epi16(low, high);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
            if (const unsigned found = special(bytes); found != 0) {
                const auto plain = static_cast<std::size_t>(std::countr_zero(found));
                p += plain;
                return done + plain;
            }
            p += 16;
            done += 16;
        }
        if (count - done >= 8) {
            const __m128i units8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + done));
            const __m128i bytes = _mm_packus_epi16(units8, units8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
            if (const unsigned found = special(bytes) & 0xFF; found != 0) {
                const auto plain = static_cast<std::size_t>(std::countr_zero(found));
                p += plain;
                return done + plain;
            }
            p += 8;
            done += 8;
        }
#endif
        static_assert(std::endian::native == std::endian::little, "the first unit is the lowest of a word");
        constexpr std::uint64_t ones = 0x0001000100010001u;
        constexpr std::uint64_t highs = 0x8000800080008000u;
        // The high bit of each 16-bit unit that is zero; a borrow can mark
        // units above a zero unit as well, never one below it.
        const auto zeroUnits = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
        while (count - done >= 4) {
            std::uint64_t word;
            std::memcpy(&word, units + done, sizeof word);
            const std::uint64_t special = (word & 0xFF80FF80FF80FF80u) | zeroUnits(word ^ (ones * '"'))
                | zeroUnits(word ^ (ones * '\\')) | zeroUnits(word ^ (ones * '/'))
                | ((word - ones * 0x20) & ~word & highs);
            if (special != 0)
                break;
            p[0] = static_cast<char>(word);
            p[1] = static_cast<char>(word >> 16);
            p[2] = static_cast<char>(word >> 32);
            p[3] = static_cast<char>(word >> 48);
            p += 4;
            done += 4;
        }
        return done;
    }

    void separator(bool& first)
    {
        static constexpr std::string_view spaces = "\n                ";
        const auto length = 1 + static_cast<std::size_t>(m_depth) * 2;
        if (length > spaces.size()) {
            if (!std::exchange(first, false))
                raw(",");
            newline();
            return;
        }
        room(spaces.size() + 1);
        char* p = m_pos;
        *p = ',';
        p += std::exchange(first, false) ? 0 : 1;
        // The whole run of spaces is copied; only `length` bytes of it count.
        std::memcpy(p, spaces.data(), spaces.size());
        m_pos = p + length;
    }

    void newline()
    {
        const auto indent = static_cast<std::size_t>(m_depth) * 2;
        room(indent + 1);
        char* p = m_pos;
        *p++ = '\n';
        std::memset(p, ' ', indent);
        m_pos = p + indent;
    }

    // A character below 0x20, the quote, the backslash or the slash, written
    // at `p` (room for six bytes has been made); answers the end.
    static char* escape(unsigned char u, char* p)
    {
        const auto pair = [p](char second) {
            p[0] = '\\';
            p[1] = second;
            return p + 2;
        };
        switch (u) {
        case '"':
            return pair('"');
        case '\\':
            return pair('\\');
        case '/':
            return pair('/');
        case '\b':
            return pair('b');
        case '\f':
            return pair('f');
        case '\n':
            return pair('n');
        case '\r':
            return pair('r');
        case '\t':
            return pair('t');
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char escaped[] = { '\\', 'u', '0', '0', hex[u >> 4], hex[u & 0xF] };
            std::memcpy(p, escaped, sizeof escaped);
            return p + sizeof escaped;
        }
        }
    }

    std::string m_out;
    char* m_pos = nullptr;
    char* m_end = nullptr;
    int m_depth = 0;
    std::array<DayText, 512> m_days{};
};

// The text under which a URL is stored, or none when the reader would not
// take it back.
std::optional<QString> urlText(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid())
        return std::nullopt;
    QString text = url.toString(QUrl::FullyEncoded);
    if (text.isEmpty() || !QUrl(text, QUrl::StrictMode).isValid())
        return std::nullopt;
    return text;
}

// The stored texts of the attachments written lately. Working one out takes
// Qt's encoding of the URL and a strict parse of the result, about a
// microsecond together, and every save writes every attachment of the
// document, nearly all of them unchanged since the save before. An entry is
// found by the URL's shared data and keeps a copy of the URL: while it does,
// any change to a URL sharing that data detaches the URL first, so data found
// here still holds the value its text was made from.
class UrlTexts {
public:
    std::optional<QString> text(const QUrl& url)
    {
        const std::lock_guard lock(m_mutex);
        Entry& entry = m_entries[const_cast<QUrl&>(url).data_ptr()];
        if (entry.url.isEmpty()) {
            entry.url = url;
            entry.text = urlText(url);
        }
        entry.used = true;
        return entry.text;
    }

    // Forgets the URLs that the last save did not write.
    void keepUsed()
    {
        const std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (std::exchange(it->second.used, false))
                ++it;
            else
                it = m_entries.erase(it);
        }
    }

private:
    struct Entry {
        QUrl url;
        std::optional<QString> text;
        bool used = false;
    };
    std::mutex m_mutex;
    std::unordered_map<const void*, Entry> m_entries;
};

UrlTexts& urlTexts()
{
    static UrlTexts texts;
    return texts;
}

// A task always stands at the third level of the document, in the list of
// tasks: its members are written with their fixed line starts (six spaces of
// indentation, its attachments eight) into room made once for all but the
// attachments.
void writeTask(Writer& w, const TaskItem& task)
{
    w.raw("{\n      \"attachments\" : ");
    bool firstURL = true;
    for (const QUrl& url : task.attachments) {
        if (url.isEmpty())
            continue; // the reader refuses an empty attachment
        if (const std::optional<QString> text = urlTexts().text(url)) {
            w.raw(std::exchange(firstURL, false) ? "[\n        " : ",\n        ");
            w.string(*text);
        }
    }
    w.raw(firstURL ? "[]" : "\n      ]");

    constexpr std::size_t fixedRoom = 320; // the member names, dates, booleans and id with their line starts
    char* p = w.reserve(fixedRoom + Writer::stringRoom(task.title));
    const auto boolean = [](bool value) { return value ? std::string_view("true") : std::string_view("false"); };
    if (task.completedAt) {
        p = Writer::put(p, ",\n      \"completedAt\" : ");
        p = w.putDate(p, *task.completedAt);
    }
    p = Writer::put(p, ",\n      \"createdAt\" : ");
    p = w.putDate(p, task.createdAt);
    p = Writer::put(p, ",\n      \"done\" : ");
    p = Writer::put(p, boolean(task.done));
    if (task.due) {
        p = Writer::put(p, ",\n      \"due\" : ");
        p = w.putDate(p, *task.due);
    }
    p = Writer::put(p, ",\n      \"hasTime\" : ");
    p = Writer::put(p, boolean(task.hasTime));
    p = Writer::put(p, ",\n      \"id\" : ");
    p = Writer::putUuid(p, task.id);
    p = Writer::put(p, ",\n      \"remind\" : ");
    p = Writer::put(p, boolean(task.remind));
    p = Writer::put(p, ",\n      \"title\" : ");
    p = Writer::putString(p, task.title);
    p = Writer::put(p, "\n    }");
    w.advance(p);
}

void writeSession(Writer& w, const FocusSession& session)
{
    bool first = true;
    w.open('{');
    w.key("label", first);
    w.string(session.label);
    w.key("seconds", first);
    w.integer(session.seconds);
    w.key("start", first);
    w.date(session.start);
    w.close('}');
}

void writeMemo(Writer& w, const VoiceMemo& memo)
{
    bool first = true;
    w.open('{');
    w.key("createdAt", first);
    w.date(memo.createdAt);
    w.key("day", first);
    w.string(memo.day);
    w.key("duration", first);
    w.number(memo.duration);
    w.key("fileName", first);
    w.string(memo.fileName);
    w.key("id", first);
    w.uuid(memo.id);
    w.key("transcript", first);
    w.string(memo.transcript);
    w.close('}');
}

template <typename Items, typename F>
void writeArray(Writer& w, const Items& items, F&& writeItem)
{
    if (items.empty()) {
        w.raw("[]");
        return;
    }
    bool first = true;
    w.open('[');
    for (const auto& item : items) {
        w.element(first);
        writeItem(w, item);
    }
    w.close(']');
}

std::size_t estimatedSize(const TaskItem& task)
{
    return 300 + static_cast<std::size_t>(task.title.size()) + static_cast<std::size_t>(task.attachments.size()) * 80;
}

void writeNotes(Writer& w, const std::map<QString, QString>& notes)
{
    if (notes.empty()) {
        w.raw("{}");
        return;
    }
    bool first = true;
    w.open('{');
    // The map is ordered by UTF-16 code units and the file wants code points
    // (the byte order of UTF-8). The two agree unless a key holds a surrogate,
    // which day keys never do; then the keys are sorted by their UTF-8 bytes.
    const bool surrogates = std::any_of(notes.begin(), notes.end(), [](const auto& entry) {
        return std::any_of(entry.first.begin(), entry.first.end(), [](QChar c) { return c.isSurrogate(); });
    });
    if (!surrogates) {
        for (const auto& [day, text] : notes) {
            w.escapedKey(QStringView(day), first);
            w.string(text);
        }
    } else {
        std::vector<std::pair<QByteArray, const QString*>> entries;
        entries.reserve(notes.size());
        for (const auto& [day, text] : notes)
            entries.emplace_back(day.toUtf8(), &text);
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return std::string_view(a.first.constData(), static_cast<std::size_t>(a.first.size()))
                < std::string_view(b.first.constData(), static_cast<std::size_t>(b.first.size()));
        });
        for (const auto& [day, text] : entries) {
            w.escapedKey(std::string_view(day.constData(), static_cast<std::size_t>(day.size())), first);
            w.string(*text);
        }
    }
    w.close('}');
}

// Room for the document as it usually comes out: the fixed text of each record
// and its strings once; longer strings (escapes, characters beyond ASCII) make
// the buffer grow.
std::size_t estimatedSize(const AppData& data)
{
    std::size_t size = 128;
    for (const TaskItem& task : data.tasks)
        size += estimatedSize(task);
    for (const auto& [day, text] : data.notes)
        size += 16 + static_cast<std::size_t>(day.size() + text.size()) * 11 / 10;
    for (const FocusSession& session : data.focusSessions)
        size += 110 + static_cast<std::size_t>(session.label.size());
    for (const VoiceMemo& memo : data.voiceMemos)
        size += 230 + static_cast<std::size_t>(memo.day.size() + memo.fileName.size() + memo.transcript.size());
    return size;
}

} // namespace

std::optional<std::string> encodeDocument(const AppData& data)
{
    for (const VoiceMemo& memo : data.voiceMemos) {
        if (!std::isfinite(memo.duration))
            return std::nullopt;
    }
    Writer w(estimatedSize(data));
    bool first = true;
    w.open('{');
    w.key("focusSessions", first);
    writeArray(w, data.focusSessions, writeSession);
    w.key("notes", first);
    writeNotes(w, data.notes);
    w.key("tasks", first);
    writeArray(w, data.tasks, writeTask);
    w.key("voiceMemos", first);
    writeArray(w, data.voiceMemos, writeMemo);
    w.close('}');
    urlTexts().keepUsed();
    return std::move(w).finish();
}

} // namespace halvex
