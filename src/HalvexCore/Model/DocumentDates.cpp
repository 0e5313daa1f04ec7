#include "HalvexCore/Model/DocumentCoding.h"

#include "HalvexCore/Foundation/CivilDate.h"

#include <array>
#include <cstdint>
#include <string>

namespace halvex {

namespace {

bool isLeapYear(std::int64_t y)
{
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int daysInMonth(std::int64_t y, int m)
{
    static constexpr std::array<int, 12> days{ 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return m == 2 && isLeapYear(y) ? 29 : days[static_cast<size_t>(m - 1)];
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
    const std::int64_t seconds = floorDiv(ms, 1000);
    const std::int64_t days = floorDiv(seconds, 86400);
    const std::int64_t secondOfDay = seconds - days * 86400;
    const CivilDate civil = civilFromDays(days);
    const int hour = static_cast<int>(secondOfDay / 3600);
    const int minute = static_cast<int>(secondOfDay / 60 % 60);
    const int second = static_cast<int>(secondOfDay % 60);

    std::string text;
    text.reserve(24);
    std::int64_t year = civil.year;
    if (year < 0 || year > 9999) {
        // Expanded form: a sign and at least four digits.
        text.push_back(year < 0 ? '-' : '+');
        year = year < 0 ? -year : year;
    }
    const std::string digits = std::to_string(year);
    text.append(digits.size() < 4 ? 4 - digits.size() : 0, '0');
    text.append(digits);
    const auto two = [&text](char separator, int value) {
        text.push_back(separator);
        text.push_back(static_cast<char>('0' + value / 10));
        text.push_back(static_cast<char>('0' + value % 10));
    };
    two('-', civil.month);
    two('-', civil.day);
    two('T', hour);
    two(':', minute);
    two(':', second);
    text.push_back('Z');
    return text;
}

std::optional<Date> decodeDate(std::string_view text)
{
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
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (sign == '-' ? -1 : 1);
    }
    if (!c.atEnd())
        return std::nullopt;

    const std::int64_t days = daysFromCivil(year, static_cast<int>(month), static_cast<int>(day));
    std::int64_t seconds = 0;
    std::int64_t total = 0;
    if (__builtin_mul_overflow(days, std::int64_t(86400), &seconds)
        || __builtin_add_overflow(seconds, hour * 3600 + minute * 60 + second - offsetSeconds, &seconds)
        || __builtin_mul_overflow(seconds, std::int64_t(1000), &total) || __builtin_add_overflow(total, millis, &total))
        return std::nullopt;
    return Date(std::chrono::milliseconds(total));
}

} // namespace halvex
