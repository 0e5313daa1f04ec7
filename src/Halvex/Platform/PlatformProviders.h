#pragma once

#include "Halvex/Platform/Audio/AudioFilePicker.h"
#include "Halvex/Platform/Audio/AudioInput.h"
#include "Halvex/Platform/Audio/AudioOutput.h"
#include "Halvex/Platform/Audio/EventSound.h"
#include "Halvex/Platform/Audio/LoopPlayer.h"
#include "Halvex/Platform/Audio/MediaPlayer.h"
#include "Halvex/Platform/Calendar/CalendarApp.h"
#include "Halvex/Platform/Calendar/CalendarStore.h"
#include "Halvex/Platform/Camera/Camera.h"
#include "Halvex/Platform/Clipboard/Clipboard.h"
#include "Halvex/Platform/Desktop/FileManager.h"
#include "Halvex/Platform/Desktop/ShortcutLauncher.h"
#include "Halvex/Platform/Files/FileDates.h"
#include "Halvex/Platform/Files/Thumbnails.h"
#include "Halvex/Platform/Loopback/LoopbackListener.h"
#include "Halvex/Platform/Media/ArtworkLoader.h"
#include "Halvex/Platform/Media/MprisBus.h"
#include "Halvex/Platform/Media/PlayerApps.h"
#include "Halvex/Platform/Secrets/SecretStore.h"
#include "Halvex/Platform/SerialQueue.h"
#include "Halvex/Platform/Speech/SpeechRecognizer.h"
#include "HalvexCore/Agents/AgentHubSeams.h"

#include <memory>

namespace halvex {

// The desktop facilities the services stand on, one slot per facility. The
// program fills the slots with the real Linux backends (system()); the
// snapshot mode with inert ones that never record, play or listen (inert());
// tests with fakes (tests/support/fakes). The service container hands each
// slot to the service that uses it.
struct PlatformProviders {
    std::unique_ptr<AudioInputProvider> audioInput;
    std::unique_ptr<SpeechRecognizerProvider> speech;
    std::unique_ptr<MediaPlayerFactory> mediaPlayers;
    // The MCP endpoint's listener and where its token is kept.
    std::unique_ptr<LoopbackListenerFactory> mcpListener;
    std::unique_ptr<SecretStoreProvider> secrets;
    // The user's calendars, the task lists the reminders sync writes (a store
    // of its own) and the application where the user manages calendars.
    std::unique_ptr<EventStore> calendarEvents;
    std::unique_ptr<ReminderStore> reminderStore;
    std::unique_ptr<CalendarApp> calendarApp;
    // The media players on the session bus, their covers and their applications.
    std::unique_ptr<MprisBus> mprisBus;
    std::unique_ptr<ArtworkLoader> artwork;
    std::unique_ptr<PlayerApps> playerApps;
    // The coding-agent hub's outside: where hook requests come from (the agent
    // socket), the thread its transcript reads run on, and the clipboard and
    // terminal windows. The inert filling listens to nothing and brings the
    // sample sessions the snapshot mode shows.
    std::unique_ptr<AgentRequestSource> agentRequests;
    std::unique_ptr<AgentBackground> agentBackground;
    std::unique_ptr<AgentDesktop> agentDesktop;
    // Screenshots, the clipboard history and the camera mirror.
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<ActiveApplication> activeApplication;
    std::unique_ptr<FileDates> fileDates;
    // Where the screenshot folder is listed, away from the main thread.
    std::unique_ptr<SerialQueue> screenshotLister;
    std::unique_ptr<Thumbnails> thumbnails;
    std::unique_ptr<FileManager> fileManager;
    std::unique_ptr<CameraDevice> camera;
    std::unique_ptr<SerialQueue> cameraQueue;
    // Focus: the soundscapes' real-time output, the user's looped file, its
    // file dialog, the "complete" sound and the focus shortcuts.
    std::unique_ptr<AudioOutputProvider> audioOutputs;
    std::unique_ptr<LoopPlayerFactory> loopPlayers;
    std::unique_ptr<AudioFilePicker> audioFilePicker;
    std::unique_ptr<EventSound> eventSounds;
    std::unique_ptr<ShortcutLauncher> shortcuts;

    static PlatformProviders system();
    static PlatformProviders inert();
};

} // namespace halvex
