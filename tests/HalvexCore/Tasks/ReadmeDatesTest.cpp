/*
 * Reads the table of date phrases from the project's README and runs each listed phrase through
 * TaskParser, so the document and the parser cannot drift apart unnoticed. readmeRows() extracts
 * the phrases and their stated meanings, and amount() works out independently how long a counted
 * phrase should be. The test then compares the parsed due date with that amount, measured from a
 * fixed moment in New York.
 */
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Tasks/TaskParser.h"
#include "support/Dates.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>
#include <optional>

using namespace halvex;

namespace {

struct ReadmeRow {
    QStringList examples; // the backticked phrases of the "you type" column
    QString meaning;
};

// The table of the README's section on typing dates into quick add.
std::vector<ReadmeRow> readmeRows()
{
    QFile file(QStringLiteral(HALVEX_TEST_DATA_DIR "/../../README.md"));
    // GoogleTest's ASSERT macros need a function returning void, so a failure here does not stop
    // the reading. An unopened file leaves the text empty, and the row count in the test then
    // fails too.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "README.md";
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("## Typing dates into quick add"));
    EXPECT_GE(start, 0);
    const qsizetype end = text.indexOf(QStringLiteral("\n## "), start + 1);
    std::vector<ReadmeRow> rows;
    static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
    for (const QString& line : text.mid(start, end - start).split(u'\n')) {
        // A row "| a | b |" splits into four cells, the first and last empty, so the content is in
        // cells 1 and 2. The size must be tested before cells[1] is read. The header and the
        // dashed line below it are skipped.
        const QStringList cells = line.split(u'|');
        if (!line.startsWith(u'|') || cells.size() < 4 || cells[1].trimmed() == QLatin1String("you type")
            || cells[1].trimmed().startsWith(u'-'))
            continue;
        ReadmeRow row;
        for (auto it = code.globalMatch(cells[1]); it.hasNext();)
            row.examples << it.next().captured(1);
        row.meaning = cells[2].trimmed();
        rows.push_back(row);
    }
    return rows;
}

// "in 30 minutes" -> 30 minutes; none when the phrase counts nothing.
std::optional<std::chrono::minutes> amount(const QString& phrase)
{
    static const QRegularExpression counted(
        QStringLiteral("^in (\\d+|an?|one|two|three|four|five|six|seven|eight|nine|ten) (minute|hour|day|week)s?$"));
    const QRegularExpressionMatch m = counted.match(phrase);
    if (!m.hasMatch())
        return std::nullopt;
    static const QStringList words = { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
        QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six"), QStringLiteral("seven"),
        QStringLiteral("eight"), QStringLiteral("nine"), QStringLiteral("ten") };
    const QString count = m.captured(1);
    // Both "a" and "an" mean 1, and no word in the list starts with a. "in two days" finds index
    // 1, so n is 2 and the result 2 * 1440 = 2880 minutes.
    const int n = count.startsWith(u'a') ? 1 : words.contains(count) ? words.indexOf(count) + 1 : count.toInt();
    const QString unit = m.captured(2);
    // The pattern admits four units, so the last branch can only be a week.
    const int minutes = unit == QLatin1String("minute") ? 1
        : unit == QLatin1String("hour")                 ? 60
        : unit == QLatin1String("day")                  ? 24 * 60
                                                        : 7 * 24 * 60;
    return std::chrono::minutes(n * minutes);
}

} // namespace

// The README's promises about quick add hold: every phrase it lists is
// understood, and a phrase "counted from now" lands where the count says:
// an amount of minutes or hours at that moment, days and weeks on that day.
TEST(ReadmeDates, everyListedPhraseMeansWhatTheTableSays)
{
    const Calendar calendar = Calendar::make("America/New_York", "en_US");
    const Date now = calendar.date(2025, 3, 5, 10, 0).value();
    const std::vector<ReadmeRow> rows = readmeRows();
    // Without a minimum, a table that is no longer found would leave the loop empty and the test
    // green.
    ASSERT_GE(rows.size(), 8u);
    int counted = 0;
    for (const ReadmeRow& row : rows) {
        for (const QString& example : row.examples) {
            SCOPED_TRACE(example.toStdString());
            const ParsedTask parsed = TaskParser::parse(QStringLiteral("Call Ann ") + example, calendar, now);
            ASSERT_TRUE(parsed.due.has_value());
            if (!row.meaning.contains(QLatin1String("counted from now")))
                continue;
            const std::optional<std::chrono::minutes> count = amount(example);
            ASSERT_TRUE(count.has_value());
            ++counted;
            if (*count < std::chrono::hours(24)) {
                EXPECT_TRUE(parsed.hasTime);
                EXPECT_EQ(*parsed.due, now + *count);
            } else {
                EXPECT_FALSE(parsed.hasTime);
                // Amounts are fixed hours, and the clocks go forward on 9 March. "in 2 weeks" from
                // 10:00 on the 5th lands at 11:00 on the 19th, still the right day, so startOfDay
                // removes the shift.
                EXPECT_EQ(*parsed.due, calendar.startOfDay(now + *count));
            }
        }
    }
    // Guards the wording "counted from now": if the table stopped using it, the amounts would go
    // unchecked.
    EXPECT_GE(counted, 3);
}
