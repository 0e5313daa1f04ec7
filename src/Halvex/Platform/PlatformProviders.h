#pragma once

#include "Halvex/Platform/ArtworkLoader.h"
#include "Halvex/Platform/AudioFilePicker.h"
#include "Halvex/Platform/AudioInput.h"
#include "Halvex/Platform/AudioOutput.h"
#include "Halvex/Platform/CalendarApp.h"
#include "Halvex/Platform/CalendarStore.h"
#include "Halvex/Platform/Camera.h"
#include "Halvex/Platform/Clipboard.h"
#include "Halvex/Platform/EventSound.h"
#include "Halvex/Platform/FileDates.h"
#include "Halvex/Platform/FileManager.h"
#include "Halvex/Platform/LoopPlayer.h"
#include "Halvex/Platform/LoopbackListener.h"
#include "Halvex/Platform/MediaPlayer.h"
#include "Halvex/Platform/MprisBus.h"
#include "Halvex/Platform/PlayerApps.h"
#include "Halvex/Platform/SecretStore.h"
#include "Halvex/Platform/ShortcutLauncher.h"
#include "Halvex/Platform/SpeechRecognizer.h"
#include "Halvex/Platform/Thumbnails.h"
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
