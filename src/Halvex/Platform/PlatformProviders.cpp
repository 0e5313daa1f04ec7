#include "Halvex/Platform/PlatformProviders.h"

#include "Halvex/Platform/AgentDesktop.h"
#include "Halvex/Platform/CalendarStoreEds.h"
#include "Halvex/Platform/CalendarStoreInert.h"
#include "Halvex/Platform/MediaFixture.h"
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
        AudioInputProvider::system(),
        SpeechRecognizerProvider::system(),
        MediaPlayerFactory::system(),
        LoopbackListenerFactory::system(HALVEX_MCP_PORT),
        SecretStoreProvider::system(Paths::configFolder()),
        EdsStores::events(&Calendar::current),
        EdsStores::reminders(),
        CalendarApp::desktop(),
        std::make_unique<DBusMprisBus>(),
        std::make_unique<NetworkArtworkLoader>(),
        std::make_unique<DesktopPlayerApps>(),
        AgentRequestSource::socket(AgentHookClient::socketPath()),
        std::make_unique<SharedAgentBackground>(),
        std::make_unique<LinuxAgentDesktop>(),
        Clipboard::system(),
        ActiveApplication::system(),
        FileDates::system(),
        Thumbnails::system(),
        std::make_unique<DesktopFileManager>(),
        CameraDevice::system(),
        SerialQueue::thread(QStringLiteral("halvex.camera")),
        AudioOutputProvider::system(),
        LoopPlayerFactory::system(),
        AudioFilePicker::system(),
        EventSound::system(),
        ShortcutLauncher::system(ShortcutLauncher::standardFolder()),
    };
}

PlatformProviders PlatformProviders::inert()
{
    return PlatformProviders{
        std::make_unique<InertAudioInputProvider>(),
        std::make_unique<InertSpeechRecognizerProvider>(),
        std::make_unique<InertMediaPlayerFactory>(),
        LoopbackListenerFactory::inert(HALVEX_MCP_PORT),
        SecretStoreProvider::inert(),
        InertCalendar::events(),
        InertCalendar::reminders(),
        InertCalendar::app(),
        // A made-up player that answers at once; the session bus is never touched.
        std::make_unique<FixtureMprisBus>(),
        std::make_unique<FixtureArtworkLoader>(),
        std::make_unique<NoPlayerApps>(),
        AgentRequestSource::samplesOnly(),
        std::make_unique<InertAgentBackground>(),
        AgentDesktop::none(),
        Clipboard::inert(),
        ActiveApplication::none(),
        // Reading dates and making thumbnails at once only read files.
        FileDates::system(),
        Thumbnails::immediate(),
        std::make_unique<InertFileManager>(),
        CameraDevice::absent(),
        SerialQueue::immediate(),
        std::make_unique<InertAudioOutputProvider>(),
        std::make_unique<InertLoopPlayerFactory>(),
        std::make_unique<InertAudioFilePicker>(),
        std::make_unique<InertEventSound>(),
        std::make_unique<InertShortcutLauncher>(),
    };
}

} // namespace halvex
