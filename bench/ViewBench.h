// The setting of a view benchmark: the services with the platform's inert
// fillings (nothing listens, syncs or plays), the document in a temporary
// folder, a hand-driven clock and scheduler on a Monday morning in New York,
// and a themed host widget that is shown but never put on a screen.
#pragma once

#include "BenchApplication.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Platform/Desktop/UrlOpener.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Services/Theme.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QApplication>
#include <QSize>
#include <QTemporaryDir>
#include <QUuid>
#include <QWidget>

#include <filesystem>

namespace halvex::bench {

struct ViewBench {
    QApplication& app = application();
    QTemporaryDir folder;
    Calendar calendar = Calendar::make("America/New_York", "en_US");
    ManualClock clock{ *calendar.date(2025, 1, 13, 10, 0) };
    ManualScheduler scheduler{ &clock };
    Preferences prefs{ std::filesystem::path(folder.path().toStdString()) / "prefs.json" };
    Services services{ ServiceEnvironment{ prefs, clock, scheduler, [this] { return calendar; },
        std::filesystem::path(folder.path().toStdString()) / "data", nullptr, UrlOpener::desktop(), std::nullopt,
        QStringLiteral("bench"), PlatformProviders::inert() } };
    NotchViewModel vm{ prefs, scheduler };
    QWidget host;

    explicit ViewBench(QSize hostSize)
    {
        ViewEnvironment::setTheme(&host, Theme::all().front());
        host.resize(hostSize);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.show();
    }
    ViewBench(const ViewBench&) = delete;
    ViewBench& operator=(const ViewBench&) = delete;

    ViewContext context() { return ViewContext(vm, services); }

    // `count` open tasks of usual length spread over the sections: a quarter
    // without a date, the others over ten days, half of them with a time.
    void addTasks(int count)
    {
        services.store().mutate([&](AppData& data) {
            for (int i = 0; i < count; ++i) {
                TaskItem t;
                t.id = QUuid::createUuid();
                t.title = QStringLiteral("Task number %1 with a title of usual length").arg(i);
                if (i % 4 != 0)
                    t.due = *calendar.date(2025, 1, 10 + i % 10, 9 + i % 8, 0);
                t.hasTime = i % 2 == 0;
                t.createdAt = clock.now();
                data.tasks.push_back(t);
            }
        });
    }
};

} // namespace halvex::bench
