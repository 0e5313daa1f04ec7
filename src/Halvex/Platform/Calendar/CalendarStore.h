#pragma once

#include "HalvexCore/Calendar/CalendarEvents.h"
#include "HalvexCore/Calendar/CalendarReport.h"
#include "HalvexCore/Calendar/ReminderLinks.h"
#include "HalvexCore/Foundation/Date.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace halvex {

// The user's calendars: the events of every enabled calendar and the facts of
// the calendar report. Every call answers later, on the main thread, and never
// blocks it; an error text says what could not be read.
class EventStore : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(std::optional<QString> error)>;

    struct Events {
        // The occurrences as shown (CalendarEvents::build: repeats expanded,
        // cancelled ones dropped, start ascending), built off the main thread.
        std::vector<CalendarEvent> events;
        std::optional<QString> error; // set when nothing could be read
    };

    using QObject::QObject;

    // Connects to the calendar store (at once when already connected); the
    // error says that the store could not be reached.
    virtual void open(Done done) = 0;
    // The occurrences of events that overlap the window.
    virtual void events(DateInterval window, std::function<void(Events)> done) = 0;
    // Starts announcing changes of events and calendars through changed().
    virtual void watch() = 0;
    // The sources, event calendars and their occurrence counts (cancelled ones
    // included) over the window, for the calendar report; `status` is left as given.
    virtual void report(DateInterval window, CalendarReportData data, std::function<void(CalendarReportData)> done) = 0;

Q_SIGNALS:
    // Events or calendars changed (only once watch() was called).
    void changed();
};

// The user's task lists, read whole into memory so that a reminder is found
// by its identifier at once. Writes answer later, on the main thread.
class ReminderStore : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(std::optional<QString> error)>;

    // New reminders go into `list`; existing ones are changed where they are.
    struct Batch {
        QString list;
        std::vector<PushPlan::Write> writes;
        std::vector<QString> removals; // reminder identifiers
    };
    struct BatchResult {
        std::set<QString> confirmed; // the reminders written or removed
        std::optional<QString> error; // the first failure
    };
    struct CreatedList {
        std::optional<QString> identifier;
        bool noAccount = false; // there is nowhere to put a new list
        QString error;
    };
    // A task list that exists but cannot be read now; what it holds is unknown,
    // not gone. Without any reason given, it is switched off.
    struct UnavailableList {
        QString identifier;
        QString title;
        std::optional<QString> error; // why it could not be read
        bool offline = false; // its server cannot be reached: what it shows is an old copy, or nothing
        // It shows nothing and has not shown anything since the program started:
        // a copy of a list on a server that was never read (or was emptied)
        // tells nothing while its server has not been read.
        bool neverRead = false;
    };

    using QObject::QObject;

    // Connects and reads every enabled task list; `done` once each is read or
    // failed (a list that failed is left out and named by unavailableLists()),
    // or with the error that stopped it all. At once when nothing is left to read.
    virtual void open(Done done) = 0;
    virtual bool isLoaded() const = 0;
    // The task lists that are switched off or could not be read.
    virtual std::vector<UnavailableList> unavailableLists() const = 0;
    // The enabled task lists, in the store's order.
    virtual std::vector<ReminderList> lists() const = 0;
    // The reminder in any task list; none when it is gone.
    virtual std::optional<RemoteReminder> reminder(const QString& identifier) const = 0;
    // Makes a new local task list and reads it.
    virtual void createList(const QString& title, std::function<void(CreatedList)> done) = 0;
    // Retitles a list; a failure is ignored.
    virtual void renameList(const QString& identifier, const QString& title) = 0;
    // Writes the batch: one call per kind of change (and per list).
    virtual void commit(Batch batch, std::function<void(BatchResult)> done) = 0;
    // Asks the lists that are offline or were never read to read their
    // servers again; what comes of it is announced through changed().
    virtual void refresh() = 0;

Q_SIGNALS:
    // Reminders or lists changed, by this program or another, or a list came
    // back, failed, or went offline or online (only once everything was read).
    void changed();
};

} // namespace halvex
