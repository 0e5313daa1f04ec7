#include "Halvex/Services/AppStore.h"

#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Uuids.h"
#include "HalvexCore/Model/DocumentCoding.h"
#include "HalvexCore/Model/VoiceMemoFiles.h"
#include "HalvexCore/Model/VoiceNoteFormat.h"
#include "HalvexCore/Tasks/DayPlanner.h"
#include "HalvexCore/Tasks/TaskParser.h"

#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace halvex {

namespace {

QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

QString errorText(int error)
{
    return QString::fromStdString(FileIO::errorText(error));
}

// `note` with `line` added on a new line of its own.
QString withLineAdded(const QString& note, const QString& line)
{
    if (note.isEmpty() || note.endsWith(QLatin1Char('\n')))
        return note + line;
    return note + QLatin1Char('\n') + line;
}

// What reading the data folder found; made on whichever thread reads.
struct ReadOutcome {
    enum class Kind { folderUnusable, notFound, unreadable, decoded, undecodable } kind = Kind::notFound;
    AppData data;
    int error = 0; // folderUnusable, and an undecodable file that could not be moved aside
    std::string reason; // unreadable
    std::filesystem::path aside; // undecodable: where the file went, or was to go
    std::optional<FileIO::FileStamp> stamp; // decoded: the version read
};

// Touches only the data folder, so any thread may run it. `now` names the set-aside file.
ReadOutcome readDataFolder(const std::filesystem::path& folder, const std::filesystem::path& file, Date now)
{
    ReadOutcome outcome;
    // An existing folder that others may enter is narrowed to the user.
    if (const int error = FileIO::makePrivateFolder(folder)) {
        outcome.kind = ReadOutcome::Kind::folderUnusable;
        outcome.error = error;
        return outcome;
    }
    // What a save killed half-way left behind; data.json itself is whole.
    FileIO::removeLeftoverTemporaries(file);

    FileIO::ReadResult read = FileIO::readFile(file);
    if (read.status == FileIO::ReadStatus::notFound)
        return outcome;
    if (read.status == FileIO::ReadStatus::failed) {
        outcome.kind = ReadOutcome::Kind::unreadable;
        outcome.reason = std::move(read.reason);
        return outcome;
    }
    if (auto decoded = decodeDocument(read.bytes)) {
        outcome.kind = ReadOutcome::Kind::decoded;
        outcome.data = std::move(*decoded);
        outcome.stamp = read.stamp;
        return outcome;
    }
    outcome.kind = ReadOutcome::Kind::undecodable;
    outcome.aside = folder / ("data.unreadable-" + std::to_string(unixSeconds(now)) + ".json");
    outcome.error = FileIO::moveAside(file, outcome.aside);
    return outcome;
}

} // namespace

// The reading of the document, shared by the store and the thread that reads:
// whoever comes first reads (the thread, or a wait on the main thread that
// cannot wait for a thread not begun), and a store that goes first drops it.
struct AppStore::Reading {
    enum class State { waiting, reading, done, dropped };

    std::filesystem::path folder;
    std::filesystem::path file;
    Date now;
    std::mutex mutex;
    std::condition_variable ended;
    State state = State::waiting;
    ReadOutcome outcome;

    // Reads unless someone else has begun or dropped it; then `finished`, before
    // the end is known, so that a store waiting for the end outlives it.
    bool read(const std::function<void()>& finished)
    {
        {
            const std::lock_guard lock(mutex);
            if (state != State::waiting)
                return false;
            state = State::reading;
        }
        ReadOutcome found = readDataFolder(folder, file, now);
        {
            const std::lock_guard lock(mutex);
            outcome = std::move(found);
        }
        if (finished)
            finished();
        {
            const std::lock_guard lock(mutex);
            state = State::done;
        }
        ended.notify_all();
        return true;
    }

    // Reads here unless it is under way elsewhere, then waits for its end.
    void finish()
    {
        if (read({}))
            return;
        std::unique_lock lock(mutex);
        ended.wait(lock, [&] { return state == State::done || state == State::dropped; });
    }

    void drop()
    {
        std::unique_lock lock(mutex);
        if (state == State::waiting) {
            state = State::dropped;
            return;
        }
        ended.wait(lock, [&] { return state == State::done || state == State::dropped; });
    }
};

AppStore::AppStore(const Clock& clock, Scheduler& scheduler, CalendarSource calendar, std::filesystem::path dataFolder,
    DueAlerts& dueAlerts, QObject* parent)
    : AppStore(clock, scheduler, std::move(calendar), std::move(dataFolder), dueAlerts, Background(), parent)
{
}

AppStore::AppStore(const Clock& clock, Scheduler& scheduler, CalendarSource calendar, std::filesystem::path dataFolder,
    DueAlerts& dueAlerts, Background readOn, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_calendar(std::move(calendar)),
      m_dataFolder(std::move(dataFolder)),
      m_filePath(m_dataFolder / "data.json"),
      m_dueAlerts(&dueAlerts),
      m_alive(std::make_shared<AppStore*>(this))
{
    startLoading(std::move(readOn));
}

AppStore::~AppStore()
{
    if (m_reading)
        m_reading->drop();
    // What was handed over is still written, as the saver ends.
    m_alive.reset();
    for (const WorkItemPtr& work : { m_saveWork, m_deadlineWork, m_retryWork }) {
        if (work)
            work->cancel();
    }
}

AppStore::Background AppStore::ownThread()
{
    // The store waits for a reading under way before it goes, and a reading
    // not begun never begins, so the thread never reaches a store that is gone.
    return [](std::function<void()> work) {
        try {
            std::thread(work).detach();
        } catch (const std::system_error&) {
            work(); // no thread to be had: read here, as the snapshot mode does
        }
    };
}

void AppStore::startLoading(Background readOn)
{
    m_reading = std::make_shared<Reading>();
    m_reading->folder = m_dataFolder;
    m_reading->file = m_filePath;
    m_reading->now = m_clock.now();
    m_loading = true;
    if (!readOn) {
        // Giving the document its first value announces nothing and schedules no save.
        m_reading->finish();
        adopt();
        return;
    }
    readOn([reading = m_reading, &scheduler = m_scheduler, alive = std::weak_ptr<AppStore*>(m_alive)] {
        reading->read([&] {
            scheduler.post([alive] {
                if (const auto store = alive.lock())
                    (*store)->adopt();
            });
        });
    });
}

void AppStore::waitUntilLoaded()
{
    if (!m_loading)
        return;
    m_reading->finish();
    adopt();
}

void AppStore::whenLoaded(const QObject* context, std::function<void()> then)
{
    if (!m_loading) {
        then();
        return;
    }
    // In line with the changes asked for while reading, so that what comes
    // later sees what was asked for before it.
    later([context = QPointer<const QObject>(context), then = std::move(then)] {
        if (context)
            then();
    });
}

void AppStore::adopt()
{
    if (!m_loading)
        return;
    ReadOutcome outcome;
    {
        const std::lock_guard lock(m_reading->mutex);
        outcome = std::move(m_reading->outcome);
    }
    m_reading.reset();
    Q_EMIT dataAboutToChange();
    switch (outcome.kind) {
    case ReadOutcome::Kind::folderUnusable:
        refuseSaving(QStringLiteral("Orvane cannot use its data folder %1 (%2). Nothing is saved until it is a "
                                    "folder Orvane can write and Orvane is restarted.")
                         .arg(pathText(m_dataFolder), errorText(outcome.error)));
        break;
    case ReadOutcome::Kind::notFound:
        break;
    case ReadOutcome::Kind::unreadable:
        refuseSaving(QStringLiteral("Orvane could not read its data file %1 (%2). The file was left as it is, and "
                                    "changes are not saved until Orvane is restarted with the file readable.")
                         .arg(pathText(m_filePath), QString::fromStdString(outcome.reason)));
        break;
    case ReadOutcome::Kind::decoded:
        m_data = std::move(outcome.data);
        m_onDisk = outcome.stamp;
        break;
    case ReadOutcome::Kind::undecodable:
        if (outcome.error) {
            refuseSaving(QStringLiteral("Orvane could not understand its data file %1 and could not move it aside to "
                                        "%2 (%3). The file was left as it is, and changes are not saved until it is "
                                        "moved away and Orvane is restarted.")
                             .arg(pathText(m_filePath), pathText(outcome.aside), errorText(outcome.error)));
        }
        break;
    }
    m_loading = false;
    // The views leave their loading look; the document as read needs no save.
    Q_EMIT dataChanged(m_data);
    Q_EMIT loaded();
    // Each change runs as if asked for now; one that asks for more adds to the end.
    for (std::size_t i = 0; i < m_waitingChanges.size(); ++i) {
        std::function<void()> change = std::move(m_waitingChanges[i]);
        change();
    }
    m_waitingChanges.clear();
    if (std::exchange(m_resyncWanted, false))
        resyncReminders();
}

bool AppStore::later(std::function<void()> change)
{
    if (!m_loading)
        return false;
    m_waitingChanges.push_back(std::move(change));
    return true;
}

void AppStore::refuseSaving(const QString& reason)
{
    m_savingRefused = true;
    m_lastError = reason;
    Q_EMIT lastErrorChanged(m_lastError);
}

void AppStore::setData(AppData data)
{
    mutate([&](AppData& current) { current = std::move(data); });
}

void AppStore::scheduleSave()
{
    // The delayed saves do not keep the store alive.
    const auto save = [store = QPointer<AppStore>(this)] {
        if (store)
            store->startSave();
    };
    // The first change after a save sets the latest moment of the next one.
    if (!m_deadlineWork || !m_deadlineWork->isPending())
        m_deadlineWork = m_scheduler.schedule(longestSaveWait, save);
    // A save already pending moves to saveDelay after this change: quick
    // changes keep one delayed save instead of leaving a cancelled one each.
    if (m_saveWork && m_scheduler.reschedule(m_saveWork, saveDelay))
        return;
    m_saveWork = m_scheduler.schedule(saveDelay, save);
}

void AppStore::saveNow()
{
    // Quitting while the document is read: it is read to the end, the changes
    // that waited for it are applied, and then it is written.
    waitUntilLoaded();
    // A document with no change that is not on disk yet is not written: a
    // program that changed nothing never writes over what others may have
    // written since.
    waitForSaves();
    if (!hasUnsavedChanges())
        return;
    startSave();
    waitForSaves();
}

void AppStore::holdFolderLock(DataFolderLock& lock)
{
    m_folderLock = &lock;
    if (m_saver)
        m_saver->holdFolderWith(lock);
}

void AppStore::waitForSaves()
{
    if (!m_saver)
        return;
    m_saver->waitUntilIdle();
    collectOutcomes();
}

void AppStore::startSave()
{
    for (const WorkItemPtr& work : { m_saveWork, m_deadlineWork }) {
        if (work)
            work->cancel();
    }
    // The empty document of a store still loading is not the user's: it is never written.
    if (m_savingRefused || m_loading)
        return;
    if (!m_saver) {
        // The saver's thread tells the main thread through the scheduler; a
        // store gone by then is not asked.
        m_saver = std::make_unique<DocumentSaver>(
            m_filePath, m_onDisk, [&scheduler = m_scheduler, alive = std::weak_ptr<AppStore*>(m_alive)] {
                scheduler.post([alive] {
                    if (const auto store = alive.lock())
                        (*store)->collectOutcomes();
                });
            });
        if (m_folderLock)
            m_saver->holdFolderWith(*m_folderLock);
    }
    // The copy shares the task chunks and the texts with the live document,
    // so handing it over costs little; encoding, writing and freeing happen
    // on the saver's thread.
    m_saver->hand(m_changes, m_data, m_clock.now());
}

void AppStore::collectOutcomes()
{
    for (const DocumentSaver::Outcome& outcome : m_saver->takeOutcomes())
        takeOutcome(outcome);
}

void AppStore::takeOutcome(const DocumentSaver::Outcome& outcome)
{
    if (!outcome.encoded)
        return; // the file keeps its previous contents; nothing to retry
    if (outcome.folderTaken) {
        if (!m_savingRefused) {
            refuseSaving(QStringLiteral("Orvane's data folder %1 was removed while Orvane ran, and another Orvane now "
                                        "uses the folder made in its place. This one saves nothing more there; its "
                                        "changes are written to a rescue file when it quits.")
                             .arg(pathText(m_dataFolder)));
        }
        return;
    }
    if (!outcome.setAside.empty()) {
        m_outsideNotice = QStringLiteral("Your data file %1 was changed outside Orvane while it ran. That version was "
                                         "kept as %2, and Orvane saved its own in its place.")
                              .arg(pathText(m_filePath), pathText(outcome.setAside));
        Q_EMIT outsideVersionSetAside(m_outsideNotice);
    }
    if (outcome.foundOther && outcome.setAside.empty()) {
        reportSaveFailure(QStringLiteral("Orvane could not save your changes to %1: the file was changed outside "
                                         "Orvane, and that version could not be moved aside (%2). It tries again at "
                                         "the next change and every 30 seconds, and once more when it quits.")
                              .arg(pathText(m_filePath), errorText(outcome.error)));
        return;
    }
    if (outcome.error == 0) {
        m_savedChanges = std::max(m_savedChanges, outcome.generation);
        if (m_retryWork)
            m_retryWork->cancel();
        if (m_saveFailing) {
            m_saveFailing = false;
            m_lastError.clear();
            Q_EMIT lastErrorChanged(m_lastError);
        }
        return;
    }
    reportSaveFailure(QStringLiteral("Orvane could not save your changes to %1 (%2). It tries again at the next "
                                     "change and every 30 seconds, and once more when it quits.")
                          .arg(pathText(m_filePath), errorText(outcome.error)));
}

void AppStore::reportSaveFailure(const QString& reason)
{
    const bool first = !m_saveFailing;
    m_saveFailing = true;
    if (reason != m_lastError) {
        m_lastError = reason;
        Q_EMIT lastErrorChanged(m_lastError);
    }
    if (first)
        Q_EMIT saveFailed(m_lastError);
    if (!m_retryWork || !m_retryWork->isPending()) {
        m_retryWork = m_scheduler.schedule(retryDelay, [store = QPointer<AppStore>(this)] {
            if (store)
                store->startSave();
        });
    }
}

AppStore::RescueCopy AppStore::writeRescueCopy(const std::filesystem::path& folder) const
{
    const std::optional<std::string> bytes = encodeDocument(m_data);
    if (!bytes)
        return { {}, EINVAL };
    if (!FileIO::createFolders(folder))
        return { {}, errno != 0 ? errno : ENOTDIR };
    const std::string stem = "data.rescued-" + std::to_string(unixSeconds(m_clock.now()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path file
            = folder / (attempt == 0 ? stem + ".json" : stem + "-" + std::to_string(attempt) + ".json");
        // A new name each time: an earlier rescue is never replaced.
        const int fd
            = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, FileIO::privateFileMode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return { {}, errno };
        }
        const bool written = FileIO::writeAll(fd, *bytes) && ::fsync(fd) == 0;
        const int error = written ? 0 : errno;
        ::close(fd);
        if (!written) {
            ::unlink(file.c_str());
            return { {}, error };
        }
        return { file, 0 };
    }
    return { {}, EEXIST };
}

// ---- Tasks ----

std::optional<TaskItem> AppStore::task(const QUuid& id) const
{
    const auto it
        = std::find_if(m_data.tasks.begin(), m_data.tasks.end(), [&](const TaskItem& t) { return t.id == id; });
    if (it == m_data.tasks.end())
        return std::nullopt;
    return *it;
}

void AppStore::syncAlert(const QUuid& id)
{
    if (const auto current = task(id))
        m_dueAlerts->sync(*current);
}

std::optional<TaskItem> AppStore::addTask(
    const QString& text, const std::vector<QUrl>& files, std::optional<Date> defaultDue)
{
    const Calendar calendar = m_calendar();
    const Date now = m_clock.now();
    const ParsedTask parsed = TaskParser::parse(text, calendar, now);
    if (parsed.title.isEmpty())
        return std::nullopt;

    std::optional<Date> due = parsed.due;
    if (!due && defaultDue)
        due = calendar.startOfDay(*defaultDue);
    QList<QUrl> attachments(parsed.links.begin(), parsed.links.end());
    attachments.append(QList<QUrl>(files.begin(), files.end()));

    TaskItem item{ Uuids::make(), parsed.title, due, parsed.hasTime, false, std::nullopt, now, parsed.hasTime,
        std::move(attachments) };
    if (!later([this, item] { appendTask(item); }))
        appendTask(item);
    return item;
}

void AppStore::appendTask(const TaskItem& item)
{
    mutate([&](AppData& data) { data.tasks.push_back(item); });
    m_dueAlerts->sync(item);
}

void AppStore::applyRemote(const QUuid& id, bool done, const std::optional<QString>& title)
{
    if (later([this, id, done, title] { applyRemote(id, done, title); }))
        return;
    const auto current = task(id);
    if (current && current->done != done)
        mutate([&](AppData& data) { TaskLogic::setDone(data, id, done, m_clock.now()); });
    if (title && !title->isEmpty()) {
        update(id, [&](TaskItem& t) { t.title = *title; });
        return;
    }
    syncAlert(id);
}

void AppStore::update(const QUuid& id, const std::function<void(TaskItem&)>& change)
{
    // `change` may hold references to its caller's state, so it cannot wait.
    if (m_loading)
        waitUntilLoaded();
    const size_t index = m_data.tasks.indexWhere([&](const TaskItem& t) { return t.id == id; });
    if (index == m_data.tasks.size())
        return;
    mutate([&](AppData& data) { change(data.tasks[index]); });
    if (index < m_data.tasks.size())
        m_dueAlerts->sync(m_data.tasks[index]);
}

void AppStore::setRemind(const QUuid& id, bool remind)
{
    if (later([this, id, remind] { setRemind(id, remind); }))
        return;
    update(id, [&](TaskItem& t) { t.remind = remind; });
}

void AppStore::toggle(const QUuid& id)
{
    if (later([this, id] { toggle(id); }))
        return;
    const auto current = task(id);
    if (!current)
        return;
    mutate([&](AppData& data) { TaskLogic::setDone(data, id, !current->done, m_clock.now()); });
    syncAlert(id);
}

void AppStore::deleteTask(const QUuid& id)
{
    if (later([this, id] { deleteTask(id); }))
        return;
    mutate([&](AppData& data) { erase_if(data.tasks, [&](const TaskItem& t) { return t.id == id; }); });
    m_dueAlerts->cancel(id);
}

void AppStore::rename(const QUuid& id, const QString& title)
{
    if (later([this, id, title] { rename(id, title); }))
        return;
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    update(id, [&](TaskItem& t) { t.title = trimmed; });
}

void AppStore::move(const QUuid& id, std::optional<Date> day)
{
    if (later([this, id, day] { move(id, day); }))
        return;
    const Calendar calendar = m_calendar();
    update(id, [&](TaskItem& t) {
        if (!day) {
            t.due.reset();
            t.hasTime = false;
            t.remind = false;
        } else if (t.hasTime && t.due) {
            const Calendar::Components old = calendar.components(*t.due);
            t.due = calendar.settingTime(old.hour, old.minute, 0, *day);
        } else {
            t.due = calendar.startOfDay(*day);
        }
    });
}

void AppStore::setDue(const QUuid& id, Date due, bool hasTime)
{
    if (later([this, id, due, hasTime] { setDue(id, due, hasTime); }))
        return;
    const Calendar calendar = m_calendar();
    update(id, [&](TaskItem& t) {
        t.due = hasTime ? due : calendar.startOfDay(due);
        t.hasTime = hasTime;
        if (hasTime)
            t.remind = true;
    });
}

void AppStore::attach(const QUuid& id, const std::vector<QUrl>& urls)
{
    if (later([this, id, urls] { attach(id, urls); }))
        return;
    update(id, [&](TaskItem& t) {
        for (const QUrl& url : urls) {
            if (std::find(t.attachments.begin(), t.attachments.end(), url) == t.attachments.end())
                t.attachments.push_back(url);
        }
    });
}

void AppStore::removeAttachment(const QUuid& id, const QUrl& url)
{
    if (later([this, id, url] { removeAttachment(id, url); }))
        return;
    update(id, [&](TaskItem& t) { t.attachments.removeAll(url); });
}

// Both act on the tasks the user saw, which while loading were none.
int AppStore::wrapUp(WrapUpTarget target)
{
    if (m_loading)
        return 0;
    const Calendar calendar = m_calendar();
    std::vector<QUuid> ids;
    for (const TaskItem& t : TaskLogic::unfinishedThroughToday(m_data, m_clock.now(), calendar))
        ids.push_back(t.id);
    int moved = 0;
    mutate([&](AppData& data) { moved = TaskLogic::wrapUp(data, target, m_clock.now(), calendar); });
    for (const QUuid& id : ids)
        syncAlert(id);
    return moved;
}

int AppStore::planDay(const std::vector<DateInterval>& busy)
{
    if (m_loading)
        return 0;
    const Calendar calendar = m_calendar();
    std::vector<QUuid> ids;
    for (const TaskItem& t : TaskLogic::unfinishedThroughToday(m_data, m_clock.now(), calendar)) {
        if (!t.hasTime)
            ids.push_back(t.id);
    }
    const std::vector<PlannedSlot> slots = DayPlanner::plan(ids, busy, m_clock.now(), 9, 18, 30, calendar);
    for (const PlannedSlot& slot : slots) {
        update(slot.taskID, [&](TaskItem& t) {
            t.due = slot.start;
            t.hasTime = true;
            t.remind = true;
        });
    }
    return static_cast<int>(slots.size());
}

void AppStore::resyncReminders()
{
    if (m_loading) {
        m_resyncWanted = true;
        return;
    }
    // A copy, so that an alert service calling back into the store cannot
    // change the list under the loop.
    const TaskList tasks = m_data.tasks;
    m_dueAlerts->syncAll(tasks);
}

// ---- Notes ----

QString AppStore::note(Date day) const
{
    const auto it = m_data.notes.find(DayKey::key(day, m_calendar()));
    return it == m_data.notes.end() ? QString() : it->second;
}

void AppStore::setNote(const QString& text, Date day)
{
    if (later([this, text, day] { setNote(text, day); }))
        return;
    const QString key = DayKey::key(day, m_calendar());
    mutate([&](AppData& data) {
        if (text.isEmpty())
            data.notes.erase(key);
        else
            data.notes.insert_or_assign(key, text);
    });
}

void AppStore::appendToNote(const QString& text, Date day)
{
    // The line goes at the end of the note as read.
    if (later([this, text, day] { appendToNote(text, day); }))
        return;
    setNote(withLineAdded(note(day), text), day);
}

// ---- Focus sessions and memos ----

void AppStore::logFocus(const FocusSession& session)
{
    if (later([this, session] { logFocus(session); }))
        return;
    mutate([&](AppData& data) { data.focusSessions.push_back(session); });
}

std::vector<VoiceMemo> AppStore::voiceMemos(Date day) const
{
    const QString key = DayKey::key(day, m_calendar());
    std::vector<VoiceMemo> memos;
    std::copy_if(m_data.voiceMemos.begin(), m_data.voiceMemos.end(), std::back_inserter(memos),
        [&](const VoiceMemo& m) { return m.day == key; });
    std::stable_sort(
        memos.begin(), memos.end(), [](const VoiceMemo& a, const VoiceMemo& b) { return a.createdAt < b.createdAt; });
    return memos;
}

VoiceMemo AppStore::addVoiceMemo(const QString& fileName, double duration, const QString& transcript, Date day)
{
    const QString key = DayKey::key(day, m_calendar());
    const VoiceMemo memo{ Uuids::make(), key, fileName, duration, transcript, m_clock.now() };
    const auto record = [this, memo, key] {
        mutate([&](AppData& data) {
            data.voiceMemos.push_back(memo);
            const auto it = data.notes.find(key);
            data.notes.insert_or_assign(
                key, withLineAdded(it == data.notes.end() ? QString() : it->second, VoiceNoteFormat::memoLine(memo)));
        });
    };
    if (!later(record))
        record();
    return memo;
}

void AppStore::deleteVoiceMemo(const QUuid& id)
{
    if (later([this, id] { deleteVoiceMemo(id); }))
        return;
    const auto it = std::find_if(
        m_data.voiceMemos.begin(), m_data.voiceMemos.end(), [&](const VoiceMemo& m) { return m.id == id; });
    if (it == m_data.voiceMemos.end())
        return;
    // A name that is not a plain file name is never resolved, so nothing
    // outside the memo folder can be deleted through the document. A missing
    // file or a failed deletion is ignored.
    if (const auto path = VoiceMemoFiles::filePath(m_dataFolder, it->fileName))
        ::unlink(path->c_str());
    mutate([&](AppData& data) { std::erase_if(data.voiceMemos, [&](const VoiceMemo& m) { return m.id == id; }); });
}

} // namespace halvex
