#pragma once

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace halvex {

class AppStore;
class NotificationServer;
class Notifier;
class Preferences;
class ThemeManager;
class UpdateChecker;
class UrlOpener;
class VoicePlayer;
class VoiceRecorder;

// What the services are built from: the real ones in the program, stand-ins in tests.
struct ServiceEnvironment {
    Preferences& preferences;
    const Clock& clock;
    Scheduler& scheduler;
    std::function<Calendar()> calendar;
    std::filesystem::path dataFolder;
    // The desktop's notification service; none switches notifications off.
    NotificationServer* notifications = nullptr;
    UrlOpener& urls;
    // The update feed's base URL; none switches update checks off.
    std::optional<QUrl> updateFeed;
    QString version;

    // The user's preferences, clock, calendar and data folder, the build's
    // feed URL and version, and the given notification service.
    static ServiceEnvironment standard(NotificationServer* notifications);
};

// Builds and owns the one instance of every long-lived service for the whole
// process, and hands them out by reference. The construction order matters,
// because services start work when they are built; it is:
//   notifier (the store keeps due alerts through it), updates, recorder,
//   voicePlayer, [agents], store, [focus], [calendar], [clips], [media],
//   themes, [reminders], [ambient], [clipboard], [camera], [mcp].
// Services in brackets join the container, in their place, as they are built.
class Services {
public:
    explicit Services(const ServiceEnvironment& environment);
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    AppStore& store() { return *m_store; }
    ThemeManager& themes() { return *m_themes; }
    UpdateChecker& updates() { return *m_updates; }
    Notifier& notifier() { return *m_notifier; }
    VoiceRecorder& recorder() { return *m_recorder; }
    VoicePlayer& voicePlayer() { return *m_voicePlayer; }

private:
    // Destroyed in reverse: the store goes before the notifier it calls.
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<UpdateChecker> m_updates;
    std::unique_ptr<VoiceRecorder> m_recorder;
    std::unique_ptr<VoicePlayer> m_voicePlayer;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<ThemeManager> m_themes;
};

} // namespace halvex
