#pragma once

#include "Halvex/Platform/PlatformProviders.h"
#include "support/fakes/FakeAgentRequestSource.h"

#include <memory>

namespace halvex {

// Declared only: a test includes the fakes it looks at, so that the others are not compiled into every test.
class FakeAudioInputProvider;
class FakeSpeechRecognizerProvider;
class FakeMediaPlayerFactory;
class FakeLoopbackListenerFactory;
class FakeSecretStoreProvider;
class FakeEventStore;
class FakeReminderStore;
class FakeCalendarApp;
class FakeMprisBus;
class FakeArtworkLoader;
class FakePlayerApps;
class FakeClipboard;
class FakeActiveApplication;
class FakeFileDates;
class FakeThumbnails;
class FakeFileManager;
class FakeCamera;
class ManualQueue;
class FakeAudioOutputProvider;
class FakeLoopPlayerFactory;
class FakeAudioFilePicker;
class FakeEventSound;
class FakeShortcutLauncher;

} // namespace halvex

namespace halvex::test {

class FakeAgentBackground;
class FakeAgentDesktop;

// Fills every slot of PlatformProviders with a fake and keeps a pointer to
// each, valid while whatever took the providers (a service container) lives.
struct FakePlatform {
    FakeAudioInputProvider* audioInput = nullptr;
    FakeSpeechRecognizerProvider* speech = nullptr;
    FakeMediaPlayerFactory* mediaPlayers = nullptr;
    FakeLoopbackListenerFactory* mcpListener = nullptr;
    FakeSecretStoreProvider* secrets = nullptr;
    // The agent socket's stand-in: the test sends requests through its handler.
    std::shared_ptr<FakeAgentRequestSource::Shared> agentRequests;
    FakeAgentBackground* agentBackground = nullptr;
    FakeAgentDesktop* agentDesktop = nullptr;
    FakeEventStore* calendarEvents = nullptr;
    FakeReminderStore* reminderStore = nullptr;
    FakeCalendarApp* calendarApp = nullptr;
    FakeMprisBus* mprisBus = nullptr;
    FakeArtworkLoader* artwork = nullptr;
    FakePlayerApps* playerApps = nullptr;
    FakeClipboard* clipboard = nullptr;
    FakeActiveApplication* activeApplication = nullptr;
    FakeFileDates* fileDates = nullptr;
    ManualQueue* screenshotLister = nullptr;
    FakeThumbnails* thumbnails = nullptr;
    FakeFileManager* fileManager = nullptr;
    FakeCamera* camera = nullptr;
    ManualQueue* cameraQueue = nullptr;
    FakeAudioOutputProvider* audioOutputs = nullptr;
    FakeLoopPlayerFactory* loopPlayers = nullptr;
    FakeAudioFilePicker* audioFilePicker = nullptr;
    FakeEventSound* eventSounds = nullptr;
    FakeShortcutLauncher* shortcuts = nullptr;

    // New fakes in every slot.
    PlatformProviders providers();
};

// New fakes in every slot, for a test that does not look at them.
PlatformProviders fakePlatformProviders();

} // namespace halvex::test
