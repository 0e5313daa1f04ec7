#pragma once

#include "Halvex/Platform/PlatformProviders.h"
#include "support/fakes/FakeAgentBackground.h"
#include "support/fakes/FakeAgentDesktop.h"
#include "support/fakes/FakeAgentRequestSource.h"
#include "support/fakes/FakeArtworkLoader.h"
#include "support/fakes/FakeAudioFilePicker.h"
#include "support/fakes/FakeAudioInput.h"
#include "support/fakes/FakeAudioOutput.h"
#include "support/fakes/FakeCalendarApp.h"
#include "support/fakes/FakeCamera.h"
#include "support/fakes/FakeClipboard.h"
#include "support/fakes/FakeEventSound.h"
#include "support/fakes/FakeEventStore.h"
#include "support/fakes/FakeFileDates.h"
#include "support/fakes/FakeFileManager.h"
#include "support/fakes/FakeLoopPlayer.h"
#include "support/fakes/FakeLoopbackListener.h"
#include "support/fakes/FakeMediaPlayer.h"
#include "support/fakes/FakeMprisBus.h"
#include "support/fakes/FakePlayerApps.h"
#include "support/fakes/FakeReminderStore.h"
#include "support/fakes/FakeSecretStore.h"
#include "support/fakes/FakeShortcutLauncher.h"
#include "support/fakes/FakeSpeechRecognizer.h"
#include "support/fakes/FakeThumbnails.h"

namespace halvex::test {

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
