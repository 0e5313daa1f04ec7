#include "Halvex/Platform/PlatformProviders.h"

#include "Halvex/Platform/AgentDesktop.h"
#include "Halvex/Platform/CalendarStoreEds.h"
#include "Halvex/Platform/CalendarStoreInert.h"
#include "Halvex/Platform/SamplePlayer.h"
#include "HalvexCore/Agents/AgentHookClient.h"
#include "HalvexCore/Foundation/Paths.h"

namespace halvex {

namespace {

// No microphone: access is never granted and no session is made.
class InertAudioInputProvider final : public AudioInputProvider {
public:
    void requestAccess(std::function<void(bool)> answer) override { answer(false); }
    std::unique_ptr<AudioInput> makeInput() override { return nullptr; }
};

// No speech recognition: never authorised, no recogniser for any language.
class InertSpeechRecognizerProvider final : public SpeechRecognizerProvider {
public:
    void requestAuthorization(std::function<void(bool)> answer) override { answer(false); }
    std::unique_ptr<SpeechRecognizer> recognizer(const QString&) override { return nullptr; }
};

// Opens nothing.
class InertMediaPlayerFactory final : public MediaPlayerFactory {
public:
    void open(const QUrl&, QObject*, Opened done) override { done(nullptr); }
};

// The program's one low-priority pool for transcript reads.
class SharedAgentBackground final : public AgentBackground {
public:
    void run(std::function<void()> work) override { AgentBackground::standard().run(std::move(work)); }
};

// Reads nothing: the sample sessions have no transcripts.
class InertAgentBackground final : public AgentBackground {
public:
    void run(std::function<void()>) override { }
};

// No sound device: every output fails to start.
class InertAudioOutputProvider final : public AudioOutputProvider {
public:
    std::unique_ptr<AudioOutput> makeOutput() override { return nullptr; }
};

// Opens nothing.
class InertLoopPlayerFactory final : public LoopPlayerFactory {
public:
    void open(const QUrl&, QObject*, Opened done) override { done(nullptr); }
};

// Never asks: every pick is cancelled.
class InertAudioFilePicker final : public AudioFilePicker {
public:
    std::optional<QString> pickAudioFile(const QString&) override { return std::nullopt; }
};

// Silent.
class InertEventSound final : public EventSound {
public:
    void play(const QString&) override { }
};

// Starts nothing.
class InertShortcutLauncher final : public ShortcutLauncher {
public:
    bool launch(const QString&) override { return false; }
};

// The desktop's file manager (one for the whole process).
class DesktopFileManager final : public FileManager {
public:
    void reveal(const std::filesystem::path& item, std::function<void()> nothingShowsIt) override
    {
        FileManager::desktop().reveal(item, std::move(nothingShowsIt));
    }
};

// Shows nothing.
class InertFileManager final : public FileManager {
public:
    void reveal(const std::filesystem::path&, std::function<void()>) override { }
};

} // namespace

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
        .mprisBus = std::make_unique<DBusMprisBus>(),
        .artwork = std::make_unique<NetworkArtworkLoader>(),
        .playerApps = std::make_unique<DesktopPlayerApps>(),
        .agentRequests = AgentRequestSource::system(AgentHookClient::socketPath()),
        .agentBackground = std::make_unique<SharedAgentBackground>(),
        .agentDesktop = std::make_unique<LinuxAgentDesktop>(),
        .clipboard = Clipboard::system(),
        .activeApplication = ActiveApplication::system(),
        .fileDates = FileDates::system(),
        .thumbnails = Thumbnails::system(),
        .fileManager = std::make_unique<DesktopFileManager>(),
        .camera = CameraDevice::system(),
        .cameraQueue = SerialQueue::thread(QStringLiteral("halvex.camera")),
        .audioOutputs = AudioOutputProvider::system(),
        .loopPlayers = LoopPlayerFactory::system(),
        .audioFilePicker = AudioFilePicker::system(),
        .eventSounds = EventSound::system(),
        .shortcuts = ShortcutLauncher::system(ShortcutLauncher::standardFolder()),
    };
}

PlatformProviders PlatformProviders::inert()
{
    return PlatformProviders{
        .audioInput = std::make_unique<InertAudioInputProvider>(),
        .speech = std::make_unique<InertSpeechRecognizerProvider>(),
        .mediaPlayers = std::make_unique<InertMediaPlayerFactory>(),
        .mcpListener = LoopbackListenerFactory::inert(HALVEX_MCP_PORT),
        .secrets = SecretStoreProvider::inert(),
        .calendarEvents = InertCalendar::events(),
        .reminderStore = InertCalendar::reminders(),
        .calendarApp = InertCalendar::app(),
        // A made-up player that answers at once; the session bus is never touched.
        .mprisBus = std::make_unique<SampleMprisBus>(),
        .artwork = std::make_unique<SampleArtworkLoader>(),
        .playerApps = std::make_unique<InertPlayerApps>(),
        .agentRequests = AgentRequestSource::inert(),
        .agentBackground = std::make_unique<InertAgentBackground>(),
        .agentDesktop = AgentDesktop::inert(),
        .clipboard = Clipboard::inert(),
        .activeApplication = ActiveApplication::inert(),
        // Reading dates and making thumbnails at once only read files.
        .fileDates = FileDates::system(),
        .thumbnails = Thumbnails::immediate(),
        .fileManager = std::make_unique<InertFileManager>(),
        .camera = CameraDevice::inert(),
        .cameraQueue = SerialQueue::immediate(),
        .audioOutputs = std::make_unique<InertAudioOutputProvider>(),
        .loopPlayers = std::make_unique<InertLoopPlayerFactory>(),
        .audioFilePicker = std::make_unique<InertAudioFilePicker>(),
        .eventSounds = std::make_unique<InertEventSound>(),
        .shortcuts = std::make_unique<InertShortcutLauncher>(),
    };
}

} // namespace halvex
