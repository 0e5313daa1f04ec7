#pragma once

#include "HalvexCore/Foundation/ChunkedList.h"
#include "HalvexCore/Foundation/Date.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace halvex {

class Calendar;

// One task.
struct TaskItem {
    QUuid id;
    QString title;
    // None: the task is in the inbox. Without a time, the start of the due day.
    std::optional<Date> due;
    bool hasTime = false;
    bool done = false;
    std::optional<Date> completedAt;
    Date createdAt;
    bool remind = false;
    // Dropped files and links found in the text, in the order they were added.
    // Shared between copies until one changes, so that copying the document
    // for a save allocates nothing per task.
    QList<QUrl> attachments;

    friend bool operator==(const TaskItem&, const TaskItem&) = default;
};

// One logged focus session.
struct FocusSession {
    Date start;
    std::int64_t seconds = 0; // running time only
    QString label;

    friend bool operator==(const FocusSession&, const FocusSession&) = default;
};

// One voice-memo record; the audio lies in the Voice folder beside the document.
struct VoiceMemo {
    QUuid id;
    QString day; // day key of the note the memo belongs to
    QString fileName; // last path component of the audio file
    double duration = 0; // seconds, finite
    QString transcript;
    Date createdAt;

    friend bool operator==(const VoiceMemo&, const VoiceMemo&) = default;
};

// The tasks, in chunks that a copy of the document (as a save hands to its
// thread) shares until one side changes them.
using TaskList = ChunkedList<TaskItem>;

// The user's whole document.
struct AppData {
    TaskList tasks;
    std::map<QString, QString> notes; // day key -> note text; no entry for a day without a note
    std::vector<FocusSession> focusSessions;
    std::vector<VoiceMemo> voiceMemos;

    friend bool operator==(const AppData&, const AppData&) = default;
};

namespace DayKey {
// "YYYY-MM-DD" of the date's day in the calendar's time zone.
QString key(Date date, const Calendar& calendar);
} // namespace DayKey

} // namespace halvex
