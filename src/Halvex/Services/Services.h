#pragma once

#include "Halvex/Platform/PlatformProviders.h"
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

class AgentHub;
class AmbientPlayer;
class AppStore;
class CalendarService;
class CameraMirror;
class ClipboardHistory;
class ClipsService;
class MCPService;
class FocusDesktopEffects;
class FocusTimer;
class NotificationServer;
class Notifier;
class Preferences;
class RemindersSync;
class MediaService;
class ThemeManager;
class UpdateChecker;
class UrlOpener;
class VoicePlayer;
class VoiceRecorder;

// Everything the services are built from: the real facilities in the program,
// inert ones in the snapshot mode, stand-ins in tests. Services reach time,
// the calendar, files and the desktop only through it.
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
    // The desktop facilities, one slot each; the container hands them on.
    PlatformProviders platform;
    // Where the store reads the document (AppStore::Background): none reads it
    // while the container is built; the program reads it on a thread of its
    // own, so the notch shows without waiting for a long document.
    std::function<void(std::function<void()>)> readDocumentOn = {};

    // The user's preferences, clock, calendar and data folder, the build's
    // feed URL and version, the given notification service and the real
    // platform; the document is read on a thread of its own.
    static ServiceEnvironment standard(NotificationServer* notifications);
    // For the snapshot mode: the user's preferences, clock, calendar and
    // document, with `idle` as the scheduler (never run, so nothing is saved
    // or checked later), no notifications, no update checks and the inert
    // platform, so nothing records, plays, listens, syncs or writes.
    static ServiceEnvironment inert(Scheduler& idle);
};

// Builds and owns the one instance of every long-lived service for the whole
// process, and hands them out by reference. The construction order matters,
// because services start work when they are built; it is:
//   notifier (the store keeps due alerts through it), updates, recorder,
//   voicePlayer, store, agents (its socket goes into the store's data folder),
//   focus, calendar, clips (after the desktop's clipboard it copies to),
//   media, themes, reminders, clipboard, camera, ambient, mcp.
// Services in brackets join the container, in their place, as they are built.
class Services {
public:
    explicit Services(ServiceEnvironment environment);
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    AppStore& store() { return *m_store; }
    ThemeManager& themes() { return *m_themes; }
    UpdateChecker& updates() { return *m_updates; }
    Notifier& notifier() { return *m_notifier; }
    VoiceRecorder& recorder() { return *m_recorder; }
    VoicePlayer& voicePlayer() { return *m_voicePlayer; }
    CalendarService& calendar() { return *m_calendar; }
    RemindersSync& reminders() { return *m_reminders; }
    MCPService& mcp() { return *m_mcp; }
    MediaService& media() { return *m_media; }
    // The coding-agent hub: sessions, questions, connecting the agents.
    AgentHub& agents() { return *m_agents; }
    ClipsService& clips() { return *m_clips; }
    ClipboardHistory& clipboard() { return *m_clipboard; }
    CameraMirror& camera() { return *m_camera; }
    // The desktop's clipboard: everything Orvane copies goes through it
    // (putSecretText for tokens and passwords).
    Clipboard& desktopClipboard() { return *m_desktopClipboard; }
    // The screenshot thumbnails, and the file manager's "Show in Files".
    Thumbnails& thumbnails() { return *m_thumbnails; }
    FileManager& fileManager() { return *m_fileManager; }
    FocusTimer& focus() { return *m_focus; }
    AmbientPlayer& ambient() { return *m_ambient; }

    // What the services were built from; its platform slots are empty, as
    // their providers went to the services that use them.
    const ServiceEnvironment& environment() const { return m_environment; }

private:
    ServiceEnvironment m_environment;
    // Destroyed in reverse: the store goes before the notifier it calls.
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<UpdateChecker> m_updates;
    std::unique_ptr<VoiceRecorder> m_recorder;
    std::unique_ptr<VoicePlayer> m_voicePlayer;
    std::unique_ptr<AppStore> m_store;
    // The hub's background and desktop live as long as the hub that uses them.
    std::unique_ptr<AgentBackground> m_agentBackground;
    std::unique_ptr<AgentDesktop> m_agentDesktop;
    std::unique_ptr<AgentHub> m_agents;
    std::unique_ptr<FocusDesktopEffects> m_focusEffects;
    std::unique_ptr<FocusTimer> m_focus;
    std::unique_ptr<EventStore> m_calendarEvents;
    std::unique_ptr<CalendarApp> m_calendarApp;
    std::unique_ptr<CalendarService> m_calendar;
    std::unique_ptr<Clipboard> m_desktopClipboard;
    std::unique_ptr<FileDates> m_fileDates;
    std::unique_ptr<Thumbnails> m_thumbnails;
    std::unique_ptr<FileManager> m_fileManager;
    std::unique_ptr<ClipsService> m_clips;
    std::unique_ptr<MediaService> m_media;
    std::unique_ptr<ThemeManager> m_themes;
    std::unique_ptr<ReminderStore> m_reminderStore;
    std::unique_ptr<RemindersSync> m_reminders;
    std::unique_ptr<ActiveApplication> m_activeApplication;
    std::unique_ptr<ClipboardHistory> m_clipboard;
    std::unique_ptr<CameraMirror> m_camera;
    std::unique_ptr<AmbientPlayer> m_ambient;
    std::unique_ptr<MCPService> m_mcp;
};

} // namespace halvex
