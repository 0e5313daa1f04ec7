#include "support/fakes/FakePlatformProviders.h"

namespace halvex::test {

PlatformProviders FakePlatform::providers()
{
    PlatformProviders made{
        std::make_unique<FakeAudioInputProvider>(),
        std::make_unique<FakeSpeechRecognizerProvider>(),
        std::make_unique<FakeMediaPlayerFactory>(),
    };
    audioInput = static_cast<FakeAudioInputProvider*>(made.audioInput.get());
    speech = static_cast<FakeSpeechRecognizerProvider*>(made.speech.get());
    mediaPlayers = static_cast<FakeMediaPlayerFactory*>(made.mediaPlayers.get());
    return made;
}

PlatformProviders fakePlatformProviders()
{
    return FakePlatform().providers();
}

} // namespace halvex::test
