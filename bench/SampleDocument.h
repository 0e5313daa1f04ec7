#pragma once

#include "HalvexCore/Model/AppData.h"

#include <chrono>
#include <random>

namespace halvex::bench {

// A document as a user who has kept Orvane for a year or more has it: `tasks` tasks (half done, most dated,
// some with attachments), a year of daily notes and 2,000 focus sessions. The same every time.
inline AppData sampleDocument(int tasks)
{
    std::mt19937 random(42);
    const Date start = dateFromUnixSeconds(1'700'000'000);
    const auto at = [&](int maxDays) {
        return start + std::chrono::seconds(std::uniform_int_distribution<int>(0, maxDays * 86400)(random));
    };
    AppData d;
    d.tasks.reserve(static_cast<std::size_t>(tasks));
    for (int i = 0; i < tasks; ++i) {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.title = QStringLiteral("Task %1: follow up with the team about the quarterly report").arg(i);
        if (i % 3 != 0)
            t.due = at(400);
        t.hasTime = i % 5 == 0;
        t.done = i % 2 == 0;
        if (t.done)
            t.completedAt = at(400);
        t.createdAt = at(400);
        t.remind = t.hasTime;
        if (i % 4 == 0)
            t.attachments.push_back(QUrl::fromLocalFile(QStringLiteral("/home/user/Documents/file %1.pdf").arg(i)));
        if (i % 10 == 0)
            t.attachments.push_back(QUrl(QStringLiteral("https://example.com/issues/%1").arg(i)));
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
    return d;
}

} // namespace halvex::bench
