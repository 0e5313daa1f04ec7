#pragma once

#include "Halvex/Services/DocumentSaver.h"
#include "Halvex/Services/DueAlerts.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Paths.h"
#include "HalvexCore/Foundation/Scheduler.h"
#include "HalvexCore/Model/AppData.h"
#include "HalvexCore/Tasks/TaskLogic.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace halvex {

class DataFolderLock;

// The one owner of the user's document. It loads data.json from the data folder
// when built, publishes the live document, saves it half a second after the
// last change (and at once through saveNow() at quit), and offers the
// operations that change tasks, notes, focus sessions and memo records. A
// change waits at most two seconds for its save, however often the document
// keeps changing meanwhile. Every operation that changes a task keeps the
// task's due alert in step.
//
// Saving hands a copy of the document to a DocumentSaver, which encodes and
// writes it on its own thread, in order; the outcome comes back through the
// scheduler's post(). Only saveNow() waits for the disk.
//
// Publishing: dataAboutToChange() is emitted before every change and
// dataChanged() after it with the new value; every assignment, through
// setData(), mutate() or an operation, schedules a save, even when the value
// did not change.
//
// Reading: the store can read data.json on another thread (the program does,
// so the notch shows without waiting for a long document). Until the document
// is in, isLoading() is true and the published document is empty, which is
// not the user's document: nothing is saved, views say that it is loading,
// and a change asked for meanwhile waits and is applied, in order, to the
// document as read (an added task or memo record is made at once, so its
// caller has it). wrapUp() and planDay() act on what the user saw, which was
// no task, and change nothing while loading. The document comes in on the main
// thread in one step, announced by dataChanged() (no save) and loaded().
//
// A data.json that exists but cannot be read (other than "not found"), or an
// undecodable one that cannot be moved aside, is never overwritten: the store
// starts with an empty document, lastError() says what happened, and nothing
// is saved during this run.
//
// A save that fails (disk full, folder gone, read-only) is never silent:
// lastError() says why, saveFailed() is emitted once until a save succeeds
// again, and the save is tried again at the next change, every 30 seconds,
// and at quit.
//
// Changed from outside: data.json is only written over the version the store
// read or last wrote. Another version found in its place (edited by hand,
// replaced, swapped for a link) is moved aside first, never followed, and
// outsideVersionNotice() says where it went for the rest of the run. With
// the data folder's lock (holdFolderLock()), a folder removed while the
// program runs is locked again as it is made anew; when another program took
// it meanwhile, the store saves nothing more and says why.
class AppStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    using CalendarSource = std::function<Calendar()>;
    // Runs `work` on another thread, once.
    using Background = std::function<void(std::function<void()> work)>;

    static constexpr std::chrono::milliseconds saveDelay{ 500 };
    // The longest a change waits for its save while further changes keep
    // coming: a steady stream of them would otherwise never be written.
    static constexpr std::chrono::milliseconds longestSaveWait{ 2000 };
    // How often a save that failed is tried again while nothing changes.
    static constexpr std::chrono::milliseconds retryDelay{ 30'000 };

    // `calendar` is asked for the user's current calendar at every operation
    // that needs one.
    AppStore(const Clock& clock, Scheduler& scheduler, CalendarSource calendar, std::filesystem::path dataFolder,
        DueAlerts& dueAlerts = DueAlerts::none(), QObject* parent = nullptr);
    // Reads the document through `readOn` (none: here, before the store is
    // made), and takes it in through the scheduler's post().
    AppStore(const Clock& clock, Scheduler& scheduler, CalendarSource calendar, std::filesystem::path dataFolder,
        DueAlerts& dueAlerts, Background readOn, QObject* parent = nullptr);
    // A reading that has not begun never begins; one under way is waited for.
    ~AppStore() override;

    // Reads on a thread started for it.
    static Background ownThread();

    // The document is still being read: data() is empty and is not the user's.
    bool isLoading() const { return m_loading; }
    // Waits until the document is read (reading it here when its thread has
    // not begun yet) and takes it in. Quitting, tests and the snapshot mode.
    void waitUntilLoaded();
    // Runs `then` once the document is in (at once when it is), after the
    // changes asked for before it and before those asked for after it,
    // unless `context` is gone by then.
    void whenLoaded(const QObject* context, std::function<void()> then);

    AppStore(const AppStore&) = delete;
    AppStore& operator=(const AppStore&) = delete;

    // ---- The published document ----

    const AppData& data() const { return m_data; }
    // Replaces the whole document.
    void setData(AppData data);
    // Changes the document in place as one assignment: `change(AppData&)`.
    // While the document is being read, both wait for it.
    template <typename Change>
    void mutate(Change&& change)
    {
        if (m_loading)
            waitUntilLoaded();
        Q_EMIT dataAboutToChange();
        std::forward<Change>(change)(m_data);
        ++m_changes;
        Q_EMIT dataChanged(m_data);
        scheduleSave();
    }

    // Writes the document now, cancels a pending save and waits until the
    // write (and every earlier one) has ended; quitting calls it. Writes
    // nothing when no change waits for the disk, when the document cannot be
    // encoded or when the store refuses to save (see lastError).
    void saveNow();
    // Waits until every save handed over has ended and takes in its outcome,
    // without starting one.
    void waitForSaves();
    // How many changes the document has seen since it was loaded.
    std::uint64_t changeCount() const { return m_changes; }
    // Whether some change is not on disk yet (or waits for the document).
    bool hasUnsavedChanges() const { return m_changes != m_savedChanges || !m_waitingChanges.empty(); }

    // Where a copy of the document went when the data file could not take it.
    struct RescueCopy {
        std::filesystem::path file; // empty when no copy could be written
        int error = 0; // why not: the errno of the failed step (0 when written)
    };
    // Writes the document to a new file "data.rescued-<unix seconds>.json" in
    // `folder` (made private when missing), never over an existing file.
    // Quitting calls it when changes are still not on disk.
    RescueCopy writeRescueCopy(const std::filesystem::path& folder) const;

    // Empty while all is well; otherwise why the data file is left alone, or
    // why the last save failed.
    QString lastError() const { return m_lastError; }
    // The last save failed and the document on disk is behind.
    bool isSaveFailing() const { return m_saveFailing; }
    // Why changes do not reach the disk now: the last save failed, or the
    // data file is left alone; none while saves work.
    std::optional<QString> saveProblem() const
    {
        return m_lastError.isEmpty() ? std::nullopt : std::optional<QString>(m_lastError);
    }

    const std::filesystem::path& dataFolder() const { return m_dataFolder; }
    const std::filesystem::path& filePath() const { return m_filePath; }

    // Saves nothing more during this run (what was handed over is still
    // written), and says why in lastError.
    void refuseSaving(const QString& reason);
    // Every save from now on first keeps `lock` on the data folder as it
    // stands (DataFolderLock::keep(), on the saver's thread); the lock must
    // outlive the store.
    void holdFolderLock(DataFolderLock& lock);
    // Where the version of data.json found changed from outside went, for
    // the rest of the run; none while there was none.
    std::optional<QString> outsideVersionNotice() const
    {
        return m_outsideNotice.isEmpty() ? std::nullopt : std::optional<QString>(m_outsideNotice);
    }

    // Where due alerts are kept in step; the application plugs in its notifier.
    void setDueAlerts(DueAlerts& dueAlerts) { m_dueAlerts = &dueAlerts; }

    // ---- Tasks ----

    // Parses the text into a new task at the end of the list; none when the
    // parsed title is empty. Without a date in the text the task is due at the
    // start of `defaultDue`'s day, or sits in the inbox without one.
    std::optional<TaskItem> addTask(
        const QString& text, const std::vector<QUrl>& files = {}, std::optional<Date> defaultDue = std::nullopt);
    // Takes over a change seen in the reminders list.
    void applyRemote(const QUuid& id, bool done, const std::optional<QString>& title);
    // The first task with the id.
    std::optional<TaskItem> task(const QUuid& id) const;
    // Applies `change` to the first task with the id (nothing when there is none)
    // and re-plans its alert. While loading it waits for the document.
    void update(const QUuid& id, const std::function<void(TaskItem&)>& change);
    void setRemind(const QUuid& id, bool remind);
    void toggle(const QUuid& id);
    // Removes every task with the id; saves and withdraws its alert even when none had it.
    void deleteTask(const QUuid& id);
    // Sets the title to the trimmed text, unless that is empty.
    void rename(const QUuid& id, const QString& title);
    // To the given day (keeping the wall-clock time of a timed task), or to the inbox.
    void move(const QUuid& id, std::optional<Date> day);
    void setDue(const QUuid& id, Date due, bool hasTime);
    void attach(const QUuid& id, const std::vector<QUrl>& urls);
    void removeAttachment(const QUuid& id, const QUrl& url);
    // Moves today's and overdue open tasks on; returns how many moved.
    int wrapUp(WrapUpTarget target);
    // Gives today's untimed open tasks slots in the free part of 9:00-18:00;
    // returns how many got one.
    int planDay(const std::vector<DateInterval>& busy);
    // Re-plans the alert of every task.
    void resyncReminders();

    // ---- Notes ----

    QString note(Date day) const;
    // An empty text removes the day's note.
    void setNote(const QString& text, Date day);
    // Adds the text on a new line of the day's note.
    void appendToNote(const QString& text, Date day);

    // ---- Focus sessions and memos ----

    void logFocus(const FocusSession& session);
    // The day's memo records, oldest first.
    std::vector<VoiceMemo> voiceMemos(Date day) const;
    // Records a finished memo for `day` as one change: a new memo record (made
    // now) for the file in the Voice folder, and its line at the end of the
    // day's note. Answers the record.
    VoiceMemo addVoiceMemo(const QString& fileName, double duration, const QString& transcript, Date day);
    // Deletes the memo's audio file (when its name is a plain file name) and its records.
    void deleteVoiceMemo(const QUuid& id);

Q_SIGNALS:
    void dataAboutToChange();
    void dataChanged(const halvex::AppData& data);
    // The document is in (after its dataChanged() and before the changes that waited for it).
    void loaded();
    void lastErrorChanged(const QString& lastError);
    // A save failed after the ones before it had succeeded (once per run of failures).
    void saveFailed(const QString& reason);
    // A version of data.json changed from outside was moved aside; the notice says where.
    void outsideVersionSetAside(const QString& notice);

private:
    struct Reading;
    void startLoading(Background readOn);
    // Takes in the document read; nothing when it is in already.
    void adopt();
    // While loading, keeps `change` for after the load and answers true.
    bool later(std::function<void()> change);
    void appendTask(const TaskItem& item);
    void scheduleSave();
    // Hands a copy of the document to the saver's thread.
    void startSave();
    void collectOutcomes();
    void takeOutcome(const DocumentSaver::Outcome& outcome);
    void reportSaveFailure(const QString& reason);
    void syncAlert(const QUuid& id);

    const Clock& m_clock;
    Scheduler& m_scheduler;
    CalendarSource m_calendar;
    std::filesystem::path m_dataFolder;
    std::filesystem::path m_filePath;
    DueAlerts* m_dueAlerts;
    AppData m_data;
    std::shared_ptr<Reading> m_reading;
    bool m_loading = false;
    // Changes asked for while loading, in order, and a resync of the alerts.
    std::vector<std::function<void()>> m_waitingChanges;
    bool m_resyncWanted = false;
    // Counts the changes; m_savedChanges is the count the file holds.
    std::uint64_t m_changes = 0;
    std::uint64_t m_savedChanges = 0;
    // The saver's thread reaches the store only through this, which the store drops as it goes.
    std::shared_ptr<AppStore*> m_alive;
    std::unique_ptr<DocumentSaver> m_saver;
    WorkItemPtr m_saveWork;
    // Runs the save longestSaveWait after the first change not yet handed to a save.
    WorkItemPtr m_deadlineWork;
    WorkItemPtr m_retryWork;
    // The version of data.json read, for the saver; none when there was none.
    std::optional<FileIO::FileStamp> m_onDisk;
    DataFolderLock* m_folderLock = nullptr;
    bool m_savingRefused = false;
    bool m_saveFailing = false;
    QString m_lastError;
    QString m_outsideNotice;
};

} // namespace halvex
