/*
 * Pins the JSON text form of AppData from both directions: encodeDocument has to give exact bytes,
 * and decodeDocument has to give either a complete value or nothing. One literal document and a
 * hand-built AppData with the same content act as the shared reference. Small builders produce an
 * otherwise valid record with a single member changed, so that a table row exercises one rule at a
 * time. Other tests build an AppData, encode it, look for a fragment of the text and decode it
 * again. Date text and local day keys are also checked directly, without a document around them.
 */
#include "HalvexCore/Model/DocumentCoding.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Model/AppData.h"
#include "support/Dates.h"
#include "support/Processes.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using namespace halvex;
using namespace std::chrono;

namespace {

using test::utc;

// QUuid::fromString gives a null id for malformed text rather than an error, so a typo in a
// literal shows up only as a failed comparison later.
QUuid uuid(const char* text)
{
    return QUuid::fromString(QLatin1String(text));
}

// The layout itself is under test: two-space indents, a space on both sides of each colon, keys in
// sorted order and no newline after the last brace. In a raw string, \/ and \n are two characters
// each, so they are JSON escapes here. A date that is not set has no key: the first task lacks
// completedAt and the second lacks due.
const char* const workedExample = R"json({
  "focusSessions" : [
    {
      "label" : "Quarterly report",
      "seconds" : 1500,
      "start" : "2025-03-14T08:30:00Z"
    }
  ],
  "notes" : {
    "2025-03-14" : "Standup at ten\nAsk about the budget"
  },
  "tasks" : [
    {
      "attachments" : [
        "file:\/\/\/Users\/user\/Desktop\/agenda.pdf"
      ],
      "createdAt" : "2025-03-13T16:02:11Z",
      "done" : false,
      "due" : "2025-03-14T09:00:00Z",
      "hasTime" : true,
      "id" : "6F1D2C3B-4A59-4E7D-9C8B-1A2B3C4D5E6F",
      "remind" : true,
      "title" : "Send the agenda"
    },
    {
      "attachments" : [
        "file:\/\/\/Users\/user\/Documents\/rooms.pdf"
      ],
      "completedAt" : "2025-03-14T11:45:03Z",
      "createdAt" : "2025-03-12T10:00:00Z",
      "done" : true,
      "hasTime" : false,
      "id" : "0B7E5A94-3C21-4F8D-A6E2-7D9C1B3F5A08",
      "remind" : false,
      "title" : "Book the room"
    }
  ],
  "voiceMemos" : [
    {
      "createdAt" : "2025-03-14T10:05:42Z",
      "day" : "2025-03-14",
      "duration" : 42.5,
      "fileName" : "memo-1741946742.m4a",
      "id" : "C4A81F27-9E3B-4D56-8B10-2F6E7A9D3C45",
      "transcript" : "Call the printer shop"
    }
  ]
})json";

// Has to describe the same content as workedExample, since one is compared with the other in both
// directions. Change the two together.
AppData workedExampleData()
{
    AppData data;
    data.focusSessions.push_back({ utc(2025, 3, 14, 8, 30), 1500, QStringLiteral("Quarterly report") });
    data.notes[QStringLiteral("2025-03-14")] = QStringLiteral("Standup at ten\nAsk about the budget");
    // The initialisers are positional: id, title, due, hasTime, done, completedAt, createdAt,
    // remind, attachments. The neighbouring bools hasTime and done would still compile if swapped.
    // The two tasks hold true, false and false, true, so a mix-up of these fields shows.
    data.tasks.push_back({ uuid("6F1D2C3B-4A59-4E7D-9C8B-1A2B3C4D5E6F"), QStringLiteral("Send the agenda"),
        utc(2025, 3, 14, 9), true, false, std::nullopt, utc(2025, 3, 13, 16, 2, 11), true,
        { QUrl(QStringLiteral("file:///Users/user/Desktop/agenda.pdf")) } });
    data.tasks.push_back({ uuid("0B7E5A94-3C21-4F8D-A6E2-7D9C1B3F5A08"), QStringLiteral("Book the room"), std::nullopt,
        false, true, utc(2025, 3, 14, 11, 45, 3), utc(2025, 3, 12, 10), false,
        { QUrl(QStringLiteral("file:///Users/user/Documents/rooms.pdf")) } });
    // The order is id, day, fileName, duration, transcript, createdAt. The first five after the id
    // include three strings in a row of the same type or close to it, so check the order against
    // the text above.
    data.voiceMemos.push_back({ uuid("C4A81F27-9E3B-4D56-8B10-2F6E7A9D3C45"), QStringLiteral("2025-03-14"),
        QStringLiteral("memo-1741946742.m4a"), 42.5, QStringLiteral("Call the printer shop"),
        utc(2025, 3, 14, 10, 5, 42) });
    return data;
}

// A valid task object with one member replaced (or removed when `value` is empty).
std::string taskWith(const std::string& key, const std::string& value)
{
    // Values are raw JSON text, so a string carries its own quotes while false does not. The
    // optional members due and completedAt are absent, and a caller adds them by naming them as
    // the key.
    std::map<std::string, std::string> members{
        { "attachments", R"(["https://example.com/a"])" },
        { "createdAt", R"("2025-03-13T16:02:11Z")" },
        { "done", "false" },
        { "hasTime", "false" },
        { "id", R"("6F1D2C3B-4A59-4E7D-9C8B-1A2B3C4D5E6F")" },
        { "remind", "false" },
        { "title", R"("t")" },
    };
    // An empty value means removal, so a test that wants an empty JSON string has to pass the two
    // quote characters. A key that is not in the map is added, which is how unknown members get
    // in.
    if (value.empty())
        members.erase(key);
    else
        members[key] = value;
    std::string out = "{";
    for (const auto& [k, v] : members) {
        // The text starts as "{" with size 1, so the first member gets no comma and the later ones
        // do.
        if (out.size() > 1)
            out += ',';
        out += '"' + k + "\":" + v;
    }
    return out + "}";
}

// Follows the same contract as taskWith: ("seconds", "1500.0") gives
// {"label":"x","seconds":1500.0,"start":"2025-03-14T08:30:00Z"}, and an empty value drops the
// member.
std::string sessionWith(const std::string& key, const std::string& value)
{
    std::map<std::string, std::string> members{ { "label", R"("x")" }, { "seconds", "60" },
        { "start", R"("2025-03-14T08:30:00Z")" } };
    if (value.empty())
        members.erase(key);
    else
        members[key] = value;
    std::string out = "{";
    for (const auto& [k, v] : members) {
        if (out.size() > 1)
            out += ',';
        out += '"' + k + "\":" + v;
    }
    return out + "}";
}

// Same contract again, for a voice memo. The default transcript is an empty JSON string, which the
// reader accepts; a missing transcript is refused.
std::string memoWith(const std::string& key, const std::string& value)
{
    std::map<std::string, std::string> members{
        { "createdAt", R"("2025-03-14T10:05:42Z")" },
        { "day", R"("2025-03-14")" },
        { "duration", "42.5" },
        { "fileName", R"("memo-1.m4a")" },
        { "id", R"("C4A81F27-9E3B-4D56-8B10-2F6E7A9D3C45")" },
        { "transcript", R"("")" },
    };
    if (value.empty())
        members.erase(key);
    else
        members[key] = value;
    std::string out = "{";
    for (const auto& [k, v] : members) {
        if (out.size() > 1)
            out += ',';
        out += '"' + k + "\":" + v;
    }
    return out + "}";
}

} // namespace

TEST(DocumentCoding, WritesTheWorkedExampleByteForByte)
{
    const auto text = encodeDocument(workedExampleData());
    // ASSERT leaves the test on failure, so the dereference below is never reached with an empty
    // result.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, workedExample);
}

TEST(DocumentCoding, ReadsTheWorkedExample)
{
    const auto data = decodeDocument(workedExample);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, workedExampleData());
    ASSERT_EQ(data->tasks.size(), 2u);
    // The text has \/ for each slash, so this also shows that the escapes are resolved before the
    // URL is parsed.
    EXPECT_EQ(data->tasks[0].attachments.at(0), QUrl(QStringLiteral("file:///Users/user/Desktop/agenda.pdf")));
    EXPECT_EQ(data->tasks[0].attachments.at(0).toLocalFile(), QStringLiteral("/Users/user/Desktop/agenda.pdf"));
    EXPECT_FALSE(data->tasks[1].due);
}

TEST(DocumentCoding, EmptyDocumentIsWrittenWithAllFourKeys)
{
    // Empty containers stay on one line as [] and {}, unlike filled ones, which are spread over
    // several lines.
    EXPECT_EQ(*encodeDocument(AppData{}),
        "{\n  \"focusSessions\" : [],\n  \"notes\" : {},\n  \"tasks\" : [],\n  \"voiceMemos\" : []\n}");
}

TEST(DocumentCoding, ReaderAcceptsAbsentNullAndUnknownMembers)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // Every row has to decode to a default AppData, so null counts as absent for all four
    // top-level keys. In the duplicate row the first "tasks" holds a valid task, and the later
    // null has to discard it, not merely add nothing.
    const Case emptyCases[] = {
        { "empty object", "{}" },
        { "null tasks", R"({"tasks":null})" },
        { "all four null", R"({"tasks":null,"notes":null,"focusSessions":null,"voiceMemos":null})" },
        { "unknown top-level key", R"({"version":3,"extra":{"a":[1,2]}})" },
        { "white space around", " \n\t{ } \n" },
        { "unknown key holding records", R"({"x":[{"tasks":1},{"notes":[]}],"y":{"tasks":{"a":[null]}}})" },
        { "a later duplicate key wins", "{\"tasks\":[" + taskWith("title", "\"t\"") + "],\"tasks\":null}" },
    };
    for (const auto& c : emptyCases) {
        const auto data = decodeDocument(c.text);
        ASSERT_TRUE(data) << c.name;
        EXPECT_EQ(*data, AppData{}) << c.name;
    }

    // For an optional date, null means the same as a missing key. Required members differ: a null
    // createdAt refuses the document.
    const auto withNullDue = decodeDocument("{\"tasks\":[" + taskWith("due", "null") + "]}");
    ASSERT_TRUE(withNullDue);
    EXPECT_FALSE(withNullDue->tasks.at(0).due);
    EXPECT_FALSE(withNullDue->tasks.at(0).completedAt);

    // Unknown members, however nested, are skipped without losing the place.
    const auto nested = decodeDocument("{\"tasks\":[" + taskWith("extra", R"({"a":[1,{"title":null}],"b":{}})")
        + "],\"focusSessions\":[" + sessionWith("title", "5") + "],\"voiceMemos\":[" + memoWith("label", "[[]]")
        + "]}");
    // The extra "title" in the session and "label" in the memo are names that mean something in
    // another kind of record. Each record has to judge names by its own set, or the number 5 would
    // be refused as a title.
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->tasks.at(0).title, QStringLiteral("t"));
    EXPECT_EQ(nested->focusSessions.at(0).seconds, 60);
    EXPECT_EQ(nested->voiceMemos.at(0).duration, 42.5);

    // Keys under "notes" are data, so "tasks" there is just a note. The note with empty text is
    // kept too, which makes the count 2.
    const auto noteNamedLikeAKey = decodeDocument(R"({"notes":{"tasks":"x","2025-03-14":""}})");
    ASSERT_TRUE(noteNamedLikeAKey);
    EXPECT_EQ(noteNamedLikeAKey->notes.size(), 2u);

    // This is 2^64 - 1, too large for a signed 64-bit integer. A duration is a double, so the
    // integer limits that apply to seconds must not apply here.
    const auto hugeDuration = decodeDocument("{\"voiceMemos\":[" + memoWith("duration", "18446744073709551615") + "]}");
    ASSERT_TRUE(hugeDuration);
    EXPECT_EQ(hugeDuration->voiceMemos.at(0).duration, 18446744073709551615.0);

    // An unknown member inside a task is ignored and gone after the next save.
    const auto withExtra = decodeDocument("{\"tasks\":[" + taskWith("priority", "\"high\"") + "]}");
    ASSERT_TRUE(withExtra);
    // The second decode proves that dropping the unknown member changed nothing else in the task.
    const std::string written = *encodeDocument(*withExtra);
    EXPECT_EQ(written.find("priority"), std::string::npos);
    EXPECT_EQ(*decodeDocument(written), *withExtra);
}

TEST(DocumentCoding, ReaderTakesIntegralSecondsInAnyNumberForm)
{
    struct Case {
        const char* text;
        std::int64_t seconds;
    };
    // The value is decided by the decimal digits and the exponent together: 922337203685477580.7e1
    // moves the point one place and lands exactly on the 64-bit maximum, and 15000e-1 drops a zero
    // to give 1500. With only zero digits the exponent has no effect, so 0e999 is 0.
    const Case cases[] = {
        { "1500", 1500 },
        { "1500.0", 1500 },
        { "1.5e3", 1500 },
        { "-7", -7 },
        { "9223372036854775807", std::numeric_limits<std::int64_t>::max() },
        { "-9223372036854775808", std::numeric_limits<std::int64_t>::min() },
        // Judged on the text, not on the nearest double.
        { "15000e-1", 1500 },
        { "1500.000e0", 1500 },
        { "0.0015e6", 1500 },
        { "9007199254740993.0", 9007199254740993 }, // 2^53 + 1: no double holds it
        { "9223372036854775807.0", std::numeric_limits<std::int64_t>::max() },
        { "-9223372036854775808.0", std::numeric_limits<std::int64_t>::min() },
        { "922337203685477580.7e1", std::numeric_limits<std::int64_t>::max() },
        { "-0.0", 0 },
        { "0e999", 0 },
    };
    for (const auto& c : cases) {
        const auto data = decodeDocument(std::string("{\"focusSessions\":[") + sessionWith("seconds", c.text) + "]}");
        ASSERT_TRUE(data) << c.text;
        EXPECT_EQ(data->focusSessions.at(0).seconds, c.seconds) << c.text;
    }
}

TEST(DocumentCoding, ReaderRefusesTheWholeDocumentOnAnyViolation)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // The task under test follows a valid one titled "ok", so a reader that kept the good records
    // and skipped the bad one would fail these rows.
    const auto tasks
        = [](const std::string& task) { return "{\"tasks\":[" + taskWith("title", "\"ok\"") + "," + task + "]}"; };
    const auto sessions = [](const std::string& s) { return "{\"focusSessions\":[" + s + "]}"; };
    const auto memos = [](const std::string& m) { return "{\"voiceMemos\":[" + m + "]}"; };
    // A single bad value has to empty the whole result. Only due and completedAt may be null or
    // missing inside a task; the other members are required with the exact JSON type, so done as 1
    // is refused. 1e-400 underflows to zero as a double and would pass for an integer if it were
    // judged that way. The byte e9 starts a multi-byte UTF-8 sequence, but a quote follows it.
    const Case cases[] = {
        { "not JSON", "Standup at ten" },
        { "empty text", "" },
        { "array at top level", "[]" },
        { "string at top level", "\"tasks\"" },
        { "text after the object", "{} {}" },
        { "null at top level", "null" },
        { "number at top level", "1" },
        { "unclosed object", R"({"tasks":[])" },
        { "note text is an object", R"({"notes":{"2025-03-14":{"text":"x"}}})" },
        { "attachments is an object", tasks(taskWith("attachments", "{}")) },
        { "attachment is null", tasks(taskWith("attachments", "[null]")) },
        { "title is an array", tasks(taskWith("title", "[\"t\"]")) },
        { "due is an object", tasks(taskWith("due", "{}")) },
        { "seconds is a bool", sessions(sessionWith("seconds", "true")) },
        { "session is an array", sessions("[]") },
        { "memo is a string", memos("\"memo\"") },
        { "tasks is an object", R"({"tasks":{}})" },
        { "notes is an array", R"({"notes":[]})" },
        { "focusSessions is a string", R"({"focusSessions":"none"})" },
        { "voiceMemos is a number", R"({"voiceMemos":0})" },
        { "note text is a number", R"({"notes":{"2025-03-14":1}})" },
        { "note text is null", R"({"notes":{"2025-03-14":null}})" },
        { "task is null", tasks("null") },
        { "task without remind", tasks(taskWith("remind", "")) },
        { "done is the number 1", tasks(taskWith("done", "1")) },
        { "done is a string", tasks(taskWith("done", "\"true\"")) },
        { "hasTime is null", tasks(taskWith("hasTime", "null")) },
        { "title is null", tasks(taskWith("title", "null")) },
        { "title missing", tasks(taskWith("title", "")) },
        { "createdAt missing", tasks(taskWith("createdAt", "")) },
        { "createdAt null", tasks(taskWith("createdAt", "null")) },
        { "createdAt is a number", tasks(taskWith("createdAt", "763650131")) },
        { "due is a day only", tasks(taskWith("due", "\"2025-03-14\"")) },
        { "due without a zone", tasks(taskWith("due", "\"2025-03-14T09:00:00\"")) },
        { "completedAt is a bool", tasks(taskWith("completedAt", "false")) },
        { "id missing", tasks(taskWith("id", "")) },
        { "id in braces", tasks(taskWith("id", "\"{6F1D2C3B-4A59-4E7D-9C8B-1A2B3C4D5E6F}\"")) },
        { "id without hyphens", tasks(taskWith("id", "\"6F1D2C3B4A594E7D9C8B1A2B3C4D5E6F\"")) },
        { "id with a misplaced hyphen", tasks(taskWith("id", "\"6F1D2C3B4-A59-4E7D-9C8B-1A2B3C4D5E6F\"")) },
        { "id with a non-hex digit", tasks(taskWith("id", "\"6F1D2C3B-4A59-4E7D-9C8B-1A2B3C4D5E6G\"")) },
        { "attachments missing", tasks(taskWith("attachments", "")) },
        { "attachments null", tasks(taskWith("attachments", "null")) },
        { "attachment is a number", tasks(taskWith("attachments", "[1]")) },
        { "attachment is empty", tasks(taskWith("attachments", "[\"\"]")) },
        { "attachment is not a URL", tasks(taskWith("attachments", "[\"http://exa mple.com\"]")) },
        { "seconds with a fraction", sessions(sessionWith("seconds", "1.5")) },
        { "seconds as a string", sessions(sessionWith("seconds", "\"1500\"")) },
        { "seconds beyond 64 bits", sessions(sessionWith("seconds", "9223372036854775808")) },
        { "seconds far beyond 64 bits", sessions(sessionWith("seconds", "1e19")) },
        // Each of these reads as an integral double, but the text is not such an integer.
        { "seconds with a tiny fraction", sessions(sessionWith("seconds", "1500.0000000000000001")) },
        { "seconds just beyond 64 bits", sessions(sessionWith("seconds", "9223372036854775808.0")) },
        { "seconds just below 64 bits", sessions(sessionWith("seconds", "-9223372036854775809e0")) },
        { "seconds far beyond 64 bits as a fraction", sessions(sessionWith("seconds", "12345678901234567890123.0")) },
        { "seconds too small to tell", sessions(sessionWith("seconds", "1e-400")) },
        { "label missing", sessions(sessionWith("label", "")) },
        { "start missing", sessions(sessionWith("start", "")) },
        { "duration is a string", memos(memoWith("duration", "\"42.5\"")) },
        { "duration is null", memos(memoWith("duration", "null")) },
        { "duration overflows a double", memos(memoWith("duration", "1e999")) },
        { "duration overflows negatively", memos(memoWith("duration", "-1e999")) },
        { "fileName missing", memos(memoWith("fileName", "")) },
        { "transcript missing", memos(memoWith("transcript", "")) },
        { "day is a number", memos(memoWith("day", "20250314")) },
        { "memo id empty", memos(memoWith("id", "\"\"")) },
        { "text that is not UTF-8", "{\"notes\":{\"2025-03-14\":\"caf\xe9\"}}" },
        { "unpaired surrogate escape", R"({"notes":{"2025-03-14":"\ud800"}})" },
    };
    // EXPECT rather than ASSERT, so one run reports every row that was wrongly accepted.
    for (const auto& c : cases)
        EXPECT_FALSE(decodeDocument(c.text)) << c.name;
}

// A file reads the same whatever the user's locale writes numbers with: a
// program that takes its locale from the environment (as every Qt program
// does) still reads "1500.0" seconds and a "42.5" duration.
TEST(DocumentCoding, NumbersReadTheSameInALocaleWithADecimalComma)
{
    // Without the tool the test is skipped, not failed, since the locale it needs cannot be built.
    if (!test::haveProgram("localedef"))
        GTEST_SKIP() << "localedef is needed to make a locale with a decimal comma";
    QTemporaryDir dir;
    QFile source(dir.filePath(QStringLiteral("comma.src")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    // Only LC_NUMERIC is defined: U+002C, the comma, as the decimal point and U+002E, the full
    // stop, for thousands. Under it a locale-aware parser such as strtod stops at the full stop of
    // "42.5" and returns 42.
    source.write("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    // Closing flushes the text to disk, which has to happen before localedef opens the file.
    source.close();
    // Warnings about the categories the source leaves out end it with 1.
    const test::RunResult made = test::run(QStringLiteral("localedef"),
        { QStringLiteral("-c"), QStringLiteral("-i"), source.fileName(), QStringLiteral("-f"),
            QStringLiteral("ANSI_X3.4-1968"), dir.filePath(QStringLiteral("comma")) });
    // It can also end with 1 having made nothing, for want of the character map that the locales package has.
    ASSERT_TRUE(
        made.finished && made.exitCode <= 1 && QFileInfo::exists(dir.filePath(QStringLiteral("comma/LC_NUMERIC"))))
        << "localedef made no locale (is the locales package installed?): " << made.errors.constData();
    test::ScopedEnvironment environment;
    // glibc looks in LOCPATH for locale directories, so this has to be set before setlocale can
    // find "comma" by its bare name.
    environment.set("LOCPATH", dir.path().toUtf8().constData());
    // The returned pointer refers to storage that a later setlocale call may overwrite, so the
    // name is copied into a string first.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "comma"));
    // Confirms that the comma is really in force; otherwise the checks below could pass without
    // testing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    // All three conversions run while the comma locale is active, and their results are only
    // stored.
    const auto sessions = decodeDocument("{\"focusSessions\":[" + sessionWith("seconds", "1500.0") + "]}");
    const auto memos = decodeDocument("{\"voiceMemos\":[" + memoWith("duration", "42.5") + "]}");
    const auto written = encodeDocument(workedExampleData());
    // The locale belongs to the whole process. It is put back before the results are checked,
    // because a failing ASSERT leaves the test at once and would leave later tests with decimal
    // commas.
    std::setlocale(LC_NUMERIC, before.c_str());
    ASSERT_TRUE(sessions);
    EXPECT_EQ(sessions->focusSessions.at(0).seconds, 1500);
    ASSERT_TRUE(memos);
    EXPECT_EQ(memos->voiceMemos.at(0).duration, 42.5);
    // The worked example contains 42.5, so an encoder that followed the locale would write 42,5
    // and break the match.
    EXPECT_EQ(written, workedExample);
}

TEST(DocumentCoding, IdsReadInEitherCaseAndAreWrittenInUpperCase)
{
    const auto data
        = decodeDocument("{\"tasks\":[" + taskWith("id", "\"6f1d2c3b-4a59-4e7d-9c8b-1a2b3c4d5e6f\"") + "]}");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->tasks.at(0).id, uuid("6F1D2C3B-4A59-4E7D-9C8B-1A2B3C4D5E6F"));
    // The quotes are part of the search, so the id has to stand in the text as a complete
    // upper-case string, without braces.
    EXPECT_NE(encodeDocument(*data)->find("\"6F1D2C3B-4A59-4E7D-9C8B-1A2B3C4D5E6F\""), std::string::npos);
}

TEST(DocumentCoding, DatesLoseTheirFractionTowardThePast)
{
    AppData data;
    // The 750 ms are simply dropped. The next entry is the telling one: -1 ms has to go down to -1
    // s, whereas rounding toward zero would give 1970-01-01T00:00:00Z.
    data.focusSessions.push_back({ utc(2025, 3, 14, 9, 0, 0, 750), 10, QString() });
    data.focusSessions.push_back({ Date(milliseconds(-1)), 10, QString() }); // 1969-12-31T23:59:59.999
    const std::string text = *encodeDocument(data);
    EXPECT_NE(text.find("\"2025-03-14T09:00:00Z\""), std::string::npos);
    EXPECT_NE(text.find("\"1969-12-31T23:59:59Z\""), std::string::npos);
    const AppData back = *decodeDocument(text);
    EXPECT_EQ(back.focusSessions.at(0).start, utc(2025, 3, 14, 9));
    EXPECT_EQ(back.focusSessions.at(1).start, Date(seconds(-1)));
    // Encoding loses fractions of a second, so a document with such dates does not survive a round
    // trip unchanged. Tests that expect equality need dates on whole seconds.
    EXPECT_NE(back, data);
}

TEST(DocumentCoding, DateForms)
{
    struct Case {
        const char* text;
        std::optional<Date> date;
    };
    const Date nine = utc(2025, 3, 14, 9);
    // Fraction digits count from the left, so .7 is 700 ms, and digits past the third are cut, so
    // .7509999 is 750 ms. An offset is subtracted: 10:00 at +01:00 and 04:30 at -04:30 are both
    // 09:00 UTC. A year without a sign has exactly four digits, so 10000 needs a plus, and +123 is
    // too short even with one. Years divisible by 100 are leap years only if 400 divides them:
    // 2000 has a 29 February, 1900 does not.
    const Case cases[] = {
        { "2025-03-14T09:00:00Z", nine },
        { "2025-03-14t09:00:00z", nine },
        { "2025-03-14T09:00:00.750Z", nine + milliseconds(750) },
        { "2025-03-14T09:00:00.7Z", nine + milliseconds(700) },
        { "2025-03-14T09:00:00.7509999Z", nine + milliseconds(750) },
        { "2025-03-14T10:00:00+01:00", nine },
        { "2025-03-14T04:30:00-04:30", nine },
        { "2025-03-14T09:00:00+00:00", nine },
        { "1969-12-31T23:59:59.500Z", Date(milliseconds(-500)) },
        { "2024-02-29T00:00:00Z", utc(2024, 2, 29) },
        { "2000-02-29T00:00:00Z", utc(2000, 2, 29) },
        { "0000-01-01T00:00:00Z", utc(0, 1, 1) },
        { "+10000-01-01T00:00:00Z", utc(10000, 1, 1) },
        { "-0001-12-31T00:00:00Z", utc(-1, 12, 31) },
        { "2025-02-29T00:00:00Z", std::nullopt },
        { "1900-02-29T00:00:00Z", std::nullopt },
        { "2025-13-01T00:00:00Z", std::nullopt },
        { "2025-00-01T00:00:00Z", std::nullopt },
        { "2025-04-31T00:00:00Z", std::nullopt },
        { "2025-03-14T24:00:00Z", std::nullopt },
        { "2025-03-14T23:60:00Z", std::nullopt },
        { "2025-03-14T23:59:60Z", std::nullopt },
        { "2025-03-14", std::nullopt },
        { "2025-03-14T09:00:00", std::nullopt },
        { "2025-03-14 09:00:00Z", std::nullopt },
        { "2025-03-14T09:00Z", std::nullopt },
        { "2025-03-14T09:00:00.Z", std::nullopt },
        { "2025-03-14T09:00:00+0100", std::nullopt },
        { "2025-03-14T09:00:00+24:00", std::nullopt },
        { "2025-03-14T09:00:00ZZ", std::nullopt },
        { " 2025-03-14T09:00:00Z", std::nullopt },
        { "25-03-14T09:00:00Z", std::nullopt },
        { "10000-01-01T00:00:00Z", std::nullopt },
        { "+123-01-01T00:00:00Z", std::nullopt },
        { "+999999999-01-01T00:00:00Z", std::nullopt },
        { "+1234567890-01-01T00:00:00Z", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeDate(c.text), c.date) << c.text;
}

TEST(DocumentCoding, DatesOutsideFourDigitYearsStillReadBack)
{
    // Nine quadrillion seconds are 9e18 milliseconds, just below the signed 64-bit limit of about
    // 9.22e18. The first two dates sit on either side of the step from four to five year digits,
    // where the sign starts to be written.
    const Date dates[] = { utc(9999, 12, 31, 23, 59, 59), utc(10000, 1, 1), utc(0, 1, 1), utc(-1, 12, 31, 12),
        utc(-4713, 11, 24), Date(seconds(9'000'000'000'000'000)), Date(seconds(-9'000'000'000'000'000)) };
    for (const Date d : dates) {
        const std::string text = encodeDate(d);
        EXPECT_EQ(decodeDate(text), d) << text;
    }
    // The round trip alone would accept any form that the reader takes, so the exact text is fixed
    // here for a year above 9999 and one below zero.
    EXPECT_EQ(encodeDate(utc(10000, 1, 1)), "+10000-01-01T00:00:00Z");
    EXPECT_EQ(encodeDate(utc(-1, 12, 31)), "-0001-12-31T00:00:00Z");
}

TEST(DocumentCoding, StringsEscapeSlashesAndControlsAndKeepOtherCharacters)
{
    AppData data;
    // Covers the characters JSON requires to be escaped, the slash, which is escaped by choice of
    // this format, and characters of two, three and four UTF-8 bytes, which stay as they are. The
    // space after \x01 also ends that hex escape.
    const QString title = QStringLiteral("a/b \"q\" back\\slash\ttab\r\n\x01 caf\u00e9 \u2615 \U0001F399 \u2028");
    data.tasks.push_back(
        { QUuid::createUuid(), title, std::nullopt, false, false, std::nullopt, utc(2025, 1, 1), false, {} });
    const std::string text = *encodeDocument(data);
    // U+2028 cannot be seen in an editor, so its three UTF-8 bytes are spelled out in a second
    // literal that the compiler joins to the first. The closing quote shows that nothing follows
    // it in the title.
    EXPECT_NE(text.find(R"("a\/b \"q\" back\\slash\ttab\r\n\u0001 café ☕ 🎙 )"
                        "\xe2\x80\xa8\""),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\"attachments\" : []"), std::string::npos);
    EXPECT_EQ(decodeDocument(text)->tasks.at(0).title, title);
}

TEST(DocumentCoding, DurationsUseTheShortestFormThatReadsBack)
{
    struct Case {
        double value;
        const char* text;
    };
    // Whole values have no ".0", and exponents have a sign and at least two digits, as in 1e-07.
    // The rows with e+308 and e-324 are the largest finite double and the smallest positive one.
    const Case cases[] = {
        { 42.5, "42.5" },
        { 0.1, "0.1" },
        { 7, "7" },
        { 1e-7, "1e-07" },
        { 1e21, "1e+21" },
        { 1.7976931348623157e308, "1.7976931348623157e+308" },
        { 5e-324, "5e-324" },
        { 123456.789, "123456.789" },
    };
    for (const auto& c : cases) {
        AppData data;
        data.voiceMemos.push_back(
            { QUuid::createUuid(), QStringLiteral("2025-03-14"), QStringLiteral("m.m4a"), c.value, {}, {} });
        const std::string text = *encodeDocument(data);
        // The comma and newline fix the end of the number. Without them, 0.1 would also match a
        // longer form such as 0.10000000000000001.
        EXPECT_NE(text.find(std::string("\"duration\" : ") + c.text + ",\n"), std::string::npos) << text;
        EXPECT_EQ(decodeDocument(text)->voiceMemos.at(0).duration, c.value) << c.text;
    }
}

TEST(DocumentCoding, NonFiniteDurationWritesNothing)
{
    // JSON has no way to write infinity or NaN, so encoding yields no text at all.
    for (const double bad : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::quiet_NaN() }) {
        // Starts from data that is known to encode, which leaves the bad duration as the only
        // possible cause of the refusal.
        AppData data = workedExampleData();
        data.voiceMemos.at(0).duration = bad;
        EXPECT_FALSE(encodeDocument(data));
    }
}

TEST(DocumentCoding, NotesAreWrittenInDayOrderAndKeysInCodePointOrder)
{
    AppData data;
    data.notes[QStringLiteral("2024-03-01")] = QStringLiteral("march");
    data.notes[QStringLiteral("2024-02-28")] = QStringLiteral("february");
    // U+FF5E sorts before U+1F600 by code point, though not by UTF-16 unit.
    data.notes[QStringLiteral("\uFF5E")] = QStringLiteral("wide");
    // UTF-16 stores U+1F600 as the pair D83D DE00, and D83D is less than FF5E. Comparing QStrings
    // by unit would therefore put this note before the wide one.
    data.notes[QStringLiteral("\U0001F600")] = QStringLiteral("smile");
    const std::string text = *encodeDocument(data);
    const auto feb = text.find("2024-02-28"), mar = text.find("2024-03-01");
    const auto wide = text.find("\xef\xbd\x9e"), smile = text.find("\xf0\x9f\x98\x80");
    // npos is the largest size_t, so a missing smile would satisfy the last comparison below. The
    // other three need no such check: if one were missing, its npos would stand on the left and
    // fail.
    ASSERT_NE(smile, std::string::npos);
    EXPECT_LT(feb, mar);
    EXPECT_LT(mar, wide);
    EXPECT_LT(wide, smile);
    EXPECT_EQ(decodeDocument(text)->notes, data.notes);
}

TEST(DocumentCoding, AttachmentsTheReaderWouldRefuseAreLeftOut)
{
    AppData data;
    // The invalid URL comes first on purpose: a writer that placed commas by list index would put
    // one before the first URL it writes. Unlike a non-finite duration, an invalid attachment does
    // not stop the encoding.
    data.tasks.push_back(
        { QUuid::createUuid(), QStringLiteral("t"), std::nullopt, false, false, std::nullopt, utc(2025, 1, 1), false,
            { QUrl(), QUrl::fromLocalFile(QStringLiteral("/home/me/a file.pdf")),
                QUrl(QStringLiteral("https://example.com/x?y=1#z")) } });
    const std::string text = *encodeDocument(data);
    // The space in the path appears percent-encoded, and the slashes are escaped as in any other
    // string.
    EXPECT_NE(text.find(R"("file:\/\/\/home\/me\/a%20file.pdf")"), std::string::npos) << text;
    const auto back = decodeDocument(text);
    ASSERT_TRUE(back);
    // Entries 1 and 2 have to survive in their original order, with only entry 0 gone.
    const QList<QUrl> expected{ data.tasks[0].attachments[1], data.tasks[0].attachments[2] };
    EXPECT_EQ(back->tasks.at(0).attachments, expected);

    // Only invalid ones: the array stays well formed.
    data.tasks[0].attachments = { QUrl() };
    const auto onlyInvalid = decodeDocument(*encodeDocument(data));
    ASSERT_TRUE(onlyInvalid);
    EXPECT_TRUE(onlyInvalid->tasks.at(0).attachments.empty());
}

TEST(DocumentCoding, RoundTripsAFullDocument)
{
    AppData data = workedExampleData();
    // Collects edge values in one task: a null id, a null title, a year before zero and a URL with
    // non-ASCII letters. A null QString equals an empty one, so reading the title back as "" still
    // compares equal.
    data.tasks.push_back({ QUuid(), QString(), utc(-50, 6, 1), false, true, utc(2025, 1, 1), utc(2025, 1, 1), true,
        { QUrl(QStringLiteral("https://example.com/\u00e9t\u00e9")) } });
    // The 64-bit minimum has no positive counterpart, so code that parsed the digits first and
    // negated afterwards in a signed type would overflow here.
    data.focusSessions.push_back({ utc(2025, 3, 15), std::numeric_limits<std::int64_t>::min(), QStringLiteral("\n") });
    data.notes[QStringLiteral("2025-03-15")] = QString();
    const std::string text = *encodeDocument(data);
    const auto back = decodeDocument(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, data);
    // Encoding the decoded value again has to give identical text, so loading and saving without
    // edits leaves the bytes alone.
    EXPECT_EQ(*encodeDocument(*back), text);
}

TEST(DayKey, FormatsTheLocalDay)
{
    const Calendar utcCalendar = Calendar::make("UTC");
    EXPECT_EQ(DayKey::key(utc(2025, 3, 7, 12), utcCalendar), QStringLiteral("2025-03-07"));
    // 00:30 in Berlin is still the previous day in UTC.
    const Calendar berlin = Calendar::make("Europe/Berlin");
    // Berlin is one hour ahead of UTC on this date, so 23:30 becomes 00:30 on the 8th. The same
    // instant with the UTC calendar stays on the 7th, which shows that the calendar decides the
    // day.
    EXPECT_EQ(DayKey::key(utc(2025, 3, 7, 23, 30), berlin), QStringLiteral("2025-03-08"));
    EXPECT_EQ(DayKey::key(utc(2025, 3, 7, 23, 30), utcCalendar), QStringLiteral("2025-03-07"));
    // A five-digit year gets no plus sign here, unlike in encodeDate, while shorter years are
    // padded to four digits.
    EXPECT_EQ(DayKey::key(utc(12345, 1, 2), utcCalendar), QStringLiteral("12345-01-02"));
    EXPECT_EQ(DayKey::key(utc(987, 1, 2), utcCalendar), QStringLiteral("0987-01-02"));
}
