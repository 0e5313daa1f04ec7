#include "Halvex/Platform/PlatformProviders.h"

#include "Halvex/Platform/Agents/AgentHubRuntime.h"
#include "Halvex/Platform/Agents/LinuxAgentDesktop.h"
#include "Halvex/Platform/Calendar/CalendarStoreEds.h"
#include "Halvex/Platform/Calendar/CalendarStoreInert.h"
#include "Halvex/Platform/Media/SamplePlayer.h"
#include "HalvexCore/Agents/AgentHookClient.h"
#include "HalvexCore/Foundation/Paths.h"

namespace halvex {

// The screenshot lister and the camera get a serial queue each, so slow work in one does not hold
// up the other. The calendar store receives the address of Calendar::current, not a calendar read
// at this moment. The secrets are given the program's configuration folder.
PlatformProviders PlatformProviders::system()
{
    return PlatformProviders{
        .audioInput = AudioInputProvider::system(),
        .speech = SpeechRecognizerProvider::system(),
        .mediaPlayers = MediaPlayerFactory::system(),
        .mcpListener = LoopbackListenerFactory::system(HALVEX_MCP_PORT),
        .secrets = SecretStoreProvider::system(Paths::configFolder()),
        .calendarEvents = EdsStores::events(&Calendar::current),
        .reminderStore = EdsStores::reminders(),
        .calendarApp = CalendarApp::system(),
        .mprisBus = MprisBus::system(),
        .artwork = ArtworkLoader::system(),
        .playerApps = PlayerApps::system(),
        .agentRequests = AgentHubRuntime::socketRequests(AgentHookClient::socketPath()),
        .agentBackground = AgentHubRuntime::sharedBackground(),
        .agentDesktop = std::make_unique<LinuxAgentDesktop>(),
        .clipboard = Clipboard::system(),
        .activeApplication = ActiveApplication::system(),
        .fileDates = FileDates::system(),
        .screenshotLister = SerialQueue::thread(QStringLiteral("orvane.screenshots")),
        .thumbnails = Thumbnails::system(),
        .fileManager = FileManager::system(),
        .camera = CameraDevice::system(),
        .cameraQueue = SerialQueue::thread(QStringLiteral("halvex.camera")),
        .audioOutputs = AudioOutputProvider::system(),
        .loopPlayers = LoopPlayerFactory::system(),
        .audioFilePicker = AudioFilePicker::system(),
        .eventSounds = EventSound::system(),
        .shortcuts = ShortcutLauncher::system(ShortcutLauncher::standardFolder()),
    };
}

// Queues and thumbnails are the immediate kinds, so their work is finished when the call returns
// and a snapshot need not wait for a thread. The file dates are the one slot filled by the same
// backend as in system(). The listener factory is given the same port constant in both.
PlatformProviders PlatformProviders::inert()
{
    return PlatformProviders{
        .audioInput = AudioInputProvider::inert(),
        .speech = SpeechRecognizerProvider::inert(),
        .mediaPlayers = MediaPlayerFactory::inert(),
        .mcpListener = LoopbackListenerFactory::inert(HALVEX_MCP_PORT),
        .secrets = SecretStoreProvider::inert(),
        .calendarEvents = InertCalendar::events(),
        .reminderStore = InertCalendar::reminders(),
        .calendarApp = InertCalendar::app(),
        // A made-up player that answers at once; the session bus is never touched.
        .mprisBus = std::make_unique<SampleMprisBus>(),
        .artwork = std::make_unique<SampleArtworkLoader>(),
        .playerApps = PlayerApps::inert(),
        .agentRequests = AgentRequestSource::inert(),
        .agentBackground = AgentBackground::inert(),
        .agentDesktop = AgentDesktop::inert(),
        .clipboard = Clipboard::inert(),
        .activeApplication = ActiveApplication::inert(),
        // Listing the folder, reading dates and making thumbnails at once only read files.
        .fileDates = FileDates::system(),
        .screenshotLister = SerialQueue::immediate(),
        .thumbnails = Thumbnails::immediate(),
        .fileManager = FileManager::inert(),
        .camera = CameraDevice::inert(),
        .cameraQueue = SerialQueue::immediate(),
        .audioOutputs = AudioOutputProvider::inert(),
        .loopPlayers = LoopPlayerFactory::inert(),
        .audioFilePicker = AudioFilePicker::inert(),
        .eventSounds = EventSound::inert(),
        .shortcuts = ShortcutLauncher::inert(),
    };
}

} // namespace halvex
