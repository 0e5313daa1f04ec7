#pragma once

// A large document for the benchmarks that load and save one: the given number
// of tasks (a third in the inbox, half done), a year of notes, 2,000 focus
// sessions and 500 memos.

#include "HalvexCore/Model/AppData.h"

#include <chrono>
#include <random>

namespace halvex::bench {

// What each task carries. A busy year's tasks (10,000 make about 4 MB): a
// quarter with a file and a tenth with a link. A long history's tasks (120,000
// make about 67 MB): longer titles, and each with a file or a link.
enum class TaskDetail { Year, LongHistory };

inline AppData largeDocument(int taskCount, TaskDetail detail = TaskDetail::Year)
{
    std::mt19937 random(42);
    const Date start = dateFromUnixSeconds(1'700'000'000);
    const auto at = [&](int maxDays) {
        return start + std::chrono::seconds(std::uniform_int_distribution<int>(0, maxDays * 86400)(random));
    };
    AppData d;
    d.tasks.reserve(static_cast<std::size_t>(taskCount));
    for (int i = 0; i < taskCount; ++i) {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.title = detail == TaskDetail::Year
            ? QStringLiteral("Task %1: follow up with the team about the quarterly report").arg(i)
            : QStringLiteral("Task %1: follow up with the team about the quarterly report and send the figures to "
                             "finance before the review on Thursday, then book a room for the follow-up meeting")
                  .arg(i);
        if (i % 3 != 0)
            t.due = at(400);
        t.hasTime = i % 5 == 0;
        t.done = i % 2 == 0;
        if (t.done)
            t.completedAt = at(400);
        t.createdAt = at(400);
        t.remind = t.hasTime;
        if (detail == TaskDetail::Year) {
            if (i % 4 == 0)
                t.attachments.push_back(QUrl::fromLocalFile(QStringLiteral("/home/user/Documents/file %1.pdf").arg(i)));
            if (i % 10 == 0)
                t.attachments.push_back(QUrl(QStringLiteral("https://example.com/issues/%1").arg(i)));
        } else if (i % 3 != 0) {
            t.attachments.push_back(QUrl::fromLocalFile(
                QStringLiteral("/home/user/Documents/Projects/Quarterly report %1/notes from the meeting.pdf").arg(i)));
        } else {
            t.attachments.push_back(
                QUrl(QStringLiteral("https://tracker.example.com/projects/reports/issues/%1#comments").arg(i)));
        }
        d.tasks.push_back(std::move(t));
    }
    for (int day = 0; day < 365; ++day) {
        QString text;
        for (int line = 0; line < 8; ++line)
            text += QStringLiteral("Line %1 of the day's note, with some words and a caf\u00e9 \u2615\n").arg(line);
        const std::chrono::year_month_day ymd{ std::chrono::sys_days(std::chrono::year(2024) / 1 / 1)
            + std::chrono::days(day) };
        d.notes[QString::asprintf("%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
            static_cast<unsigned>(ymd.day()))]
            = text;
    }
    for (int i = 0; i < 2'000; ++i)
        d.focusSessions.push_back({ at(400), 1500 + i, QStringLiteral("Deep work %1").arg(i % 20) });
    for (int i = 0; i < 500; ++i) {
        d.voiceMemos.push_back({ QUuid::createUuid(), QStringLiteral("2024-05-17"),
            QStringLiteral("memo-%1.m4a").arg(1'700'000'000 + i), 3.5 + i * 0.37,
            QStringLiteral("Remember to call the printer shop about the order number %1 before Friday").arg(i),
            at(400) });
    }
    return d;
}

} // namespace halvex::bench
