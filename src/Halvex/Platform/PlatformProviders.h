#pragma once

#include "Halvex/Platform/AudioInput.h"
#include "Halvex/Platform/LoopbackListener.h"
#include "Halvex/Platform/MediaPlayer.h"
#include "Halvex/Platform/SecretStore.h"
#include "Halvex/Platform/SpeechRecognizer.h"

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

    static PlatformProviders system();
    static PlatformProviders inert();
};

} // namespace halvex
