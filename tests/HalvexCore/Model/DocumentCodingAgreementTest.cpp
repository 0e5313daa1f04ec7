// The in-place reader and the one-buffer writer against the coding they
// replaced: the same verdict on every text, the same document from every text
// both accept, and the same bytes from every document.
#include "HalvexCore/Model/DocumentCoding.h"
#include "support/ReferenceDocumentCoding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace halvex;

namespace {

// A task with the members it needs and without the optional dates. Several cases drop its closing
// brace with substr and append further members, so they test a repeated or extra member on an
// otherwise valid task.
const std::string task = R"({"attachments":["https:\/\/example.com\/a"],"createdAt":"2025-03-13T16:02:11Z",)"
                         R"("done":false,"hasTime":false,"id":"6F1D2C3B-4A59-4E7D-9C8B-1A2B3C4D5E6F",)"
                         R"("remind":false,"title":"t"})";

// The number is pasted in as raw text, so spellings such as "-0" or "1e-400" reach the readers
// exactly as given instead of being reformatted from a double.
std::string memoWithDuration(const std::string& duration)
{
    return R"({"voiceMemos":[{"createdAt":"2025-03-14T10:05:42Z","day":"d","duration":)" + duration
        + R"(,"fileName":"f","id":"C4A81F27-9E3B-4D56-8B10-2F6E7A9D3C45","transcript":""}]})";
}

// Same idea for a member held as a 64-bit integer, where exponents and values past the integer
// range need a decision from the reader.
std::string sessionWithSeconds(const std::string& seconds)
{
    return R"({"focusSessions":[{"label":"","seconds":)" + seconds + R"(,"start":"2025-03-14T08:30:00Z"}]})";
}

// Both readers give the same verdict, and where they accept, the same
// document, written to the same bytes (which tells -0 from 0).
void expectSameReading(std::string_view text, const std::string& name)
{
    const auto ours = decodeDocument(text);
    const auto theirs = reference::decodeDocument(text);
    // A failed ASSERT leaves only this function, so a caller's loop goes on with its next text. It
    // also guards the dereferences below: past this point both readers have a document or neither
    // has.
    ASSERT_EQ(ours.has_value(), theirs.has_value()) << name;
    if (!ours)
        return;
    EXPECT_EQ(*ours, *theirs) << name;
    // Both documents go through the same writer, so a difference in the bytes can come only from
    // what was read.
    EXPECT_EQ(reference::encodeDocument(*ours), reference::encodeDocument(*theirs)) << name;
}

} // namespace

TEST(DocumentCodingAgreement, ReadersGiveTheSameVerdictAndDocument)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // A reader that called itself once for each bracket would need 100'000 nested calls for this.
    const std::string deep(100'000, '[');
    // No row says whether its text is valid; the reference reader decides. Texts with a NUL inside
    // need an explicit length, since a std::string made from a plain literal ends at the first
    // NUL: "{} \0 garbage" is 12 bytes. Some numbers sit on a rounding edge: 9007199254740993 is
    // 2^53 + 1, halfway between two doubles, and 18446744073709551615 fits an unsigned 64-bit
    // integer but not a signed one.
    const Case cases[] = {
        { "byte order mark", "\xEF\xBB\xBF{}" },
        { "byte order mark cut short", "\xEF\xBB{}" },
        { "byte order mark after space", " \xEF\xBB\xBF{}" },
        { "NUL after the value", std::string("{} \0 garbage", 12) },
        { "NUL before the value", std::string("\0{}", 3) },
        { "NUL inside the object", std::string("{\0}", 3) },
        { "NUL inside a string", std::string("{\"notes\":{\"a\":\"\0\"}}", 19) },
        { "form feed between tokens", "{\f}" },
        { "vertical tab between tokens", "{\v}" },
        { "all four kinds of space", " \t\r\n{ \t\r\n} \t\r\n" },
        { "escaped keys",
            "{\"t\\u0061sks\":[{\"attachments\":[],\"createdAt\":\"2025-03-13T16:02:11Z\",\"d\\u006fne\":"
            "true,\"hasTime\":false,\"id\":\"6F1D2C3B-4A59-4E7D-9C8B-1A2B3C4D5E6F\",\"remind\":false,"
            "\"title\":\"t\"}]}" },
        { "escaped key that is not a member",
            "{\"tasks\":[" + task.substr(0, task.size() - 1) + ",\"don\\u0065\":1}]}" },
        { "escaped note key", R"({"notes":{"2025\/03\/14":"x","\ud83d\ude00":"y"}})" },
        { "surrogate pair escape", R"({"notes":{"a":"\ud83d\ude00"}})" },
        { "lone high surrogate escape", R"({"notes":{"a":"\ud83d"}})" },
        { "high surrogate before a letter", R"({"notes":{"a":"\ud83dx"}})" },
        { "high surrogate before another", R"({"notes":{"a":"\ud83d\ud83d"}})" },
        { "lone low surrogate escape", R"({"notes":{"a":"\ude00"}})" },
        { "escape of NUL", R"({"notes":{"a":"\u0000"}})" },
        { "all simple escapes", R"({"notes":{"a":"\"\\\/\b\f\n\r\t"}})" },
        { "unknown escape", R"({"notes":{"a":"\x"}})" },
        { "short unicode escape", R"({"notes":{"a":"\u12"}})" },
        { "backslash at the end", "{\"notes\":{\"a\":\"\\" },
        { "two-byte UTF-8", "{\"notes\":{\"a\":\"caf\xC3\xA9\"}}" },
        { "four-byte UTF-8", "{\"notes\":{\"a\":\"\xF0\x9F\x98\x80\"}}" },
        { "overlong UTF-8", "{\"notes\":{\"a\":\"\xC0\xAF\"}}" },
        { "UTF-8 of a surrogate", "{\"notes\":{\"a\":\"\xED\xA0\x80\"}}" },
        { "UTF-8 beyond U+10FFFF", "{\"notes\":{\"a\":\"\xF4\x90\x80\x80\"}}" },
        { "UTF-8 cut short", "{\"notes\":{\"a\":\"\xE2\x98\"}}" },
        { "UTF-8 outside strings", "{\xC3\xA9}" },
        { "control character in a string", "{\"notes\":{\"a\":\"\x1F\"}}" },
        { "DEL in a string", "{\"notes\":{\"a\":\"\x7F\"}}" },
        { "unclosed string", "{\"notes\":{\"a\":\"x" },
        { "empty key", R"({"":1,"notes":{"":""}})" },
        { "trailing comma in the object", R"({"tasks":[],})" },
        { "trailing comma in an array", R"({"x":[1,]})" },
        { "missing comma", R"({"x":1 "y":2})" },
        { "missing colon", R"({"x" 1})" },
        { "key that is not a string", R"({x:1})" },
        { "numbers in unknown members", R"({"x":[0,-0,1.5,-1.5e-3,1E+5,2e-400,123456789012345678901234567890]})" },
        { "leading zero", R"({"x":01})" },
        { "point without digits", R"({"x":1.})" },
        { "exponent without digits", R"({"x":1e})" },
        { "minus alone", R"({"x":-})" },
        { "plus sign", R"({"x":+1})" },
        { "fraction without integer", R"({"x":.5})" },
        { "number overflowing in an unknown member", R"({"x":1e309})" },
        { "long integer overflowing in an unknown member", "{\"x\":1" + std::string(400, '0') + "}" },
        { "long integer within a double", "{\"x\":1" + std::string(300, '0') + "}" },
        { "long fraction", "{\"x\":0." + std::string(400, '1') + "}" },
        { "largest double", R"({"x":1.7976931348623157e308})" },
        { "just beyond the largest double", R"({"x":1.7976931348623159e308})" },
        { "literals", R"({"x":[true,false,null]})" },
        { "cut literal", R"({"x":tru})" },
        { "literal with a tail", R"({"x":nulls})" },
        { "capitalised literal", R"({"x":True})" },
        { "deep nesting in an unknown member", "{\"x\":" + deep + std::string(100'000, ']') + "}" },
        { "deep nesting left open", "{\"x\":" + deep + "}" },
        { "mismatched brackets", R"({"x":[{"a":1]}})" },
        { "objects in arrays in unknown members", R"({"x":[{"a":[{}],"b":{"c":[]}},[]],"y":{}})" },
        { "duplicate collections", "{\"tasks\":[" + task + "],\"tasks\":[],\"notes\":{\"a\":\"1\"},\"notes\":null}" },
        { "duplicate members",
            "{\"tasks\":[" + task.substr(0, task.size() - 1)
                + ",\"due\":\"2025-03-14T09:00:00Z\",\"due\":null,\"title\":\"second\","
                  "\"attachments\":[]}]}" },
        { "duplicate note days", R"({"notes":{"2025-03-02":"a","2025-03-01":"b","2025-03-02":"c"}})" },
        { "notes out of order", R"({"notes":{"b":"1","a":"2","\uffff":"3","\ud83d\ude00":"4"}})" },
        { "duration -0", memoWithDuration("-0") },
        { "duration -0.0", memoWithDuration("-0.0") },
        { "duration far below the smallest double", memoWithDuration("1e-400") },
        { "duration far below the smallest double, negative", memoWithDuration("-1e-400") },
        { "duration below the smallest normal double", memoWithDuration("2.5e-310") },
        { "duration at the smallest double", memoWithDuration("4.9406564584124654e-324") },
        { "duration beyond 64 bits", memoWithDuration("18446744073709551616") },
        { "duration below 64 bits", memoWithDuration("-9223372036854775809") },
        { "duration with many digits", memoWithDuration("0.1000000000000000055511151231257827021181583404541015625") },
        { "duration halfway between doubles", memoWithDuration("9007199254740993") },
        { "duration as an exponent", memoWithDuration("4.25E1") },
        { "seconds -0", sessionWithSeconds("-0") },
        { "seconds as an exponent", sessionWithSeconds("1.5E3") },
        { "seconds beyond 64 bits", sessionWithSeconds("18446744073709551616") },
        { "seconds of 2^64 - 1", sessionWithSeconds("18446744073709551615") },
        { "seconds as a huge exponent", sessionWithSeconds("1e999999999999") },
        { "seconds as zero with a huge exponent", sessionWithSeconds("0e999999999999") },
        { "task that is an array", R"({"tasks":[[]]})" },
        { "attachment with a space",
            "{\"tasks\":[" + task.substr(0, task.size() - 1) + ",\"attachments\":[\"a b\"]}]}" },
        { "attachment relative", "{\"tasks\":[" + task.substr(0, task.size() - 1) + ",\"attachments\":[\"a\"]}]}" },
        { "attachment with escapes",
            "{\"tasks\":[" + task.substr(0, task.size() - 1)
                + ",\"attachments\":[\"file:\\/\\/\\/tmp\\/caf\\u00e9\"]}]}" },
        { "dates in other forms",
            "{\"tasks\":[" + task.substr(0, task.size() - 1)
                + ",\"due\":\"2025-03-14t09:00:00.123456z\",\"completedAt\":"
                  "\"+10000-01-01T00:00:00-01:30\"}]}" },
        { "lower-case id",
            "{\"tasks\":[" + task.substr(0, task.size() - 1) + ",\"id\":\"6f1d2c3b-4a59-4e7d-9c8b-1a2b3c4d5e6f\"}]}" },
    };
    for (const Case& c : cases)
        expectSameReading(c.text, c.name);
}

TEST(DocumentCodingAgreement, ReadersAgreeOnEveryCutAndEveryChangedByteOfADocument)
{
    AppData data;
    // Each collection has one entry and the task has its optional dates set, so the cuts and
    // changes below fall inside every kind of member. The quotes, the tab and the non-ASCII
    // character bring escapes and multi-byte text along.
    data.tasks.push_back({ QUuid::fromString(QStringLiteral("6F1D2C3B-4A59-4E7D-9C8B-1A2B3C4D5E6F")),
        QStringLiteral("Send \"the\" agenda \u2615"), Date(std::chrono::seconds(1'741'942'800)), true, true,
        Date(std::chrono::seconds(1'741'942'900)), Date(std::chrono::seconds(1'741'881'731)), true,
        { QUrl(QStringLiteral("file:///Users/user/Desktop/agenda.pdf")) } });
    data.notes[QStringLiteral("2025-03-14")] = QStringLiteral("Standup\tat ten");
    data.focusSessions.push_back({ Date(std::chrono::seconds(1'741'941'000)), 1500, QStringLiteral("Report") });
    data.voiceMemos.push_back(
        { QUuid::fromString(QStringLiteral("C4A81F27-9E3B-4D56-8B10-2F6E7A9D3C45")), QStringLiteral("2025-03-14"),
            QStringLiteral("memo-1.m4a"), 42.5, QStringLiteral("Call"), Date(std::chrono::seconds(1'741'946'742)) });
    const std::string text = *encodeDocument(data);
    // Every prefix, and every byte replaced by a few that matter to a JSON reader.
    for (std::size_t size = 0; size <= text.size(); ++size)
        expectSameReading(std::string_view(text).substr(0, size), "cut at " + std::to_string(size));
    for (std::size_t i = 0; i < text.size(); ++i) {
        // These open or close strings, escapes and containers, separate or start values, or break
        // the encoding: 0xC3 begins a two-byte UTF-8 sequence, so what follows it decides whether
        // the text is still valid. Where the byte already had that value, the text is simply read
        // unchanged.
        for (const char replacement : { ' ', '"', '\\', ',', '}', ']', '0', 'n', '\0', '\xC3' }) {
            std::string changed = text;
            changed[i] = replacement;
            expectSameReading(changed, "byte " + std::to_string(i) + " as " + std::to_string(int(replacement)));
        }
    }
}

namespace {

// Random documents reaching every branch of the writer: strings of any UTF-16
// units (unpaired surrogates and control characters included), note keys that
// sort differently by code unit and by code point, URLs valid or not, dates
// from the far past to the far future and durations of any finite bit pattern.
class RandomDocuments {
public:
    // A fixed seed makes the generator repeat its sequence, so a failing document can be met again
    // by its index.
    explicit RandomDocuments(unsigned seed) : m_random(seed) { }

    AppData next()
    {
        AppData data;
        // The count is drawn once, in the loop's start, and then counted down. Drawing it in the
        // condition would give a new bound on each turn.
        for (int i = pick(0, 6); i > 0; --i) {
            TaskItem t;
            t.id = QUuid(static_cast<uint>(m_random()), ushort(m_random()), ushort(m_random()), uchar(m_random()),
                uchar(m_random()), uchar(m_random()), uchar(m_random()), uchar(m_random()), uchar(m_random()),
                uchar(m_random()), uchar(m_random()));
            t.title = text();
            if (pick(0, 1))
                t.due = date();
            t.hasTime = pick(0, 1);
            t.done = pick(0, 1);
            if (pick(0, 1))
                t.completedAt = date();
            t.createdAt = date();
            t.remind = pick(0, 1);
            for (int a = pick(0, 3); a > 0; --a)
                t.attachments.push_back(url());
            data.tasks.push_back(std::move(t));
        }
        // Days run from 10 to 31 so that the number always has two digits. A key drawn twice
        // overwrites the earlier note, so the map may end up with fewer entries than were drawn.
        for (int i = pick(0, 5); i > 0; --i)
            data.notes[pick(0, 1) ? QStringLiteral("2025-03-%1").arg(pick(10, 31)) : text()] = text();
        for (int i = pick(0, 3); i > 0; --i)
            data.focusSessions.push_back({ date(), static_cast<std::int64_t>(m_random()), text() });
        for (int i = pick(0, 3); i > 0; --i) {
            // Starting at infinity makes the loop run at least once. Bit patterns for infinities
            // and NaN are drawn again; a NaN would also never compare equal to itself, so the
            // documents could not be compared.
            double duration = std::numeric_limits<double>::infinity();
            while (!std::isfinite(duration))
                duration = std::bit_cast<double>(m_random());
            // Random bit patterns mostly give extreme exponents. Half of the memos therefore get
            // an ordinary value in eighths from -125 to 125, which a double holds exactly, such as
            // 341 / 8 = 42.625.
            if (pick(0, 1))
                duration = pick(-1000, 1000) / 8.0;
            // The id comes from createUuid and not from the seeded generator, so it differs
            // between runs; the other fields follow from the seed.
            data.voiceMemos.push_back({ QUuid::createUuid(), text(), text(), duration, text(), date() });
        }
        return data;
    }

private:
    // Both ends are included, so pick(0, 1) is a coin toss and an index needs size - 1 as its
    // upper end. `low` must not be greater than `high`.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    QString text()
    {
        // Besides the characters that JSON escapes, these are the edges where the UTF-8 length
        // changes (0x7F to 0x80 for two bytes, 0x7FF to 0x800 for three) and the first and last
        // surrogates with their neighbours.
        static const char16_t special[] = { u'"', u'\\', u'/', u'\b', u'\f', u'\n', u'\r', u'\t', 0x01, 0x1F, 0x7F,
            0x80, 0x7FF, 0x800, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFF5E, 0xFFFF, u'a', u' ' };
        QString s;
        for (int i = pick(0, 12); i > 0; --i) {
            switch (pick(0, 3)) {
            case 0:
                s += QChar(special[pick(0, static_cast<int>(std::size(special)) - 1)]);
                break;
            case 1:
                // Any unit may come up, so half of a surrogate pair can stand alone or happen to
                // meet its other half.
                s += QChar(static_cast<char16_t>(pick(0, 0xFFFF)));
                break;
            case 2:
                // One code point but two units, D83D DE00. As a note key it sorts before U+FFFF by
                // code unit and after it by code point.
                s += QString::fromUcs4(U"\U0001F600");
                break;
            default:
                // Runs of plain characters long enough for the writer's and
                // the reader's blocks, with the next special one anywhere in them.
                for (int n = pick(1, 20); n > 0; --n)
                    s += QChar(static_cast<char16_t>(pick(0x20, 0x7E)));
                break;
            }
        }
        return s;
    }

    Date date()
    {
        // The first kind covers the whole 64-bit range of milliseconds. The second stays within
        // about 63 years of 1970 and falls on whole seconds. The third lies within a second of one
        // fixed moment, so fractions just before and just after a full second come up.
        switch (pick(0, 2)) {
        case 0:
            return Date(std::chrono::milliseconds(static_cast<std::int64_t>(m_random())));
        case 1:
            // The product reaches 2'000'000'000'000, too large for a 32-bit int, so one factor has
            // to be 64 bits wide before multiplying.
            return Date(std::chrono::milliseconds(pick(-2'000'000, 2'000'000) * std::int64_t(1'000'000)));
        default:
            return Date(std::chrono::milliseconds(1'741'942'800'000 + pick(-1000, 1000)));
        }
    }

    QUrl url()
    {
        switch (pick(0, 3)) {
        case 0:
            return QUrl();
        case 1:
            return QUrl::fromLocalFile(QStringLiteral("/home/user/") + text());
        case 2:
            // Arbitrary text parsed as a URL may give an invalid or a relative one, which the
            // writers must also treat alike.
            return QUrl(text(), QUrl::TolerantMode);
        default:
            return QUrl(QStringLiteral("https://example.com/") + text() + QStringLiteral("?q=") + text());
        }
    }

    // Each draw moves this generator on. Adding, removing or reordering a draw anywhere in the
    // class changes all the documents that follow for the same seed.
    std::mt19937_64 m_random;
};

} // namespace

TEST(DocumentCodingAgreement, WritersGiveTheSameBytesAndReadersTheSameDocument)
{
    RandomDocuments documents(20251217);
    for (int i = 0; i < 3000; ++i) {
        const AppData data = documents.next();
        const auto ours = encodeDocument(data);
        const auto theirs = reference::encodeDocument(data);
        // Stops at the first difference, since later documents would rarely tell more. The bytes
        // compared here are then read back by both readers.
        ASSERT_EQ(ours, theirs) << "document " << i;
        expectSameReading(*ours, "document " + std::to_string(i));
    }
}

// A long list of tasks is read in parts side by side: a document long enough
// for that, written, read whole, cut short, and changed around the places
// where one task ends and the next begins, or with tasks hiding commas,
// brackets and line ends in strings and members nobody reads. The cases are
// tests of their own so that they can run side by side.
const std::string& longListOfTasks()
{
    // Built on first use and kept for the rest of the process, so tests that run in the same
    // process share one text and must copy it before changing it.
    static const std::string text = [] {
        RandomDocuments documents(4242);
        AppData data;
        while (data.tasks.size() < 30'000) {
            // The loop binds to a member of the temporary document, which keeps the whole
            // temporary alive until the loop ends, so its tasks can be moved out. A document
            // brings at most 6 tasks, so the list ends with 30'000 to 30'005.
            for (TaskItem& t : documents.next().tasks)
                data.tasks.push_back(std::move(t));
        }
        std::string written = *encodeDocument(data);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return the text.
        EXPECT_EQ(written, reference::encodeDocument(data));
        return written;
    }();
    return text;
}

TEST(DocumentCodingAgreement, WritersAndReadersAgreeOnALongListOfTasks)
{
    const std::string& text = longListOfTasks();
    // A shorter text would still be read alike by both readers, but would no longer show that
    // reading in parts works. This makes the test fail should the documents ever shrink below 6
    // MiB.
    ASSERT_GT(text.size(), 6u * 1024 * 1024);
    expectSameReading(text, "whole");
    // The first two cuts land at arbitrary places in the list; the last takes off just the final
    // three bytes, so almost everything is read before the error appears.
    for (const std::size_t size : { text.size() / 3, text.size() / 2, text.size() - 3 })
        expectSameReading(std::string_view(text).substr(0, size), "cut at " + std::to_string(size));
}

TEST(DocumentCodingAgreement, ALongListWithMembersNobodyReadsReadsAsBefore)
{
    const std::string& text = longListOfTasks();
    std::string hiding = text;
    // The string value contains "],{[" and an escaped quote, and an object key is "},": a search
    // for task ends that ignored strings would stop inside them. The comma at the end lets the
    // member stand directly before "attachments".
    const std::string member = "\"x\" : [ \"],{[\\\"\", { \"},\" : [ ] } ],";
    // The search starts in the middle of the text, far from the beginning and the end of the list.
    hiding.insert(hiding.find("\"attachments\"", text.size() / 2), member);
    expectSameReading(hiding, "members nobody reads");

    // Every task holding a member nobody reads with "}," at the ends of its
    // lines, where a reader cutting the list into parts may cut.
    std::string nested;
    std::size_t from = 0;
    // Copies the text piece by piece: what lies before each "attachments", then the extra member,
    // then the name itself. Building a second string avoids moving the megabytes behind each of
    // some 30'000 insertions.
    for (std::size_t at = text.find("\"attachments\"", from); at != std::string::npos;
         from = at, at = text.find("\"attachments\"", from)) {
        nested.append(text, from, at - from);
        nested += "\"x\" : [ { \"a\" : 1 },\n { \"b\" : [ {},\n {} ] } ],\n      ";
        nested += "\"attachments\"";
        // Steps over the name just copied. The loop then takes this as the new start, so the name
        // is neither copied twice nor found again.
        at += std::strlen("\"attachments\"");
    }
    // What follows the last "attachments" was not copied by the loop.
    nested.append(text, from);
    expectSameReading(nested, "members nobody reads with line ends");
}

// One byte changed where one task ends and the next begins; `replacements`
// are the bytes put there.
void expectSameReadingAroundATaskEnd(std::initializer_list<char> replacements)
{
    const std::string& text = longListOfTasks();
    // Searches from the middle, so the changed bytes are well inside the list and there are bytes
    // on both sides of the match.
    const std::size_t between = text.find("},", text.size() / 2);
    // Visits four places: two bytes before the brace, the comma itself at +1, then +4 and +7 in
    // what follows. Each replacement costs a copy and two full readings of the text, which is why
    // not every byte is tried.
    for (std::size_t i = between - 2; i < between + 8; i += 3) {
        for (const char replacement : replacements) {
            std::string changed = text;
            changed[i] = replacement;
            expectSameReading(changed, "byte " + std::to_string(i) + " as " + std::to_string(int(replacement)));
        }
    }
}

TEST(DocumentCodingAgreement, ALongListChangedWhereATaskEndsReadsAsBefore)
{
    // A space can remove a separator, and a quote can turn what follows into a string, so that
    // later commas and braces change their meaning.
    expectSameReadingAroundATaskEnd({ ' ', '"' });
}

TEST(DocumentCodingAgreement, ALongListBrokenWhereATaskEndsReadsAsBefore)
{
    // Brackets upset the nesting where the list is divided, and a NUL must not be taken for the
    // end of the text.
    expectSameReadingAroundATaskEnd({ ']', '[', '\0' });
}

// Many dates to one writer: days met again at other times of the day, and
// days far apart, some 512 days apart, next to each other.
TEST(DocumentCodingAgreement, DateTextsAreTheSameAsBefore)
{
    std::mt19937_64 random(7);
    for (int i = 0; i < 2'000; ++i) {
        AppData data;
        for (int j = 0; j < 50; ++j) {
            // The shift runs from 1 to 40, and the 50 turns of the inner loop pass through all of
            // them in each document. A shift of 1 keeps dates of up to 2^62 milliseconds from 1970
            // and leaves room for the days added below; a shift of 40 leaves about 2.3 hours.
            const Date date(std::chrono::milliseconds(static_cast<std::int64_t>(random()) >> (1 + (i + j) % 40)));
            // Less than a full day, so adding or subtracting it stays on the same day or reaches
            // the one next to it.
            const auto within = std::chrono::milliseconds(static_cast<std::int64_t>(random() % 86'400'000));
            for (const Date d : { date, date + within, date - within, date + std::chrono::days(512),
                     date - std::chrono::days(512 * 3) })
                data.focusSessions.push_back({ d, 0, QString() });
            // The text holds whole seconds, rounded down and not towards zero: 500 milliseconds
            // before 1970 comes back as -1 second, not 0.
            EXPECT_EQ(decodeDate(encodeDate(date)), std::chrono::floor<std::chrono::seconds>(date));
        }
        ASSERT_EQ(encodeDocument(data), reference::encodeDocument(data)) << "document " << i;
    }
}

// The writer remembers the texts of the URLs it wrote; a URL changed since,
// dropped or made again in the same place is written as it is now.
TEST(DocumentCodingAgreement, AttachmentsChangedBetweenSavesAreWrittenAsTheyAreNow)
{
    AppData data;
    data.tasks.push_back({ QUuid::createUuid(), QStringLiteral("t"), std::nullopt, false, false, std::nullopt,
        Date(std::chrono::seconds(1'741'942'800)), false,
        { QUrl(QStringLiteral("https://example.com/one")), QUrl(QStringLiteral("https://example.com/two")) } });
    const AppData copy = data; // shares each URL's data with `data`
    // Non-const access gives `data` a task list of its own if it was still shared with `copy`. The
    // reference stays valid until the tasks are cleared, so it must not be used after that.
    QList<QUrl>& urls = data.tasks[0].attachments;
    // Room for a third URL means that the push_back below does not move the first two, so a
    // changed URL is found at the address it had when it was first written.
    urls.reserve(3); // each URL stays where it is
    // This first save is what gives the writer texts to remember; without it the changes below
    // would test nothing.
    ASSERT_EQ(encodeDocument(data), reference::encodeDocument(data));

    urls[0].setPath(QStringLiteral("/changed"));
    urls[1] = QUrl(QStringLiteral("a b"), QUrl::TolerantMode);
    urls.push_back(QUrl(QStringLiteral("file:///tmp/new")));
    // The second round meets the texts remembered from the first, and saving `copy` in between
    // makes the old and the new URLs take turns.
    for (int save = 0; save < 2; ++save) {
        const auto written = encodeDocument(data);
        ASSERT_EQ(written, reference::encodeDocument(data));
        // The writer escapes each slash as "\/", so the search text has to do the same.
        EXPECT_NE(written->find("https:\\/\\/example.com\\/changed"), std::string::npos) << *written;
        // Finding the old path would mean that a remembered text was written for a URL that has
        // changed.
        EXPECT_EQ(written->find("\\/one"), std::string::npos) << *written;
        EXPECT_EQ(encodeDocument(copy), reference::encodeDocument(copy));
    }
    data.tasks.clear();
    ASSERT_EQ(encodeDocument(data), reference::encodeDocument(data));
    // The task put back shares its URLs with `copy` again, until setScheme gives the second one
    // data of its own. The first must then be written as it was at the start and the second with
    // its new scheme.
    data.tasks.push_back(copy.tasks[0]);
    data.tasks[0].attachments[1].setScheme(QStringLiteral("http"));
    EXPECT_EQ(encodeDocument(data), reference::encodeDocument(data));
}
