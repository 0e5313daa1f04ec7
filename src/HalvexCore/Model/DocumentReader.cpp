#include "HalvexCore/Model/DocumentCoding.h"

#include "HalvexCore/Foundation/HexDigit.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace halvex {

namespace {

using Json = nlohmann::json;

// 8-4-4-4-12 hexadecimal digits in either case; nothing else (no braces).
std::optional<QUuid> parseUuid(std::string_view s)
{
    if (s.size() != 36)
        return std::nullopt;
    char bytes[16];
    size_t pos = 0;
    for (int i = 0; i < 16; ++i) {
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
            if (s[pos] != '-')
                return std::nullopt;
            ++pos;
        }
        const int high = hexDigitValue(s[pos]);
        const int low = hexDigitValue(s[pos + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<char>(high << 4 | low);
        pos += 2;
    }
    return QUuid::fromRfc4122(QByteArrayView(bytes, sizeof bytes));
}

// The value of a JSON number's text when it is a whole number that fits 64
// bits, worked out on the decimal digits themselves: "1500.0", "1.5e3" and
// "15000e-1" are 1500, while "1500.0000000000000001" (whose nearest double is
// 1500) and "9223372036854775808.0" are not integers of 64 bits.
std::optional<std::int64_t> exactInteger(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // The digits without the point, and the power of ten they are scaled by.
    std::string digits;
    std::int64_t scale = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        digits += text[i];
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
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
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000); // beyond any digit count
        scale += down ? -exponent : exponent;
    }
    if (i != text.size() || digits.empty())
        return std::nullopt;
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

QString toQString(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Members of the three records; each one's bit marks it as seen.
enum class Member : unsigned {
    none = 0,
    attachments = 1u << 0,
    completedAt = 1u << 1,
    createdAt = 1u << 2,
    done = 1u << 3,
    due = 1u << 4,
    hasTime = 1u << 5,
    id = 1u << 6,
    remind = 1u << 7,
    title = 1u << 8,
    label = 1u << 9,
    seconds = 1u << 10,
    start = 1u << 11,
    day = 1u << 12,
    duration = 1u << 13,
    fileName = 1u << 14,
    transcript = 1u << 15,
};
constexpr unsigned bit(Member m)
{
    return static_cast<unsigned>(m);
}

// Builds the document straight from the parser's events, checking every
// rule as it goes; the first violation stops the parse.
class DocumentReader final : public nlohmann::json_sax<Json> {
public:
    AppData data;

    bool finished() const { return m_state == State::finished; }

    bool null() override
    {
        if (skipValue())
            return true;
        switch (m_state) {
        case State::document:
            clearCollection(); // a null collection reads as empty
            return true;
        case State::task:
            if (m_member == Member::due || m_member == Member::completedAt) {
                (m_member == Member::due ? task().due : task().completedAt).reset();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

    bool boolean(bool value) override
    {
        if (skipValue())
            return true;
        if (m_state != State::task)
            return false;
        switch (m_member) {
        case Member::done:
            task().done = value;
            break;
        case Member::hasTime:
            task().hasTime = value;
            break;
        case Member::remind:
            task().remind = value;
            break;
        default:
            return false;
        }
        return seen();
    }

    bool number_integer(number_integer_t value) override
    {
        if (skipValue())
            return true;
        return setNumber(value, static_cast<double>(value));
    }

    bool number_unsigned(number_unsigned_t value) override
    {
        if (skipValue())
            return true;
        if (value > static_cast<std::uint64_t>(INT64_MAX))
            return m_state == State::memo && m_member == Member::duration && setDuration(static_cast<double>(value));
        return setNumber(static_cast<std::int64_t>(value), static_cast<double>(value));
    }

    bool number_float(number_float_t value, const string_t& text) override
    {
        if (skipValue())
            return true;
        if (!std::isfinite(value))
            return false;
        if (m_state == State::memo && m_member == Member::duration)
            return setDuration(value);
        // An integral "seconds" written with a fraction or exponent (1500.0,
        // 1.5e3) is judged on its text, not on the nearest double.
        const auto integer = exactInteger(text);
        return integer && setNumber(*integer, value);
    }

    bool string(string_t& value) override
    {
        if (skipValue())
            return true;
        switch (m_state) {
        case State::notes:
            data.notes.insert_or_assign(std::move(m_noteKey), toQString(value));
            return true;
        case State::attachments: {
            if (value.empty())
                return false;
            QUrl url(toQString(value), QUrl::StrictMode);
            if (!url.isValid())
                return false;
            task().attachments.push_back(std::move(url));
            return true;
        }
        case State::task:
            return taskString(value) && seen();
        case State::session:
            return sessionString(value) && seen();
        case State::memo:
            return memoString(value) && seen();
        default:
            return false;
        }
    }

    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override
    {
        if (skipContainer())
            return true;
        switch (m_state) {
        case State::start:
            m_state = State::document;
            return true;
        case State::document:
            if (m_collection != Collection::notes)
                return false;
            data.notes.clear();
            m_state = State::notes;
            return true;
        case State::tasks:
            data.tasks.emplace_back();
            return beginRecord(State::task);
        case State::sessions:
            data.focusSessions.emplace_back();
            return beginRecord(State::session);
        case State::memos:
            data.voiceMemos.emplace_back();
            return beginRecord(State::memo);
        default:
            return false;
        }
    }

    bool key(string_t& name) override
    {
        if (m_skipDepth > 0)
            return true;
        switch (m_state) {
        case State::document:
            m_collection = collectionNamed(name);
            m_skipNext = m_collection == Collection::none;
            return true;
        case State::notes:
            m_noteKey = toQString(name);
            return true;
        case State::task:
        case State::session:
        case State::memo:
            m_member = memberNamed(m_state, name);
            m_skipNext = m_member == Member::none;
            return true;
        default:
            return false;
        }
    }

    bool end_object() override
    {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return true;
        }
        switch (m_state) {
        case State::document:
            m_state = State::finished;
            return true;
        case State::notes:
            m_state = State::document;
            return true;
        case State::task:
            return endRecord(State::tasks, taskMembers);
        case State::session:
            return endRecord(State::sessions, sessionMembers);
        case State::memo:
            return endRecord(State::memos, memoMembers);
        default:
            return false;
        }
    }

    bool start_array(std::size_t) override
    {
        if (skipContainer())
            return true;
        if (m_state == State::document) {
            switch (m_collection) {
            case Collection::tasks:
                data.tasks.clear();
                m_state = State::tasks;
                return true;
            case Collection::focusSessions:
                data.focusSessions.clear();
                m_state = State::sessions;
                return true;
            case Collection::voiceMemos:
                data.voiceMemos.clear();
                m_state = State::memos;
                return true;
            default:
                return false;
            }
        }
        if (m_state == State::task && m_member == Member::attachments) {
            task().attachments.clear();
            m_state = State::attachments;
            return seen();
        }
        return false;
    }

    bool end_array() override
    {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return true;
        }
        switch (m_state) {
        case State::tasks:
        case State::sessions:
        case State::memos:
            m_state = State::document;
            return true;
        case State::attachments:
            m_state = State::task;
            return true;
        default:
            return false;
        }
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class State { start, document, tasks, task, attachments, notes, sessions, session, memos, memo, finished };
    enum class Collection { none, tasks, notes, focusSessions, voiceMemos };
    static constexpr unsigned taskMembers = bit(Member::attachments) | bit(Member::createdAt) | bit(Member::done)
        | bit(Member::hasTime) | bit(Member::id) | bit(Member::remind) | bit(Member::title);
    static constexpr unsigned sessionMembers = bit(Member::label) | bit(Member::seconds) | bit(Member::start);
    static constexpr unsigned memoMembers = bit(Member::createdAt) | bit(Member::day) | bit(Member::duration)
        | bit(Member::fileName) | bit(Member::id) | bit(Member::transcript);

    static Collection collectionNamed(std::string_view name)
    {
        if (name == "tasks")
            return Collection::tasks;
        if (name == "notes")
            return Collection::notes;
        if (name == "focusSessions")
            return Collection::focusSessions;
        if (name == "voiceMemos")
            return Collection::voiceMemos;
        return Collection::none;
    }

    static Member memberNamed(State state, std::string_view name)
    {
        struct Entry {
            std::string_view name;
            Member member;
        };
        static constexpr Entry task[] = { { "attachments", Member::attachments },
            { "completedAt", Member::completedAt }, { "createdAt", Member::createdAt }, { "done", Member::done },
            { "due", Member::due }, { "hasTime", Member::hasTime }, { "id", Member::id }, { "remind", Member::remind },
            { "title", Member::title } };
        static constexpr Entry session[]
            = { { "label", Member::label }, { "seconds", Member::seconds }, { "start", Member::start } };
        static constexpr Entry memo[]
            = { { "createdAt", Member::createdAt }, { "day", Member::day }, { "duration", Member::duration },
                  { "fileName", Member::fileName }, { "id", Member::id }, { "transcript", Member::transcript } };
        const auto find = [&](const auto& table) {
            for (const Entry& e : table) {
                if (e.name == name)
                    return e.member;
            }
            return Member::none;
        };
        return state == State::task ? find(task) : state == State::session ? find(session) : find(memo);
    }

    TaskItem& task() { return data.tasks.back(); }

    // An ignored value: a scalar is dropped, a container is skipped whole.
    bool skipValue()
    {
        if (m_skipDepth > 0)
            return true;
        if (m_skipNext) {
            m_skipNext = false;
            return true;
        }
        return false;
    }
    bool skipContainer()
    {
        if (m_skipDepth > 0 || m_skipNext) {
            m_skipNext = false;
            ++m_skipDepth;
            return true;
        }
        return false;
    }

    void clearCollection()
    {
        switch (m_collection) {
        case Collection::tasks:
            data.tasks.clear();
            break;
        case Collection::notes:
            data.notes.clear();
            break;
        case Collection::focusSessions:
            data.focusSessions.clear();
            break;
        case Collection::voiceMemos:
            data.voiceMemos.clear();
            break;
        case Collection::none:
            break;
        }
    }

    bool beginRecord(State state)
    {
        m_state = state;
        m_seen = 0;
        m_member = Member::none;
        return true;
    }
    bool endRecord(State back, unsigned required)
    {
        if ((m_seen & required) != required)
            return false;
        m_state = back;
        return true;
    }
    bool seen()
    {
        m_seen |= bit(m_member);
        return true;
    }

    bool setNumber(std::int64_t integer, double real)
    {
        if (m_state == State::session && m_member == Member::seconds) {
            data.focusSessions.back().seconds = integer;
            return seen();
        }
        return m_state == State::memo && m_member == Member::duration && setDuration(real);
    }
    bool setDuration(double value)
    {
        data.voiceMemos.back().duration = value;
        return seen();
    }

    static bool setDate(const std::string& text, Date& out)
    {
        const auto date = decodeDate(text);
        if (date)
            out = *date;
        return date.has_value();
    }
    static bool setUuid(const std::string& text, QUuid& out)
    {
        const auto id = parseUuid(text);
        if (id)
            out = *id;
        return id.has_value();
    }

    bool taskString(const std::string& value)
    {
        TaskItem& t = task();
        switch (m_member) {
        case Member::title:
            t.title = toQString(value);
            return true;
        case Member::createdAt:
            return setDate(value, t.createdAt);
        case Member::due:
        case Member::completedAt: {
            Date date;
            if (!setDate(value, date))
                return false;
            (m_member == Member::due ? t.due : t.completedAt) = date;
            return true;
        }
        case Member::id:
            return setUuid(value, t.id);
        default:
            return false;
        }
    }
    bool sessionString(const std::string& value)
    {
        FocusSession& s = data.focusSessions.back();
        switch (m_member) {
        case Member::label:
            s.label = toQString(value);
            return true;
        case Member::start:
            return setDate(value, s.start);
        default:
            return false;
        }
    }
    bool memoString(const std::string& value)
    {
        VoiceMemo& m = data.voiceMemos.back();
        switch (m_member) {
        case Member::createdAt:
            return setDate(value, m.createdAt);
        case Member::day:
            m.day = toQString(value);
            return true;
        case Member::fileName:
            m.fileName = toQString(value);
            return true;
        case Member::id:
            return setUuid(value, m.id);
        case Member::transcript:
            m.transcript = toQString(value);
            return true;
        default:
            return false;
        }
    }

    State m_state = State::start;
    Collection m_collection = Collection::none;
    Member m_member = Member::none;
    unsigned m_seen = 0;
    bool m_skipNext = false;
    int m_skipDepth = 0;
    QString m_noteKey;
};

} // namespace

std::optional<AppData> decodeDocument(std::string_view text)
{
    DocumentReader reader;
    if (!Json::sax_parse(text.begin(), text.end(), &reader) || !reader.finished())
        return std::nullopt;
    return std::move(reader.data);
}

} // namespace halvex
