// The calendar and task-list layers against a real Evolution Data Server on a
// private session bus (started once for this suite, skipped when it cannot
// start), and a CalDAV calendar served by a local Radicale.

#include "Halvex/Platform/Calendar/CalendarStoreEds.h"
#include "Halvex/Platform/EdsSession.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Calendar/CalendarDiagnostics.h"
#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Calendar/RemindersSync.h"
#include "HalvexCore/Calendar/CalendarEvents.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/fakes/FakeCalendarApp.h"

#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

using namespace halvex;
using namespace halvex::test;
using namespace std::chrono_literals;

namespace {

// The zone most stores here are given. Berlin is one hour ahead of UTC until 01:00 UTC on 30 March
// 2025 and two hours ahead after it, so the expected UTC hours in the tests shift by one across
// that night.
const Calendar berlin = Calendar::make("Europe/Berlin", "en_US");
constexpr int bound = 60'000; // ms: the first start of a backend can be slow

// Expected instants are written in UTC so that they do not depend on the zone conversion under
// test: 09:00 in Berlin on 25 March 2025 is utc(2025, 3, 25, 8).
Date utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return Calendar::make("UTC").date(y, mo, d, h, mi).value();
}

// The window of a reload on Tuesday 25 March 2025 in Berlin: summer time
// begins on Sunday the 30th.
const DateInterval window{ utc(2025, 3, 24, 23), utc(2025, 4, 7, 22) };

// Turns a few property lines into a complete VEVENT. The body has to end with a newline, otherwise
// END:VEVENT would be glued to its last property.
QByteArray ics(const char* body)
{
    QByteArray text = QByteArray("BEGIN:VEVENT\r\nDTSTAMP:20250301T000000Z\r\n") + body + "END:VEVENT\r\n";
    // iCalendar lines end in CRLF. A bare \n of the body becomes \r\n in the first replace, while
    // the wrapper's own \r\n becomes \r\r\n there and is brought back by the second. The order
    // matters: swapped, the doubled carriage returns would stay.
    return text.replace("\n", "\r\n").replace("\r\r\n", "\r\n");
}

// One session, one registry and one "Personal" calendar serve every test of the suite, and nothing
// empties the calendar in between. A new event therefore needs a UID and a title of its own, and a
// test looks for its own titles or for lower bounds, not for an exact number of events.
class EdsCalendarStore : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Stored before it is started, so the teardown deletes it after a failed start as well.
        s_session = new EdsSession;
        if (!s_session->start()) {
            s_problem = s_session->problem;
            return;
        }
        GError* error = nullptr;
        // Comes after the session has started because the registry is reached over the session
        // bus. On failure the reason goes into s_problem and s_registry stays null.
        s_registry = e_source_registry_new_sync(nullptr, &error);
        if (!s_registry) {
            s_problem = QStringLiteral("the source registry did not start: ") + QString::fromUtf8(error->message);
            g_clear_error(&error);
        }
    }

    static void TearDownTestSuite()
    {
        // Released in the reverse of the order they were made: clients, then the registry, then
        // the session whose bus they talk over.
        for (ECalClient* client : { s_events, s_tasks }) {
            if (client)
                g_object_unref(client);
        }
        if (s_registry)
            g_object_unref(s_registry);
        s_events = s_tasks = nullptr;
        s_registry = nullptr;
        delete s_session;
        s_session = nullptr;
    }

    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests use s_registry without
        // checking it for null.
        if (!s_problem.isEmpty())
            GTEST_SKIP() << s_problem.toStdString();
    }

    // The built-in "Personal" calendar, opened by the test itself.
    static ECalClient* personal()
    {
        // Opened at the first use and kept. The tests that stop the calendar factory release the
        // client and set the pointer to null, which makes the next call here connect again and so
        // start the factory again. A failed connection also leaves null, so the next call tries
        // once more.
        if (!s_events) {
            ESource* source = e_source_registry_ref_builtin_calendar(s_registry);
            GError* error = nullptr;
            // guint32(-1) is the library's value for not waiting until the backend is connected.
            s_events = E_CAL_CLIENT(
                e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), nullptr, &error));
            g_object_unref(source);
            EXPECT_TRUE(s_events) << (error ? error->message : "");
            g_clear_error(&error);
        }
        return s_events;
    }

    // Writes straight through the library and not through the store under test. The UID has to be
    // new to the calendar, as creating an object with a UID already held is refused. A failed
    // ASSERT only leaves this helper, and the calling test goes on.
    static void addEvent(const char* body)
    {
        ICalComponent* component = i_cal_component_new_from_string(ics(body).constData());
        ASSERT_TRUE(component);
        GError* error = nullptr;
        gchar* uid = nullptr;
        EXPECT_TRUE(
            e_cal_client_create_object_sync(personal(), component, E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &error))
            << (error ? error->message : "");
        g_clear_error(&error);
        g_free(uid);
        g_object_unref(component);
    }

    // The UID in the body has to name an event added before. mod sets the reach of the change:
    // with E_CAL_OBJ_MOD_THIS and a RECURRENCE-ID just that one occurrence is replaced, and the
    // rest of the series stays as it was.
    static void modifyEvent(const char* body, ECalObjModType mod)
    {
        ICalComponent* component = i_cal_component_new_from_string(ics(body).constData());
        ASSERT_TRUE(component);
        GError* error = nullptr;
        EXPECT_TRUE(
            e_cal_client_modify_object_sync(personal(), component, mod, E_CAL_OPERATION_FLAG_NONE, nullptr, &error))
            << (error ? error->message : "");
        g_clear_error(&error);
        g_object_unref(component);
    }

    // Makes the store's asynchronous answer synchronous by waiting for the callback. When no
    // answer arrives within the bound, the result carries the error "no answer", so it cannot be
    // mistaken for a window without events.
    static EventStore::Events read(EventStore& store)
    {
        std::optional<EventStore::Events> answer;
        store.events(window, [&](EventStore::Events events) { answer = std::move(events); });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, bound));
        return answer.value_or(EventStore::Events{ {}, QStringLiteral("no answer") });
    }

    // Picks one test's events out of the shared calendar. The order of the input is kept, so the
    // result can be compared with a list of starts in time order.
    static std::vector<CalendarEvent> titled(const std::vector<CalendarEvent>& events, const QString& title)
    {
        std::vector<CalendarEvent> out;
        std::copy_if(events.begin(), events.end(), std::back_inserter(out),
            [&](const CalendarEvent& e) { return e.title == title; });
        return out;
    }

    static inline EdsSession* s_session = nullptr;
    // Empty while the session and registry are usable, otherwise the reason each test of the suite
    // is skipped with.
    static inline QString s_problem;
    static inline ESourceRegistry* s_registry = nullptr;
    // Null until personal() opens it, and null again after a test has let go of it along with the
    // calendar factory.
    static inline ECalClient* s_events = nullptr;
    static inline ECalClient* s_tasks = nullptr;
};

TEST_F(EdsCalendarStore, ReadsTimedAllDayRepeatingAndNightEventsInTheWindow)
{
    addEvent("UID:t-timed\nSUMMARY:Timed\nDTSTART;TZID=Europe/Berlin:20250325T090000\n"
             "DTEND;TZID=Europe/Berlin:20250325T100000\nLOCATION:https://zoom.us/j/123\n");
    // DTEND is exclusive for dates, so the 26th to the 27th is the single day of the 26th.
    // TRANSP:TRANSPARENT is what makes isBusy false below.
    addEvent("UID:t-allday\nSUMMARY:Holiday\nDTSTART;VALUE=DATE:20250326\nDTEND;VALUE=DATE:20250327\n"
             "TRANSP:TRANSPARENT\n");
    // Five daily occurrences, 28 March to 1 April, so the series runs across the change to summer
    // time on the 30th.
    addEvent("UID:t-daily\nSUMMARY:Standup\nDTSTART;TZID=Europe/Berlin:20250328T080000\n"
             "DTEND;TZID=Europe/Berlin:20250328T081500\nRRULE:FREQ=DAILY;COUNT=5\n");
    // RECURRENCE-ID names the slot being replaced, 08:00 on the 31st, and DTSTART gives the new
    // time, 12:00. The series keeps four plain occurrences, and the moved one comes back under its
    // own title.
    modifyEvent("UID:t-daily\nSUMMARY:Moved standup\nRECURRENCE-ID;TZID=Europe/Berlin:20250331T080000\n"
                "DTSTART;TZID=Europe/Berlin:20250331T120000\nDTEND;TZID=Europe/Berlin:20250331T121500\n",
        E_CAL_OBJ_MOD_THIS);
    addEvent("UID:t-night\nSUMMARY:Night shift\nDTSTART;TZID=Europe/Berlin:20250327T230000\n"
             "DTEND;TZID=Europe/Berlin:20250328T010000\n");
    addEvent("UID:t-cancelled\nSUMMARY:Called off\nSTATUS:CANCELLED\nDTSTART:20250326T130000Z\n"
             "DTEND:20250326T140000Z\n");
    // 15 April lies behind the window's end on 7 April at 22:00 UTC.
    addEvent("UID:t-later\nSUMMARY:Later\nDTSTART:20250415T090000Z\nDTEND:20250415T100000Z\n");

    auto store = EdsStores::events([] { return berlin; }, std::chrono::milliseconds(bound));
    const EventStore::Events answer = read(*store);
    ASSERT_FALSE(answer.error) << answer.error->toStdString();

    const auto timed = titled(answer.events, QStringLiteral("Timed"));
    ASSERT_EQ(timed.size(), 1u);
    EXPECT_EQ(timed[0].start, utc(2025, 3, 25, 8));
    EXPECT_EQ(timed[0].end, utc(2025, 3, 25, 9));
    EXPECT_FALSE(timed[0].isAllDay);
    EXPECT_TRUE(timed[0].isBusy);
    EXPECT_EQ(timed[0].meetingURL, QUrl(QStringLiteral("https://zoom.us/j/123"))); // from the location
    // The UID stands in the id with a dash behind it. The comparison of the standups further down
    // cuts off what follows the last dash, leaving the part that all occurrences of a series have
    // to share.
    EXPECT_TRUE(timed[0].id.contains(QStringLiteral("/t-timed-")));

    const auto holiday = titled(answer.events, QStringLiteral("Holiday"));
    ASSERT_EQ(holiday.size(), 1u);
    EXPECT_TRUE(holiday[0].isAllDay);
    EXPECT_FALSE(holiday[0].isBusy);
    // The day is bounded by midnights of the calendar's zone, not of UTC. Both fall into winter
    // time, so each is 23:00 UTC on the day before.
    EXPECT_EQ(holiday[0].start, utc(2025, 3, 25, 23)); // midnight in Berlin
    EXPECT_EQ(holiday[0].end, utc(2025, 3, 26, 23));

    // 08:00 in Berlin on both sides of the change to summer time.
    std::vector<Date> standups;
    for (const CalendarEvent& e : titled(answer.events, QStringLiteral("Standup")))
        standups.push_back(e.start);
    // 08:00 is 07:00 UTC on the 28th and 29th and 06:00 UTC from the 30th on. The 31st is absent
    // here because its occurrence was moved and renamed. An expansion by steps of 24 hours would
    // give 07:00 for all of them.
    EXPECT_EQ(standups,
        (std::vector<Date>{ utc(2025, 3, 28, 7), utc(2025, 3, 29, 7), utc(2025, 3, 30, 6), utc(2025, 4, 1, 6) }));
    const auto moved = titled(answer.events, QStringLiteral("Moved standup"));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].start, utc(2025, 3, 31, 10));
    // One repeating event: the ids differ only by the start.
    EXPECT_EQ(
        moved[0].id.section(u'-', 0, -2), titled(answer.events, QStringLiteral("Standup"))[0].id.section(u'-', 0, -2));

    // Runs over midnight in Berlin, 23:00 to 01:00, and has to come back as one event from 22:00
    // to 00:00 UTC, not split by day.
    const auto night = titled(answer.events, QStringLiteral("Night shift"));
    ASSERT_EQ(night.size(), 1u);
    EXPECT_EQ(night[0].start, utc(2025, 3, 27, 22));
    EXPECT_EQ(night[0].end, utc(2025, 3, 28, 0));

    // Cancelled events are dropped; nothing outside the window comes back.
    EXPECT_TRUE(titled(answer.events, QStringLiteral("Called off")).empty());
    EXPECT_TRUE(titled(answer.events, QStringLiteral("Later")).empty());
    // Checked over the whole answer, so it also covers events that other tests left in the window.
    EXPECT_TRUE(std::is_sorted(answer.events.begin(), answer.events.end(),
        [](const CalendarEvent& a, const CalendarEvent& b) { return a.start < b.start; }));
}

TEST_F(EdsCalendarStore, AnEventAcrossTheChangeToSummerTimeEndsWhereItWasWritten)
{
    // 23:30 winter time to 04:00 summer time in Berlin: three and a half hours.
    addEvent("UID:d-night\nSUMMARY:Across the change\nDTSTART;TZID=Europe/Berlin:20250329T233000\n"
             "DTEND;TZID=Europe/Berlin:20250330T040000\n");
    auto store = EdsStores::events([] { return berlin; }, std::chrono::milliseconds(bound));
    const EventStore::Events answer = read(*store);
    ASSERT_FALSE(answer.error);
    const auto night = titled(answer.events, QStringLiteral("Across the change"));
    ASSERT_EQ(night.size(), 1u);
    EXPECT_EQ(night[0].start, utc(2025, 3, 29, 22, 30));
    // 04:00 is already summer time, two hours ahead, hence 02:00 UTC. Adding the wall-clock
    // difference of four and a half hours to the start at 22:30 UTC would end the event an hour
    // late, at 03:00.
    EXPECT_EQ(night[0].end, utc(2025, 3, 30, 2));
}

TEST_F(EdsCalendarStore, AnnouncesChangesOnceWatching)
{
    auto store = EdsStores::events([] { return berlin; }, std::chrono::milliseconds(bound));
    int changes = 0;
    // Connected before watch() so that no announcement is missed.
    QObject::connect(store.get(), &EventStore::changed, [&] { ++changes; });
    store->watch();
    // Each calendar's view says when it is running.
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }, bound));
    // The announcements of the views starting up are counted first, and only a rise above that
    // number counts for the new event. The read at the end then shows that the event itself
    // arrived.
    const int before = changes;
    addEvent("UID:t-new\nSUMMARY:New\nDTSTART:20250402T090000Z\nDTEND:20250402T100000Z\n");
    EXPECT_TRUE(waitUntil([&] { return changes > before; }, bound));
    EXPECT_EQ(titled(read(*store).events, QStringLiteral("New")).size(), 1u);
}

// Adds no event of its own: it needs those that earlier tests of the suite left in the shared
// calendar inside the service's window.
TEST_F(EdsCalendarStore, ServiceLoadsTheUsersEventsAfterConsent)
{
    QTemporaryDir dir;
    Preferences prefs{ std::filesystem::path(dir.path().toStdString()) / "prefs.json" };
    ManualClock clock{ utc(2025, 3, 25, 9) };
    auto store = EdsStores::events([] { return berlin; }, std::chrono::milliseconds(bound));
    FakeCalendarApp calendarApp;
    CalendarService service(*store, calendarApp, prefs, clock, [] { return berlin; });
    // The preferences file is new, so no consent is on record yet and the service must not have
    // asked the store.
    EXPECT_EQ(service.status(), CalendarAccess::notDetermined);
    service.requestAccess();
    // requestAccess() returns before the store has answered. Once events are there, the consent,
    // the status and the first load have all gone through.
    ASSERT_TRUE(waitUntil([&] { return !service.events().empty(); }, bound));
    EXPECT_EQ(service.status(), CalendarAccess::fullAccess);
    EXPECT_FALSE(service.lastRequestFailed());
    EXPECT_TRUE(std::is_sorted(service.events().begin(), service.events().end(),
        [](const CalendarEvent& a, const CalendarEvent& b) { return a.start < b.start; }));
}

TEST_F(EdsCalendarStore, ReportListsSourcesCalendarsAndCounts)
{
    addEvent("UID:r-one\nSUMMARY:Counted\nDTSTART:20250403T090000Z\nDTEND:20250403T100000Z\n");
    QTemporaryDir dir;
    Preferences prefs{ std::filesystem::path(dir.path().toStdString()) / "prefs.json" };
    // Set directly, as though access had been granted earlier. Without it the report stops after
    // its second line and lists no calendar.
    prefs.setBool(CalendarService::consentKey, true);
    auto store = EdsStores::events([] { return berlin; }, std::chrono::milliseconds(bound));
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    bool done = false;
    CalendarDiagnostics::write(
        path, *store, prefs, utc(2025, 3, 25, 9), berlin, [&](std::optional<QString>) { done = true; });
    // The callback comes once the report is finished, so the file must not be opened before it.
    ASSERT_TRUE(waitUntil([&] { return done; }, bound));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(report.endsWith(u'\n'));
    const QStringList lines = report.split(u'\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("authorizationStatus: fullAccess (3)"));
    EXPECT_EQ(lines[1], QStringLiteral("sources:"));
    EXPECT_TRUE(lines.contains(QStringLiteral("  - On This Computer [type 0]"))) << report.toStdString();
    // Everything the other tests put into "Personal" counts, cancelled events too.
    const auto personalLine = std::find_if(lines.begin(), lines.end(),
        [](const QString& l) { return l.startsWith(QStringLiteral("  - Personal | account: On This Computer |")); });
    ASSERT_NE(personalLine, lines.end()) << report.toStdString();
    // The count is what follows the last ": " of the line, so the separators earlier in the line
    // do not matter.
    const int personalCount = personalLine->section(QStringLiteral(": "), -1).toInt();
    // Only a lower bound, because the number depends on which tests ran before this one.
    EXPECT_GE(personalCount, 1);
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("total events next 14 days: ")));
    // The total adds up every calendar of the report, so it can exceed the count of "Personal" but
    // never fall below it.
    EXPECT_GE(lines.last().section(QStringLiteral(": "), -1).toInt(), personalCount);
}

// A calendar or task list "On This Computer" whose backend does not exist:
// connecting to it always fails.
ESource* addBrokenSource(ESourceRegistry* registry, const char* extension, const char* name)
{
    // The caller owns the returned source and hands it to removeSource when done. Left in the
    // registry, it would turn up in the reports and lists of every later test.
    GError* error = nullptr;
    ESource* source = e_source_new(nullptr, nullptr, &error);
    // "local-stub" is the parent of the sources "On This Computer", which is why the report puts
    // the calendar under that account.
    e_source_set_parent(source, "local-stub");
    e_source_set_display_name(source, name);
    // e_source_get_extension adds the extension when the source lacks it, and its presence is what
    // makes the source a calendar or a task list. The registry accepts the unknown backend name;
    // the failure comes only when a client connects.
    e_source_backend_set_backend_name(E_SOURCE_BACKEND(e_source_get_extension(source, extension)), "no-such-backend");
    EXPECT_TRUE(e_source_registry_commit_source_sync(registry, source, nullptr, &error))
        << (error ? error->message : "");
    g_clear_error(&error);
    return source;
}

// Takes over the caller's reference, so source must not be used afterwards. The object made by
// e_source_new has no counterpart on the bus and cannot be removed itself; the registry's own
// object with the same UID can, so that one is looked up first.
void removeSource(ESourceRegistry* registry, ESource* source)
{
    ESource* registered = e_source_registry_ref_source(registry, e_source_get_uid(source));
    ASSERT_TRUE(registered);
    GError* error = nullptr;
    EXPECT_TRUE(e_source_remove_sync(registered, nullptr, &error)) << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(registered);
    g_object_unref(source);
}

// A calendar that cannot be opened is no calendar without events; the account's
// kind is its own, not that of the calendar under it that sorts first.
TEST_F(EdsCalendarStore, ReportSaysWhichCalendarCannotBeReadAndWhy)
{
    ESource* broken = addBrokenSource(s_registry, E_SOURCE_EXTENSION_CALENDAR, "A broken calendar");
    QTemporaryDir dir;
    Preferences prefs{ std::filesystem::path(dir.path().toStdString()) / "prefs.json" };
    prefs.setBool(CalendarService::consentKey, true);
    auto store = EdsStores::events([] { return berlin; }, std::chrono::milliseconds(bound));
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    // Two levels, because no answer yet and an answer without an error are different things: the
    // outer optional says whether the callback ran, the inner one holds the error. An empty inner
    // value means that the report was written.
    std::optional<std::optional<QString>> done;
    CalendarDiagnostics::write(
        path, *store, prefs, utc(2025, 3, 25, 9), berlin, [&](std::optional<QString> error) { done = error; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }, bound));
    EXPECT_FALSE(*done);
    // Removed before the file is examined, since a failing ASSERT further down would leave the
    // test and keep the calendar in the shared registry.
    removeSource(s_registry, broken);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());
    const QStringList lines = report.split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("  - On This Computer [type 0]"))) << report.toStdString();
    const auto brokenLine = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith(
            QStringLiteral("  - A broken calendar | account: On This Computer | events next 14d: unreadable ("));
    });
    ASSERT_NE(brokenLine, lines.end()) << report.toStdString();
    // The text in the brackets has to name the cause, here the backend that does not exist, and
    // not just the fact that reading failed.
    EXPECT_TRUE(brokenLine->contains(QStringLiteral("cannot be found"))) << brokenLine->toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("total events next 14 days: ")));
    // A total is still given for the readable calendars, with the number of those left out behind
    // it. One such calendar is registered, hence "1" and the singular.
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" (without 1 unreadable calendar)"))) << report.toStdString();
}

TEST_F(EdsCalendarStore, AReportThatCannotBeWrittenSaysWhy)
{
    QTemporaryDir dir;
    Preferences prefs{ std::filesystem::path(dir.path().toStdString()) / "prefs.json" };
    auto store = EdsStores::events([] { return berlin; }, std::chrono::milliseconds(bound));
    // The two values take different routes through write(): without consent there is only the
    // short text to write, with it the store is read first. Both have to report the same error
    // when the file cannot be opened.
    for (const bool consent : { false, true }) {
        SCOPED_TRACE(consent);
        prefs.setBool(CalendarService::consentKey, consent);
        const QString path = dir.filePath(QStringLiteral("no-such-folder/report.txt"));
        std::optional<std::optional<QString>> done;
        CalendarDiagnostics::write(
            path, *store, prefs, utc(2025, 3, 25, 9), berlin, [&](std::optional<QString> error) { done = error; });
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); }, bound));
        // The outer value says that the callback ran, the inner one that it carried an error. Both
        // are needed before the text is taken with **done.
        ASSERT_TRUE(*done);
        EXPECT_EQ(**done, QStringLiteral("No such file or directory"));
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(EdsCalendarStore, ReportWithoutConsentNeverReadsTheStore)
{
    QTemporaryDir dir;
    Preferences prefs{ std::filesystem::path(dir.path().toStdString()) / "prefs.json" };
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    bool done = false;
    auto store = EdsStores::events([] { return berlin; }, std::chrono::milliseconds(bound));
    CalendarDiagnostics::write(
        path, *store, prefs, utc(2025, 3, 25, 9), berlin, [&](std::optional<QString>) { done = true; });
    // Checked without waiting: with no consent there is nothing to ask the store for, so the
    // callback has to run before write() returns.
    EXPECT_TRUE(done);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as a whole, so it also settles that no calendar line follows and that the text ends
    // without a newline.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
        QStringLiteral("authorizationStatus: notDetermined (never asked / prompt not answered) (0)\n"
                       "No full access \u2014 cannot list calendars."));
}

// ---- The reminders list ----

struct Todo {
    QString summary;
    QString due; // as written in the file, "" when none
    // The number of VALARM parts inside the to-do, 0 when it has no reminder.
    int alarms = 0;
    // Taken from the STATUS property alone.
    bool completed = false;
    QString url;
};

// The to-dos of the task list titled "Orvane", read by the test itself.
std::map<QString, Todo> orvaneTodos(ESourceRegistry* registry)
{
    // Keyed by the to-do's UID, the same identifier that the links of RemindersSync hold, so a
    // link can be looked up here directly. The map stays empty when the list does not exist or
    // cannot be opened, which lets callers poll it until the expected state appears.
    std::map<QString, Todo> out;
    GList* sources = e_source_registry_list_sources(registry, E_SOURCE_EXTENSION_TASK_LIST);
    ESource* list = nullptr;
    // No early exit: with several lists of that title the last one is used. list only borrows its
    // pointer from sources, so the list of sources is freed after the last use of it.
    for (GList* l = sources; l; l = l->next) {
        if (g_strcmp0(e_source_get_display_name(E_SOURCE(l->data)), "Orvane") == 0)
            list = E_SOURCE(l->data);
    }
    if (list) {
        // A fresh client for each call, so what is read comes from the calendar store and not from
        // anything the code under test keeps.
        EClient* client
            = e_cal_client_connect_sync(list, E_CAL_CLIENT_SOURCE_TYPE_TASKS, guint32(-1), nullptr, nullptr);
        GSList* objects = nullptr;
        // "#t" is the query that matches every object, so completed to-dos are included.
        if (client
            && e_cal_client_get_object_list_as_comps_sync(E_CAL_CLIENT(client), "#t", &objects, nullptr, nullptr)) {
            for (GSList* o = objects; o; o = o->next) {
                auto* component = E_CAL_COMPONENT(o->data);
                // Borrowed from the component, so it is not released here. The properties fetched
                // from it below are references of their own and are.
                ICalComponent* ical = e_cal_component_get_icalcomponent(component);
                Todo todo;
                todo.summary = QString::fromUtf8(i_cal_component_get_summary(ical));
                if (ICalProperty* due = i_cal_component_get_first_property(ical, I_CAL_DUE_PROPERTY)) {
                    todo.due = QString::fromUtf8(i_cal_property_get_value_as_string(due));
                    g_object_unref(due);
                }
                todo.alarms = i_cal_component_count_components(ical, I_CAL_VALARM_COMPONENT);
                todo.completed = i_cal_component_get_status(ical) == I_CAL_STATUS_COMPLETED;
                if (ICalProperty* url = i_cal_component_get_first_property(ical, I_CAL_URL_PROPERTY)) {
                    todo.url = QString::fromUtf8(i_cal_property_get_url(url));
                    g_object_unref(url);
                }
                out[QString::fromUtf8(i_cal_component_get_uid(ical))] = todo;
            }
            g_slist_free_full(objects, g_object_unref);
        }
        if (client)
            g_object_unref(client);
    }
    g_list_free_full(sources, g_object_unref);
    return out;
}

// Changes a to-do of the list "Orvane", as another program would.
void editElsewhere(ESourceRegistry* registry, const QString& uid, const std::function<void(ICalComponent*)>& change)
{
    // Each list of that title is tried, and one that does not hold the UID is passed over
    // silently. An unknown UID therefore changes nothing and shows up only in the test that waits
    // for the effect.
    GList* sources = e_source_registry_list_sources(registry, E_SOURCE_EXTENSION_TASK_LIST);
    for (GList* l = sources; l; l = l->next) {
        if (g_strcmp0(e_source_get_display_name(E_SOURCE(l->data)), "Orvane") != 0)
            continue;
        EClient* client = e_cal_client_connect_sync(
            E_SOURCE(l->data), E_CAL_CLIENT_SOURCE_TYPE_TASKS, guint32(-1), nullptr, nullptr);
        ICalComponent* ical = nullptr;
        const QByteArray id = uid.toUtf8();
        if (client
            && e_cal_client_get_object_sync(E_CAL_CLIENT(client), id.constData(), nullptr, &ical, nullptr, nullptr)) {
            // Edits the fetched component in place. The whole component is then written back, so
            // the properties that change does not touch keep the values they had in the store.
            change(ical);
            GError* error = nullptr;
            EXPECT_TRUE(e_cal_client_modify_object_sync(
                E_CAL_CLIENT(client), ical, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, nullptr, &error))
                << (error ? error->message : "");
            g_clear_error(&error);
            g_object_unref(ical);
        }
        if (client)
            g_object_unref(client);
    }
    g_list_free_full(sources, g_object_unref);
}

// Sets nothing but the status, so a sync has to recognise a completion from STATUS alone, without
// a completion time.
void completeElsewhere(ESourceRegistry* registry, const QString& uid)
{
    editElsewhere(registry, uid, [](ICalComponent* ical) { i_cal_component_set_status(ical, I_CAL_STATUS_COMPLETED); });
}

void renameElsewhere(ESourceRegistry* registry, const QString& uid, const char* title)
{
    editElsewhere(registry, uid, [title](ICalComponent* ical) { i_cal_component_set_summary(ical, title); });
}

TEST_F(EdsCalendarStore, RemindersListIsCreatedPushedAndPulled)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    Preferences prefs{ folder / "prefs.json" };
    const Calendar newYork = Calendar::make("America/New_York", "en_US");
    // 5 March 2025 at 10:00 in New York. The clock stands still unless it is moved, so "tomorrow
    // at 5pm" is always 6 March at 17:00.
    ManualClock clock{ newYork.date(2025, 3, 5, 10).value() };
    ManualScheduler scheduler{ &clock };
    AppStore app(
        clock, scheduler, [newYork] { return newYork; }, folder / "data");
    const QUuid milk = app.addTask(QStringLiteral("Buy milk tomorrow at 5pm")).value().id;
    app.setRemind(milk, true);
    const QUuid read = app.addTask(QStringLiteral("Read https://example.com/a")).value().id;
    const QUuid gone = app.addTask(QStringLiteral("Soon deleted")).value().id;
    // Completed before the sync is switched on, so it is not sent: four tasks are made here, and
    // three links are expected below.
    app.toggle(app.addTask(QStringLiteral("Already done")).value().id);

    auto store = EdsStores::reminders(std::chrono::milliseconds(bound));
    RemindersSync sync(app, *store, prefs, scheduler, [newYork] { return newYork; });
    sync.setEnabled(true);
    // An error ends the wait as well, so a failed sync is reported at once with its text and does
    // not use up the whole minute.
    ASSERT_TRUE(waitUntil([&] { return sync.links().map.size() == 3 || sync.lastError(); }, bound));
    ASSERT_FALSE(sync.lastError()) << sync.lastError()->toStdString();
    EXPECT_TRUE(sync.enabled());
    EXPECT_TRUE(sync.isActive());

    // The links map the key of a task to the UID of its to-do. at() throws when a task was not
    // linked.
    const QString milkID = sync.links().map.at(Reminders::taskKey(milk));
    const QString readID = sync.links().map.at(Reminders::taskKey(read));
    const QString goneID = sync.links().map.at(Reminders::taskKey(gone));
    std::map<QString, Todo> todos = orvaneTodos(s_registry);
    // Counted before the lookups below, because operator[] on a map adds an empty entry for a UID
    // that is missing.
    ASSERT_EQ(todos.size(), 3u);
    EXPECT_EQ(todos[milkID].summary, QStringLiteral("Buy milk"));
    EXPECT_EQ(todos[milkID].due, QStringLiteral("20250306T170000")); // wall-clock time, no zone
    EXPECT_EQ(todos[milkID].alarms, 1);
    EXPECT_FALSE(todos[milkID].completed);
    // The address has been moved from the title into the to-do's URL property.
    EXPECT_EQ(todos[readID].url, QStringLiteral("https://example.com/a"));
    EXPECT_EQ(todos[readID].alarms, 0);
    EXPECT_TRUE(todos[readID].due.isEmpty());

    // Changed, completed and deleted here: one push a second later.
    app.rename(milk, QStringLiteral("Buy oat milk"));
    app.toggle(read);
    app.deleteTask(gone);
    // The scheduler runs only when advanced, so until here all three changes are waiting and one
    // step of pushDelay releases them together.
    scheduler.advance(RemindersSync::pushDelay);
    ASSERT_TRUE(waitUntil(
        [&] {
            if (sync.links().map.contains(Reminders::taskKey(gone)))
                return false; // the removal is not confirmed yet
            todos = orvaneTodos(s_registry);
            // The size is compared first: the lookups behind it would add empty entries for
            // missing UIDs and so change the count.
            return todos.size() == 2 && todos[milkID].summary == QStringLiteral("Buy oat milk")
                && todos[readID].completed;
        },
        bound));
    EXPECT_FALSE(sync.links().map.contains(Reminders::taskKey(gone)));
    // The links saved in the preferences have to shrink with those in memory. An entry left over
    // for the deleted task would come back with the next start.
    EXPECT_EQ(prefs.value(RemindersSync::mapKey)->size(), 2u);

    // Completed in another program: the task follows.
    completeElsewhere(s_registry, milkID);
    // The scheduler is not advanced here: the store's own announcement of the change has to be
    // enough to bring the completion over.
    EXPECT_TRUE(waitUntil([&] { return app.task(milk)->done; }, bound));
    EXPECT_FALSE(sync.lastError());
}

// A completion here waiting for its push while the to-do is renamed in
// another program, and a rename here while it is completed there: both
// changes reach both sides.
TEST_F(EdsCalendarStore, AChangeHereWaitingForItsPushSurvivesAChangeThere)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    Preferences prefs{ folder / "prefs.json" };
    ManualClock clock{ utc(2025, 3, 25, 9) };
    ManualScheduler scheduler{ &clock };
    AppStore app(
        clock, scheduler, [] { return berlin; }, folder / "data");
    const QUuid completed = app.addTask(QStringLiteral("D1 task")).value().id;
    const QUuid renamed = app.addTask(QStringLiteral("D2 task")).value().id;
    auto store = EdsStores::reminders(std::chrono::milliseconds(bound));
    RemindersSync sync(app, *store, prefs, scheduler, [] { return berlin; });
    sync.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return sync.links().map.size() == 2 || sync.lastError(); }, bound));
    ASSERT_FALSE(sync.lastError()) << sync.lastError()->toStdString();
    const QString completedID = sync.links().map.at(Reminders::taskKey(completed));
    const QString renamedID = sync.links().map.at(Reminders::taskKey(renamed));

    // The completion stays unsent, as the scheduler is not advanced before both changes from the
    // other side have come in.
    app.toggle(completed);
    renameElsewhere(s_registry, completedID, "D1 renamed there");
    // At this point the new title has been taken over while the to-do there is still open. Taking
    // over its open state too would undo the completion that is waiting here.
    ASSERT_TRUE(waitUntil([&] { return app.task(completed)->title == QStringLiteral("D1 renamed there"); }, bound));
    app.rename(renamed, QStringLiteral("D2 renamed here"));
    completeElsewhere(s_registry, renamedID);
    ASSERT_TRUE(waitUntil([&] { return app.task(renamed)->done; }, bound));
    // Only now are the waiting changes sent. Each must carry what changed here and leave alone
    // what changed there, so neither title nor status may be written back from an older state.
    scheduler.advance(RemindersSync::pushDelay);

    std::map<QString, Todo> todos;
    EXPECT_TRUE(waitUntil(
        [&] {
            todos = orvaneTodos(s_registry);
            return todos[completedID].completed && todos[renamedID].summary == QStringLiteral("D2 renamed here");
        },
        bound));
    // A push that wrote the whole task as it was at the time of the toggle would have put "D1
    // task" back.
    EXPECT_EQ(todos[completedID].summary, QStringLiteral("D1 renamed there"));
    EXPECT_TRUE(todos[renamedID].completed);
    // The same two pairs seen from the tasks' side: each one ends up with the change made here and
    // the change made there.
    EXPECT_TRUE(app.task(completed)->done);
    EXPECT_EQ(app.task(renamed)->title, QStringLiteral("D2 renamed here"));
    EXPECT_FALSE(sync.lastError());
}

TEST_F(EdsCalendarStore, EventsAndTheSyncComeBackAfterTheCalendarFactoryRestarts)
{
    addEvent("UID:k-before\nSUMMARY:Before the restart\nDTSTART:20250403T090000Z\nDTEND:20250403T100000Z\n");
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    Preferences prefs{ folder / "prefs.json" };
    prefs.setBool(CalendarService::consentKey, true);
    ManualClock clock{ utc(2025, 3, 25, 9) };
    ManualScheduler scheduler{ &clock };
    auto events = EdsStores::events([] { return berlin; }, std::chrono::milliseconds(bound));
    FakeCalendarApp calendarApp;
    CalendarService service(*events, calendarApp, prefs, clock, [] { return berlin; });
    // Access is not requested here: the consent already in the preferences is enough for the
    // service to load on its own.
    ASSERT_TRUE(
        waitUntil([&] { return !titled(service.events(), QStringLiteral("Before the restart")).empty(); }, bound));

    AppStore app(
        clock, scheduler, [] { return berlin; }, folder / "data");
    const QUuid task = app.addTask(QStringLiteral("Water the plants")).value().id;
    auto reminders = EdsStores::reminders(std::chrono::milliseconds(bound));
    RemindersSync sync(app, *reminders, prefs, scheduler, [] { return berlin; });
    sync.setEnabled(true);
    ASSERT_TRUE(
        waitUntil([&] { return sync.links().map.contains(Reminders::taskKey(task)) || sync.lastError(); }, bound));
    ASSERT_FALSE(sync.lastError()) << sync.lastError()->toStdString();
    const QString todo = sync.links().map.at(Reminders::taskKey(task));

    // Ends the process that serves the calendars and task lists, which leaves the stores of the
    // service and of the sync without their backends.
    ASSERT_TRUE(s_session->killCalendarFactory());
    // The test's own client went with the factory; the next one starts it again.
    g_object_unref(std::exchange(s_events, nullptr));

    // Neither this program nor the sync is asked to read again: the changes alone bring them back.
    addEvent("UID:k-after\nSUMMARY:After the restart\nDTSTART:20250403T110000Z\nDTEND:20250403T120000Z\n");
    // The new event can appear only if the store noticed the loss, connected again and announced a
    // change, because nothing in this test calls reload().
    EXPECT_TRUE(
        waitUntil([&] { return !titled(service.events(), QStringLiteral("After the restart")).empty(); }, bound));
    EXPECT_FALSE(service.lastLoadError());
    // Exactly one: the events from before the restart are neither lost nor listed twice after
    // connecting again.
    EXPECT_EQ(titled(service.events(), QStringLiteral("Before the restart")).size(), 1u);

    // The same for the task list: the completion has to arrive through a watch that was set up
    // again after the restart.
    completeElsewhere(s_registry, todo);
    EXPECT_TRUE(waitUntil([&] { return app.task(task)->done; }, bound));
}

// ---- No calendar store on the bus ----

std::optional<QString> opened(auto& store)
{
    // The result is empty when the store opened and holds the error otherwise; a missing answer
    // counts as an error too. It takes any store whose open() has this callback, which is how the
    // calendar and the reminder store share it.
    std::optional<std::optional<QString>> answer;
    store.open([&](std::optional<QString> error) { answer = error; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, bound));
    return answer.value_or(QStringLiteral("no answer"));
}

// Only the beginning of the message. The tests compare it with startsWith, so details may follow
// it.
const QString unreachableText = QStringLiteral("The calendar store (Evolution Data Server) could not be reached");

// Runs only in the child of the test below, on a bus where Evolution Data Server cannot start.
class EdsNoDataServer : public testing::Test {
protected:
    void SetUp() override
    {
        // In an ordinary run of the tests the variable is absent and the test is skipped. The
        // parent test sets it for the child it starts.
        if (qEnvironmentVariableIsEmpty("HALVEX_TEST_BUS_WITHOUT_EDS"))
            GTEST_SKIP() << "run by EdsCalendarStore.AStoreThatIsNotThereIsAnErrorAndNoEmptyCalendar";
    }
};

TEST_F(EdsNoDataServer, EveryCallSaysTheStoreCannotBeReached)
{
    // Shorter than the minute that waitUntil allows, so the store's own timeout is reported as its
    // error before the test gives up waiting.
    constexpr std::chrono::milliseconds timeout{ 15'000 };
    auto events = EdsStores::events([] { return berlin; }, timeout);
    const std::optional<QString> openError = opened(*events);
    ASSERT_TRUE(openError);
    EXPECT_TRUE(openError->startsWith(unreachableText)) << openError->toStdString();

    std::optional<EventStore::Events> answer;
    events->events(window, [&](EventStore::Events e) { answer = std::move(e); });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, bound));
    // The answer has to carry an error: an empty list of events alone would look like a free
    // calendar.
    ASSERT_TRUE(answer->error);
    EXPECT_TRUE(answer->error->startsWith(unreachableText));

    // "Connect Calendar" records no consent, and says why.
    QTemporaryDir dir;
    Preferences prefs{ std::filesystem::path(dir.path().toStdString()) / "prefs.json" };
    ManualClock clock{ utc(2025, 3, 25, 9) };
    FakeCalendarApp calendarApp;
    CalendarService service(*events, calendarApp, prefs, clock, [] { return berlin; });
    service.requestAccess();
    ASSERT_TRUE(waitUntil([&] { return service.lastRequestFailed(); }, bound));
    // The failed request leaves the status where it was, so the user can be asked again.
    // fullAccess here would claim a consent that was never recorded.
    EXPECT_EQ(service.status(), CalendarAccess::notDetermined);
    EXPECT_FALSE(prefs.boolValue(CalendarService::consentKey));
    EXPECT_TRUE(service.lastRequestError() && service.lastRequestError()->startsWith(unreachableText));

    // With consent given earlier, a reload fails instead of publishing an empty calendar.
    prefs.setBool(CalendarService::consentKey, true);
    // The consent was written behind the service's back, and the explicit reload makes it act on
    // that.
    service.reload();
    ASSERT_TRUE(waitUntil([&] { return service.lastLoadError().has_value(); }, bound));
    EXPECT_TRUE(service.lastLoadError()->startsWith(unreachableText));

    // The report writes the error line.
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    bool written = false;
    CalendarDiagnostics::write(
        path, *events, prefs, clock.now(), berlin, [&](std::optional<QString>) { written = true; });
    ASSERT_TRUE(waitUntil([&] { return written; }, bound));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // Exactly two lines: with an unreachable store there is neither a list of sources nor a total,
    // which could be read as zero events.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("authorizationStatus: fullAccess (3)"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Cannot read the calendar store \u2014 ") + unreachableText))
        << lines[1].toStdString();

    // The task lists too: no list, no account, but the store is not there.
    auto reminders = EdsStores::reminders(timeout);
    const std::optional<QString> remindersError = opened(*reminders);
    ASSERT_TRUE(remindersError);
    EXPECT_TRUE(remindersError->startsWith(unreachableText));
}

TEST_F(EdsCalendarStore, AStoreThatIsNotThereIsAnErrorAndNoEmptyCalendar)
{
    // This process talks to the private store's bus for good: the check runs in a child on a bus of its own.
    SessionBus bare;
    // A bus on which no service is started on demand, so a call to the calendar store finds nobody
    // to answer it.
    ASSERT_TRUE(bare.startWithoutActivation());
    QProcessEnvironment env = bare.environment();
    // Added to the environment of the bare bus, which also points the child to that bus and away
    // from this process's one.
    env.insert(QStringLiteral("HALVEX_TEST_BUS_WITHOUT_EDS"), QStringLiteral("1"));
    // Starts this same test program again with a filter that leaves only the EdsNoDataServer
    // tests.
    const RunResult result = run(
        QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=EdsNoDataServer.*") }, env, bound);
    EXPECT_TRUE(result.succeeded()) << result.output.toStdString() << result.errors.toStdString();
    // A skipped test also ends with exit code 0, so success alone would not show that the check
    // ran. The count does: one test has to be reported as passed.
    EXPECT_TRUE(result.output.contains("[  PASSED  ] 1 test.")) << result.output.toStdString();
}

// ---- Lists that cannot be read ----

ESource* addBrokenList(ESourceRegistry* registry)
{
    return addBrokenSource(registry, E_SOURCE_EXTENSION_TASK_LIST, "Broken list");
}

// Switches the task lists titled "Orvane" on or off, as the user would in another program; answers how many there are.
int switchOrvane(ESourceRegistry* registry, bool on)
{
    // Counts the lists that already have the wanted state as well. A call that changes nothing can
    // therefore be used just to learn how many lists of that title exist.
    int count = 0;
    GList* sources = e_source_registry_list_sources(registry, E_SOURCE_EXTENSION_TASK_LIST);
    for (GList* l = sources; l; l = l->next) {
        auto* source = E_SOURCE(l->data);
        if (g_strcmp0(e_source_get_display_name(source), "Orvane") != 0)
            continue;
        ++count;
        // Skipped to avoid a write that changes nothing and the announcement it would set off.
        if (bool(e_source_get_enabled(source)) == on)
            continue;
        e_source_set_enabled(source, on);
        GError* error = nullptr;
        EXPECT_TRUE(e_source_write_sync(source, nullptr, &error)) << (error ? error->message : "");
        g_clear_error(&error);
    }
    g_list_free_full(sources, g_object_unref);
    return count;
}

TEST_F(EdsCalendarStore, ABrokenListIsLeftOutAndASwitchedOffListIsWaitedFor)
{
    // Registered before the sync starts, so the sync meets it the first time it reads the lists.
    ESource* broken = addBrokenList(s_registry);
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    Preferences prefs{ folder / "prefs.json" };
    const Calendar newYork = Calendar::make("America/New_York", "en_US");
    ManualClock clock{ newYork.date(2025, 3, 5, 10).value() };
    ManualScheduler scheduler{ &clock };
    AppStore app(
        clock, scheduler, [newYork] { return newYork; }, folder / "data");
    const QUuid call = app.addTask(QStringLiteral("Call Sam")).value().id;
    const QString key = Reminders::taskKey(call);

    auto store = EdsStores::reminders(std::chrono::milliseconds(bound));
    RemindersSync sync(app, *store, prefs, scheduler, [newYork] { return newYork; });
    sync.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return sync.links().map.contains(key) || sync.lastError(); }, bound));
    EXPECT_FALSE(sync.lastError()) << sync.lastError()->toStdString();
    EXPECT_TRUE(sync.enabled());
    // The unreadable list is reported in a note and not as an error: the task was linked all the
    // same, and the sync stays enabled.
    ASSERT_TRUE(sync.listsNote());
    EXPECT_TRUE(sync.listsNote()->startsWith(QStringLiteral("The task list “Broken list” could not be read: ")))
        << sync.listsNote()->toStdString();
    const QString id = sync.links().map.at(key);

    // Switched off elsewhere: the link stays and the change waits.
    EXPECT_EQ(switchOrvane(s_registry, false), 1);
    ASSERT_TRUE(waitUntil(
        [&] { return sync.listsNote() && sync.listsNote()->contains(QStringLiteral("“Orvane” is switched off")); },
        bound));
    // A list that is switched off must not be taken for one whose to-dos were deleted, so the link
    // keeps pointing to the same UID.
    EXPECT_EQ(sync.links().map.at(key), id);
    app.rename(call, QStringLiteral("Call Sam back"));
    // Lets the push fall due while the list is off. It must neither drop the link nor make a new
    // to-do somewhere else, which would change the id.
    scheduler.advance(RemindersSync::pushDelay);
    EXPECT_EQ(sync.links().map.at(key), id);

    // Back on: the change is written into the same to-do, in the same list.
    switchOrvane(s_registry, true);
    std::map<QString, Todo> todos;
    EXPECT_TRUE(waitUntil(
        [&] {
            todos = orvaneTodos(s_registry);
            return todos[id].summary == QStringLiteral("Call Sam back");
        },
        bound));
    // The list is already on, so this call only counts. A second one would mean that the sync had
    // created a replacement while the first was switched off.
    EXPECT_EQ(switchOrvane(s_registry, true), 1);
    EXPECT_EQ(sync.links().map.at(key), id);

    // Removed through the registry's own object of the list.
    removeSource(s_registry, broken);
}

// ---- A remote calendar over CalDAV ----

// Radicale on a free loopback port, serving anyone; ended by its id. It can be
// stopped and started again on the same port with the same collections.
class CalDavServer {
public:
    // Listening on port 0 makes the system pick a free port. The probe only finds out its number
    // and is closed again so that the server can bind to it. The port and folder are kept for
    // later restarts.
    bool start(const QString& folder)
    {
        if (!haveProgram("radicale"))
            return false;
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        port = probe.serverPort();
        probe.close();
        m_folder = folder;
        return start();
    }
    // Starts the server on the remembered port and folder, so addresses already stored in calendar
    // sources stay valid. It needs one earlier call of start(folder).
    bool start()
    {
        const QString folder = m_folder;
        QFile rights(folder + QStringLiteral("/rights"));
        if (!rights.open(QIODevice::WriteOnly))
            return false;
        // Authentication is off, so requests arrive without a user name. The pattern .* matches
        // the empty name too.
        rights.write("[all]\nuser: .*\ncollection: .*\npermissions: RrWw\n");
        // Closed before the server starts, so that the rules are on disk when it reads them.
        rights.close();
        if (!m_server.start(QStringLiteral("radicale"),
                { QStringLiteral("--server-hosts"), QStringLiteral("127.0.0.1:%1").arg(port),
                    QStringLiteral("--storage-filesystem-folder"), folder + QStringLiteral("/collections"),
                    QStringLiteral("--auth-type"), QStringLiteral("none"), QStringLiteral("--rights-type"),
                    QStringLiteral("from_file"), QStringLiteral("--rights-file"), rights.fileName() },
                QProcessEnvironment::systemEnvironment()))
            return false;
        // Up once it answers.
        return waitUntil([&] { return request("OPTIONS", QStringLiteral("/"), {}) > 0; }, 20'000);
    }

    // Ends the process only. The collections stay in the folder, which lets a later start() serve
    // the same data again.
    void stop() { m_server.stop(); }

    // The body of a GET, empty without an answer.
    QByteArray get(const QString& path)
    {
        QNetworkReply* reply
            = m_network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path))));
        waitUntil([&] { return reply->isFinished(); }, 10'000);
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        reply->deleteLater();
        return body;
    }

    // The HTTP status of a request, or 0 without an answer.
    int request(const QByteArray& verb, const QString& path, const QByteArray& body)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/calendar"));
        // MKCOL and MKCALENDAR have no method of their own in QNetworkAccessManager, so every verb
        // goes through the custom request.
        QNetworkReply* reply = m_network.sendCustomRequest(request, verb, body);
        waitUntil([&] { return reply->isFinished(); }, 10'000);
        // Without a response the attribute is an invalid QVariant, and toInt() makes 0 of it. The
        // wait in start() relies on this: any status at all, even a refusal, shows that the server
        // is up.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

    quint16 port = 0;

private:
    QNetworkAccessManager m_network;
    Child m_server;
    QString m_folder;
};

TEST_F(EdsCalendarStore, ReadsARemoteCalendarOverCalDav)
{
    QTemporaryDir dir;
    CalDavServer server;
    if (!server.start(dir.path()))
        GTEST_SKIP() << "radicale did not start";
    // The parent collection has to exist before a calendar can be made inside it.
    ASSERT_EQ(server.request("MKCOL", QStringLiteral("/test/"), {}), 201);
    ASSERT_EQ(server.request("MKCALENDAR", QStringLiteral("/test/remote/"), {}), 201);
    // The server stores whole calendar objects, so the event needs the VCALENDAR around it that
    // the library did not ask for in addEvent.
    const QByteArray event = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//test//EN\r\n"
        + ics("UID:remote-1\nSUMMARY:Remote planning\nDTSTART:20250402T130000Z\nDTEND:20250402T140000Z\n")
        + "END:VCALENDAR\r\n";
    ASSERT_EQ(server.request("PUT", QStringLiteral("/test/remote/remote-1.ics"), event), 201);

    auto store = EdsStores::events([] { return berlin; }, std::chrono::milliseconds(bound));
    int changes = 0;
    QObject::connect(store.get(), &EventStore::changed, [&] { ++changes; });
    // The store is watching before the account exists, so it has to notice a calendar that is
    // added later.
    store->watch();

    // The account as the desktop's settings would add it.
    GError* error = nullptr;
    ESource* source = e_source_new(nullptr, nullptr, &error);
    ASSERT_TRUE(source);
    e_source_set_display_name(source, "Remote");
    // The built-in parent for CalDAV sources that do not belong to a larger account.
    e_source_set_parent(source, "caldav-stub");
    e_source_backend_set_backend_name(
        E_SOURCE_BACKEND(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR)), "caldav");
    auto* auth = E_SOURCE_AUTHENTICATION(e_source_get_extension(source, E_SOURCE_EXTENSION_AUTHENTICATION));
    e_source_authentication_set_host(auth, "127.0.0.1");
    e_source_authentication_set_port(auth, server.port);
    const QByteArray uri = QStringLiteral("http://127.0.0.1:%1/test/remote/").arg(server.port).toUtf8();
    GUri* parsed = g_uri_parse(uri.constData(), G_URI_FLAGS_NONE, nullptr);
    e_source_webdav_set_uri(E_SOURCE_WEBDAV(e_source_get_extension(source, E_SOURCE_EXTENSION_WEBDAV_BACKEND)), parsed);
    g_uri_unref(parsed);
    GList* list = g_list_append(nullptr, source);
    ASSERT_TRUE(e_source_registry_create_sources_sync(s_registry, list, nullptr, &error))
        << (error ? error->message : "");
    // Frees only the list's nodes. The source in it is a reference of this test and is released
    // separately.
    g_list_free(list);
    g_object_unref(source);

    // Read again at every change until the backend has fetched the calendar.
    std::optional<EventStore::Events> answer;
    // Tells the first question apart from waiting for its answer, since answer is empty in both
    // cases.
    bool asked = false;
    const bool found = waitUntil(
        [&] {
            if (answer && !titled(answer->events, QStringLiteral("Remote planning")).empty())
                return true;
            // Asks once at the start and again only when the last answer is in and a change has
            // been announced since. So no two reads overlap, and a calendar that has not changed
            // is not read over and over.
            if (!asked || (answer && changes > 0)) {
                // Reset before asking, not after the answer: a change announced while the read is
                // under way then leads to another read.
                changes = 0;
                asked = true;
                answer.reset();
                store->events(window, [&](EventStore::Events events) { answer = std::move(events); });
            }
            return false;
        },
        bound);
    ASSERT_TRUE(found);
    const auto remote = titled(answer->events, QStringLiteral("Remote planning"));
    ASSERT_EQ(remote.size(), 1u);
    EXPECT_EQ(remote[0].start, utc(2025, 4, 2, 13));
}

// A task list on the CalDAV server, as the desktop's settings would add it;
// answers its identifier.
QString addCalDavTaskList(ESourceRegistry* registry, quint16 port, const char* path, const char* name)
{
    GError* error = nullptr;
    ESource* source = e_source_new(nullptr, nullptr, &error);
    e_source_set_display_name(source, name);
    // As with the calendar above, this parent is the one for single CalDAV sources.
    e_source_set_parent(source, "caldav-stub");
    e_source_backend_set_backend_name(
        E_SOURCE_BACKEND(e_source_get_extension(source, E_SOURCE_EXTENSION_TASK_LIST)), "caldav");
    auto* auth = E_SOURCE_AUTHENTICATION(e_source_get_extension(source, E_SOURCE_EXTENSION_AUTHENTICATION));
    e_source_authentication_set_host(auth, "127.0.0.1");
    e_source_authentication_set_port(auth, port);
    const QByteArray uri = QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromUtf8(path)).toUtf8();
    GUri* parsed = g_uri_parse(uri.constData(), G_URI_FLAGS_NONE, nullptr);
    e_source_webdav_set_uri(E_SOURCE_WEBDAV(e_source_get_extension(source, E_SOURCE_EXTENSION_WEBDAV_BACKEND)), parsed);
    g_uri_unref(parsed);
    EXPECT_TRUE(e_source_registry_commit_source_sync(registry, source, nullptr, &error))
        << (error ? error->message : "");
    g_clear_error(&error);
    // Copied into a QString before the source is released, because the text belongs to the source.
    const QString uid = QString::fromUtf8(e_source_get_uid(source));
    g_object_unref(source);
    return uid;
}

// The sync's list on a CalDAV server, its tasks linked and on the server.
struct CalDavSync {
    QTemporaryDir dir;
    CalDavServer server;
    QString list;
    // The members are initialised in the order they are declared, and each of these needs earlier
    // ones: the folder comes from dir, the preferences from the folder, the scheduler from the
    // clock, and app from all but the preferences. Reordering them would use a member before it
    // exists.
    std::filesystem::path folder = dir.path().toStdString();
    Preferences prefs{ folder / "prefs.json" };
    ManualClock clock{ utc(2025, 3, 25, 9) };
    ManualScheduler scheduler{ &clock };
    AppStore app{ clock, scheduler, [] { return berlin; }, folder / "data" };
    // Declared before sync because the sync is built on a reference to it. Members are destroyed
    // in reverse order, so the sync goes first.
    std::unique_ptr<ReminderStore> store;
    std::unique_ptr<RemindersSync> sync;

    // False when the server cannot run here.
    bool start(ESourceRegistry* registry, const char* collection, const std::vector<QString>& titles)
    {
        // The one reason for answering false. What goes wrong later is recorded as a test failure,
        // and the answer is still true.
        if (!server.start(dir.path()))
            return false;
        EXPECT_EQ(server.request("MKCOL", QStringLiteral("/test/"), {}), 201);
        const QString path = QStringLiteral("/test/%1/").arg(QString::fromUtf8(collection));
        EXPECT_EQ(server.request("MKCALENDAR", path, {}), 201);
        list = addCalDavTaskList(registry, server.port, path.toUtf8().constData(), collection);
        // Chooses the list by its UID before the sync starts, so the sync works in this list and
        // has no need to make one called "Orvane".
        prefs.setString(RemindersSync::listKey, list);
        for (const QString& title : titles)
            app.addTask(title);
        startSync();
        EXPECT_TRUE(waitUntil(
            [&] {
                // Links alone do not show that the server was reached, since the calendar store
                // keeps a local copy. The collection is therefore fetched from the server itself
                // and searched for every title.
                const QByteArray held = server.get(path);
                return sync->links().map.size() == titles.size()
                    && std::all_of(
                        titles.begin(), titles.end(), [&](const QString& t) { return held.contains(t.toUtf8()); });
            },
            bound))
            << (sync->lastError() ? sync->lastError()->toStdString() : std::string());
        return true;
    }
    // Used for the first start and for a simulated restart. Before a restart the old sync has to
    // be reset, as assigning store destroys the one it refers to.
    void startSync()
    {
        store = EdsStores::reminders(std::chrono::milliseconds(bound));
        sync = std::make_unique<RemindersSync>(app, *store, prefs, scheduler, [] { return berlin; });
        // On a restart the preferences already say that the sync is on, so it is not switched on a
        // second time, which could hide a fault in resuming by itself.
        if (!sync->enabled())
            sync->setEnabled(true);
    }
    // Waits until the server holds every text, moving the sync's time along a second at a time.
    bool serverHolds(const QString& path, const std::vector<QByteArray>& texts)
    {
        return waitUntil(
            [&] {
                // Retries hang on the manual clock and would never fall due in real time alone.
                // Each poll moves it by one second until the texts are there or the bound is
                // reached.
                scheduler.advance(std::chrono::seconds(1));
                const QByteArray held = server.get(path);
                return std::all_of(texts.begin(), texts.end(), [&](const QByteArray& t) { return held.contains(t); });
            },
            bound);
    }
};

// A completion and a new task while the server is down reach it once it is
// back, with no further change here; the error shown meanwhile goes.
TEST_F(EdsCalendarStore, ChangesMadeWhileTheServerIsDownReachItWhenItIsBack)
{
    CalDavSync caldav;
    if (!caldav.start(s_registry, "down-and-up", { QStringLiteral("Complete me") }))
        GTEST_SKIP() << "radicale did not start";
    const QString path = QStringLiteral("/test/down-and-up/");
    // start() was given one title, so the front task is the one already linked and on the server.
    const QUuid task = caldav.app.data().tasks.front().id;

    caldav.server.stop();
    caldav.app.toggle(task);
    caldav.app.addTask(QStringLiteral("Added while down"));
    // Makes the push fall due while nobody is listening on the port.
    caldav.scheduler.advance(RemindersSync::pushDelay);
    // The write fails, or waits for a list that went offline.
    ASSERT_TRUE(waitUntil([&] { return caldav.sync->lastError() || caldav.sync->listsNote(); }, bound));
    // Confirms that the server is really gone, so the failure seen above is not a leftover from
    // something else.
    EXPECT_EQ(caldav.server.get(path), QByteArray());

    ASSERT_TRUE(caldav.server.start());
    // Nothing is changed here any more: only the passing of time may bring the waiting completion
    // and the new task to the server.
    EXPECT_TRUE(caldav.serverHolds(path, { "STATUS:COMPLETED", "Added while down" }));
    // Waited for separately, as the server can hold the texts a moment before the sync has heard
    // of the success and cleared its message.
    EXPECT_TRUE(waitUntil([&] { return !caldav.sync->lastError() && !caldav.sync->listsNote(); }, bound))
        << caldav.sync->lastError().value_or(caldav.sync->listsNote().value_or(QString())).toStdString();
    // One link for the first task and one for the task added while down. A third would mean that a
    // retry had created a to-do twice.
    EXPECT_EQ(caldav.sync->links().map.size(), 2u);
}

// Started again with the list's copy gone and its server down: the empty
// list is no deletion of every to-do, and nothing is written into it.
TEST_F(EdsCalendarStore, AnEmptyCopyOfAListWhoseServerIsDownIsNoDeletion)
{
    CalDavSync caldav;
    if (!caldav.start(s_registry, "empty-copy", { QStringLiteral("First"), QStringLiteral("Second") }))
        GTEST_SKIP() << "radicale did not start";
    const QString path = QStringLiteral("/test/empty-copy/");
    // A copy, not a reference: the sync it comes from is destroyed below, and the restarted one is
    // compared with it.
    const ReminderMap links = caldav.sync->links().map;

    // Quit; the calendar store stops and its copy of the list goes; the server is down.
    caldav.sync.reset();
    // After the sync, which still refers to the store until it is reset.
    caldav.store.reset();
    caldav.server.stop();
    // The factory has to be gone before its cache is removed, because a running one holds the
    // list's data open. It starts again when startSync() connects.
    ASSERT_TRUE(s_session->killCalendarFactory());
    // The client exists only if an earlier test has opened it. It belongs to the ended factory, so
    // it is dropped and personal() will make a new one when asked.
    if (s_events)
        g_object_unref(std::exchange(s_events, nullptr));
    // The cache folder of a task list is named after the UID of its source, which is the value
    // kept in caldav.list.
    ASSERT_TRUE(
        QDir(s_session->homePath() + QStringLiteral("/cache/evolution/tasks/") + caldav.list).removeRecursively());

    // From here on the store can offer only an empty list, since its copy is gone and the server
    // is down. Both tasks still have links.
    caldav.startSync();
    ASSERT_TRUE(waitUntil([&] { return caldav.sync->listsNote().has_value(); }, bound));
    EXPECT_TRUE(caldav.sync->listsNote()->contains(QStringLiteral("“empty-copy”")))
        << caldav.sync->listsNote()->toStdString();
    // Dropping a link would be the first step of treating its to-do as deleted, so every one of
    // them has to be unchanged.
    EXPECT_EQ(caldav.sync->links().map, links);
    const auto& tasks = caldav.app.data().tasks;
    // Searched by title, so the test does not depend on the order in which the app keeps its
    // tasks.
    const QUuid first
        = std::find_if(tasks.begin(), tasks.end(), [](const TaskItem& t) { return t.title == u"First"; })->id;
    caldav.app.rename(first, QStringLiteral("First, renamed while down"));
    // The first step makes the push of the rename fall due, the second goes on to the time of the
    // first retry. Neither may write into the empty list, give a task a new to-do or end in an
    // error.
    caldav.scheduler.advance(RemindersSync::pushDelay);
    caldav.scheduler.advance(RemindersSync::firstRetry);
    EXPECT_EQ(caldav.sync->links().map, links);
    EXPECT_FALSE(caldav.sync->lastError());

    // The server back, its to-dos are all there still.
    ASSERT_TRUE(caldav.server.start());
    // Asks the server directly, which still has its collections on disk. A deletion sent by
    // mistake would be missing here.
    const QByteArray held = caldav.server.get(path);
    // "First" is also the beginning of the new title, so the check holds whether or not the
    // waiting rename has arrived by now.
    EXPECT_TRUE(held.contains("First") && held.contains("Second")) << held.toStdString();
    EXPECT_EQ(caldav.sync->links().map, links);
}

} // namespace
