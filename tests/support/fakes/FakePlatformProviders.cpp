#include "support/fakes/FakePlatformProviders.h"

namespace halvex::test {

PlatformProviders FakePlatform::providers()
{
    PlatformProviders made{
        std::make_unique<FakeAudioInputProvider>(),
        std::make_unique<FakeSpeechRecognizerProvider>(),
        std::make_unique<FakeMediaPlayerFactory>(),
        std::make_unique<FakeLoopbackListenerFactory>(),
        std::make_unique<FakeSecretStoreProvider>(),
    };
    audioInput = static_cast<FakeAudioInputProvider*>(made.audioInput.get());
    speech = static_cast<FakeSpeechRecognizerProvider*>(made.speech.get());
    mediaPlayers = static_cast<FakeMediaPlayerFactory*>(made.mediaPlayers.get());
    mcpListener = static_cast<FakeLoopbackListenerFactory*>(made.mcpListener.get());
    secrets = static_cast<FakeSecretStoreProvider*>(made.secrets.get());
    return made;
}

PlatformProviders fakePlatformProviders()
{
    return FakePlatform().providers();
}

} // namespace halvex::test
