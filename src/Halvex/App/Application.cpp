#include "Halvex/App/Application.h"

#include "Halvex/App/AppDelegate.h"
#include "Halvex/App/NotchPanelHost.h"
#include "Halvex/Platform/Calendar/CalendarStoreEds.h"
#include "Halvex/Platform/Desktop/AutostartLoginItem.h"
#include "Halvex/Platform/Desktop/FileManager.h"
#include "Halvex/Platform/Desktop/FreedesktopNotificationServer.h"
#include "Halvex/Platform/Desktop/Installation.h"
#include "Halvex/Platform/Desktop/LoginItem.h"
#include "Halvex/Platform/Desktop/NotificationServer.h"
#include "Halvex/Platform/HotKey/GlobalHotKey.h"
#include "Halvex/Platform/HotKey/PortalHotKey.h"
#include "Halvex/Platform/Process/DataFolderLock.h"
#include "Halvex/Platform/Process/SingleInstance.h"
#include "Halvex/Platform/Process/TerminationSignals.h"
#include "Halvex/Platform/Window/WindowSystemChoice.h"
#include "Halvex/Services/Calendar/CalendarDiagnostics.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Paths.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

namespace halvex {

void endInOrder(QGuiApplication& app, TerminationSignals& termination, AppDelegate& delegate)
{
    // Quitting ends the main loop; the document is written as it ends (aboutToQuit).
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::shutDown);
    // Logout, shutdown, Ctrl+C and a closed terminal end it the same way.
    QObject::connect(&termination, &TerminationSignals::received, &app, [] { QCoreApplication::exit(0); });
    // The session manager asks for everything to be saved before it ends the session.
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, &delegate, [&delegate](QSessionManager&) { delegate.shutDown(); });
}

int runApplication(int argc, char** argv)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const bool supportMode = chooseSupportMode(environment).has_value();

    // A second start while the program runs must not touch the data: it asks
    // the running one to show its panel and ends. That needs no display, so it
    // comes first: a start from a Wayland context without DISPLAY still
    // reaches the running program, and hands over the desktop's startup id so
    // that the panel may take the keyboard.
    const QByteArray activationToken = SingleInstance::activationToken(environment);
    SingleInstance instance;
    if (!supportMode && instance.claim(activationToken) == SingleInstance::Role::another)
        return 0;

    // The panel needs X11: under Wayland it runs through XWayland, and without
    // any X display it says so and ends.
    const WindowSystemChoice windowSystem
        = WindowSystemChoice::choose(environment, supportMode, &WindowSystemChoice::xServerAnswers);
    if (windowSystem.failure) {
        std::fprintf(stderr, "orvane: %s\n", windowSystem.failure->toLocal8Bit().constData());
        return 1;
    }
    PlatformForApplication platform(windowSystem.platform);
    QApplication app(argc, argv);
    platform.restore();
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QStringLiteral(HALVEX_VERSION));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(Installation::appId));
    // An accessory program: closing a window never ends it; only Quit does.
    QApplication::setQuitOnLastWindowClosed(false);
    TerminationSignals termination;
    instance.listen();

    migrateLegacyDataFolder();

    // The document itself is guarded too: programs that did not meet above
    // (another runtime folder, a lock there that could not be opened) must
    // not write one document by turns.
    std::optional<DataFolderLock> dataLock;
    std::optional<QString> dataLockProblem;
    if (!supportMode) {
        dataLock.emplace(Paths::dataFolder());
        const QString folder = QString::fromStdString(dataLock->folder().string());
        switch (dataLock->status()) {
        case DataFolderLock::Status::taken:
            break;
        case DataFolderLock::Status::heldElsewhere:
            if (instance.askRunningToShow(activationToken))
                return 0;
            std::fprintf(stderr,
                "orvane: another Orvane is running with the data folder %s and could not be asked to show "
                "itself; this one ends without touching the folder.\n",
                QFile::encodeName(folder).constData());
            return 1;
        case DataFolderLock::Status::failed:
            dataLockProblem = QStringLiteral("Orvane could not lock its data folder %1 (%2), so another Orvane "
                                             "could be writing there too. Nothing is saved until Orvane is "
                                             "restarted with the folder usable.")
                                  .arg(folder, QString::fromStdString(FileIO::errorText(dataLock->error())));
            break;
        }
    }

    const bool installed = Installation::isInstalled();
    // Notifications are used only by the installed program.
    std::unique_ptr<FreedesktopNotificationServer> notifications;
    if (installed)
        notifications = std::make_unique<FreedesktopNotificationServer>();
    std::unique_ptr<FreedesktopNotificationServer> reportServer;
    AutostartLoginItem loginItem = AutostartLoginItem::standard();

    AppConfig config{
        Preferences::standard(),
        Scheduler::main(),
        [&] { return std::make_unique<Services>(ServiceEnvironment::standard(notifications.get())); },
        NotchPanelHost::factory(),
        [](std::function<void()> action) -> std::unique_ptr<GlobalHotKey> {
            // The desktop's shortcut service where it has one (every window,
            // native Wayland ones too, keys of the user's choice), else the X grab.
            return std::make_unique<PortalHotKey>(
                QDBusConnection::sessionBus(), PortalHotKey::Shortcut::togglePanel(),
                [action] { return GlobalHotKey::create(GlobalHotKey::keysymN, GlobalHotKey::modAlt, action); }, action);
        },
        loginItem,
        FileManager::desktop(),
        Paths::dataFolder(),
        installed,
        [](const QString& message, const QString& informative) {
            QMessageBox box(QMessageBox::Warning, message, message);
            box.setInformativeText(informative);
            box.exec();
        },
        [&]() -> NotificationServer& {
            if (!reportServer)
                reportServer = std::make_unique<FreedesktopNotificationServer>();
            return *reportServer;
        },
        [](const QString& path, CalendarDiagnostics::Done done) {
            // The report's own connection to the calendar store; the program ends with the report.
            std::shared_ptr<EventStore> store = EdsStores::events(&Calendar::current);
            CalendarDiagnostics::write(path, *store, Preferences::standard(), Clock::system().now(),
                Calendar::current(),
                [store, done = std::move(done)](std::optional<QString> writeError) { done(std::move(writeError)); });
        },
        &renderSnapshots,
        [](int status) { QCoreApplication::exit(status); },
    };
    config.dataLockProblem = dataLockProblem;
    if (dataLock && dataLock->status() == DataFolderLock::Status::taken)
        config.dataLock = &*dataLock;
    config.onboardingEvents = [] { return EdsStores::events(&Calendar::current); };
    config.onboardingReminders = [] { return EdsStores::reminders(); };
    AppDelegate delegate(std::move(config));
    endInOrder(app, termination, delegate);
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, &AppDelegate::showPanel);
    QTimer::singleShot(0, &delegate, [&] { delegate.start(environment); });
    const int status = app.exec();
    return delegate.exitStatus(status);
}

} // namespace halvex
