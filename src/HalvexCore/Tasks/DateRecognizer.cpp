/*
 * Finds web links and date phrases in text and resolves the phrases to moments, given a calendar
 * and the present time. matches builds a Scanner for the call; its run loop tries each token start
 * and continues after the match last appended. phrase looks at the first word and calls day or
 * time, which return a value with the offset where it ends; finishDay and finishTime look past
 * that offset for the other half and emit the match. A parser that fails returns none and moves no
 * position, so another reading can be tried at the same offset.
 */
#include "HalvexCore/Tasks/DateRecognizer.h"

#include "HalvexCore/Foundation/Calendar.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// A hand-written scanner over UTF-16 text. It walks the text token by token; at the
// start of each word or number it tries a web link, then a date phrase, and on
// success jumps past the match, so matches never overlap.
//
// Phrase grammar (case-insensitive; words must stand alone):
//
//   phrase   := ["on"] day [part] [[","] ["at"] time | "at" hour]
//             | ["at"] time [[","] ["on"] day]
//             | "in" count ("minutes" | "hours")
//   day      := "today" | "tomorrow" | "tonight" | "this" (weekday | part)
//             | "next" weekday | weekday [[","] date] | date | "in" count ("days" | "weeks")
//   date     := month ["."] d[ord] [[","] yyyy] | ["the"] d[ord] ["of"] month [[","] yyyy]
//             | m/d | m/d/yy | m/d/yyyy | yyyy-mm-dd
//   time     := h[:mm] ("am" | "pm" | "a.m." | "p.m.") | hh:mm | "noon" | "midnight"
//             | "in the" part
//   part     := "morning" | "afternoon" | "evening"      (after a day; also "in the" part)

namespace halvex {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// What a table word means to the parsers. Spellings with the same meaning share a kind and differ
// at most in the value beside it. none is also what word() gives for anything that is not a
// keyword.
enum class Kw : std::uint8_t {
    none,
    today,
    tomorrow,
    tonight,
    weekday, // value: 0 = Sunday ... 6 = Saturday
    month, // value: 1-12
    next,
    this_,
    at,
    on,
    in,
    the,
    of,
    count, // value: the number ("a", "an", "one" ... "ten")
    noon,
    midnight,
    part, // value: a Part
    minute,
    hour,
    day,
    week,
};

// Parts of the day and the clock times they stand for.
enum class Part : std::uint8_t { none, morning, afternoon, evening, tonight };

// The hour used when a phrase names a part of the day but no clock time: "tomorrow morning" is
// 9:00. finishDay tests for none before it asks.
constexpr int partHour(Part part)
{
    switch (part) {
    case Part::morning:
        return 9;
    case Part::afternoon:
        return 15;
    case Part::evening:
        return 19;
    case Part::tonight:
        return 20;
    case Part::none:
        break;
    }
    return 0;
}

// A bare hour or a 24-hour time below 12 in an afternoon, evening or tonight phrase
// is read as after noon ("tonight at 9" is 21:00).
constexpr bool isLatePart(Part part)
{
    return part == Part::afternoon || part == Part::evening || part == Part::tonight;
}

// Midnight is read as the last minute of the named day, so "Friday midnight" is Friday 23:59 and
// not the moment at which Friday begins.
constexpr int midnightHour = 23;
constexpr int midnightMinute = 59;

// One spelling; value is read as described at its kind in Kw and is 0 where the kind has no
// number.
struct Keyword {
    std::string_view word;
    Kw kind;
    int value;
};

// Sorted by word (checked below), so the words of each first letter stand together.
constexpr auto keywords = std::to_array<Keyword>({
    { "a", Kw::count, 1 },
    { "afternoon", Kw::part, int(Part::afternoon) },
    { "an", Kw::count, 1 },
    { "apr", Kw::month, 4 },
    { "april", Kw::month, 4 },
    { "at", Kw::at, 0 },
    { "aug", Kw::month, 8 },
    { "august", Kw::month, 8 },
    { "day", Kw::day, 0 },
    { "days", Kw::day, 0 },
    { "dec", Kw::month, 12 },
    { "december", Kw::month, 12 },
    { "eight", Kw::count, 8 },
    { "evening", Kw::part, int(Part::evening) },
    { "feb", Kw::month, 2 },
    { "february", Kw::month, 2 },
    { "five", Kw::count, 5 },
    { "four", Kw::count, 4 },
    { "fri", Kw::weekday, 5 },
    { "friday", Kw::weekday, 5 },
    { "hour", Kw::hour, 0 },
    { "hours", Kw::hour, 0 },
    { "hr", Kw::hour, 0 },
    { "hrs", Kw::hour, 0 },
    { "in", Kw::in, 0 },
    { "jan", Kw::month, 1 },
    { "january", Kw::month, 1 },
    { "jul", Kw::month, 7 },
    { "july", Kw::month, 7 },
    { "jun", Kw::month, 6 },
    { "june", Kw::month, 6 },
    { "mar", Kw::month, 3 },
    { "march", Kw::month, 3 },
    { "may", Kw::month, 5 },
    { "midnight", Kw::midnight, 0 },
    { "min", Kw::minute, 0 },
    { "mins", Kw::minute, 0 },
    { "minute", Kw::minute, 0 },
    { "minutes", Kw::minute, 0 },
    { "mon", Kw::weekday, 1 },
    { "monday", Kw::weekday, 1 },
    { "morning", Kw::part, int(Part::morning) },
    { "next", Kw::next, 0 },
    { "nine", Kw::count, 9 },
    { "noon", Kw::noon, 0 },
    { "nov", Kw::month, 11 },
    { "november", Kw::month, 11 },
    { "oct", Kw::month, 10 },
    { "october", Kw::month, 10 },
    { "of", Kw::of, 0 },
    { "on", Kw::on, 0 },
    { "one", Kw::count, 1 },
    { "sat", Kw::weekday, 6 },
    { "saturday", Kw::weekday, 6 },
    { "sep", Kw::month, 9 },
    { "sept", Kw::month, 9 },
    { "september", Kw::month, 9 },
    { "seven", Kw::count, 7 },
    { "six", Kw::count, 6 },
    { "sun", Kw::weekday, 0 },
    { "sunday", Kw::weekday, 0 },
    { "ten", Kw::count, 10 },
    { "the", Kw::the, 0 },
    { "this", Kw::this_, 0 },
    { "three", Kw::count, 3 },
    { "thu", Kw::weekday, 4 },
    { "thur", Kw::weekday, 4 },
    { "thurs", Kw::weekday, 4 },
    { "thursday", Kw::weekday, 4 },
    { "today", Kw::today, 0 },
    { "tomorrow", Kw::tomorrow, 0 },
    { "tonight", Kw::tonight, 0 },
    { "tue", Kw::weekday, 2 },
    { "tues", Kw::weekday, 2 },
    { "tuesday", Kw::weekday, 2 },
    { "two", Kw::count, 2 },
    { "wed", Kw::weekday, 3 },
    { "wednesday", Kw::weekday, 3 },
    { "week", Kw::week, 0 },
    { "weeks", Kw::week, 0 },
});
// word() searches just the block of rows that share a first letter, and sorting is what keeps such
// a block in one piece.
static_assert(std::ranges::is_sorted(keywords, {}, &Keyword::word));
// The letter index below subtracts 'a' from the first character, so any other character would fall
// outside its 26 entries.
static_assert(
    std::ranges::all_of(keywords, [](const Keyword& k) { return k.word.front() >= 'a' && k.word.front() <= 'z'; }));

// The length of "afternoon", "september" and "wednesday". It sizes the buffer in word(), which
// gives up on longer words, so it must grow if a longer keyword is added.
constexpr std::size_t longestKeyword = 9;

// For each letter, the keywords starting with it: [first, last) in the table.
struct KeywordRange {
    std::size_t first = 0;
    std::size_t last = 0;
};
// Walks the table backwards: the first row met for a letter is its last one and sets last, and
// each further row lowers first. A used letter has last of at least 1, so 0 can mean "not met
// yet". The eight words in "a" get [0, 8); a letter without keywords keeps the empty [0, 0).
constexpr auto keywordsByLetter = [] {
    std::array<KeywordRange, 26> ranges{};
    for (std::size_t i = keywords.size(); i-- > 0;) {
        KeywordRange& range = ranges[std::size_t(keywords[i].word.front() - 'a')];
        if (range.last == 0)
            range.last = i + 1;
        range.first = i;
    }
    return ranges;
}();

constexpr bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

constexpr bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Folds ASCII only and one unit to one unit, so offsets into the text stay valid.
constexpr char16_t lower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Marks and underscores count too, so a keyword with one attached, as in "may_1", is not a whole
// word.
bool isWordChar(char32_t cp)
{
    if (cp < 0x80)
        return isDigit(char16_t(cp)) || isAsciiLetter(char16_t(cp)) || cp == U'_';
    return QChar::isLetterOrNumber(cp) || QChar::isMark(cp);
}

// Narrower than isWordChar, for the far side of a joiner: "mon-fri" is one word, but in "today-2"
// the digit leaves "today" a word by itself.
bool isLetter(char32_t cp)
{
    if (cp < 0x80)
        return isAsciiLetter(char16_t(cp));
    return QChar::isLetter(cp);
}

// Characters that join two letters into one word: "Monday's", "mon-fri".
constexpr bool isJoiner(char16_t c)
{
    return c == u'\'' || c == u'\u2019' || c == u'-';
}

// Characters that join two numbers into one: "1.5", "10:30", "3/4", "1,000", "2-3".
constexpr bool isNumberJoiner(char16_t c)
{
    return c == u'.' || c == u':' || c == u'/' || c == u',' || c == u'-';
}

// Space between the words of one phrase: spaces and tabs, not line breaks.
bool isPhraseSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || (c >= 0x80 && QChar(c).category() == QChar::Separator_Space);
}

// What word() found. With kind none, end is 0 and no offset, so test kind first.
struct Word {
    Kw kind = Kw::none;
    int value = 0;
    qsizetype end = 0;
};

// digits tells "26" from "2026", which have different meanings as years. It is 0 for a count
// written as a word.
struct Number {
    int value = 0;
    int digits = 0;
    qsizetype end = 0;
};

struct Time {
    int hour = 0;
    int minute = 0;
    // Neither am/pm nor a time word: a bare hour or a 24-hour time.
    bool bare = false;
    // Set by phrases such as "in the evening"; clock times, "noon" and "midnight" leave it at
    // none.
    Part part = Part::none;
    qsizetype end = 0;
};

// A civil date without a time. part is set by "tonight" and by phrases such as "this evening";
// finishDay turns it into an hour unless a clock time follows.
struct Day {
    sys_days day;
    Part part = Part::none;
    qsizetype end = 0;
};

// One pass over one text. It holds a view of the characters and a reference to the calendar, so
// both must outlive it. Reads through m_t have no bounds check of their own: an offset has to be
// tested against m_n before it is used.
class Scanner {
public:
    Scanner(QStringView text, const Calendar& calendar, Date now)
        : m_text(text), m_t(text.utf16()), m_n(text.size()), m_cal(calendar), m_now(now)
    {
    }

    std::vector<RecognizedMatch> run()
    {
        std::vector<RecognizedMatch> out;
        qsizetype i = 0;
        while (i < m_n) {
            const char16_t c = m_t[i];
            // Links and phrases alike begin with an ASCII letter or digit, so other characters are
            // passed over untested. Only an h can open a link, and the link is tried first so that
            // a date inside an address is not picked out.
            const bool found
                = (isAsciiLetter(c) && startsWord(i) && (((c == u'h' || c == u'H') && link(i, out)) || phrase(i, out)))
                || (isDigit(c) && startsNumber(i) && phrase(i, out));
            if (found) {
                // link and phrase append exactly one match when they return true, so back() is the
                // one just found.
                i = out.back().start + out.back().length;
                continue;
            }
            // Skip the rest of this token.
            if (isWordChar(codePointAt(i))) {
                // The run stops at a joiner, so the second half of a refused "99:30" is still
                // visited; startsNumber then turns the 30 down.
                while (i < m_n && isWordChar(codePointAt(i)))
                    i += QChar::isHighSurrogate(m_t[i]) && i + 1 < m_n ? 2 : 1;
            } else {
                ++i;
            }
        }
        return out;
    }

private:
    // ---- characters and tokens

    char32_t codePointAt(qsizetype i) const
    {
        // An unpaired surrogate is returned as it is. It is neither letter, number nor mark, so it
        // separates words.
        const char16_t c = m_t[i];
        if (QChar::isHighSurrogate(c) && i + 1 < m_n && QChar::isLowSurrogate(m_t[i + 1]))
            return QChar::surrogateToUcs4(c, m_t[i + 1]);
        return c;
    }

    // The code point that ends just before `i` (i > 0).
    char32_t codePointBefore(qsizetype i) const
    {
        const char16_t c = m_t[i - 1];
        if (QChar::isLowSurrogate(c) && i >= 2 && QChar::isHighSurrogate(m_t[i - 2]))
            return QChar::surrogateToUcs4(m_t[i - 2], c);
        return c;
    }

    // A word cannot start right after a word character, nor after a joiner with a letter before
    // it: in "non-today" the t is no start, in "-today" and "5-today" it is.
    bool startsWord(qsizetype i) const
    {
        if (i == 0)
            return true;
        if (isWordChar(codePointBefore(i)))
            return false;
        return !(isJoiner(m_t[i - 1]) && i >= 2 && isLetter(codePointBefore(i - 1)));
    }

    // The mirror of startsWord, asked at the offset just past the word: "Friday's" and "today-ish"
    // fail, "today-" and "today-5" pass.
    bool endsWord(qsizetype i) const
    {
        if (i >= m_n)
            return true;
        if (isWordChar(codePointAt(i)))
            return false;
        return !(isJoiner(m_t[i]) && i + 1 < m_n && isLetter(codePointAt(i + 1)));
    }

    // Keeps the tail of a longer number from being read alone: in "12.3/4" the 3 follows a digit
    // and a joiner, so "3/4" is not taken for a date.
    bool startsNumber(qsizetype i) const
    {
        if (i == 0)
            return true;
        if (isWordChar(codePointBefore(i)))
            return false;
        return !(isNumberJoiner(m_t[i - 1]) && i >= 2 && isDigit(m_t[i - 2]));
    }

    // A joiner binds only when a digit follows it: the full stop in "at 5." ends the number, the
    // one in "5.5" does not.
    bool endsNumber(qsizetype i) const
    {
        if (i >= m_n)
            return true;
        if (isWordChar(codePointAt(i)))
            return false;
        return !(isNumberJoiner(m_t[i]) && i + 1 < m_n && isDigit(m_t[i + 1]));
    }

    // Returns i itself when no space stands there; callers compare the two offsets to insist on a
    // gap.
    qsizetype skipSpaces(qsizetype i) const
    {
        while (i < m_n && isPhraseSpace(m_t[i]))
            ++i;
        return i;
    }

    // Spaces with at most one comma among them.
    qsizetype skipSeparator(qsizetype i) const
    {
        // A comma needs no space beside it, so "Friday,March 14" also counts as separated. A
        // second comma is left standing and makes the next parser fail.
        i = skipSpaces(i);
        if (i < m_n && m_t[i] == u',')
            i = skipSpaces(i + 1);
        return i;
    }

    // The keyword that stands as a whole word at `i`, if any.
    Word word(qsizetype i) const
    {
        std::array<char, longestKeyword> buffer{};
        std::size_t length = 0;
        qsizetype end = i;
        while (end < m_n && isAsciiLetter(m_t[end])) {
            // A tenth letter rules out every keyword, and storing it would run past the buffer.
            if (length == longestKeyword)
                return {};
            buffer[length++] = char(lower(m_t[end]));
            ++end;
        }
        // The letters may be only part of a word: "may2" and "mon-fri" are turned away here.
        if (length == 0 || !endsWord(end))
            return {};
        const std::string_view text(buffer.data(), length);
        const KeywordRange range = keywordsByLetter[std::size_t(text.front() - 'a')];
        for (std::size_t k = range.first; k < range.last; ++k) {
            if (keywords[k].word == text)
                return { keywords[k].kind, keywords[k].value, end };
        }
        return {};
    }

    // A short weekday name that is also an everyday English word.
    bool isAlsoAWord(qsizetype start, qsizetype end) const
    {
        // Full names are longer, so "the Sunday" still gives a day where "the sun" does not.
        if (end - start != 3)
            return false;
        const std::array<char16_t, 3> text{ lower(m_t[start]), lower(m_t[start + 1]), lower(m_t[start + 2]) };
        const std::u16string_view name(text.data(), text.size());
        return name == u"sun" || name == u"sat" || name == u"wed";
    }

    // Whether the word before `i` (across phrase spaces only) is an article,
    // a possessive pronoun, or a possessive ("Anna's", "the kids'").
    bool followsDeterminer(qsizetype i) const
    {
        qsizetype end = i;
        while (end > 0 && isPhraseSpace(m_t[end - 1]))
            --end;
        // Nothing but spaces before i, or no space at all, means there is no separate word to look
        // at.
        if (end == i || end == 0)
            return false;
        qsizetype start = end;
        while (start > 0 && (isAsciiLetter(m_t[start - 1]) || isJoiner(m_t[start - 1])))
            --start;
        // The walk back stopped at a character of the same word, such as an accented letter or a
        // digit, so the collected part is just its tail and must not be compared.
        if (start > 0 && isWordChar(codePointBefore(start)))
            return false;
        std::u16string word;
        // Folding the typographic apostrophe to the plain one lets both spellings of "Anna's" pass
        // the same test.
        for (qsizetype k = start; k < end; ++k)
            word.push_back(m_t[k] == u'\u2019' ? u'\'' : lower(m_t[k]));
        // The length test turns down a bare "'s" or "s'", which has no owner in front.
        if (word.ends_with(u"'s") || word.ends_with(u"s'"))
            return word.size() > 2;
        static constexpr std::array<std::u16string_view, 10> determiners{ u"a", u"an", u"the", u"my", u"your", u"his",
            u"her", u"its", u"our", u"their" };
        return std::ranges::find(determiners, word) != determiners.end();
    }

    // A run of ASCII digits at `i` of at most `maxDigits` (a longer run is no number).
    std::optional<Number> number(qsizetype i, int maxDigits) const
    {
        Number n;
        qsizetype end = i;
        while (end < m_n && isDigit(m_t[end])) {
            // Too long a run is refused and not cut: "20261" does not become 2026 with a 1 left
            // over. Callers allow 2 or 4 digits, so the value stays far below the int limit. What
            // follows the digits is for the caller to test.
            if (n.digits == maxDigits)
                return std::nullopt;
            n.value = n.value * 10 + (m_t[end] - u'0');
            ++n.digits;
            ++end;
        }
        if (n.digits == 0)
            return std::nullopt;
        n.end = end;
        return n;
    }

    // c must be given in lower case, as only the character from the text is folded.
    bool matchesAt(qsizetype i, char16_t c) const { return i < m_n && lower(m_t[i]) == c; }

    // "st", "nd", "rd" or "th" right after a day number, ending the word.
    std::optional<qsizetype> ordinalSuffix(qsizetype i) const
    {
        if (i + 1 >= m_n)
            return std::nullopt;
        const char16_t a = lower(m_t[i]);
        const char16_t b = lower(m_t[i + 1]);
        // The suffix is not compared with the number, so "3th" is read like "3rd".
        const bool suffix = (a == u's' && b == u't') || (a == u'n' && b == u'd') || (a == u'r' && b == u'd')
            || (a == u't' && b == u'h');
        if (suffix && endsWord(i + 2))
            return i + 2;
        return std::nullopt;
    }

    // ---- the present day

    sys_days today()
    {
        // Worked out when first needed and then kept, so a text without dates needs no conversion
        // and all phrases of one text count from the same day.
        if (!m_today) {
            const Calendar::Components c = m_cal.components(m_now);
            // sys_days serves here as a plain count of civil dates in the calendar's view, not as
            // a UTC instant; adding days to it is therefore untouched by daylight-saving changes.
            m_today = sys_days(std::chrono::year(c.year) / c.month / c.day);
        }
        return *m_today;
    }

    // c_encoding counts from Sunday as 0, like the weekday values in the keyword table, so the two
    // can be subtracted.
    int todayWeekday() { return int(std::chrono::weekday(today()).c_encoding()); }

    std::optional<Date> moment(sys_days day, int hour = 0, int minute = 0) const
    {
        // Goes through the calendar to get from a civil date to an instant. The result may be
        // empty, and emit stores it as it comes: the phrase is then a match without a date.
        const year_month_day ymd(day);
        return m_cal.date(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), hour, minute, 0);
    }

    // ---- links

    bool link(qsizetype i, std::vector<RecognizedMatch>& out)
    {
        static constexpr std::u16string_view http = u"http";
        if (i + 7 > m_n)
            return false;
        for (std::size_t k = 0; k < http.size(); ++k) {
            if (lower(m_t[i + qsizetype(k)]) != http[k])
                return false;
        }
        qsizetype p = i + 4;
        if (lower(m_t[p]) == u's')
            ++p;
        // After "https" p is one further on, so the room for "://" is tested again.
        if (p + 3 > m_n || m_t[p] != u':' || m_t[p + 1] != u'/' || m_t[p + 2] != u'/')
            return false;
        p += 3;
        // A host must follow.
        if (p >= m_n || !(isWordChar(codePointAt(p)) || m_t[p] == u'['))
            return false;
        qsizetype end = p;
        while (end < m_n) {
            const char16_t c = m_t[end];
            if (c <= u' ' || QChar(c).isSpace() || c == u'<' || c == u'>' || c == u'"' || c == u'`')
                break;
            ++end;
        }
        // Sentence punctuation after a link is not part of it, nor is a closing
        // bracket that the link does not open.
        while (end > p) {
            const char16_t last = m_t[end - 1];
            if (std::u16string_view(u".,;:!?'*").find(last) != std::u16string_view::npos) {
                --end;
                continue;
            }
            if (last == u')' || last == u']') {
                const char16_t open = last == u')' ? u'(' : u'[';
                const QStringView body = m_text.mid(p, end - p);
                if (body.count(open) < body.count(last)) {
                    --end;
                    continue;
                }
            }
            break;
        }
        if (end <= p)
            return false;
        RecognizedMatch match;
        match.kind = RecognizedMatch::Kind::link;
        match.start = i;
        match.length = end - i;
        const QUrl url(m_text.mid(i, end - i).toString(), QUrl::TolerantMode);
        const QString scheme = url.scheme();
        // A stretch that QUrl cannot make a web address of is still a match, with url left as
        // constructed, so run jumps over it and finds no dates inside.
        if (url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
            match.url = url;
        out.push_back(std::move(match));
        return true;
    }

    // ---- date phrases

    bool phrase(qsizetype i, std::vector<RecognizedMatch>& out)
    {
        // A digit gets an empty Word, whose kind none lets it fall through to day() and time()
        // below. For a letter, none means that no phrase can begin here.
        const Word w = isAsciiLetter(m_t[i]) ? word(i) : Word{};
        if (isAsciiLetter(m_t[i]) && w.kind == Kw::none)
            return false;

        if (w.kind == Kw::on) {
            const qsizetype q = skipSpaces(w.end);
            // The keyword has to be followed by a space; "on," or "on." opens nothing.
            if (q == w.end)
                return false;
            if (const auto d = day(q))
                return finishDay(i, *d, out);
            return false;
        }
        if (w.kind == Kw::at) {
            const qsizetype q = skipSpaces(w.end);
            if (q == w.end)
                return false;
            // time() wants a complete time, so "at 5pm" passes and a lone "at 5" does not; a bare
            // hour is accepted only by finishDay, after a day.
            if (const auto t = time(q, false))
                return finishTime(i, *t, out);
            return false;
        }
        // The same "in" has three readings: minutes or hours here, days or weeks in day(), and a
        // part of the day in time(). Each failure leaves the offset for the next.
        if (w.kind == Kw::in && relativeTime(i, w, out))
            return true;
        // A number is tried as a date before it is tried as a time: "5 may" succeeds here, while
        // "5 pm" finds no month after the 5 and goes on to time().
        if (const auto d = day(i))
            return finishDay(i, *d, out);
        if (const auto t = time(i, false))
            return finishTime(i, *t, out);
        return false;
    }

    void emit(qsizetype start, qsizetype end, std::optional<Date> date, std::vector<RecognizedMatch>& out)
    {
        RecognizedMatch match;
        match.kind = RecognizedMatch::Kind::date;
        match.start = start;
        match.length = end - start;
        match.date = date;
        out.push_back(std::move(match));
    }

    // A day, then maybe a part of the day and a time.
    bool finishDay(qsizetype start, const Day& d, std::vector<RecognizedMatch>& out)
    {
        Part part = d.part;
        qsizetype end = d.end;
        // "tonight" and "this evening" bring their part with them, so no second one is looked for.
        if (part == Part::none) {
            const qsizetype q = skipSpaces(end);
            if (q > end) {
                if (const auto t = partOfDay(q)) {
                    part = t->part;
                    end = t->end;
                }
            }
        }
        std::optional<Time> clock;
        const qsizetype q = skipSeparator(end);
        if (q > end && q < m_n) {
            const Word w = word(q);
            if (w.kind == Kw::at) {
                const qsizetype r = skipSpaces(w.end);
                if (r > w.end) {
                    // A lone number is an hour only after "at": "tomorrow at 5" is 5:00, while in
                    // "tomorrow 5" the match ends before the 5.
                    clock = time(r, true);
                    if (!clock)
                        clock = bareHour(r);
                }
            } else {
                // With afterDay true, "in the evening" is not taken for a clock time; partOfDay
                // above deals with it.
                clock = time(q, true);
            }
            // end moves only when a time was read, so a comma after the day stays outside the
            // match.
            if (clock)
                end = clock->end;
        }
        std::optional<Date> date;
        if (clock) {
            int hour = clock->hour;
            // "tomorrow evening at 7:30" becomes 19:30. "7:30am" is not bare and stays in the
            // morning, and 19:30 is past noon already.
            if (clock->bare && hour < 12 && isLatePart(part))
                hour += 12;
            date = moment(d.day, hour, clock->minute);
        } else if (part != Part::none) {
            date = moment(d.day, partHour(part));
        } else {
            // Neither a part nor a time: the match carries 0:00 of that day.
            date = moment(d.day);
        }
        emit(start, end, date, out);
        return true;
    }

    // A time, then maybe its day; without a day, the next time it comes.
    bool finishTime(qsizetype start, const Time& t, std::vector<RecognizedMatch>& out)
    {
        const qsizetype q = skipSeparator(t.end);
        if (q > t.end && q < m_n) {
            qsizetype r = q;
            const Word w = word(q);
            if (w.kind == Kw::on) {
                r = skipSpaces(w.end);
                // An "on" with no space after it rules out a day; -1 keeps day() from being tried.
                if (r == w.end)
                    r = -1;
            }
            if (r >= 0) {
                if (const auto d = day(r)) {
                    int hour = t.hour;
                    // In "8:15 tonight" the time is read first and the part comes with the day, so
                    // the hour becomes 20 here.
                    if (t.bare && hour < 12 && isLatePart(d->part))
                        hour += 12;
                    emit(start, d->end, moment(d->day, hour, t.minute), out);
                    return true;
                }
            }
        }
        std::optional<Date> date = moment(today(), t.hour, t.minute);
        // Said at 15:00, "at 5pm" is today and "at 9am" is tomorrow. A time equal to the present
        // moment counts as past.
        if (date && *date <= m_now)
            date = moment(today() + days(1), t.hour, t.minute);
        emit(start, t.end, date, out);
        return true;
    }

    // "in 20 minutes", "in an hour": an exact moment.
    bool relativeTime(qsizetype start, const Word& in, std::vector<RecognizedMatch>& out)
    {
        // Emits the match itself, since no day or time may follow. The count is added to the
        // present moment and not to a calendar date, so seconds are kept and "in 24 hours" means
        // 24 elapsed hours even across a clock change.
        const auto n = countAfter(in.end);
        if (!n)
            return false;
        const qsizetype q = skipSpaces(n->end);
        if (q == n->end)
            return false;
        const Word unit = word(q);
        if (unit.kind == Kw::minute)
            emit(start, unit.end, m_now + std::chrono::minutes(n->value), out);
        else if (unit.kind == Kw::hour)
            emit(start, unit.end, m_now + std::chrono::hours(n->value), out);
        else
            return false;
        return true;
    }

    // The number after "in": up to four digits, or "a", "an", "one" ... "ten".
    std::optional<Number> countAfter(qsizetype i) const
    {
        const qsizetype q = skipSpaces(i);
        if (q == i || q >= m_n)
            return std::nullopt;
        if (isDigit(m_t[q])) {
            const auto n = number(q, 4);
            // "in 20min" fails here, because a letter follows the digits directly.
            if (n && endsNumber(n->end))
                return n;
            return std::nullopt;
        }
        const Word w = word(q);
        if (w.kind != Kw::count)
            return std::nullopt;
        return Number{ w.value, 0, w.end };
    }

    // Reads one day expression and leaves whatever follows it to the caller. Not const, because
    // the first call of today() stores its result.
    std::optional<Day> day(qsizetype i)
    {
        if (i >= m_n)
            return std::nullopt;
        if (isDigit(m_t[i]))
            return calendarDate(i);
        const Word w = word(i);
        switch (w.kind) {
        case Kw::today:
            return Day{ today(), Part::none, w.end };
        case Kw::tomorrow:
            return Day{ today() + days(1), Part::none, w.end };
        case Kw::tonight:
            return Day{ today(), Part::tonight, w.end };
        case Kw::this_: {
            const qsizetype q = skipSpaces(w.end);
            if (q == w.end)
                return std::nullopt;
            const Word next = word(q);
            if (next.kind == Kw::weekday) {
                // Gives 0 to 6, so "this Friday" on a Friday is today. On a Wednesday, "this
                // Monday" is (1 - 3 + 7) % 7 = 5 days ahead; adding 7 keeps the remainder from
                // being negative.
                const int ahead = (next.value - todayWeekday() + 7) % 7;
                return Day{ today() + days(ahead), Part::none, next.end };
            }
            // The present time is not looked at: "this morning" said in the evening is still today
            // at 9:00.
            if (next.kind == Kw::part)
                return Day{ today(), Part(next.value), next.end };
            return std::nullopt;
        }
        case Kw::next: {
            const qsizetype q = skipSpaces(w.end);
            if (q == w.end)
                return std::nullopt;
            const Word next = word(q);
            if (next.kind != Kw::weekday)
                return std::nullopt;
            // That weekday in the week after this one; weeks start on the
            // calendar's first weekday.
            const int first = m_cal.firstWeekday() - 1;
            // With weeks starting on Monday, first is 1. On a Wednesday intoWeek is 2, and "next
            // Friday" has intoNextWeek 4, so the result is 7 - 2 + 4 = 9 days ahead.
            const int intoWeek = (todayWeekday() - first + 7) % 7;
            const int intoNextWeek = (next.value - first + 7) % 7;
            return Day{ today() + days(7 - intoWeek + intoNextWeek), Part::none, next.end };
        }
        case Kw::weekday: {
            // The coming day of that name, one to seven days ahead.
            int ahead = (w.value - todayWeekday() + 7) % 7;
            // Unlike "this Friday", a plain "Friday" said on a Friday means the one a week later.
            if (ahead == 0)
                ahead = 7;
            // "Friday, March 14": the date decides.
            const qsizetype q = skipSeparator(w.end);
            if (q > w.end) {
                // Tried before the everyday-word test below, so the "Sun" in "the Sun, March 14"
                // still leads to a date.
                if (const auto d = calendarDate(q))
                    return d;
            }
            // "the sun", "my sat", "Anna's wed" are the words, not the days.
            if (isAlsoAWord(i, w.end) && followsDeterminer(i))
                return std::nullopt;
            return Day{ today() + days(ahead), Part::none, w.end };
        }
        case Kw::month:
        case Kw::the:
            return calendarDate(i);
        case Kw::in: {
            // Reached from phrase() once minutes and hours are ruled out, and from finishTime for
            // "5pm in 3 days".
            const auto n = countAfter(w.end);
            if (!n)
                return std::nullopt;
            const qsizetype q = skipSpaces(n->end);
            if (q == n->end)
                return std::nullopt;
            const Word unit = word(q);
            if (unit.kind == Kw::day)
                return Day{ today() + days(n->value), Part::none, unit.end };
            // The count has at most four digits, so this is at most 7 * 9999 = 69993 days.
            if (unit.kind == Kw::week)
                return Day{ today() + days(7 * n->value), Part::none, unit.end };
            return std::nullopt;
        }
        default:
            return std::nullopt;
        }
    }

    // A day of the year, when it exists; without a year, the next such day from today on.
    std::optional<sys_days> resolveDate(int month, int dayOfMonth, std::optional<int> year)
    {
        using namespace std::chrono;
        // The lower bounds come first because the values are cast to unsigned below.
        if (month < 1 || month > 12 || dayOfMonth < 1)
            return std::nullopt;
        if (year) {
            const year_month_day ymd{ std::chrono::year{ *year }, std::chrono::month{ unsigned(month) },
                std::chrono::day{ unsigned(dayOfMonth) } };
            // ok() turns down 31 April, and 29 February outside leap years.
            if (!ymd.ok())
                return std::nullopt;
            return sys_days(ymd);
        }
        // 29 February exists in leap years only.
        const auto longest = (std::chrono::year(2000) / std::chrono::month(unsigned(month)) / last).day();
        // 2000 is a leap year, so 29 February gets through, while 31 April stops here without a
        // search.
        if (unsigned(dayOfMonth) > unsigned(longest))
            return std::nullopt;
        const int thisYear = int(year_month_day(today()).year());
        // Eight years ahead span the longest gap between leap years: from March 2096 the next 29
        // February is in 2104, as 2100 has none.
        for (int y = thisYear; y <= thisYear + 8; ++y) {
            const year_month_day ymd{ std::chrono::year{ y }, std::chrono::month{ unsigned(month) },
                std::chrono::day{ unsigned(dayOfMonth) } };
            // Today counts: on 14 March, "March 14" is today, and on 15 March it is next year's.
            if (ymd.ok() && sys_days(ymd) >= today())
                return sys_days(ymd);
        }
        return std::nullopt;
    }

    // ", 2026" or " 2026" after a date: a year from 1900 to 2999.
    std::optional<Number> yearAfter(qsizetype i) const
    {
        const qsizetype q = skipSeparator(i);
        if (q == i || q >= m_n || !isDigit(m_t[q]))
            return std::nullopt;
        const auto n = number(q, 4);
        // Keeps other numbers from passing for years: in "March 14, 1500 words" the 1500 is out of
        // range. None is no error here; the callers then keep the date without a year.
        if (!n || n->digits != 4 || n->value < 1900 || n->value > 2999 || !endsNumber(n->end))
            return std::nullopt;
        return n;
    }

    // "14", "14th", optionally "of", then a month name and maybe a year.
    std::optional<Day> dayThenMonth(qsizetype i, bool ordinalRequired)
    {
        const auto d = number(i, 2);
        if (!d)
            return std::nullopt;
        qsizetype end = d->end;
        // A suffix ends the day number by itself. Without one the digits must stand alone, and
        // after "the" they are refused: in "the 14 March" the match starts at the 14 instead.
        if (const auto suffix = ordinalSuffix(end))
            end = *suffix;
        else if (ordinalRequired || !endsNumber(end))
            return std::nullopt;
        qsizetype q = skipSpaces(end);
        if (q == end)
            return std::nullopt;
        Word w = word(q);
        if (w.kind == Kw::of) {
            q = skipSpaces(w.end);
            if (q == w.end)
                return std::nullopt;
            w = word(q);
        }
        if (w.kind != Kw::month)
            return std::nullopt;
        end = w.end;
        std::optional<int> year;
        // The end moves past the separator only together with a year, so in "14 March, lunch" the
        // comma stays out.
        if (const auto y = yearAfter(end)) {
            year = y->value;
            end = y->end;
        }
        const auto resolved = resolveDate(w.value, d->value, year);
        if (!resolved)
            return std::nullopt;
        return Day{ *resolved, Part::none, end };
    }

    std::optional<Day> calendarDate(qsizetype i)
    {
        if (i >= m_n)
            return std::nullopt;
        if (isDigit(m_t[i])) {
            // Up to four digits are read to recognise yyyy-mm-dd; the forms after it start with a
            // day or month and turn down more than two.
            const auto a = number(i, 4);
            if (!a)
                return std::nullopt;
            // 2025-03-14
            if (a->digits == 4 && a->end < m_n && m_t[a->end] == u'-') {
                // The month and the day may have one digit, so "2025-3-4" is also read.
                const auto m = number(a->end + 1, 2);
                if (!m || m->end >= m_n || m_t[m->end] != u'-')
                    return std::nullopt;
                const auto d = number(m->end + 1, 2);
                if (!d || !endsNumber(d->end))
                    return std::nullopt;
                const auto resolved = resolveDate(m->value, d->value, a->value);
                if (!resolved)
                    return std::nullopt;
                return Day{ *resolved, Part::none, d->end };
            }
            if (a->digits > 2)
                return std::nullopt;
            // 3/14, 3/14/26, 3/14/2026: month first.
            if (a->end < m_n && m_t[a->end] == u'/') {
                // From the slash on, month/day is the one date form considered: "3/4" is 4 March,
                // and "25/12" fails because 25 is no month.
                const auto d = number(a->end + 1, 2);
                if (!d)
                    return std::nullopt;
                std::optional<int> year;
                qsizetype end = d->end;
                if (end < m_n && m_t[end] == u'/') {
                    const auto y = number(end + 1, 4);
                    // Three digits are no year. Two are counted from 2000, so "26" is 2026.
                    if (!y || (y->digits != 2 && y->digits != 4))
                        return std::nullopt;
                    year = y->digits == 2 ? 2000 + y->value : y->value;
                    end = y->end;
                }
                if (!endsNumber(end))
                    return std::nullopt;
                const auto resolved = resolveDate(a->value, d->value, year);
                if (!resolved)
                    return std::nullopt;
                return Day{ *resolved, Part::none, end };
            }
            // No dash or slash form applies, so a month name has to follow: "14 March", "14th of
            // March".
            return dayThenMonth(i, false);
        }
        const Word w = word(i);
        if (w.kind == Kw::the) {
            const qsizetype q = skipSpaces(w.end);
            if (q == w.end || q >= m_n || !isDigit(m_t[q]))
                return std::nullopt;
            return dayThenMonth(q, true);
        }
        if (w.kind != Kw::month)
            return std::nullopt;
        // March 14, Mar 14th, Mar. 14, March 14, 2026
        qsizetype q = w.end;
        // q - i is the length of the name, so "Mar." and "Sept." may have a full stop, while the
        // one after "March" ends the sentence and the phrase with it.
        if (q < m_n && m_t[q] == u'.' && q - i <= 4)
            ++q;
        const qsizetype dayStart = skipSpaces(q);
        // Compared with w.end and not with q: the full stop is gap enough, so "Mar.14" is read.
        if (dayStart == w.end || dayStart >= m_n)
            return std::nullopt;
        // "March 2026" ends here, as four digits are too many for a day; a month with just a year
        // is no date.
        const auto d = number(dayStart, 2);
        if (!d)
            return std::nullopt;
        qsizetype end = d->end;
        if (const auto suffix = ordinalSuffix(end))
            end = *suffix;
        else if (!endsNumber(end))
            return std::nullopt;
        std::optional<int> year;
        if (const auto y = yearAfter(end)) {
            year = y->value;
            end = y->end;
        }
        const auto resolved = resolveDate(w.value, d->value, year);
        if (!resolved)
            return std::nullopt;
        return Day{ *resolved, Part::none, end };
    }

    // ---- times

    // "morning", "afternoon", "evening" or "in the evening" after a day.
    std::optional<Time> partOfDay(qsizetype i) const
    {
        const Word w = word(i);
        // finishDay takes only part and end from this, and works the hour out again if no clock
        // time follows.
        if (w.kind == Kw::part)
            return Time{ partHour(Part(w.value)), 0, false, Part(w.value), w.end };
        if (w.kind == Kw::in)
            return inThePart(w.end);
        return std::nullopt;
    }

    std::optional<Time> inThePart(qsizetype afterIn) const
    {
        // Starts at the end of an "in" that the caller has read, and needs a space on both sides
        // of "the".
        const qsizetype q = skipSpaces(afterIn);
        if (q == afterIn)
            return std::nullopt;
        const Word the = word(q);
        if (the.kind != Kw::the)
            return std::nullopt;
        const qsizetype r = skipSpaces(the.end);
        if (r == the.end)
            return std::nullopt;
        const Word part = word(r);
        if (part.kind != Kw::part)
            return std::nullopt;
        return Time{ partHour(Part(part.value)), 0, false, Part(part.value), part.end };
    }

    // A clock time, "noon" or "midnight"; unless `afterDay`, also "in the evening".
    std::optional<Time> time(qsizetype i, bool afterDay) const
    {
        if (i >= m_n)
            return std::nullopt;
        if (isDigit(m_t[i]))
            return clockTime(i);
        const Word w = word(i);
        if (w.kind == Kw::noon)
            return Time{ 12, 0, false, Part::none, w.end };
        if (w.kind == Kw::midnight)
            return Time{ midnightHour, midnightMinute, false, Part::none, w.end };
        // Without a day before it, "in the evening" stands for its hour, 19:00.
        if (w.kind == Kw::in && !afterDay)
            return inThePart(w.end);
        return std::nullopt;
    }

    // "am", "pm", "a.m." or "p.m." at `i`: whether it is pm, and its end.
    std::optional<std::pair<bool, qsizetype>> meridiem(qsizetype i) const
    {
        if (i + 1 >= m_n)
            return std::nullopt;
        const char16_t first = lower(m_t[i]);
        if (first != u'a' && first != u'p')
            return std::nullopt;
        const bool pm = first == u'p';
        // endsWord keeps "5 amps" from being read as 5 am.
        if (matchesAt(i + 1, u'm') && endsWord(i + 2))
            return std::pair{ pm, i + 2 };
        // The dotted form needs both full stops; "5 a.m" is not accepted.
        if (m_t[i + 1] == u'.' && matchesAt(i + 2, u'm') && i + 3 < m_n && m_t[i + 3] == u'.'
            && (i + 4 >= m_n || !isWordChar(codePointAt(i + 4))))
            return std::pair{ pm, i + 4 };
        return std::nullopt;
    }

    // 5pm, 5 pm, 5:30pm, 5 a.m., 17:30.
    std::optional<Time> clockTime(qsizetype i) const
    {
        const auto h = number(i, 2);
        if (!h)
            return std::nullopt;
        qsizetype end = h->end;
        std::optional<int> minute;
        if (end < m_n && m_t[end] == u':') {
            // Minutes need both digits, so "5:3" is no time.
            const auto m = number(end + 1, 2);
            if (!m || m->digits != 2 || m->value > 59)
                return std::nullopt;
            minute = m->value;
            end = m->end;
        }
        // Tested before endsNumber, which would refuse "5pm" for the letter right after the digit.
        if (const auto mer = meridiem(skipSpaces(end))) {
            if (h->value < 1 || h->value > 12)
                return std::nullopt;
            // The remainder turns 12 into 0: 12am is 0:00, 12pm is 0 + 12 = 12:00, and 5pm is
            // 17:00.
            const int hour = h->value % 12 + (mer->first ? 12 : 0);
            return Time{ hour, minute.value_or(0), false, Part::none, mer->second };
        }
        // Without am or pm the minutes are required, so a number alone is not a time.
        if (!minute || h->value > 23 || !endsNumber(end))
            return std::nullopt;
        // Marked bare, so that finishDay or finishTime can move it past noon once the part of the
        // day is known.
        return Time{ h->value, *minute, true, Part::none, end };
    }

    // The hour in "tomorrow at 5": a number alone.
    std::optional<Time> bareHour(qsizetype i) const
    {
        if (i >= m_n || !isDigit(m_t[i]))
            return std::nullopt;
        const auto h = number(i, 2);
        // endsNumber turns away "5.5" and "5th", which are not hours.
        if (!h || h->value > 23 || !endsNumber(h->end))
            return std::nullopt;
        return Time{ h->value, 0, true, Part::none, h->end };
    }

    QStringView m_text;
    // The units behind m_text, for plain indexing. A view need not end in a NUL, so m_n is the
    // only bound.
    const char16_t* m_t;
    qsizetype m_n;
    const Calendar& m_cal;
    Date m_now;
    // Empty until today() is first called.
    std::optional<sys_days> m_today;
};

} // namespace

const DateRecognizer& DateRecognizer::shared()
{
    // Constructed on the first call, and only once even if several threads arrive together.
    static const DateRecognizer recognizer;
    return recognizer;
}

std::vector<RecognizedMatch> DateRecognizer::matches(QStringView text, const Calendar& calendar, Date now) const
{
    // The Scanner lasts for this statement only, so its view and reference do not outlive the
    // arguments. Its state is local to the call, which lets matches be const on a shared
    // recognizer.
    return Scanner(text, calendar, now).run();
}

} // namespace halvex
