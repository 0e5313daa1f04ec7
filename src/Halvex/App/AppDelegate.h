#pragma once

#include "Halvex/App/SupportMode.h"
#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Notch/NotchPanel.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Services.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QSystemTrayIcon>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace halvex {

class DataFolderLock;
class FileManager;
class GlobalHotKey;
class OnboardingWindowController;
class LoginItem;
class NotificationServer;
class StyledMenu;

// Everything the application reaches outside itself; the program passes the
// real facilities, tests pass stand-ins.
struct AppConfig {
    Preferences& preferences;
    Scheduler& scheduler;
    // Builds the service container (once per process).
    std::function<std::unique_ptr<Services>()> makeServices;
    // Builds the notch panel; without one the program runs without a panel.
    NotchPanelFactory panelFactory;
    // Registers the global shortcut with the action it runs.
    std::function<std::unique_ptr<GlobalHotKey>(std::function<void()> action)> makeHotKey;
    LoginItem& loginItem;
    FileManager& fileManager;
    std::filesystem::path dataFolder;
    // Notification clicks are followed only when the program is installed.
    bool installed = false;
    // Shows a modal alert with a message and an informative text.
    std::function<void(const QString& message, const QString& informative)> showAlert;
    // The service the notification report asks.
    std::function<NotificationServer&()> reportServer;
    // The support modes whose subsystems plug in later; without one the mode
    // says so and quits with a failure status. The calendar report ends with
    // why its file could not be written, if it could not.
    std::function<void(const QString& path, std::function<void(std::optional<QString> writeError)> done)>
        calendarReport;
    std::function<void(const QString& folder, NotchViewModel& vm)> snapshots;
    // Ends the program's main loop with an exit status.
    std::function<void(int status)> quit;
    // Whether a system tray shows the tray icon now; without one a
    // right-click on the notch opens the status menu.
    std::function<bool()> trayAvailable = &QSystemTrayIcon::isSystemTrayAvailable;
    // The calendar and task-list stores that the onboarding's permission rows
    // connect to before the services exist; without them those rows are left out.
    std::function<std::unique_ptr<EventStore>()> onboardingEvents = {};
    std::function<std::unique_ptr<ReminderStore>()> onboardingReminders = {};
    // Why the data folder's lock could not be taken; the store then saves
    // nothing during this run and says why.
    std::optional<QString> dataLockProblem = {};
    // The data folder's lock, taken; the store keeps it on the folder as it
    // stands at every save. It outlives the delegate.
    DataFolderLock* dataLock = nullptr;
};

// What Settings says about the shortcut `key` (none: there is none) in a
// Wayland session or not; empty when it simply works from every window.
QString shortcutHint(const GlobalHotKey* key, bool waylandSession);

// Runs the launch sequence, starts the app and wires its services together,
// owns the status-bar menu, follows notification clicks and saves at quit.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(AppConfig config, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence: the view model, then either a support mode (which
    // ends the program when its job is done) or the tray icon, the hot key
    // and startApp(), or the onboarding window first while "onboardingDone"
    // is not true.
    void start(const QProcessEnvironment& environment);
    // Opens the onboarding window on its first page (or raises the open one);
    // finishing it records "onboardingDone" and starts the app.
    void showOnboarding();
    // Builds the container, the live activity, the panel and every
    // subsystem's wiring (subsystemWirings()); later calls only bring the
    // panel to the front.
    void startApp();
    // Writes the document at once when the app has started, and waits for
    // the write. Changes the data file could not take are written to a rescue
    // file in the state folder, named on stderr, and the program's exit
    // status says that they are not where they belong (exitStatus()).
    void shutDown();
    // The status the program ends with: the main loop's, or 1 when changes
    // could not be saved to the data file at quit.
    int exitStatus(int loopStatus) const { return m_unsavedAtQuit && loopStatus == 0 ? 1 : loopStatus; }
    // Another start of the program asked to see the panel: it comes forward
    // expanded, with the keyboard, as with the hot key. `activationToken` is
    // the startup id the desktop gave that start (empty when none).
    void showPanel(const QString& activationToken = {});

    // Status menu.
    void refreshTrayMenu();
    void openNotch();
    void openUpdate();
    void toggleHover();
    void toggleShortcuts();
    void toggleLogin();
    void showData();

    NotchViewModel* vm() const { return m_vm.get(); }
    Services* services() const { return m_services.get(); }
    LiveActivity* activity() const { return m_activity.get(); }
    NotchPanel* controller() const { return m_controller.get(); }
    GlobalHotKey* hotKey() const { return m_hotKey.get(); }
    QMenu* statusMenu() const;
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    bool started() const { return m_started; }
    OnboardingWindowController* onboarding() const { return m_onboarding.get(); }

private:
    void runSupportMode(const SupportModeChoice& choice);
    void updateShortcutHint();
    void setupStatusItem();

    AppConfig m_config;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<LiveActivity> m_activity;
    std::unique_ptr<NotchViewModel> m_vm;
    std::unique_ptr<NotchPanel> m_controller;
    std::unique_ptr<GlobalHotKey> m_hotKey;
    QSystemTrayIcon* m_trayIcon = nullptr;
    std::unique_ptr<StyledMenu> m_menu;
    // Outlive the onboarding window, whose permission rows use them.
    std::unique_ptr<EventStore> m_onboardingEvents;
    std::unique_ptr<ReminderStore> m_onboardingReminders;
    std::unique_ptr<OnboardingWindowController> m_onboarding;
    bool m_started = false;
    bool m_waylandSession = false;
    bool m_unsavedAtQuit = false;
    std::uint64_t m_rescuedChanges = 0; // the store's change count that the last rescue file holds
};

} // namespace halvex
