// The document's coding as it was before the in-place reader and the one-buffer
// writer: the reader on nlohmann-json's event parser, the writer through Qt's
// conversions. Kept for tests and the document fuzz target, which check that
// the program's coding reads and writes exactly as this one does.
#include "support/ReferenceDocumentCoding.h"

#include "HalvexCore/Foundation/CivilDate.h"
#include "HalvexCore/Foundation/HexDigit.h"
#include "HalvexCore/Model/DocumentCoding.h"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace halvex::reference {

namespace {

using Json = nlohmann::json;

// 8-4-4-4-12 hexadecimal digits in either case; nothing else (no braces).
std::optional<QUuid> parseUuid(std::string_view s)
{
    // The length check comes first because the loop below reads s[pos] and s[pos + 1] without
    // further bounds checks: 32 digits and 4 hyphens make exactly 36 characters.
    if (s.size() != 36)
        return std::nullopt;
    char bytes[16];
    size_t pos = 0;
    for (int i = 0; i < 16; ++i) {
        // Offsets in the text, not byte indexes: the hyphens stand before bytes 4, 6, 8 and 10. A
        // hyphen where a digit belongs is refused below, by hexDigitValue's negative answer.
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
    // The bytes were gathered in the order of the text, which is the order fromRfc4122 reads them
    // in, so nothing is swapped.
    return QUuid::fromRfc4122(QByteArrayView(bytes, sizeof bytes));
}

// The value of a JSON number's text when it is a whole number that fits 64
// bits, worked out on the decimal digits themselves: "1500.0", "1.5e3" and
// "15000e-1" are 1500, while "1500.0000000000000001" (whose nearest double is
// 1500) and "9223372036854775808.0" are not integers of 64 bits.
std::optional<std::int64_t> exactInteger(std::string_view text)
{
    // The sign is set aside so that the rest works on a bare magnitude; it matters again when the
    // limit is chosen and at the return.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // The digits without the point, and the power of ten they are scaled by.
    std::string digits;
    // The value is digits × 10^scale. "1.5e3" gives digits "15" and scale -1 + 3 = 2, so two zeros
    // are appended below: 1500. "15000e-1" gives "15000" and -1, and one trailing zero is dropped
    // instead.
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
        // The cap keeps the accumulator from overflowing on an exponent of many digits, while the
        // loop still consumes them all so that the end-of-text check below holds.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000); // beyond any digit count
        scale += down ? -exponent : exponent;
    }
    // Characters left over, or no digit at all, mean the text is not a number in this form.
    if (i != text.size() || digits.empty())
        return std::nullopt;
    // Leading zeros would spoil the digit count and the text comparison below. For all zeros
    // find_first_not_of answers npos, which min turns into the whole length, so the string becomes
    // empty.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty())
        return 0; // zero, however written
    // Digits below the units must all be zero.
    while (scale < 0 && digits.back() == '0') {
        // This cannot empty the string: its first digit is not zero by now, so the loop stops
        // there at the latest.
        digits.pop_back();
        ++scale;
    }
    // A scale still negative means a nonzero digit below the units, as in "1500.5". The length is
    // tested before the zeros are appended, so a huge exponent cannot cause a huge string; the
    // largest 64-bit magnitudes have 19 digits.
    if (scale < 0 || static_cast<std::int64_t>(digits.size()) + scale > 19)
        return std::nullopt;
    digits.append(static_cast<std::size_t>(scale), '0');
    // Negative numbers reach one further than positive ones. Comparing as text equals comparing as
    // numbers here because both have the same length and no leading zeros; anything shorter fits
    // anyway.
    const std::string_view largest = negative ? "9223372036854775808" : "9223372036854775807";
    if (digits.size() == largest.size() && digits > largest)
        return std::nullopt;
    // Gathered unsigned, since 9223372036854775808, allowed with a minus sign, does not fit the
    // signed type.
    std::uint64_t magnitude = 0;
    for (const char c : digits)
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    // Negated while still unsigned, where wrapping is defined, so that the lowest 64-bit value
    // comes out without a signed overflow.
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

QString toQString(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Members of the three records; each one's bit marks it as seen.
enum class Member : unsigned {
    // Stands for a name the record does not know. It has no bit, so it can never count as a
    // required member.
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

    // True once the outermost object has been closed, the sole way into this state.
    bool finished() const { return m_state == State::finished; }

    bool null() override
    {
        if (skipValue())
            return true;
        switch (m_state) {
        case State::document:
            // Clearing, rather than leaving the collection alone, lets a null after an earlier
            // list of the same name win.
            clearCollection(); // a null collection reads as empty
            return true;
        case State::task:
            // Of a task's members these two alone may be null, which resets a value given earlier
            // in the same record. They are not marked as seen, as endRecord does not ask for them.
            // A null elsewhere in a known place stops the parse.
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
        // Sessions and memos have no boolean members, so one under a known name there is a type
        // error.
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

    // The parser reports whole numbers with a minus sign here and those without one to
    // number_unsigned. Both forms are handed on, as setNumber needs the integer for seconds and
    // the double for a duration.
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
        // Above the signed range a number is still fine as a duration, which is a double, but is
        // refused as seconds instead of wrapping to a negative value.
        if (value > static_cast<std::uint64_t>(INT64_MAX))
            return m_state == State::memo && m_member == Member::duration && setDuration(static_cast<double>(value));
        return setNumber(static_cast<std::int64_t>(value), static_cast<double>(value));
    }

    bool number_float(number_float_t value, const string_t& text) override
    {
        if (skipValue())
            return true;
        // Keeps infinities and NaN out of the data; encodeDocument would refuse a document whose
        // duration held one.
        if (!std::isfinite(value))
            return false;
        // A duration may have a fraction, so it is taken before the whole-number test below.
        if (m_state == State::memo && m_member == Member::duration)
            return setDuration(value);
        // An integral "seconds" written with a fraction or exponent (1500.0,
        // 1.5e3) is judged on its text, not on the nearest double.
        const auto integer = exactInteger(text);
        // With durations handled above, this can only end in a session's seconds: 1500.0 is stored
        // as 1500, while 1500.5 gives no integer and stops the parse.
        return integer && setNumber(*integer, value);
    }

    bool string(string_t& value) override
    {
        if (skipValue())
            return true;
        switch (m_state) {
        case State::notes:
            // A day that occurs twice keeps its last text. The key can be moved from because key()
            // sets it anew before the next value.
            data.notes.insert_or_assign(std::move(m_noteKey), toQString(value));
            return true;
        case State::attachments: {
            // An empty attachment fails the document; urlText on the writing side never produces
            // one.
            if (value.empty())
                return false;
            QUrl url(toQString(value), QUrl::StrictMode);
            if (!url.isValid())
                return false;
            task().attachments.push_back(std::move(url));
            return true;
        }
        case State::task:
            // The member is marked as seen only after its text was accepted. For due and
            // completedAt the bit is set too, but no mask asks for it.
            return taskString(value) && seen();
        case State::session:
            return sessionString(value) && seen();
        case State::memo:
            return memoString(value) && seen();
        default:
            return false;
        }
    }

    // JSON text has no binary values; the override is there because the interface demands it.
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
            // Notes are the one collection written as an object; the other three must be arrays.
            if (m_collection != Collection::notes)
                return false;
            // A second "notes" member replaces the first rather than merging with it.
            data.notes.clear();
            m_state = State::notes;
            return true;
        case State::tasks:
            // The record is added before its members are read, and the setters then fill the last
            // element. One that turns out incomplete fails the whole parse, so it is never handed
            // out.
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
        // Names inside a skipped container must not touch m_member or m_collection, nor set
        // m_skipNext, which would outlast the container.
        if (m_skipDepth > 0)
            return true;
        switch (m_state) {
        case State::document:
            m_collection = collectionNamed(name);
            // Unknown names are tolerated, not refused: the flag makes the next event, be it a
            // scalar or the start of a container, disappear.
            m_skipNext = m_collection == Collection::none;
            return true;
        case State::notes:
            // Here each name is a day and thus data, so no name is unknown.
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
        // Ends of skipped objects and arrays share one counter, which works because the parser
        // itself makes sure that brackets match.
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
        // The only array inside a record. An array under another known member falls through to the
        // refusal below.
        if (m_state == State::task && m_member == Member::attachments) {
            task().attachments.clear();
            m_state = State::attachments;
            // Marked at the opening bracket, so an empty list satisfies the requirement as well.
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
            // Back to the task in progress, not to the list: m_seen still holds what was read
            // before the attachments.
            m_state = State::task;
            return true;
        default:
            return false;
        }
    }

    // Answering false makes sax_parse fail, so malformed text ends in nullopt and not in an
    // exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Plural states are between the items of a collection, singular ones inside a record. start
    // accepts nothing but an object, and finished accepts nothing more.
    enum class State { start, document, tasks, task, attachments, notes, sessions, session, memos, memo, finished };
    enum class Collection { none, tasks, notes, focusSessions, voiceMemos };
    // The members a task must have. due and completedAt are left out and so may be absent; a
    // member added here makes documents without it unreadable.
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

    // Each record has its own table, so "label" inside a task is unknown and skipped although the
    // enum has it. Names must match exactly, case included.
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
        // Whatever is neither task nor session is looked up as a memo; key() calls this for the
        // three record states only.
        return state == State::task ? find(task) : state == State::session ? find(session) : find(memo);
    }

    // Valid only while a task is being read, as it needs a last element. Called anew each time,
    // since adding a task may move the others.
    TaskItem& task() { return data.tasks.back(); }

    // An ignored value: a scalar is dropped, a container is skipped whole.
    bool skipValue()
    {
        if (m_skipDepth > 0)
            return true;
        // The flag covers one value and is cleared with it; left set, it would swallow the next
        // known member too.
        if (m_skipNext) {
            m_skipNext = false;
            return true;
        }
        return false;
    }
    bool skipContainer()
    {
        // For an unknown "x": {"a": [1]} the depth goes 1, 2, then back to 1 and 0 at the two
        // ends. From then on events count again, in the state the parse was in before.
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
        // Without this reset the bits of the record before would hide a member missing from this
        // one.
        m_seen = 0;
        m_member = Member::none;
        return true;
    }
    bool endRecord(State back, unsigned required)
    {
        // A session with label and seconds but no start has 0x600 of the 0xE00 required, and the
        // document is refused. Extra bits do no harm.
        if ((m_seen & required) != required)
            return false;
        m_state = back;
        return true;
    }
    // Answers true throughout, so that handlers can end with it.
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
        // A number is also refused for members of another type, such as a title, because no other
        // pair of state and member matches.
        return m_state == State::memo && m_member == Member::duration && setDuration(real);
    }
    bool setDuration(double value)
    {
        data.voiceMemos.back().duration = value;
        return seen();
    }

    static bool setDate(const std::string& text, Date& out)
    {
        // On failure `out` keeps its value and the false travels up to stop the parse.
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
            // Read into a local first, so the optional is filled only by a date that could be
            // decoded.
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
        // The day is kept as plain text, with no check that it names a date.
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
    // Bits of the members read so far in the current record. Records do not nest, so one mask is
    // enough.
    unsigned m_seen = 0;
    bool m_skipNext = false;
    // How many skipped containers are open; while it is above zero no event reaches the data.
    int m_skipDepth = 0;
    // Carries the day from key() to the string event that follows it.
    QString m_noteKey;
};

// ---- Writer ----
std::string oldEncodeDate(Date date)
{
    // Milliseconds are dropped: 90061999 gives second 90061, which is day 1 and second 3661 of it,
    // written as 01:01:01.
    const std::int64_t ms = date.time_since_epoch().count();
    // Rounding down matters before the epoch: -1 ms is second -1 and day -1, which leaves 86399 as
    // the second of the day. Rounding towards zero would give negative clock fields there.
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
    // Year 12345 becomes +12345 and year -5 becomes -0005; the sign is written here, so the
    // padding below sees the bare number.
    if (year < 0 || year > 9999) {
        // Expanded form: a sign and at least four digits.
        text.push_back(year < 0 ? '-' : '+');
        year = year < 0 ? -year : year;
    }
    const std::string digits = std::to_string(year);
    text.append(digits.size() < 4 ? 4 - digits.size() : 0, '0');
    text.append(digits);
    // Takes values from 0 to 99 only, as it writes exactly two digits.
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

class Writer {
public:
    explicit Writer(std::string& out) : m_out(out) { }

    // Appends without escaping, so it is meant for JSON that is already complete, such as an empty
    // array.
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
        // Lowered before the line break, so that the closing bracket lines up with the line that
        // opened it. Each open() needs its close(), or the indentation after it is off.
        --m_depth;
        newline();
        m_out.push_back(bracket);
    }

    // Starts the next member of an object: separator, line break, key.
    void key(std::string_view name, bool& first)
    {
        // `first` belongs to the caller, one for each object; sharing it between nested containers
        // would misplace commas.
        if (!first)
            m_out.push_back(',');
        first = false;
        newline();
        // Names are escaped like values, which matters for notes, whose names come from the data.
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
        size_t run = 0; // start of the characters not yet copied
        for (size_t i = 0; i < utf8.size(); ++i) {
            // Unsigned, because with a signed char the bytes of multi-byte characters would be
            // negative and be taken for control characters. As it is, UTF-8 beyond ASCII is copied
            // unchanged.
            const auto u = static_cast<unsigned char>(utf8[i]);
            if (u >= 0x20 && u != '"' && u != '\\' && u != '/')
                continue;
            // Copies the plain stretch before this character in one go, then starts the next one
            // after it: for a"b that is a, the escape, and b after the loop.
            m_out.append(utf8.data() + run, i - run);
            run = i + 1;
            switch (u) {
            case '"':
                m_out.append("\\\"");
                break;
            case '\\':
                m_out.append("\\\\");
                break;
            // JSON allows a bare slash too, but this format escapes it, so the slashes in
            // attachment URLs all carry a backslash.
            case '/':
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
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char escape[] = { '\\', 'u', '0', '0', hex[u >> 4], hex[u & 0xF] };
                m_out.append(escape, sizeof escape);
            }
            }
        }
        m_out.append(utf8.data() + run, utf8.size() - run);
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
        // The longest 64-bit integer takes 20 characters with its sign, so to_chars cannot run out
        // of room and its error code is not looked at.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }
    // Shortest text that reads back as the same double; the caller checks finiteness.
    void number(double value)
    {
        char buffer[32];
        // A whole duration such as 12.0 is written as 12, without a point. The reader gets it as
        // an unsigned integer and turns it back into a double.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }
    void date(Date value) { string(oldEncodeDate(value)); }
    void uuid(const QUuid& id)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        const QByteArray bytes = id.toRfc4122();
        char text[36];
        int pos = 0;
        for (int i = 0; i < 16; ++i) {
            // Counted in bytes here: hyphens after 4, 6, 8 and 10 bytes give the groups
            // 8-4-4-4-12, and with the 32 digits fill text exactly.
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
    // Repeats the reader's own test on the text to be stored, since a URL can be valid as an
    // object and its text still fail strict parsing.
    if (text.isEmpty() || !QUrl(text, QUrl::StrictMode).isValid())
        return std::nullopt;
    return text.toUtf8();
}

void writeTask(Writer& w, const TaskItem& task)
{
    bool first = true;
    w.open('{');
    w.key("attachments", first);
    // Gathered before anything is written, because unusable URLs are left out and only the
    // remaining count tells whether the array is empty. One bad attachment thus does not make the
    // document unwritable.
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
    // Absent dates are left out rather than written as null. The members follow in alphabetical
    // order, which is fixed only by the order of these calls.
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
    // Written as an integer, so values beyond 2^53 keep all their digits.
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
    // An empty array stays on one line; open() and close() would put a line break between the
    // brackets.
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
    // The orders differ beyond U+FFFF: U+1F600 starts with the unit D83D and sorts before U+FF01
    // in UTF-16, but its UTF-8 starts with F0 and sorts after EF. string_view compares bytes as
    // unsigned, as this needs.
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

} // namespace

std::optional<AppData> decodeDocument(std::string_view text)
{
    DocumentReader reader;
    // sax_parse also fails on anything but white space after the document. On failure the partly
    // filled data goes away with the reader.
    if (!Json::sax_parse(text.begin(), text.end(), &reader) || !reader.finished())
        return std::nullopt;
    // The explicit move is needed because a member of a local object would otherwise be copied.
    return std::move(reader.data);
}

std::optional<std::string> encodeDocument(const AppData& data)
{
    // JSON has no form for infinities or NaN, and to_chars would write them as words. Checking
    // first means number() needs no failure path.
    for (const VoiceMemo& memo : data.voiceMemos) {
        if (!std::isfinite(memo.duration))
            return std::nullopt;
    }
    std::string out;
    // An estimate that spares most reallocations, not a limit; longer texts just make the string
    // grow.
    out.reserve(256 + data.tasks.size() * 360 + data.focusSessions.size() * 120 + data.voiceMemos.size() * 260);
    Writer w(out);
    bool first = true;
    w.open('{');
    // Collections too are written in alphabetical order, and all four appear even when empty.
    // Exact comparison with another writer depends on this order.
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

} // namespace halvex::reference
