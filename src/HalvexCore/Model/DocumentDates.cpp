/*
 * Converts between a Date, held as a count of milliseconds, and its RFC 3339 text. Writing splits
 * the count into days and a second of the day and puts the characters straight into the caller's
 * buffer. Reading first tries a fixed-position check for the usual 20-character form, then falls
 * back on a cursor that walks the text from left to right. Both readers apply the same calendar
 * limits and build the result from daysFromCivil, so a text the first one accepts must mean the
 * same to the second. Nothing is shared between calls.
 */
#include "HalvexCore/Model/DocumentCoding.h"

#include "HalvexCore/Foundation/CivilDate.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace halvex {

namespace {

bool isLeapYear(std::int64_t y)
{
    // Holds for year 0 and negative years too, since a multiple has remainder 0 whatever its sign:
    // 2000 and -4 are leap years, 1900 is not.
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// The month must already be known to lie in 1 to 12, because it indexes the table unchecked; both
// readers test it earlier in the same condition.
int daysInMonth(std::int64_t y, int m)
{
    static constexpr std::array<int, 12> days{ 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return m == 2 && isLeapYear(y) ? 29 : days[static_cast<size_t>(m - 1)];
}

// ---- Date text ----

class Cursor {
public:
    // Keeps a view only, so the characters must outlive the cursor.
    explicit Cursor(std::string_view text) : m_text(text) { }
    bool atEnd() const { return m_pos == m_text.size(); }
    // NUL stands for the end, so take() of any other character fails there without moving.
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
        // Cannot wrap around, as long as m_pos never passes the end of the text.
        if (m_text.size() - m_pos < count)
            return false;
        std::int64_t value = 0;
        for (size_t i = 0; i < count; ++i) {
            const char c = m_text[m_pos + i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        // The position and the result change only once all the digits have passed.
        m_pos += count;
        out = value;
        return true;
    }
    // One or more digits; returns their count (0 when there are none).
    size_t digitRun() const
    {
        // Counts without moving; the caller then uses digits() or skip() on the run.
        size_t n = 0;
        while (m_pos + n < m_text.size() && m_text[m_pos + n] >= '0' && m_text[m_pos + n] <= '9')
            ++n;
        return n;
    }
    // Unchecked: call it only for characters that peek() or digitRun() has already found.
    void skip(size_t count) { m_pos += count; }
    std::string_view rest(size_t count) const { return m_text.substr(m_pos, count); }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// The largest year a Date can hold is about 292 million; longer year texts
// are refused before any arithmetic.
constexpr size_t maxYearDigits = 9;

// The form the writer writes, "2025-03-14T09:00:00Z", read without the
// general parser; none for any other text, which then goes through it.
std::optional<Date> decodeWrittenDate(std::string_view text)
{
    if (text.size() != 20)
        return std::nullopt;
    // Every position spelled out, without a branch for each: nearly every
    // date in a document is of this form.
    const auto digit
        = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(text[at]) - '0'); };
    // A character below '0' wraps to a huge unsigned value, so one comparison refuses both sides:
    // '/' gives 4294967295.
    const auto notDigit = [&](std::size_t at) { return digit(at) > 9 ? 1 : 0; };
    const bool digits = notDigit(0) + notDigit(1) + notDigit(2) + notDigit(3) + notDigit(5) + notDigit(6) + notDigit(8)
            + notDigit(9) + notDigit(11) + notDigit(12) + notDigit(14) + notDigit(15) + notDigit(17) + notDigit(18)
        == 0;
    if (!digits || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':'
        || text[19] != 'Z')
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i)
            value = value * 10 + static_cast<int>(digit(i));
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // The month is tested before daysInMonth uses it as an index.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const std::int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return Date(std::chrono::milliseconds(seconds * 1000));
}

} // namespace

// The buffer needs room for maxDateText characters; no terminating NUL is written, so the returned
// end is the only mark of the length.
char* writeDate(Date date, char* out)
{
    const std::int64_t ms = date.time_since_epoch().count();
    // Rounding down keeps the second of the day in 0 to 86399 before the epoch as well: -1 ms
    // gives second -1, day -1 and second of day 86399, written 23:59:59.
    const std::int64_t seconds = floorDiv(ms, 1000);
    const std::int64_t days = floorDiv(seconds, 86400);
    const auto secondOfDay = static_cast<int>(seconds - days * 86400);
    const CivilDate civil = civilFromDays(days);
    const auto two = [&out](int value) {
        out[0] = static_cast<char>('0' + value / 10);
        out[1] = static_cast<char>('0' + value % 10);
        out += 2;
    };
    std::int64_t year = civil.year;
    if (year >= 0 && year <= 9999) {
        two(static_cast<int>(year / 100));
        two(static_cast<int>(year % 100));
    } else {
        // Expanded form: a sign and at least four digits.
        *out++ = year < 0 ? '-' : '+';
        // The sign is already out, so the digits must come from the magnitude for the zeros to
        // fall between them: -1 becomes "-0001".
        year = year < 0 ? -year : year;
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, year).ptr;
        const auto length = static_cast<std::size_t>(end - digits);
        for (std::size_t i = length; i < 4; ++i)
            *out++ = '0';
        out = std::copy(digits, digits + length, out);
    }
    *out++ = '-';
    two(civil.month);
    *out++ = '-';
    two(civil.day);
    *out++ = 'T';
    two(secondOfDay / 3600);
    *out++ = ':';
    two(secondOfDay / 60 % 60);
    *out++ = ':';
    two(secondOfDay % 60);
    *out++ = 'Z';
    return out;
}

std::string encodeDate(Date date)
{
    char text[maxDateText];
    return std::string(text, writeDate(date, text));
}

std::optional<Date> decodeDate(std::string_view text)
{
    // No result here is not yet a refusal; fractions, offsets and signed years are left to the
    // cursor.
    if (const auto written = decodeWrittenDate(text))
        return written;
    Cursor c(text);
    std::int64_t year = 0;
    if (c.peek() == '+' || c.peek() == '-') {
        const bool negative = c.peek() == '-';
        c.skip(1);
        const size_t n = c.digitRun();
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
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, static_cast<int>(month)) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;

    std::int64_t millis = 0;
    if (c.take('.')) {
        const size_t n = c.digitRun();
        if (n == 0)
            return std::nullopt;
        const std::string_view fraction = c.rest(n);
        // Missing digits count as zero and those past the third are dropped: ".5" gives 500,
        // ".1239" gives 123.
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
        // The offset is later subtracted to reach UTC: 09:00:00+02:00 is 07:00:00Z.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (sign == '-' ? -1 : 1);
    }
    if (!c.atEnd())
        return std::nullopt;

    const std::int64_t days = daysFromCivil(year, static_cast<int>(month), static_cast<int>(day));
    std::int64_t seconds = 0;
    std::int64_t total = 0;
    // Nine year digits can still exceed the range: +999999999 is about 3.2e16 seconds, which fits,
    // but the step to milliseconds overflows and the date is refused.
    if (__builtin_mul_overflow(days, std::int64_t(86400), &seconds)
        || __builtin_add_overflow(seconds, hour * 3600 + minute * 60 + second - offsetSeconds, &seconds)
        || __builtin_mul_overflow(seconds, std::int64_t(1000), &total) || __builtin_add_overflow(total, millis, &total))
        return std::nullopt;
    return Date(std::chrono::milliseconds(total));
}

} // namespace halvex
