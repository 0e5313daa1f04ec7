/*
 * Takes the program from launch to quit: start() builds the view model, then either runs a support
 * mode or sets up the tray menu and hot key and goes on to the welcome window or straight to
 * startApp(). startApp() builds the services, the panel and the subsystem wirings once, guarded by
 * m_started. Callbacks handed to other objects mostly hold a QPointer to the delegate and test it,
 * because they can run late. The tray menu keeps no state of its own; its actions write
 * preferences or the login item, and the next opening reads them back. shutDown() saves the
 * document and falls back to a rescue copy.
 */
#include "Halvex/App/AppDelegate.h"

#include "Halvex/App/NotificationReport.h"
#include "Halvex/App/OnboardingWindow.h"
#include "Halvex/App/TrayIcon.h"
#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Platform/Desktop/FileManager.h"
#include "Halvex/Platform/Desktop/LoginItem.h"
#include "Halvex/Platform/HotKey/GlobalHotKey.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Focus/FocusTimer.h"
#include "Halvex/Services/Notifier.h"
#include "Halvex/Services/ThemeManager.h"
#include "Halvex/Services/UpdateChecker.h"
#include "Halvex/Views/Controls/StyledMenu.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Paths.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <cstdio>

namespace halvex {

namespace {
const QString onboardingDoneKey = QStringLiteral("onboardingDone");
} // namespace

// The cases are tested in order. A desktop binding wins whatever the session type, then a missing
// or unregistered key, then the Wayland limit; an empty string is left for a registered key
// outside Wayland.
QString shortcutHint(const GlobalHotKey* key, bool waylandSession)
{
    const QString bindYourOwn = QStringLiteral(
        "add a shortcut in your desktop's keyboard settings that runs the command orvane: starting it again opens "
        "the panel, ready for typing.");
    if (key && key->isBoundByDesktop()) {
        // The desktop may report no description of the keys, in which case the text names Alt+N.
        const QString trigger
            = key->triggerDescription().isEmpty() ? QStringLiteral("Alt+N") : key->triggerDescription();
        return QStringLiteral("%1 opens the panel from every window; change it in your desktop's keyboard settings.")
            .arg(trigger);
    }
    if (!key || !key->isRegistered())
        return QStringLiteral("Alt+N is taken by another program. To open the panel with keys, ") + bindYourOwn;
    if (waylandSession) {
        return QStringLiteral("Alt+N works while a window of an X11 program has the keyboard. To open the panel "
                              "from every window, ")
            + bindYourOwn;
    }
    return {};
}

// The config holds references to the preferences, scheduler, login item and file manager, so
// moving it copies none of them: they must outlive the delegate.
AppDelegate::AppDelegate(AppConfig config, QObject* parent) : QObject(parent), m_config(std::move(config)) { }

AppDelegate::~AppDelegate()
{
    // The panel and the hot key go before the view model and services they use.
    m_onboarding.reset();
    m_hotKey.reset();
    m_controller.reset();
}

void AppDelegate::start(const QProcessEnvironment& environment)
{
    // Made before anything else because the snapshot mode dereferences it and updateShortcutHint()
    // writes to it.
    m_vm = std::make_unique<NotchViewModel>(m_config.preferences, m_config.scheduler);

    // A support mode returns before the tray icon, hot key and services exist, so shutDown() later
    // finds no services and saves nothing.
    if (const auto choice = chooseSupportMode(environment)) {
        runSupportMode(*choice);
        return;
    }

    setupStatusItem();

    // Either sign is enough: with WAYLAND_DISPLAY set and XDG_SESSION_TYPE=x11 the session still
    // counts as Wayland. This must be known before the first updateShortcutHint().
    m_waylandSession = environment.contains(QStringLiteral("WAYLAND_DISPLAY"))
        || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
    QPointer<AppDelegate> self(this);
    // The key is registered before the app has started, so a press while the welcome window is up
    // is ignored until there is a started app with a panel.
    m_hotKey = m_config.makeHotKey([self] {
        if (self && self->m_started && self->m_controller)
            self->m_controller->toggleFromHotkey(self->m_hotKey ? self->m_hotKey->lastActivation() : Activation{});
    });

    if (m_hotKey) {
        m_hotKey->changed = [self] {
            if (self)
                self->updateShortcutHint();
        };
    }
    // Sets the first text even when there is no hot key; later changes arrive through the callback
    // above.
    updateShortcutHint();

    if (!m_config.preferences.boolValue(onboardingDoneKey, false)) {
        showOnboarding();
        return;
    }
    startApp();
}

void AppDelegate::showOnboarding()
{
    // The window and its stores are made once and kept, so a later call shows the same window
    // again with a fresh finishing callback.
    if (!m_onboarding) {
        // The stores come before the window, which receives them as plain pointers; a missing
        // factory leaves the pointer null.
        if (m_config.onboardingEvents)
            m_onboardingEvents = m_config.onboardingEvents();
        if (m_config.onboardingReminders)
            m_onboardingReminders = m_config.onboardingReminders();
        m_onboarding = std::make_unique<OnboardingWindowController>(
            OnboardingSources{ m_config.scheduler, &m_config.loginItem, &m_config.reportServer(), {},
                &m_config.preferences, m_onboardingEvents.get(), m_onboardingReminders.get(), m_config.trayAvailable });
        // Closed without finishing, the window would leave nothing on screen
        // (and often no tray icon either): the notch comes up all the same,
        // and the onboarding shows again at the next start.
        QPointer<AppDelegate> self(this);
        m_onboarding->onClose = [self] {
            if (self && !self->m_started)
                self->startApp();
        };
    }
    QPointer<AppDelegate> self(this);
    m_onboarding->show(OnboardingPage::welcome, [self] {
        if (!self)
            return;
        // Written here and not in onClose, so closing the window early does not count as finishing
        // it.
        self->m_config.preferences.setBool(onboardingDoneKey, true);
        // Closing the window has started the app already.
        if (!self->m_started)
            self->startApp();
    });
}

void AppDelegate::runSupportMode(const SupportModeChoice& choice)
{
    // A copy, so that the calendar callback can end the program without holding a pointer to the
    // delegate.
    auto quit = m_config.quit;
    switch (choice.mode) {
    case SupportMode::calendarReport:
        if (m_config.calendarReport) {
            // The path is copied too: choice refers to a local of start(), which may be gone when
            // the report finishes.
            m_config.calendarReport(choice.path, [quit, path = choice.path](std::optional<QString> writeError) {
                if (writeError) {
                    std::fprintf(stderr, "orvane: the calendar report could not be written to %s: %s\n",
                        path.toLocal8Bit().constData(), writeError->toLocal8Bit().constData());
                    quit(1);
                    return;
                }
                quit(0);
            });
            return;
        }
        std::fprintf(stderr, "orvane: this build has no calendar report\n");
        quit(1);
        return;
    case SupportMode::notificationReport:
        NotificationReport::write(m_config.reportServer(), choice.path.toStdString(), [this, quit] {
            // Leave on the main loop's next turn, as the report's last step.
            m_config.scheduler.schedule(std::chrono::milliseconds(0), [quit] { quit(0); });
        });
        return;
    case SupportMode::snapshots:
        if (m_config.snapshots) {
            // Runs to its end before quit(0) follows, unlike the two reports, which quit from a
            // callback.
            m_config.snapshots(choice.path, *m_vm);
            quit(0);
            return;
        }
        std::fprintf(stderr, "orvane: this build has no snapshot mode\n");
        quit(1);
        return;
    }
}

void AppDelegate::startApp()
{
    if (m_started) {
        if (m_controller)
            m_controller->bringToFront();
        return;
    }
    // Set before anything is built, so a call that comes back here during the building takes the
    // branch above and does not build twice.
    m_started = true;
    // The store learns about the folder lock right after this, before the panel and the wirings
    // get the services and could change the document.
    m_services = m_config.makeServices();
    // Without the lock another program could write the same document; the
    // store's own problem, when it has one, already keeps it from saving.
    if (m_config.dataLockProblem && !m_services->store().saveProblem())
        m_services->store().refuseSaving(*m_config.dataLockProblem);
    if (m_config.dataLock)
        m_services->store().holdFolderLock(*m_config.dataLock);
    m_activity = std::make_unique<LiveActivity>();
    // Without a factory the controller stays null, which is why its uses below and in the menu
    // actions test it first.
    if (m_config.panelFactory)
        m_controller = m_config.panelFactory(*m_vm, *m_services, *m_activity);

    Startup startup{ *m_services, *m_vm, *m_activity, m_config.preferences, m_config.scheduler, m_controller.get(),
        *this, m_config.installed, {} };
    // The wirings can add handlers to startup.onExpand, so the list is complete only after this
    // loop.
    for (const SubsystemWiring wire : subsystemWirings())
        wire(startup);
    if (m_controller) {
        // The list is moved into the callback because startup ends with this function; the
        // handlers run in the order they were added.
        m_controller->onExpand = [handlers = std::move(startup.onExpand)] {
            for (const auto& handler : handlers)
                handler();
        };
        QPointer<AppDelegate> self(this);
        // Where no tray shows the tray icon, Ctrl+Q in the panel and a
        // right-click on the notch still reach Quit and the menu.
        m_controller->onQuit = [self] {
            if (self)
                self->m_config.quit(0);
        };
        m_controller->onContextMenu = [self](QPoint at) {
            // The tray is asked about at each right-click, so a tray that appears later takes the
            // menu over.
            if (self && self->m_menu && !self->m_config.trayAvailable())
                self->m_menu->popup(at);
        };
    }
}

// Can run more than once: the session manager's save request and the end of the main loop both
// lead here.
void AppDelegate::shutDown()
{
    if (!m_services)
        return;
    AppStore& store = m_services->store();
    store.saveNow();
    // Set anew on each call, so a later save that succeeds clears an earlier failure and the exit
    // status with it.
    m_unsavedAtQuit = store.hasUnsavedChanges();
    if (!m_unsavedAtQuit)
        return;
    // The session manager may ask again before the end: one copy per state of the document.
    if (m_rescuedChanges == store.changeCount())
        return;
    const QByteArray dataFile = QFile::encodeName(QString::fromStdString(store.filePath().string()));
    const QByteArray why = store.lastError().toLocal8Bit();
    const std::filesystem::path folder = Paths::stateFolder();
    const AppStore::RescueCopy copy = store.writeRescueCopy(folder);
    if (copy.error == 0) {
        // Remembered only after a successful copy. With change count 7 rescued, another call at 7
        // returns early and one at 8 writes again; after a failed copy the next call tries once
        // more.
        m_rescuedChanges = store.changeCount();
        std::fprintf(stderr,
            "orvane: your latest changes could not be saved to %s: %s\n"
            "orvane: they were written to %s instead; put that file in place of the data file to keep them.\n",
            dataFile.constData(), why.constData(), copy.file.c_str());
        return;
    }
    std::fprintf(stderr,
        "orvane: your latest changes could not be saved to %s: %s\n"
        "orvane: writing them to %s failed too (%s); they are lost.\n",
        dataFile.constData(), why.constData(), folder.c_str(), FileIO::errorText(copy.error).c_str());
}

void AppDelegate::updateShortcutHint()
{
    m_vm->setShortcutHint(shortcutHint(m_hotKey.get(), m_waylandSession));
}

// A request that arrives before start() has run, or during a support mode, finds neither window
// nor panel and is dropped.
void AppDelegate::showPanel(const QString& activationToken)
{
    if (m_onboarding && !m_started) {
        showOnboarding();
        return;
    }
    if (!m_started || !m_controller)
        return;
    m_controller->showWithKeyboard(Activation{ 0, activationToken });
}

void AppDelegate::setupStatusItem()
{
    m_menu = std::make_unique<StyledMenu>();
    m_menu->setToolTipsVisible(true);
    // The menu starts empty and is filled each time it is about to open.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &AppDelegate::refreshTrayMenu);
    m_trayIcon = new QSystemTrayIcon(this);
    // White with a dark rim: it shows on light and dark panels alike.
    m_trayIcon->setIcon(TrayIcon::icon());
    m_trayIcon->setToolTip(QStringLiteral("Orvane"));
    m_trayIcon->setContextMenu(m_menu.get());
    // A plain click opens the menu too, as the tray icon's only action.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    m_trayIcon->show();
}

// Null until setupStatusItem() has run. Defined here because the conversion to QMenu needs the
// full StyledMenu type, which the header only forward-declares.
QMenu* AppDelegate::statusMenu() const
{
    return m_menu.get();
}

// Rebuilds the menu from scratch, so the toggle actions need not update any check mark. Needs the
// menu from setupStatusItem().
void AppDelegate::refreshTrayMenu()
{
    StyledMenu& menu = *m_menu;
    menu.clear();
    // The menu opens in the panel's colours; before the services exist, in the first theme's.
    menu.setTheme(m_services ? m_services->themes().theme() : Theme::all().front());
    if (m_services) {
        if (const auto& release = m_services->updates().available()) {
            menu.addAction(
                QStringLiteral("Update available — %1…").arg(release->version), this, &AppDelegate::openUpdate);
            menu.addSeparator();
        }
    }
    QAction* open = menu.addAction(QStringLiteral("Open Orvane"), this, &AppDelegate::openNotch);
    open->setShortcut(QKeySequence(Qt::ALT | Qt::Key_N));
    menu.addSeparator();

    QAction* hover = menu.addAction(QStringLiteral("Expand on Hover"), this, &AppDelegate::toggleHover);
    hover->setCheckable(true);
    // Setting the mark from code does not emit triggered, so it does not run toggleHover().
    hover->setChecked(NotchPanel::hoverToExpand(m_config.preferences));

    QAction* shortcuts
        = menu.addAction(QStringLiteral("Run Shortcuts on Focus Start/End"), this, &AppDelegate::toggleShortcuts);
    shortcuts->setCheckable(true);
    shortcuts->setChecked(m_config.preferences.boolValue(FocusTimer::runShortcutsKey, false));
    shortcuts->setToolTip(QStringLiteral("Runs shortcuts named “Orvane Focus Start” and “Orvane Focus End”."));

    QAction* login = menu.addAction(QStringLiteral("Launch at Login"), this, &AppDelegate::toggleLogin);
    login->setCheckable(true);
    login->setChecked(m_config.loginItem.isEnabled());

    menu.addAction(QStringLiteral("Show Data in Files"), this, &AppDelegate::showData);
    menu.addSeparator();
    QAction* quit = menu.addAction(QStringLiteral("Quit Orvane"), this, [this] { m_config.quit(0); });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void AppDelegate::openNotch()
{
    // Before the welcome window was finished there is no panel yet: it comes back instead.
    if (m_onboarding && !m_started) {
        showOnboarding();
        return;
    }
    // A menu choice carries no startup id, hence the empty activation.
    if (m_controller)
        m_controller->toggleFromHotkey(Activation{});
}

void AppDelegate::openUpdate()
{
    if (m_services)
        m_services->updates().openDownload();
}

void AppDelegate::toggleHover()
{
    // Reads through the same function as the menu's check mark, so the two agree even when nothing
    // is stored yet.
    m_config.preferences.setBool(QStringLiteral("hoverToExpand"), !NotchPanel::hoverToExpand(m_config.preferences));
}

void AppDelegate::toggleShortcuts()
{
    // The default of false matches the one in refreshTrayMenu(): with nothing stored the item
    // shows unchecked, and the first toggle stores true.
    m_config.preferences.setBool(
        FocusTimer::runShortcutsKey, !m_config.preferences.boolValue(FocusTimer::runShortcutsKey, false));
}

void AppDelegate::toggleLogin()
{
    QString error;
    // After a failure nothing has to be rolled back here, since the menu asks the login item for
    // its state at the next opening.
    if (!m_config.loginItem.setEnabled(!m_config.loginItem.isEnabled(), &error)) {
        // Names the folder that holds the login item's file: for /a/b/c.desktop the tip says /a/b.
        const QString folder = QString::fromStdString(m_config.loginItem.location().parent_path().string());
        m_config.showAlert(QStringLiteral("Couldn’t change Launch at Login"),
            error + QStringLiteral("\n\nTip: make sure the folder %1 can be written.").arg(folder));
    }
}

void AppDelegate::showData()
{
    // Without a file manager the menu item would do nothing visible: the
    // panel opens and says where the folder is.
    const QString folder = QString::fromStdString(m_config.dataFolder.string());
    QPointer<AppDelegate> self(this);
    m_config.fileManager.reveal(m_config.dataFolder, [self, folder] {
        if (!self)
            return;
        if (self->m_controller)
            self->m_controller->expand(true);
        // The toast goes to the view model, which exists even when the program runs without a
        // panel.
        self->m_vm->showToast(QStringLiteral("No file manager to show it in. Your data is in %1").arg(folder));
    });
}

} // namespace halvex
