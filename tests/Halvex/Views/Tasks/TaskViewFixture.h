#pragma once

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Platform/Desktop/UrlOpener.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/ViewContext.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/HeldReading.h"
#include "support/TempDir.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <unicode/uvernum.h>

#include <functional>
#include <memory>
#include <vector>

namespace halvex::test {

// Services on fakes in a temporary home, a manual clock at Monday 13 January
// 2025 10:00 in New York (English, US), a manual scheduler, a view model, a
// recording opener and a host widget carrying a theme, for the task views.
class TaskViewFixture : public ::testing::Test {
protected:
    TempHome home;
    Preferences prefs{ home.path() / "config" / "prefs.json" };
    Calendar calendar = Calendar::make("America/New_York", "en_US");
    ManualClock clock{ *calendar.date(2025, 1, 13, 10, 0) };
    ManualScheduler scheduler{ &clock };
    FakeUrlOpener opener;
    Services services{ serviceEnvironment() };
    AppStore& store = services.store();
    NotchViewModel vm{ prefs, scheduler };
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();

    void SetUp() override
    {
        ViewEnvironment::setTheme(host.get(), Theme::all().front());
        host->resize(700, 400);
    }

    ViewContext context() { return ViewContext(vm, services); }

    // The services of this home, clock and scheduler once more, whose read of
    // the document waits in `held` until the test runs it: what the views show
    // while a long document is read.
    Services servicesReadingLater(test::HeldReading& held)
    {
        ServiceEnvironment environment = serviceEnvironment();
        environment.readDocumentOn = held.background();
        return Services(std::move(environment));
    }

    ServiceEnvironment serviceEnvironment()
    {
        return ServiceEnvironment{ prefs, clock, scheduler, [this] { return calendar; },
            home.path() / "data" / "Orvane", nullptr, opener, std::nullopt, QStringLiteral("1.0"),
            fakePlatformProviders() };
    }

    Date at(int month, int day, int hour = 0, int minute = 0) const
    {
        return *calendar.date(2025, month, day, hour, minute);
    }

    // Adds a task directly to the document and returns it.
    TaskItem addTask(const QString& title, std::optional<Date> due = std::nullopt, bool hasTime = false,
        bool done = false, std::optional<Date> completedAt = std::nullopt)
    {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.title = title;
        t.due = due;
        t.hasTime = hasTime;
        t.remind = hasTime;
        t.done = done;
        t.completedAt = completedAt;
        t.createdAt = clock.now();
        store.mutate([&](AppData& data) { data.tasks.push_back(t); });
        return t;
    }

    // Adds `count` open tasks titled prefix + 0, 1, ... in one change of the document.
    void addTasks(int count, const QString& prefix, std::optional<Date> due = std::nullopt)
    {
        store.mutate([&](AppData& data) {
            for (int i = 0; i < count; ++i) {
                TaskItem t;
                t.id = QUuid::createUuid();
                t.title = prefix + QString::number(i);
                t.due = due;
                t.createdAt = clock.now();
                data.tasks.push_back(t);
            }
        });
    }

    const TaskItem* find(const QUuid& id) const
    {
        for (const TaskItem& t : store.data().tasks) {
            if (t.id == id)
                return &t;
        }
        return nullptr;
    }

    // Runs what was queued on the event loop (file drops deliver their files so).
    static void processEvents() { QApplication::processEvents(); }

    // A drag's data holding these links.
    static std::unique_ptr<QMimeData> mimeWith(const QList<QUrl>& urls)
    {
        auto mime = std::make_unique<QMimeData>();
        mime->setUrls(urls);
        return mime;
    }

    // Drags the links over `target` and drops them; returns whether the drag
    // was taken and whether the drop was accepted.
    static std::pair<bool, bool> drop(QWidget* target, const QList<QUrl>& urls)
    {
        const auto mime = mimeWith(urls);
        const QPoint centre = target->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        const bool taken = enter.isAccepted();
        QDropEvent dropEvent(QPointF(centre), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        dropEvent.setAccepted(false);
        if (taken)
            QApplication::sendEvent(target, &dropEvent);
        return { taken, taken && dropEvent.isAccepted() };
    }
};

// ICU 72 and later separate the time from AM/PM by a narrow no-break space in English.
inline QString timeText(const char* text)
{
    QString out = QString::fromUtf8(text);
    const QChar space = U_ICU_VERSION_MAJOR_NUM >= 72 ? QChar(0x202F) : QChar(u' ');
    out.replace(QStringLiteral(" AM"), QString(space) + QStringLiteral("AM"));
    out.replace(QStringLiteral(" PM"), QString(space) + QStringLiteral("PM"));
    return out;
}

} // namespace halvex::test
