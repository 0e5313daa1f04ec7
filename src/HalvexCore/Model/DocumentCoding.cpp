/*
 * Converts the whole document to JSON text and back. Encoding walks the records with `Writer`,
 * which appends to one string; decoding parses the text into a JSON tree and fills the records
 * through small typed readers. A reader reports failure by returning false, and a single failure
 * makes `decodeDocument` return none, so no half-read document gets out. For that reason encoding
 * leaves out attachment URLs that would be rejected and refuses a document with a non-finite
 * duration. Dates pass through `encodeDate` and `decodeDate`, which do their own calendar
 * arithmetic on 64-bit day counts.
 */
#include "HalvexCore/Model/DocumentCoding.h"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace halvex {

namespace {

using Json = nlohmann::json;

// ---- Civil dates (proleptic Gregorian, any 64-bit day count) ----

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

// Division that rounds toward negative infinity, where C++ rounds toward zero. Times before 1970
// need this: `floorDiv(-1, 1000)` is -1, not 0, so the remainder that callers derive from it stays
// non-negative.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a civil date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    // The year is counted from March, so January and February belong to the year before and the
    // leap day comes last, where it shifts no other month.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (m + 9) % 12;
    // `(153 * mp + 2) / 5` is the number of days before month `mp`, with March as 0: 0 for March,
    // 31 for April, 61 for May.
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 is the day number of 1970-01-01 counted from
    // 0000-03-01. For 1970-01-01, `era` is 4, `yoe` 369, `doy` 306 and `doe` 135080, and 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

Civil civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // The correction terms take the leap days out of `doe` before dividing, so the last day of a
    // leap year does not spill into the next year. Day 0 has `doe` 135080, giving (135080 - 92 + 3
    // - 0) / 365 = 369.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the next calendar year, undoing the March shift: day 0 has
    // `mp` 10, hence month 1 and year 369 + 1600 + 1 = 1970.
    return { yoe + era * 400 + (m <= 2 ? 1 : 0), m, d };
}

bool isLeapYear(std::int64_t y)
{
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int daysInMonth(std::int64_t y, int m)
{
    static constexpr std::array<int, 12> days{ 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // `m` must already be within 1 to 12, as it indexes the table.
    return m == 2 && isLeapYear(y) ? 29 : days[static_cast<size_t>(m - 1)];
}

// ---- Writer ----

class Writer {
public:
    explicit Writer(std::string& out) : m_out(out) { }

    void raw(std::string_view s) { m_out.append(s); }
    void newline()
    {
        m_out.push_back('\n');
        m_out.append(static_cast<size_t>(m_depth) * 2, ' ');
    }

    // Opens a non-empty object or array; close() ends it on a line of its own.
    void open(char bracket)
    {
        m_out.push_back(bracket);
        ++m_depth;
    }
    void close(char bracket)
    {
        --m_depth;
        newline();
        m_out.push_back(bracket);
    }

    // Starts the next member of an object: separator, line break, key.
    void key(std::string_view name, bool& first)
    {
        // `first` belongs to the caller, one per container, so nested containers do not disturb
        // each other's commas.
        if (!first)
            m_out.push_back(',');
        first = false;
        newline();
        string(name);
        m_out.append(" : ");
    }
    void element(bool& first)
    {
        if (!first)
            m_out.push_back(',');
        first = false;
        newline();
    }

    void string(std::string_view utf8)
    {
        m_out.push_back('"');
        for (const char c : utf8) {
            // Where `char` is signed, UTF-8 bytes from 0x80 up are negative; the unsigned copy
            // keeps them out of the control-character test below, so they are written unchanged.
            const auto u = static_cast<unsigned char>(c);
            switch (c) {
            case '"':
                m_out.append("\\\"");
                break;
            case '\\':
                m_out.append("\\\\");
                break;
            case '/':
                // JSON permits `/` with or without the backslash; both forms read back as the same
                // text.
                m_out.append("\\/");
                break;
            case '\b':
                m_out.append("\\b");
                break;
            case '\f':
                m_out.append("\\f");
                break;
            case '\n':
                m_out.append("\\n");
                break;
            case '\r':
                m_out.append("\\r");
                break;
            case '\t':
                m_out.append("\\t");
                break;
            default:
                if (u < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
                    m_out.append(buffer);
                } else {
                    m_out.push_back(c);
                }
            }
        }
        m_out.push_back('"');
    }
    void string(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        string(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    }
    void boolean(bool value) { m_out.append(value ? "true" : "false"); }
    void integer(std::int64_t value)
    {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }
    // Shortest text that reads back as the same double; the caller checks finiteness.
    void number(double value)
    {
        char buffer[32];
        // A whole value comes out without a fraction, 100.0 as `100`, which `readDouble` accepts
        // because it takes integers too.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }
    void date(Date value) { string(encodeDate(value)); }
    void uuid(const QUuid& id)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        const QByteArray bytes = id.toRfc4122();
        // Holds 32 hex digits and 4 hyphens with no terminator, so the length is passed explicitly
        // below. The hyphens land at text positions 8, 13, 18 and 23, where `readUuid` demands
        // them.
        char text[36];
        int pos = 0;
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                text[pos++] = '-';
            const auto b = static_cast<unsigned char>(bytes[i]);
            text[pos++] = hex[b >> 4];
            text[pos++] = hex[b & 0xF];
        }
        string(std::string_view(text, sizeof text));
    }

private:
    std::string& m_out;
    int m_depth = 0;
};

// The text under which a URL is stored, or none when the reader would not
// take it back.
std::optional<QByteArray> urlText(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid())
        return std::nullopt;
    const QString text = url.toString(QUrl::FullyEncoded);
    // Parses the text again in the strict mode that `readAttachments` uses. One attachment
    // rejected there would make the whole document unreadable, so such a URL is left out here.
    if (text.isEmpty() || !QUrl(text, QUrl::StrictMode).isValid())
        return std::nullopt;
    return text.toUtf8();
}

void writeTask(Writer& w, const TaskItem& task)
{
    bool first = true;
    w.open('{');
    w.key("attachments", first);
    std::vector<QByteArray> urls;
    urls.reserve(task.attachments.size());
    for (const QUrl& url : task.attachments) {
        if (auto text = urlText(url))
            urls.push_back(std::move(*text));
    }
    if (urls.empty()) {
        w.raw("[]");
    } else {
        bool firstURL = true;
        w.open('[');
        for (const QByteArray& text : urls) {
            w.element(firstURL);
            w.string(std::string_view(text.constData(), static_cast<size_t>(text.size())));
        }
        w.close(']');
    }
    // An unset date is left out altogether; `readOptionalDate` reads the missing key as none.
    if (task.completedAt) {
        w.key("completedAt", first);
        w.date(*task.completedAt);
    }
    w.key("createdAt", first);
    w.date(task.createdAt);
    w.key("done", first);
    w.boolean(task.done);
    if (task.due) {
        w.key("due", first);
        w.date(*task.due);
    }
    w.key("hasTime", first);
    w.boolean(task.hasTime);
    w.key("id", first);
    w.uuid(task.id);
    w.key("remind", first);
    w.boolean(task.remind);
    w.key("title", first);
    w.string(task.title);
    w.close('}');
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
    // Must be finite, which `encodeDocument` has checked for every memo before writing starts.
    w.number(memo.duration);
    w.key("fileName", first);
    w.string(memo.fileName);
    w.key("id", first);
    w.uuid(memo.id);
    w.key("transcript", first);
    w.string(memo.transcript);
    w.close('}');
}

template <typename T, typename F>
void writeArray(Writer& w, const std::vector<T>& items, F&& writeItem)
{
    if (items.empty()) {
        w.raw("[]");
        return;
    }
    bool first = true;
    w.open('[');
    for (const T& item : items) {
        w.element(first);
        writeItem(w, item);
    }
    w.close(']');
}

void writeNotes(Writer& w, const std::map<QString, QString>& notes)
{
    if (notes.empty()) {
        w.raw("{}");
        return;
    }
    // The map is ordered by UTF-16 code units; the file wants code points,
    // which is the byte order of UTF-8.
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    entries.reserve(notes.size());
    for (const auto& [day, text] : notes)
        entries.emplace_back(day.toUtf8(), text.toUtf8());
    // The two orders differ beyond U+FFFF: U+1F600 is D83D DE00 in UTF-16 and sorts before U+E000,
    // while in UTF-8 it starts with F0 and sorts after EE. `string_view` compares bytes as
    // unsigned, which this order needs.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::string_view(a.first.constData(), static_cast<size_t>(a.first.size()))
            < std::string_view(b.first.constData(), static_cast<size_t>(b.first.size()));
    });
    bool first = true;
    w.open('{');
    for (const auto& [day, text] : entries) {
        w.key(std::string_view(day.constData(), static_cast<size_t>(day.size())), first);
        w.string(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    }
    w.close('}');
}

// ---- Reader ----

QString toQString(const Json& j)
{
    // `get_ref` throws when the value is no string, so callers test `is_string` first. The
    // explicit length keeps embedded NUL characters.
    const auto& s = j.get_ref<const Json::string_t&>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The result points into the parsed tree and is valid only while that tree lives unchanged. Null
// means that the key is absent, not that its value is JSON null.
const Json* member(const Json& object, const char* name)
{
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

bool readBool(const Json& object, const char* name, bool& out)
{
    const Json* j = member(object, name);
    if (!j || !j->is_boolean())
        return false;
    out = j->get<bool>();
    return true;
}

bool readString(const Json& object, const char* name, QString& out)
{
    const Json* j = member(object, name);
    if (!j || !j->is_string())
        return false;
    out = toQString(*j);
    return true;
}

bool readDate(const Json& object, const char* name, Date& out)
{
    const Json* j = member(object, name);
    if (!j || !j->is_string())
        return false;
    const auto date = decodeDate(j->get_ref<const Json::string_t&>());
    if (!date)
        return false;
    out = *date;
    return true;
}

// Absent or null reads as none; anything else must be a date.
bool readOptionalDate(const Json& object, const char* name, std::optional<Date>& out)
{
    const Json* j = member(object, name);
    if (!j || j->is_null()) {
        out.reset();
        return true;
    }
    Date date;
    if (!readDate(object, name, date))
        return false;
    out = date;
    return true;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool readUuid(const Json& object, const char* name, QUuid& out)
{
    const Json* j = member(object, name);
    if (!j || !j->is_string())
        return false;
    const auto& s = j->get_ref<const Json::string_t&>();
    // The exact form is tested here because `QUuid::fromString` answers malformed text with a null
    // id instead of an error, and that would pass for a real id.
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? s[i] != '-' : !isHex(s[i]))
            return false;
    }
    out = QUuid::fromString(QLatin1String(s.data(), static_cast<qsizetype>(s.size())));
    return true;
}

bool readInt64(const Json& object, const char* name, std::int64_t& out)
{
    const Json* j = member(object, name);
    if (!j)
        return false;
    // The parser stores non-negative integers as unsigned, and `is_number_integer` is true for
    // them as well, so this branch has to come first: otherwise a value above INT64_MAX would wrap
    // to a negative one.
    if (j->is_number_unsigned()) {
        const auto value = j->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX))
            return false;
        out = static_cast<std::int64_t>(value);
        return true;
    }
    if (j->is_number_integer()) {
        out = j->get<std::int64_t>();
        return true;
    }
    if (j->is_number_float()) {
        // An integral value written with a fraction or exponent (1500.0, 1.5e3).
        const double value = j->get<double>();
        constexpr double limit = 9223372036854775808.0; // 2^63
        // The bounds are uneven because -2^63 fits in the type and 2^63 does not; converting a
        // double outside the range would be undefined behaviour. 1.5e3 passes as 1500, while 1.5
        // fails the `trunc` test.
        if (!std::isfinite(value) || std::trunc(value) != value || value < -limit || value >= limit)
            return false;
        out = static_cast<std::int64_t>(value);
        return true;
    }
    return false;
}

bool readDouble(const Json& object, const char* name, double& out)
{
    const Json* j = member(object, name);
    if (!j || !j->is_number())
        return false;
    out = j->get<double>();
    return std::isfinite(out);
}

bool readAttachments(const Json& object, std::vector<QUrl>& out)
{
    const Json* j = member(object, "attachments");
    // The list may be empty, but the key must be there; one bad element fails the whole task.
    if (!j || !j->is_array())
        return false;
    out.reserve(j->size());
    for (const Json& element : *j) {
        if (!element.is_string())
            return false;
        const QString text = toQString(element);
        if (text.isEmpty())
            return false;
        QUrl url(text, QUrl::StrictMode);
        if (!url.isValid())
            return false;
        out.push_back(std::move(url));
    }
    return true;
}

bool readTask(const Json& j, TaskItem& task)
{
    // Every key but the two optional dates must be present with the right type. Keys not named
    // here are ignored and are lost when the document is encoded again.
    return j.is_object() && readAttachments(j, task.attachments) && readOptionalDate(j, "completedAt", task.completedAt)
        && readDate(j, "createdAt", task.createdAt) && readBool(j, "done", task.done)
        && readOptionalDate(j, "due", task.due) && readBool(j, "hasTime", task.hasTime) && readUuid(j, "id", task.id)
        && readBool(j, "remind", task.remind) && readString(j, "title", task.title);
}

bool readSession(const Json& j, FocusSession& session)
{
    return j.is_object() && readString(j, "label", session.label) && readInt64(j, "seconds", session.seconds)
        && readDate(j, "start", session.start);
}

bool readMemo(const Json& j, VoiceMemo& memo)
{
    return j.is_object() && readDate(j, "createdAt", memo.createdAt) && readString(j, "day", memo.day)
        && readDouble(j, "duration", memo.duration) && readString(j, "fileName", memo.fileName)
        && readUuid(j, "id", memo.id) && readString(j, "transcript", memo.transcript);
}

// A document key: absent or null reads as empty, else it must be an array of records.
template <typename T, typename F>
bool readArray(const Json& document, const char* name, std::vector<T>& out, F&& readItem)
{
    const Json* j = member(document, name);
    if (!j || j->is_null())
        return true;
    if (!j->is_array())
        return false;
    // Records are filled in place, so a failure leaves `out` partly filled; `decodeDocument` then
    // discards its data.
    out.resize(j->size());
    size_t i = 0;
    for (const Json& element : *j) {
        if (!readItem(element, out[i++]))
            return false;
    }
    return true;
}

bool readNotes(const Json& document, std::map<QString, QString>& out)
{
    const Json* j = member(document, "notes");
    if (!j || j->is_null())
        return true;
    if (!j->is_object())
        return false;
    for (const auto& [day, text] : j->items()) {
        if (!text.is_string())
            return false;
        out.insert_or_assign(QString::fromUtf8(day.data(), static_cast<qsizetype>(day.size())), toQString(text));
    }
    return true;
}

// ---- Date text ----

class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) { }
    bool atEnd() const { return m_pos == m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    bool takeAnyOf(char a, char b) { return take(a) || take(b); }
    // Exactly `count` decimal digits.
    bool digits(size_t count, std::int64_t& out)
    {
        if (m_text.size() - m_pos < count)
            return false;
        std::int64_t value = 0;
        for (size_t i = 0; i < count; ++i) {
            const char c = m_text[m_pos + i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        // Position and `out` change only after all digits are checked, so a failed call leaves
        // both as they were.
        m_pos += count;
        out = value;
        return true;
    }
    // One or more digits; returns their count (0 when there are none).
    size_t digitRun() const
    {
        size_t n = 0;
        while (m_pos + n < m_text.size() && m_text[m_pos + n] >= '0' && m_text[m_pos + n] <= '9')
            ++n;
        return n;
    }
    void skip(size_t count) { m_pos += count; }
    std::string_view rest(size_t count) const { return m_text.substr(m_pos, count); }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// The largest year a Date can hold is about 292 million; longer year texts
// are refused before any arithmetic.
constexpr size_t maxYearDigits = 9;

} // namespace

std::string encodeDate(Date date)
{
    const std::int64_t ms = date.time_since_epoch().count();
    // Rounding down throughout keeps `secondOfDay` within 0 to 86399: -1 ms gives second -1, day
    // -1 and second of day 86399, written as 1969-12-31T23:59:59Z. Milliseconds are not written,
    // so 1500 ms comes back from `decodeDate` as 1000.
    const std::int64_t seconds = floorDiv(ms, 1000);
    const std::int64_t days = floorDiv(seconds, 86400);
    const std::int64_t secondOfDay = seconds - days * 86400;
    const Civil civil = civilFromDays(days);
    const int hour = static_cast<int>(secondOfDay / 3600);
    const int minute = static_cast<int>(secondOfDay / 60 % 60);
    const int second = static_cast<int>(secondOfDay % 60);

    char buffer[64];
    if (civil.year >= 0 && civil.year <= 9999) {
        std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(civil.year),
            civil.month, civil.day, hour, minute, second);
    } else {
        // Outside 0 to 9999 the year carries a sign, which tells `decodeDate` that more than four
        // digits may follow. The sign is written apart from the digits so that the padding counts
        // digits only: year -5 becomes `-0005`.
        const long long year = civil.year;
        std::snprintf(buffer, sizeof buffer, "%c%04lld-%02d-%02dT%02d:%02d:%02dZ", year < 0 ? '-' : '+',
            year < 0 ? -year : year, civil.month, civil.day, hour, minute, second);
    }
    return buffer;
}

std::optional<Date> decodeDate(std::string_view text)
{
    Cursor c(text);
    std::int64_t year = 0;
    if (c.peek() == '+' || c.peek() == '-') {
        const bool negative = c.peek() == '-';
        c.skip(1);
        const size_t n = c.digitRun();
        // After a sign, 4 to 9 digits are taken, so `+12345` is read and `+123` refused; without a
        // sign the year has exactly four.
        if (n < 4 || n > maxYearDigits || !c.digits(n, year))
            return std::nullopt;
        if (negative)
            year = -year;
    } else if (!c.digits(4, year)) {
        return std::nullopt;
    }
    std::int64_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!c.take('-') || !c.digits(2, month) || !c.take('-') || !c.digits(2, day) || !c.takeAnyOf('T', 't')
        || !c.digits(2, hour) || !c.take(':') || !c.digits(2, minute) || !c.take(':') || !c.digits(2, second))
        return std::nullopt;
    // The order matters: a month out of range ends the test before `daysInMonth` uses it as an
    // index. A leap second, written as 60, is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, static_cast<int>(month)) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;

    std::int64_t millis = 0;
    if (c.take('.')) {
        const size_t n = c.digitRun();
        if (n == 0)
            return std::nullopt;
        // Only the first three digits count, and missing ones are zeros: `.5` gives 500 and
        // `.1239` gives 123. All digits are still skipped, so that the zone comes next.
        const std::string_view fraction = c.rest(n);
        for (size_t i = 0; i < 3; ++i)
            millis = millis * 10 + (i < n ? fraction[i] - '0' : 0);
        c.skip(n);
    }

    std::int64_t offsetSeconds = 0;
    if (!c.takeAnyOf('Z', 'z')) {
        const char sign = c.peek();
        if (sign != '+' && sign != '-')
            return std::nullopt;
        c.skip(1);
        std::int64_t offsetHours = 0, offsetMinutes = 0;
        if (!c.digits(2, offsetHours) || !c.take(':') || !c.digits(2, offsetMinutes) || offsetHours > 23
            || offsetMinutes > 59)
            return std::nullopt;
        // The offset is local time minus UTC, so it is subtracted below: 12:00+02:00 gives 7200
        // and becomes 10:00Z.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (sign == '-' ? -1 : 1);
    }
    if (!c.atEnd())
        return std::nullopt;

    const std::int64_t days = daysFromCivil(year, static_cast<int>(month), static_cast<int>(day));
    std::int64_t seconds = 0;
    std::int64_t total = 0;
    // A nine-digit year passes the digit limit but may not fit: 999999999 gives about 3.2e16
    // seconds, and 1000 times that exceeds the 64-bit limit of about 9.2e18, so the result is
    // none, not a wrapped date. `millis` is added before 1970 too, since it counts forward from
    // the whole second.
    if (__builtin_mul_overflow(days, std::int64_t(86400), &seconds)
        || __builtin_add_overflow(seconds, hour * 3600 + minute * 60 + second - offsetSeconds, &seconds)
        || __builtin_mul_overflow(seconds, std::int64_t(1000), &total) || __builtin_add_overflow(total, millis, &total))
        return std::nullopt;
    return Date(std::chrono::milliseconds(total));
}

std::optional<std::string> encodeDocument(const AppData& data)
{
    // `to_chars` would write `nan` or `inf`, which is not JSON, and the text could not be read
    // back. Checking before any output means that the caller gets none rather than a broken
    // document.
    for (const VoiceMemo& memo : data.voiceMemos) {
        if (!std::isfinite(memo.duration))
            return std::nullopt;
    }
    std::string out;
    out.reserve(256 + data.tasks.size() * 360 + data.focusSessions.size() * 120 + data.voiceMemos.size() * 260);
    Writer w(out);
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
    return out;
}

std::optional<AppData> decodeDocument(std::string_view text)
{
    // With exceptions off, a syntax error gives a discarded value instead of throwing. The tree
    // must stay alive until the readers are done, since they work on pointers into it.
    const Json document = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    AppData data;
    // A missing top-level key leaves its part empty, so `{}` decodes to an empty document.
    if (!readArray(document, "tasks", data.tasks, readTask) || !readNotes(document, data.notes)
        || !readArray(document, "focusSessions", data.focusSessions, readSession)
        || !readArray(document, "voiceMemos", data.voiceMemos, readMemo))
        return std::nullopt;
    return data;
}

} // namespace halvex
